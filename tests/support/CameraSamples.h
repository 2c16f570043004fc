#pragma once
// The real camera pictures with Exif that Debian ships with goexif
// (golang-github-rwcarlsen-goexif-dev): most are only the first segments of
// the camera's file, corrupt/ holds damaged ones.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace FxTest {
// The folder, ending in "/": sample1.jpg, samples/, corrupt/.
QString CameraSampleDir();
bool HaveCameraSamples();
// sample1.jpg and samples/*.jpg, sorted by name.
QStringList CameraSamples();
// corrupt/*.jpg, sorted by name.
QStringList CorruptCameraSamples();
// The TIFF block of a JPEG's first "Exif" APP1 segment, found by a plain
// scan of the segments (so that a test needs no JPEG reader of ours).
QByteArray ExifBlock(const QByteArray& AJpeg);
// AJpeg cut in the middle of its scan data and closed by an end marker, as a
// copy broken off: libjpeg's "premature end of data segment".
QByteArray CutJpeg(const QByteArray& AJpeg);
}

#define FX_REQUIRE_CAMERA_SAMPLES()                                                           \
    do {                                                                                      \
        if (!FxTest::HaveCameraSamples())                                                     \
            GTEST_SKIP() << "needs the camera samples of golang-github-rwcarlsen-goexif-dev"; \
    } while (0)
