#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/<name>.cpp) with clang into build-fuzz/ and runs
# each for a given time, starting from its seed corpus tests/fuzz/<name>/. Not part of the
# tests. Inputs that crash a target are kept under build-fuzz/findings/<name>/.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [NAME...]   (default 60 s, every target)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_PER_TARGET=${1:-60}
shift || true

scripts/setup.sh
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSAREL_FUZZ=ON "${LAUNCHER[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)"

if [ $# -gt 0 ]; then
  TARGETS=("$@")
else
  TARGETS=()
  for src in tests/fuzz/*.cpp; do TARGETS+=("$(basename "$src" .cpp)"); done
fi

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
failed=()
for name in "${TARGETS[@]}"; do
  corpus="$ROOT/build-fuzz/corpus/$name"
  findings="$ROOT/build-fuzz/findings/$name"
  mkdir -p "$corpus" "$findings"
  echo "== $name: ${SECONDS_PER_TARGET} s"
  # New inputs go to the working corpus; the seeds in the repository stay as they are.
  if ! "build-fuzz/tests/fuzz_$name" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "tests/fuzz/$name" 2>"build-fuzz/$name.log"; then
    failed+=("$name")
    tail -40 "build-fuzz/$name.log"
  else
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)" "build-fuzz/$name.log" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fehler gefunden in: ${failed[*]} (Eingaben unter build-fuzz/findings/)" >&2
  exit 1
fi
echo "Keine Fehler gefunden."
