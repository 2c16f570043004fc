#!/usr/bin/env bash
# Builds the fuzz targets (clang, own build folder) and runs each for SECONDS,
# several at once, from its seeds and the corpus of earlier runs:
#   scripts/fuzz.sh SECONDS [TARGET...]
# Prints executions and findings per target; an input that made a target fail
# is kept in <build>/fuzz/findings/<target>/. Non-zero when anything was found.
#   FX_FUZZ_BUILD_DIR  build folder (build-fuzz)
#   FX_FUZZ_JOBS       targets at once (half the cores)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
secs=$1
shift
BUILD_DIR="${FX_FUZZ_BUILD_DIR:-build-fuzz}"
cores=$(nproc)
jobs="${FX_FUZZ_JOBS:-$(( cores > 1 ? cores / 2 : 1 ))}"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find tests -name '*Fuzz.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
fi

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFOTAVEX_FUZZ=ON -DFOTAVEX_BUILD_TESTS=OFF -DFOTAVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"${FX_BUILD_JOBS:-$cores}" --target "${targets[@]}"

out="$BUILD_DIR/fuzz"
export QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1
run_one() {
  local t=$1
  mkdir -p "$out/corpus/$t" "$out/findings/$t" "$out/logs"
  local before
  before=$(find "$out/findings/$t" -type f | wc -l)
  local rc=0
  "$out/$t" -max_total_time="$secs" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$t/" "$out/corpus/$t" "$out/seeds/$t" \
    >"$out/logs/$t.log" 2>&1 || rc=$?
  local after
  after=$(find "$out/findings/$t" -type f | wc -l)
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$t.log" | tail -1)
  echo "$t ${execs:-0} $((after - before)) $rc" >"$out/logs/$t.result"
}

echo "Fuzzing ${#targets[@]} targets for $secs s each, $jobs at once ..."
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

status=0
printf '%-32s %14s %9s\n' target executions findings
for t in "${targets[@]}"; do
  read -r name execs found rc <"$out/logs/$t.result"
  note=""
  if [ "$found" -gt 0 ] || [ "$rc" -ne 0 ]; then
    status=1
    note="  see $out/logs/$t.log and $out/findings/$t/"
  fi
  printf '%-32s %14s %9s%s\n' "$name" "$execs" "$found" "$note"
done
exit $status
