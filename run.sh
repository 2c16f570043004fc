#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program with all its folders
# below build/demo/ (the user's real folders stay untouched). The program
# needs a display; without one, start it as "xvfb-run ./run.sh" or set
# QT_QPA_PLATFORM=offscreen (then nothing is shown).
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); run it in a desktop session, as \"xvfb-run ./run.sh\", or with QT_QPA_PLATFORM=offscreen" >&2
  exit 1
fi
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${FX_BUILD_DIR:-build}"
export FOTAVEX_ROOT="$PWD/$BUILD_DIR/demo"
bash scripts/demo-folder.sh "$BUILD_DIR" "$FOTAVEX_ROOT"
exec "$BUILD_DIR/bin/Fotavex" "$@"
