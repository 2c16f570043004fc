/*
 * Counts a picture's pixels into 256 brightness, red, green and blue bins and draws them as bars.
 * Both Calculate overloads clear all state first, fill the bins and end in CalcStatistics, which
 * derives maxima and averages and alone sets FIsValid to true, so a refused picture leaves a
 * cleared, invalid histogram. Both Show overloads hand bins and a scaling maximum to Draw, the
 * second after moving the counts through a tone curve.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicHistogram.h"

#include <algorithm>
#include <cmath>

namespace QLib4GraphicHistogram {

using namespace QLib4GraphicUtils;

TQLHistogram::TQLHistogram()
{
    Clear();
}

void TQLHistogram::Clear()
{
    FMaxValues.fill(0);
    for (auto& b : FHistogram)
        b.fill(0);
    FAverage.fill(0);
    FWidth = 0;
    FHeight = 0;
    FIsValid = false;
}

void TQLHistogram::Calculate(const TBitmap32* ABitmap32)
{
    Clear();
    if (!ABitmap32 || ABitmap32->Empty())
        return;
    const TColor32* p = ABitmap32->Bits();
    const size_t n = size_t(ABitmap32->Width()) * size_t(ABitmap32->Height());
    TBins& l = FHistogram[ctMaster];
    TBins& r = FHistogram[ctRed];
    TBins& g = FHistogram[ctGreen];
    TBins& b = FHistogram[ctBlue];
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        const uint32_t rr = (c >> 16) & 0xFF, gg = (c >> 8) & 0xFF, bb = c & 0xFF;
        // The weights add up to 256, so the index stays within 255: white gives 255 * 256 >> 8 =
        // 255, pure red 61 * 255 >> 8 = 60.
        ++l[(61 * rr + 174 * gg + 21 * bb) >> 8];
        ++r[rr];
        ++g[gg];
        ++b[bb];
    }
    CalcStatistics();
}

void TQLHistogram::Calculate(const QImage* ABitmap)
{
    Clear();
    if (!ABitmap || ABitmap->isNull() || ABitmap->width() == 0 || ABitmap->height() == 0)
        return;
    // Byte offsets of red and blue within a pixel; green is at offset 1 in both formats.
    int ri, bi;
    if (ABitmap->format() == QImage::Format_RGB888) {
        ri = 0;
        bi = 2;
    } else if (ABitmap->format() == QImage::Format_BGR888) {
        ri = 2;
        bi = 0;
    } else {
        return;
    }
    TBins& l = FHistogram[ctMaster];
    TBins& r = FHistogram[ctRed];
    TBins& g = FHistogram[ctGreen];
    TBins& b = FHistogram[ctBlue];
    const int w = ABitmap->width();
    for (int y = 0; y < ABitmap->height(); ++y) {
        const uint8_t* row = ABitmap->constScanLine(y);
        for (int x = 0; x < w; ++x, row += 3) {
            const uint32_t rr = row[ri], gg = row[1], bb = row[bi];
            ++l[(rr + gg + bb) / 3];
            ++r[rr];
            ++g[gg];
            ++b[bb];
        }
    }
    FWidth = w;
    FHeight = ABitmap->height();
    CalcStatistics();
}

void TQLHistogram::CalcStatistics()
{
    for (size_t c = 0; c < 4; ++c) {
        const TBins& bins = FHistogram[c];
        // A channel holding only the values 0 and 255 gets the maximum 0 here, and Draw then
        // paints nothing for it.
        FMaxValues[c] = *std::max_element(bins.begin() + 1, bins.begin() + 255);
        double sum = 0, weighted = 0;
        for (int i = 0; i < 256; ++i) {
            sum += bins[size_t(i)];
            weighted += double(i) * bins[size_t(i)];
        }
        FAverage[c] = sum > 0 ? weighted / sum : 0.0;
    }
    FIsValid = true;
}

void TQLHistogram::Draw(TQLChannelTyp AChannel, QPainter& ACanvas, const TRect& ARect, const TBins& ABins,
                        uint32_t AMax)
{
    const int32_t span = ARect.Right - ARect.Left;
    if (AMax == 0 || span <= 0 || ARect.Bottom <= ARect.Top)
        return;
    for (int32_t x = ARect.Left; x <= ARect.Right; ++x) {
        // Spreads the 256 bins over the columns, both edges included. With a span of 51, column 10
        // shows bin 50 and column 11 bin 55; the bins between are not drawn.
        const int32_t b = std::clamp(int32_t(std::lrint(double(x - ARect.Left) * 255.0 / span)), 0, 255);
        QColor col;
        switch (AChannel) {
        case ctMaster: col = QColor(b, b, b); break;
        case ctRed: col = QColor(b, 0, 0); break;
        case ctGreen: col = QColor(0, b, 0); break;
        case ctBlue: col = QColor(0, 0, b); break;
        }
        // The extreme bins are not part of the maximum, so their bars may
        // be taller than the rectangle: they stop at its top.
        double y = double(ABins[size_t(b)]) * (ARect.Top - ARect.Bottom) / AMax + ARect.Bottom;
        // With Top 0, Bottom 100 and AMax 200, a count of 50 ends at y = 75 and fills rows 76 to
        // 100. The limit is applied before rounding, so a huge bar cannot overflow the integer.
        const int32_t yi = std::max(ARect.Top, int32_t(std::lrint(std::max(y, double(ARect.Top)))));
        // From the bottom up to, not including, the end point.
        if (yi < ARect.Bottom)
            ACanvas.fillRect(QRect(x, yi + 1, 1, ARect.Bottom - yi), col);
    }
}

void TQLHistogram::Show(TQLChannelTyp AChannel, QPainter& ACanvas, const TRect& ARect) const
{
    Draw(AChannel, ACanvas, ARect, FHistogram[AChannel], FMaxValues[AChannel]);
}

void TQLHistogram::Show(TQLChannelTyp AChannel, QPainter& ACanvas, const TRect& ARect,
                        const std::function<double(double)>& AGetY) const
{
    if (FMaxValues[AChannel] == 0 || !AGetY)
        return;
    TBins out{};
    for (int i = 0; i < 256; ++i) {
        const double y = AGetY(double(i));
        // NaN would pass through clamp and has no defined rounding, so it goes to bin 0. Levels
        // that meet in one bin add up: with AGetY(i) = 2 * i, everything from 128 on lands in 255.
        const int32_t o = std::isnan(y) ? 0 : int32_t(std::lrint(std::clamp(y, 0.0, 255.0)));
        out[size_t(o)] += FHistogram[AChannel][size_t(i)];
    }
    const uint32_t mx = *std::max_element(out.begin() + 1, out.begin() + 255);
    Draw(AChannel, ACanvas, ARect, out, mx);
}

}   // namespace QLib4GraphicHistogram
