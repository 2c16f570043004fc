#!/usr/bin/env bash
# Prepares a demo root for FOTAVEX_ROOT: the lab files written at build
# time into the common data folder (kept when already there), and the
# system settings file naming <root>/data/ as the base folder.
# Usage: scripts/demo-folder.sh <build dir> <root>
set -euo pipefail
BUILD_DIR="$1"
ROOT="$2"
COMMON="$ROOT/common/Kolvar/Fotavex/2.0"
mkdir -p "$COMMON" "$ROOT/data" "$ROOT/etc/xdg/Kolvar"
cp -rn "$BUILD_DIR/demo-data/common/." "$COMMON/"
chmod 600 "$COMMON/Settings.Fotavex.Lab.xml"
printf '[Paths]\nData=%s/data/\n' "$ROOT" > "$ROOT/etc/xdg/Kolvar/Fotavex.conf"
