#pragma once
// What the fuzz targets share. The seed inputs of a fuzz target: Each *Fuzz.cpp defines FuzzSeeds() next
// to its LLVMFuzzerTestOneInput, made by our own writers (so the fuzzer
// starts from inputs that go deep) and from real files; the build compiles it
// a second time with FuzzSeedMain.cpp into a small program that writes them.
#include <QByteArray>
#include <vector>

std::vector<QByteArray> FuzzSeeds();

namespace FxFuzz {
// The camera pictures that Debian ships with goexif, whole (none without the
// package).
std::vector<QByteArray> CameraJpegs();
// Their Exif payloads: the TIFF block of each first "Exif" segment.
std::vector<QByteArray> CameraExifBlocks();
// Drops Qt's debug, info and warning messages: the library warns about every
// damaged picture, which on hostile input would bury a finding's report.
void Quiet();
}
