#pragma once
// Brightness and colour histograms of a bitmap, their statistics and their
// drawing in the correction frames.
//
// Channel 0 is the brightness, 1 red, 2 green, 3 blue (as TQLChannelTyp).
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include <QImage>
#include <QPainter>
#include <array>
#include <cstdint>
#include <functional>

namespace QLib4GraphicHistogram {

using QLib4GraphicUtils::TBitmap32;
using QLib4GraphicUtils::TQLChannelTyp;
using QLib4GraphicUtils::TRect;

class TQLHistogram {
public:
    TQLHistogram();

    void Clear();
    void Invalidate() { FIsValid = false; }

    // 32-bit: brightness bin (61 R + 174 G + 21 B) / 256. A missing or empty
    // bitmap leaves the histogram cleared and not valid.
    void Calculate(const TBitmap32* ABitmap32);
    // 24-bit (Format_RGB888 or Format_BGR888): brightness bin (R + G + B) / 3;
    // records Width and Height. Other formats leave it cleared and not valid.
    void Calculate(const QImage* ABitmap);

    uint32_t GetValue(TQLChannelTyp AChannel, int32_t AIndex) const { return FHistogram[AChannel][size_t(AIndex & 0xFF)]; }
    // Largest count over the bins 1..254 (clipped pixels left out).
    uint32_t GetMaxValue(TQLChannelTyp AChannel) const { return FMaxValues[AChannel]; }
    double GetAverage(TQLChannelTyp AChannel) const { return FAverage[AChannel]; }
    bool IsValid() const { return FIsValid; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }

    // One vertical bar per column of ARect, in the channel's colour.
    void Show(TQLChannelTyp AChannel, QPainter& ACanvas, const TRect& ARect) const;
    // The same after a tone curve: input level i (0..255) is counted in the
    // bin AGetY(i) (rounded, limited to 0..255).
    void Show(TQLChannelTyp AChannel, QPainter& ACanvas, const TRect& ARect,
              const std::function<double(double)>& AGetY) const;

private:
    using TBins = std::array<uint32_t, 256>;
    void CalcStatistics();
    static void Draw(TQLChannelTyp AChannel, QPainter& ACanvas, const TRect& ARect, const TBins& ABins,
                     uint32_t AMax);

    std::array<uint32_t, 4> FMaxValues{};
    std::array<TBins, 4> FHistogram{};
    std::array<double, 4> FAverage{};
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    bool FIsValid = false;
};

}   // namespace QLib4GraphicHistogram
