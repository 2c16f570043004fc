/*
 * Turns intensity, contrast and gamma settings for a master and three colour channels into one
 * 256-entry table per colour and applies these tables to bitmaps. The objects form a tree: a
 * function reports a change to its channel, the channel to the gradation, and there the tables are
 * rebuilt before the listener is told. Execute then needs just a table lookup per colour value.
 * Curves work on the range 0 to 1 and may leave it in between; limiting to 0 to 255 happens when a
 * table entry is made.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicGradation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace QLib4GraphicGradation {

using namespace QLib4GraphicUtils;

namespace {

constexpr double kPi = std::numbers::pi;

inline int32_t R(double v)
{
    // Rounds to nearest, and in the default rounding mode halves go to the even number: 2.5 gives
    // 2, 3.5 gives 4.
    return int32_t(std::lrint(v));
}

// y * 255 to a table entry: out of range (also infinite) is clamped, an
// invalid number gives 0.
inline uint8_t ToEntry(double y)
{
    const double v = y * 255.0;
    // Has to come first, since NaN fails both comparisons below and would reach lrint.
    if (std::isnan(v))
        return 0;
    if (v <= 0)
        return 0;
    if (v >= 255)
        return 255;
    return uint8_t(std::lrint(v));
}

// Draws a curve over the width of ARect, limited to its height when AClamp.
template <typename F>
void PaintCurve(QPainter& ACanvas, const TRect& ARect, F AGetY, bool AClamp)
{
    const int32_t w = ARect.Width();
    const int32_t h = ARect.Height();
    if (w <= 0)
        return;
    auto yAt = [&](double x) {
        // Canvas y grows downwards, so the curve value is subtracted from the bottom: with Bottom
        // 100 and height 100, a value of 0.25 lands at 75. An infinitely high value therefore ends
        // at the top edge, an infinitely low one at the bottom.
        double y = ARect.Bottom - AGetY(x) * h;
        if (!std::isfinite(y))
            y = std::isnan(y) ? ARect.Bottom : (y > 0 ? ARect.Bottom : ARect.Top);
        // Without AClamp the line may leave the rectangle, but the limit of a million keeps it
        // within what R can convert to int32_t.
        if (AClamp)
            y = std::clamp(y, double(ARect.Top), double(ARect.Bottom));
        else
            y = std::clamp(y, -1e6, 1e6);
        return R(y);
    };
    std::vector<QPoint> pts;
    pts.reserve(size_t(w));
    pts.emplace_back(ARect.Left, yAt(0.0));
    // One point per pixel column. x stops at (w - 1) / w, so with a width of 100 the last point is
    // drawn for 0.99.
    for (int32_t e = 1; e < w; ++e)
        pts.emplace_back(ARect.Left + e, yAt(double(e) / w));
    ACanvas.drawPolyline(pts.data(), int(pts.size()));
}

}   // namespace

// --- TQLGradNode

TQLGradNode::~TQLGradNode() = default;

// The node's own listener runs first, then the change travels up to the root.
void TQLGradNode::Change()
{
    if (OnChange)
        OnChange();
    if (FParent)
        FParent->Change();
}

// --- TQLGradFunction

TQLGradFunction::TQLGradFunction(TQLGradNode* AParent, double ABound) : TQLGradNode(AParent), FBound(ABound) {}

void TQLGradFunction::SetValue1(double AValue)
{
    if (AValue == FValue1)
        return;
    // The setting runs from -1 to 1 with 0 as neutral: 1.7 is stored as 1, NaN as 0.
    FValue1 = std::isnan(AValue) ? 0.0 : std::clamp(AValue, -1.0, 1.0);
    Change();
}

int32_t TQLGradFunction::Value100() const
{
    return R(FValue1 * 100.0);
}

void TQLGradFunction::SetValue100(int32_t AValue)
{
    SetValue1(AValue / 100.0);
}

// Maps -1 to 0 and 1 to 255. Neutral falls between two steps: 0 reads as 128, but setting 128
// gives about 0.004, which IsZero no longer accepts.
int32_t TQLGradFunction::Value255() const
{
    return R((FValue1 + 1.0) * 127.5);
}

void TQLGradFunction::SetValue255(int32_t AValue)
{
    SetValue1((AValue - 127.5) / 127.5);
}

void TQLGradFunction::SetBound(double AValue)
{
    if (AValue == FBound)
        return;
    FBound = AValue;
    Change();
}

bool TQLGradFunction::IsZero() const
{
    // The tolerance lies well below 0.01, the smallest step of SetValue100, so a setting of 1 is
    // never taken for neutral.
    return std::fabs(FValue1) < 0.001;
}

void TQLGradFunction::Change()
{
    // Must come before the call to the parent, because the gradation rebuilds its tables from GetY
    // and would otherwise use the old derived value.
    Recalc();
    TQLGradNode::Change();
}

void TQLGradFunction::Paint(QPainter& ACanvas, const TRect& ARect) const
{
    PaintCurve(ACanvas, ARect, [this](double x) { return GetY(x); }, false);
}

// --- the three functions

TQLIntensityGradFunction::TQLIntensityGradFunction(TQLGradNode* AParent) : TQLGradFunction(AParent, 0.5)
{
    // Called here and not in the base constructor, where this class's CalcValue could not be
    // reached yet. The same holds for the other two functions.
    Recalc();
}

double TQLIntensityGradFunction::CalcValue() const
{
    // With the bound of 0.5 set above, full intensity shifts the curve by half the range: 0.25
    // becomes 0.75.
    return FValue1 * FBound;
}

double TQLIntensityGradFunction::GetY(double X) const
{
    return X + FValue;
}

TQLContrastGradFunction::TQLContrastGradFunction(TQLGradNode* AParent) : TQLGradFunction(AParent, kPi / 2)
{
    Recalc();
}

double TQLContrastGradFunction::CalcValue() const
{
    // Turns the setting into an angle and takes its slope. With the bound pi/2, 0 gives 45 degrees
    // and slope 1, -1 gives slope 0 (everything 0.5), and 1 gives a huge slope, practically a
    // threshold at 0.5.
    return std::tan((FBound - kPi / 4) * FValue1 + kPi / 4);
}

double TQLContrastGradFunction::GetY(double X) const
{
    return (X - 0.5) * FValue + 0.5;
}

TQLGammaGradFunction::TQLGammaGradFunction(TQLGradNode* AParent) : TQLGradFunction(AParent, 4.0)
{
    Recalc();
}

double TQLGammaGradFunction::CalcValue() const
{
    // Working on the angle makes the range symmetrical: with bound 4, a setting of 1 gives gamma
    // 4, 0 gives 1 and -1 gives 1/4.
    return std::tan((std::atan(FBound) - kPi / 4) * FValue1 + kPi / 4);
}

double TQLGammaGradFunction::GetY(double X) const
{
    // Values pushed out of range by intensity or contrast pass unchanged; pow of a negative number
    // with a fractional exponent would give NaN.
    if (X < 0 || X > 1)
        return X;
    const double a = 1.0 / FValue;
    const double x0 = FX0;
    // The linear toe and the power part meet with equal value and slope at x0.
    const double s = a / (std::pow(x0, 1.0 - a) + (a - 1.0) * x0);
    const double d = 1.0 / ((a - 1.0) * std::pow(x0, a) + 1.0) - 1.0;
    // The straight part avoids the endless slope that a power below 1 has at 0. The ends stay
    // fixed: 0 gives 0, and 1 gives (1 + d) - d = 1. At gamma 1, s is 1 and d is 0, so X comes
    // back unchanged.
    if (X < x0)
        return s * X;
    return (1.0 + d) * std::pow(X, a) - d;
}

// --- TQLGradChannel

TQLGradChannel::TQLGradChannel(TQLGradNode* AParent, TQLChannelTyp AChannelTyp)
    : TQLGradNode(AParent),
      FChannelTyp(AChannelTyp),
      FIntensity(std::make_unique<TQLIntensityGradFunction>(this)),
      FContrast(std::make_unique<TQLContrastGradFunction>(this)),
      FGamma(std::make_unique<TQLGammaGradFunction>(this))
{
}

QString TQLGradChannel::Name() const
{
    return ChannelTypName(FChannelTyp);
}

TQLGradNode* TQLGradChannel::Items(int32_t AIndex) const
{
    switch (AIndex) {
    case 0: return FIntensity.get();
    case 1: return FContrast.get();
    case 2: return FGamma.get();
    default: return nullptr;
    }
}

bool TQLGradChannel::IsZero() const
{
    return FIntensity->IsZero() && FContrast->IsZero() && FGamma->IsZero();
}

void TQLGradChannel::Clear()
{
    FIntensity->Clear();
    FContrast->Clear();
    FGamma->Clear();
}

void TQLGradChannel::Invert()
{
    FIntensity->Invert();
    FContrast->Invert();
    FGamma->Invert();
}

double TQLGradChannel::GetY(double X) const
{
    // The order matters: intensity shifts first, contrast then spreads around 0.5, and gamma bends
    // the result.
    return FGamma->GetY(FContrast->GetY(FIntensity->GetY(X)));
}

void TQLGradChannel::Paint(QPainter& ACanvas, const TRect& ARect) const
{
    PaintCurve(ACanvas, ARect, [this](double x) { return GetY(x); }, true);
}

// --- TQLGradation

TQLGradation::TQLGradation() : TQLGradNode(nullptr)
{
    // The index doubles as the channel type, so the enum has to number its four channels from 0 to
    // 3; CalcTables uses the same numbers.
    for (int c = 0; c < 4; ++c)
        FChannels[size_t(c)] = std::make_unique<TQLGradChannel>(this, TQLChannelTyp(c));
    // Fills the tables at once, so Execute can be used before any setting has changed.
    CalcTables();
}

TQLGradation::~TQLGradation() = default;

TQLGradNode* TQLGradation::Items(int32_t AIndex) const
{
    return AIndex >= 0 && AIndex < 4 ? FChannels[size_t(AIndex)].get() : nullptr;
}

void TQLGradation::Change()
{
    // During a batch neither the tables nor the listeners are touched; whoever raised FBatch must
    // call Change after lowering it.
    if (FBatch > 0)
        return;
    CalcTables();
    TQLGradNode::Change();
}

int32_t TQLGradation::GetIntensity100(TQLChannelTyp AChannel) const
{
    return GetChannel(AChannel).Intensity().Value100();
}

void TQLGradation::SetIntensity100(TQLChannelTyp AChannel, int32_t AValue)
{
    GetChannel(AChannel).Intensity().SetValue100(AValue);
}

int32_t TQLGradation::GetContrast100(TQLChannelTyp AChannel) const
{
    return GetChannel(AChannel).Contrast().Value100();
}

void TQLGradation::SetContrast100(TQLChannelTyp AChannel, int32_t AValue)
{
    GetChannel(AChannel).Contrast().SetValue100(AValue);
}

int32_t TQLGradation::GetGamma100(TQLChannelTyp AChannel) const
{
    return GetChannel(AChannel).Gamma().Value100();
}

void TQLGradation::SetGamma100(TQLChannelTyp AChannel, int32_t AValue)
{
    GetChannel(AChannel).Gamma().SetValue100(AValue);
}

bool TQLGradation::IsZero() const
{
    for (const auto& c : FChannels)
        if (!c->IsZero())
            return false;
    return true;
}

void TQLGradation::Clear()
{
    // Without the batch, each of the twelve functions could cause its own rebuild and
    // notification. The single Change at the end is sent even if nothing was set before.
    ++FBatch;
    for (auto& c : FChannels)
        c->Clear();
    --FBatch;
    Change();
}

void TQLGradation::Invert()
{
    ++FBatch;
    for (auto& c : FChannels)
        c->Invert();
    --FBatch;
    Change();
}

void TQLGradation::CalcTables()
{
    const TQLGradChannel& master = *FChannels[ctMaster];
    const TQLGradChannel& red = *FChannels[ctRed];
    const TQLGradChannel& green = *FChannels[ctGreen];
    const TQLGradChannel& blue = *FChannels[ctBlue];
    for (int i = 0; i < 256; ++i) {
        // The master result goes into the colour curves without limiting, so a channel can bring
        // back what the master pushed over 1: 1.2 with a red shift of -0.2 still gives 255. With
        // master intensity 40 and all else neutral, the shift is 0.2 and entry 100 becomes 151.
        const double m = master.GetY(i / 255.0);
        FLUTRed[size_t(i)] = ToEntry(red.GetY(m));
        FLUTGreen[size_t(i)] = ToEntry(green.GetY(m));
        FLUTBlue[size_t(i)] = ToEntry(blue.GetY(m));
    }
}

void TQLGradation::Execute(const TBitmap32& ASource, TBitmap32& ADest, bool AGrayScale) const
{
    const int32_t w = ASource.Width();
    const int32_t h = ASource.Height();
    // Source and destination may be the same bitmap. Otherwise the destination takes the source's
    // size, also when that is empty, before the method returns.
    if (&ADest != &ASource)
        ADest.SetSize(w, h);
    if (ASource.Empty())
        return;
    const size_t n = size_t(w) * size_t(h);
    const TColor32* src = ASource.Bits();
    TColor32* dst = ADest.Bits();
    if (&ADest == &ASource)
        src = dst;
    const uint8_t* lr = FLUTRed.data();
    const uint8_t* lg = FLUTGreen.data();
    const uint8_t* lb = FLUTBlue.data();
    if (!AGrayScale) {
        for (size_t i = 0; i < n; ++i) {
            const TColor32 p = src[i];
            // The alpha of the source is dropped; every result pixel is opaque.
            dst[i] = 0xFF000000u | (TColor32(lr[(p >> 16) & 0xFF]) << 16) | (TColor32(lg[(p >> 8) & 0xFF]) << 8) |
                     TColor32(lb[p & 0xFF]);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            const TColor32 p = src[i];
            // The weights add up to 256, so the shift by 8 is the matching division: white stays
            // 255, while pure red gives 61 * 255 >> 8 = 60.
            const uint32_t g = (61 * ((p >> 16) & 0xFF) + 174 * ((p >> 8) & 0xFF) + 21 * (p & 0xFF)) >> 8;
            // The grey value still passes through all three tables, so different colour settings
            // tint the grey picture.
            dst[i] = 0xFF000000u | (TColor32(lr[g]) << 16) | (TColor32(lg[g]) << 8) | TColor32(lb[g]);
        }
    }
}

}   // namespace QLib4GraphicGradation
