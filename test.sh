#!/usr/bin/env bash
# Installs what is needed, builds, starts the test servers, runs every test.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${FX_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
# Test servers: every tests/peers/start-*.sh starts one and prints nothing
# but errors; tests skip a peer that is not there only outside CI.
for peer in tests/peers/start-*.sh; do
  [ -e "$peer" ] && bash "$peer"
done
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 600
