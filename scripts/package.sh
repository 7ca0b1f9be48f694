#!/usr/bin/env bash
# Builds the Debian package (build/tessarel_VERSION_amd64.deb) from the build in build/ and
# checks it: lintian errors and an invalid menu entry fail. Set TESSAREL_SANITIZE=ON in the
# environment to keep the checked test build that scripts/test.sh makes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
desktop-file-validate resources/desktop/tessarel.desktop
(cd build && rm -f tessarel_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/tessarel_*_amd64.deb)
# Errors fail; warnings are listed.
lintian --fail-on error --no-tag-display-limit "$deb"
echo "$deb"
