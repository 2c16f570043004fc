#!/usr/bin/env bash
# Installs what is needed, builds and runs every test; non-zero on any failure.
#   ./test.sh              the normal build in build/
#   ./test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
# Tests start the servers they need themselves, on 127.0.0.1. A test whose
# tool is missing skips with its reason; in CI (CI=true) a skip fails the run.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
case "${1:-}" in
  "")         export FX_BUILD_DIR="${FX_BUILD_DIR:-build}"; args=() ;;
  --sanitize) export FX_BUILD_DIR="${FX_BUILD_DIR:-build-asan}"
              args=(-DFOTAVEX_SANITIZE=ON -DFOTAVEX_BUILD_BENCH=OFF) ;;
  *)          echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
esac
[ "${CI:-}" = "true" ] && args+=(-DFOTAVEX_WERROR=ON)
bash scripts/build.sh "${args[@]}"
bash scripts/run-tests.sh "$FX_BUILD_DIR"
