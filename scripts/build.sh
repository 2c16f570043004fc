#!/usr/bin/env bash
# Configures and builds into build/ (or $FX_BUILD_DIR); further arguments go
# to cmake, e.g. scripts/build.sh -DFOTAVEX_SANITIZE=ON. FX_BUILD_TARGETS, a
# list of targets separated by blanks, builds those alone (everything without).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${FX_BUILD_DIR:-build}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=true
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${FX_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
targets=()
for t in ${FX_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"${FX_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
