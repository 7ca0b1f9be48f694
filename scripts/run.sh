#!/usr/bin/env bash
# Installs what is missing, builds and starts the desktop program with its default data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/src/tessarel "$@"
