#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program on a demo data
# folder inside the build tree (the user's real folders stay untouched).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${FX_BUILD_DIR:-build}"
export FOTAVEX_ROOT="$PWD/$BUILD_DIR/demo"
bash scripts/demo-folder.sh "$BUILD_DIR" "$FOTAVEX_ROOT"
exec "$BUILD_DIR/bin/Fotavex" "$@"
