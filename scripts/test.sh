#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the tests of the program as built,
# and the core and command-line tests once more against a copy of the core checked by
# AddressSanitizer and UBSan (the checked.* tests), all in build/. Then builds the Debian
# package and checks it with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
export TESSAREL_SANITIZE=ON
scripts/setup.sh
scripts/build.sh
# Any sanitizer report ends the test at once and fails it. The leak check does not follow
# the thread-local blocks that libraries get on first use (libsodium's, on hashing the
# journal): with this glibc its tracer crashes reading their list.
(cd build && QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j"$(nproc)")
scripts/package.sh
