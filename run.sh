#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it with all its
# folders below the demo root (the user's real folders stay untouched). Only
# the program and its demo data are built: the tests and benchmarks are
# ./test.sh's. The program needs a display; without one, start it as
# "xvfb-run ./run.sh" or set QT_QPA_PLATFORM=offscreen (then nothing is
# shown).
#
# The demo root holds the photographer's projects, so it lies beside the
# build folder, never in it: removing a build removes no project. It is
# demo-root/ in this folder, or FX_DEMO_ROOT when that is set.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); run it in a desktop session, as \"xvfb-run ./run.sh\", or with QT_QPA_PLATFORM=offscreen" >&2
  exit 1
fi
bash scripts/install-deps.sh
BUILD_DIR="${FX_BUILD_DIR:-build}"
FX_BUILD_TARGETS="Fotavex demo-data" bash scripts/build.sh
export FOTAVEX_ROOT="${FX_DEMO_ROOT:-$PWD/demo-root}"
# A demo root of an earlier run.sh lay inside the build folder: its folders
# move over once, so that its projects stay the photographer's.
old="$BUILD_DIR/demo"
if [ ! -e "$FOTAVEX_ROOT" ] && [ -f "$old/etc/xdg/Kolvar/Fotavex.conf" ]; then
  mkdir -p "$FOTAVEX_ROOT"
  for entry in config local common programs programs-common documents run data etc; do
    if [ -e "$old/$entry" ]; then mv "$old/$entry" "$FOTAVEX_ROOT/"; fi
  done
  echo "run.sh: the demo root moved from $old to $FOTAVEX_ROOT" >&2
fi
bash scripts/demo-folder.sh "$BUILD_DIR" "$FOTAVEX_ROOT"
exec "$BUILD_DIR/bin/Fotavex" "$@"
