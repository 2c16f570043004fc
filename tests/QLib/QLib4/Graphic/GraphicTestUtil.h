/*
 * Reads binary PNM pictures, turns them into 32-bit bitmaps and measures how far two bitmaps
 * differ. A test passes a tool's output to ParsePnm, gives the result to PnmToBitmap and compares
 * it with its own picture through Psnr. PnmToBitmap does not check the buffer again, so it must be
 * given a picture for which ParsePnm returned true.
 */
#pragma once
// Shared pieces of the graphics tests: reading the PNM output of the
// reference tools, picture distances.
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include "support/CameraSamples.h"
#include "support/TestHelpers.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace GraphicTest {

// A binary PPM (P6) or PGM (P5) with maxval 255 as RGB triples.
struct TPnm {
    int Width = 0;
    int Height = 0;
    int Channels = 0;
    // Rows follow each other without padding, with Channels bytes for each pixel.
    QByteArray Pixels;
};

inline bool ParsePnm(const QByteArray& AData, TPnm& AOut)
{
    int pos = 0;
    // Returns the next header word, skipping white space and comments that run from "#" to the end
    // of the line. At the end of the data it returns an empty array, which toInt turns into 0.
    auto token = [&]() {
        while (pos < AData.size()) {
            if (AData[pos] == '#') {
                while (pos < AData.size() && AData[pos] != '\n')
                    ++pos;
            } else if (isspace(uchar(AData[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        const int start = pos;
        while (pos < AData.size() && !isspace(uchar(AData[pos])))
            ++pos;
        return AData.mid(start, pos - start);
    };
    const QByteArray magic = token();
    if (magic != "P6" && magic != "P5")
        return false;
    AOut.Channels = magic == "P6" ? 3 : 1;
    AOut.Width = token().toInt();
    AOut.Height = token().toInt();
    if (token().toInt() != 255)
        return false;
    // Exactly one white-space byte separates the header from the pixels. Skipping more would
    // swallow pixel values such as 10 or 32.
    ++pos;
    AOut.Pixels = AData.mid(pos);
    // Both a truncated picture and surplus bytes are refused.
    return AOut.Pixels.size() == qsizetype(AOut.Width) * AOut.Height * AOut.Channels;
}

// Mean squared error over R, G, B in dB (PSNR, 99 for identical pictures).
inline double Psnr(const QLib4GraphicUtils::TBitmap32& A, const QLib4GraphicUtils::TBitmap32& B)
{
    // Pictures of different size, or empty ones, get the worst value, so a check for a minimum
    // fails and no division by zero occurs.
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.Empty())
        return 0;
    double se = 0;
    const size_t n = size_t(A.Width()) * size_t(A.Height());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = A.Bits()[i], q = B.Bits()[i];
        for (int c = 0; c < 3; ++c) {
            // The three low bytes are compared; the top byte of the pixel is left out.
            const double d = double((p >> (8 * c)) & 0xFF) - double((q >> (8 * c)) & 0xFF);
            se += d * d;
        }
    }
    const double mse = se / (3.0 * double(n));
    // Equal pictures would divide by zero, hence the fixed 99. A difference of 1 in all values
    // gives an error of 1 and about 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The PNM's pixels as a 32-bit bitmap.
inline QLib4GraphicUtils::TBitmap32 PnmToBitmap(const TPnm& P)
{
    QLib4GraphicUtils::TBitmap32 b(P.Width, P.Height);
    const auto* s = reinterpret_cast<const uint8_t*>(P.Pixels.constData());
    for (int y = 0; y < P.Height; ++y)
        for (int x = 0; x < P.Width; ++x) {
            // In an RGB picture two pixels wide, pixel (1, 1) starts at byte (1 * 2 + 1) * 3 = 9.
            const uint8_t* px = s + (size_t(y) * P.Width + x) * P.Channels;
            // A grey picture has one value per pixel, which is used for red, green and blue alike.
            const uint8_t r = px[0], g = P.Channels == 3 ? px[1] : px[0], bl = P.Channels == 3 ? px[2] : px[0];
            b.SetPixel(x, y, QLib4GraphicUtils::Color32(r, g, bl));
        }
    return b;
}

}   // namespace GraphicTest
