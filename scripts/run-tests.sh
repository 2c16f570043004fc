#!/usr/bin/env bash
# Runs every test of one build folder: scripts/run-tests.sh [BUILD_DIR] [ctest options]
# Skipped tests are listed with their reason. In CI (CI=true) a skipped test
# fails the run: a tool missing from the package list must not pass unseen.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${FX_BUILD_DIR:-build}}"
shift || true
export QT_QPA_PLATFORM=offscreen
junit="$BUILD_DIR/Testing/results.xml"
mkdir -p "$BUILD_DIR/Testing"
rc=0
ctest --test-dir "$BUILD_DIR" --output-on-failure --output-junit "$PWD/$junit" \
      -j"${FX_TEST_JOBS:-$(nproc)}" --timeout 600 "$@" || rc=$?

# The reason of a skip is the line after gtest's "Skipped" in the test's output.
skipped=$(python3 - "$junit" <<'PY'
import re, sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except (OSError, ET.ParseError):
    sys.exit(0)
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
