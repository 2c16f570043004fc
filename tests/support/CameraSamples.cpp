/*
 * Lists the sample pictures from a fixed system folder and works on JPEG bytes directly, without a
 * decoder.
 */
#include "support/CameraSamples.h"
#include <QDir>
#include <QFileInfo>

namespace FxTest {
QString CameraSampleDir()
{
    return QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/");
}

bool HaveCameraSamples()
{
    return QFileInfo::exists(CameraSampleDir() + QStringLiteral("sample1.jpg"));
}

namespace {
QStringList JpegsIn(const QString& AFolder)
{
    QStringList files;
    const QDir dir(CameraSampleDir() + AFolder);
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}
}

QStringList CameraSamples()
{
    return QStringList{CameraSampleDir() + QStringLiteral("sample1.jpg")} + JpegsIn(QStringLiteral("samples"));
}

QStringList CorruptCameraSamples() { return JpegsIn(QStringLiteral("corrupt")); }

QByteArray ExifBlock(const QByteArray& AJpeg)
{
    // The scan starts behind the two-byte start marker.
    qsizetype pos = 2;
    while (pos + 4 <= AJpeg.size() && uchar(AJpeg[pos]) == 0xFF) {
        const uchar code = uchar(AJpeg[pos + 1]);
        // The big-endian length counts its own two bytes but not the marker. With pos 2 and len
        // 108, the TIFF block starts at 12 and has 108 - 8 = 100 bytes, and the next segment
        // starts at 112.
        const int len = (uchar(AJpeg[pos + 2]) << 8) | uchar(AJpeg[pos + 3]);
        if (code == 0xE1 && AJpeg.mid(pos + 4, 6) == QByteArray("Exif\0\0", 6))
            return AJpeg.mid(pos + 10, len - 8);
        // Scan data follows 0xDA, so no more segments can be stepped over.
        if (code == 0xDA || len < 2)
            break;
        pos += 2 + len;
    }
    return {};
}

QByteArray CutJpeg(const QByteArray& AJpeg)
{
    // 1000 bytes become the first 600 plus the two-byte end marker.
    return AJpeg.left(AJpeg.size() * 3 / 5) + QByteArray("\xFF\xD9", 2);
}
}
