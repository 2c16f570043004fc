#!/usr/bin/env bash
# Builds the barcode-data test with ThreadSanitizer from the few sources it
# needs (the whole program under TSan would take long) and runs it: parallel
# look-ups while the barcode project is replaced must show no data race.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build-tsan-barcode}"
mkdir -p "$out"
cat > "$out/main.cpp" <<'CPP'
#include <QCoreApplication>
#include <gtest/gtest.h>
int main(int argc, char** argv) { QCoreApplication app(argc, argv); ::testing::InitGoogleTest(&argc, argv); return RUN_ALL_TESTS(); }
CPP
srcs=(tests/Data/BarcodeDataTest.cpp tests/support/TestHelpers.cpp src/Data/BarcodeData.cpp src/Data/FXBarcodeTypes.cpp
      src/Data/XMLFXBarcodeProjectV2.cpp src/QLib/QLib5/Common/*.cpp src/QLib/QLib4/Common/QLib4XMLBinding.cpp
      src/QLib/QLib4/Common/QLib4XML.cpp src/QLib/RTL/*.cpp "$out/main.cpp")
flags=(-std=c++20 -O1 -g -fsanitize=thread -fPIC -Isrc -Itests "-DFX_TEST_SOURCE_DIR=\"$PWD/tests\"")
# shellcheck disable=SC2207
flags+=($(pkg-config --cflags Qt6Core Qt6Xml))
for s in "${srcs[@]}"; do
  o="$out/$(echo "$s" | tr / _).o"
  [ "$o" -nt "$s" ] && continue
  while [ "$(jobs -rp | wc -l)" -ge 3 ]; do wait -n; done
  ccache g++ "${flags[@]}" -c "$s" -o "$o" &
done
wait
g++ -fsanitize=thread "$out"/*.o -o "$out/BarcodeDataTest" $(pkg-config --libs Qt6Core Qt6Xml libpcre2-8) -lgtest -lpthread -lz
TSAN_OPTIONS="halt_on_error=1" "$out/BarcodeDataTest" --gtest_filter='*Replaced*:*FirstMatch*'
