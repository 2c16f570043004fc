#pragma once
// Pictures for the benchmarks made from a real camera sample (Debian's goexif
// package): enlarged to the size asked for, with a fine deterministic texture
// laid over it so that the enlargement does not make the encoder's work
// easier than a camera's picture would.
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include <QByteArray>
#include <QFile>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace FxBench {

inline const char* CameraSampleDir() { return "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/"; }

// Deterministic fine texture: a few octaves of hashed noise, about +-10.
inline uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// ASample (relative to the sample folder) as a AWidth x AHeight JPEG of the
// given quality, 4:2:0, encoded by libjpeg-turbo; empty (with a message) when
// the sample is missing.
inline QByteArray PhotoJpeg(const char* ASample, int AWidth, int AHeight, int AQuality = 95)
{
    using namespace QLib4GraphicUtils;
    QFile f(QString::fromLatin1(CameraSampleDir()) + QLatin1String(ASample));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s%s (golang-github-rwcarlsen-goexif-dev)\n", CameraSampleDir(), ASample);
        return {};
    }
    TMemoryStream ms(f.readAll());
    TBitmap32 small;
    QLib4GraphicLibJPEG::ReadJPEG(&ms, small, 0);
    TBitmap32 big;
    QLib4GraphicResample::Resample(small, big, AWidth, AHeight, QLib4GraphicResample::TResamplerKind::rkCubic);
    for (int y = 0; y < AHeight; ++y) {
        TColor32* row = big.ScanLine(y);
        for (int x = 0; x < AWidth; ++x) {
            const uint32_t h = Hash(uint32_t(y) * 65599u + uint32_t(x));
            const int n = int(h & 15) - 8 + int((Hash(uint32_t((y >> 2) * 9973 + (x >> 2))) & 7)) - 4;
            const TColor32 p = row[x];
            auto ch = [&](int shift) { return uint32_t(std::clamp(int((p >> shift) & 0xFF) + n, 0, 255)) << shift; };
            row[x] = 0xFF000000u | ch(16) | ch(8) | ch(0);
        }
    }
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, reinterpret_cast<const unsigned char*>(big.Bits()), AWidth, AWidth * 4, AHeight,
                               TJPF_BGRA, &buf, &size, TJSAMP_420, AQuality, 0);
    if (rc != 0)
        std::fprintf(stderr, "tjCompress2: %s\n", tjGetErrorStr2(tj));
    tjDestroy(tj);
    QByteArray jpeg = rc == 0 ? QByteArray(reinterpret_cast<const char*>(buf), qsizetype(size)) : QByteArray();
    tjFree(buf);
    return jpeg;
}

}   // namespace FxBench
