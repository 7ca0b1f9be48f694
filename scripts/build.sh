#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info). TESSAREL_SANITIZE=ON in the
# environment adds the checked core and its tests (scripts/test.sh does that).
set -euo pipefail
cd "$(dirname "$0")/.."
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSAREL_SANITIZE="${TESSAREL_SANITIZE:-OFF}" "${LAUNCHER[@]}" >/dev/null
cmake --build build -j"$(nproc)"
