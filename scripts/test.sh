#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; then builds the core, the command
# line and their tests once more with AddressSanitizer and UBSan (build-asan/) and runs those.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
status=0
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)") || status=1

LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAREL_SANITIZE=ON \
  "${LAUNCHER[@]}" >/dev/null
cmake --build build-asan -j"$(nproc)"
# Any report ends the test at once and fails it.
(cd build-asan && QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j"$(nproc)") || status=1
exit $status
