#!/usr/bin/env bash
# Runs every test of one build folder: scripts/run-tests.sh [BUILD_DIR] [ctest options]
# Skipped tests are listed with their reason. In CI (CI=true) a skipped test
# fails the run: a tool missing from the package list must not pass unseen.
# The tests run with an empty home folder of their own; anything written
# into it fails the run, as it would have landed in the user's home.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${FX_BUILD_DIR:-build}}"
shift || true
export QT_QPA_PLATFORM=offscreen
empty_home=$(mktemp -d "${TMPDIR:-/tmp}/fx-empty-home-XXXXXX")
trap 'rm -rf "$empty_home"' EXIT
export HOME="$empty_home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME
junit="$BUILD_DIR/Testing/results.xml"
mkdir -p "$BUILD_DIR/Testing"
rc=0
ctest --test-dir "$BUILD_DIR" --output-on-failure --output-junit "$PWD/$junit" \
      -j"${FX_TEST_JOBS:-$(nproc)}" --timeout 600 -LE '^day$' "$@" || rc=$?

# The photographer's day drives the main window on a real X display: alone,
# after the others, under Xvfb. The sanitized build runs it on fewer and
# smaller pictures (FX_DAY_PICTURES, FX_DAY_MEGAPIXELS) to keep CI's time.
# It runs with the whole suite only, not when ctest options pick tests.
day_junit="$BUILD_DIR/Testing/results-day.xml"
rm -f "$day_junit"
day_tests=$(ctest --test-dir "$BUILD_DIR" -N -L '^day$' 2>/dev/null || true)
if [ $# -eq 0 ] && grep -q 'Total Tests: [1-9]' <<<"$day_tests"; then
  if grep -q '^FOTAVEX_SANITIZE:BOOL=ON' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null; then
    export FX_DAY_PICTURES="${FX_DAY_PICTURES:-12}" FX_DAY_MEGAPIXELS="${FX_DAY_MEGAPIXELS:-6}"
  else
    export FX_DAY_PICTURES="${FX_DAY_PICTURES:-120}" FX_DAY_MEGAPIXELS="${FX_DAY_MEGAPIXELS:-24}"
  fi
  if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
      ctest --test-dir "$BUILD_DIR" --output-on-failure --output-junit "$PWD/$day_junit" \
            --timeout 2400 -L '^day$' -V || rc=$?
  else
    echo "run-tests: xvfb-run is missing (package xvfb, scripts/install-deps.sh)" >&2
    rc=1
  fi
fi

written=$(cd "$empty_home" && find . -mindepth 1 | sed 's|^\./|~/|' | sort | head -n 20)
if [ -n "$written" ]; then
  echo "run-tests: the tests wrote into the home folder:" >&2
  sed 's/^/  /' <<<"$written" >&2
  rc=1
fi

# The reason of a skip is the line after gtest's "Skipped" in the test's output.
skipped=$(python3 - "$junit" "$day_junit" <<'PY'
import re, sys, xml.etree.ElementTree as ET
for name in sys.argv[1:]:
    try:
        root = ET.parse(name).getroot()
    except (OSError, ET.ParseError):
        continue
    for case in root.iter("testcase"):
        if case.find("skipped") is None:
            continue
        out = case.findtext("system-out") or ""
        m = re.search(r": Skipped\n(.*)", out)
        print(f"{case.get('name')}: {m.group(1).strip() if m and m.group(1).strip() else 'skipped'}")
PY
) || { echo "run-tests: cannot read $junit" >&2; exit 1; }
if [ -n "$skipped" ]; then
  echo "Skipped tests:"
  sed 's/^/  /' <<<"$skipped"
  if [ "${CI:-}" = "true" ]; then
    echo "In CI no test may skip: install what they need (scripts/install-deps.sh)." >&2
    [ $rc -eq 0 ] && rc=1
  fi
fi
exit $rc
