/*
 * Describes a tone adjustment as four channels, each of which maps an input level through a
 * clamped line y = Fa * x + Fb and then a gamma. The line is the reference; the intensity and
 * contrast percentages and the four end points are rounded views of it. Setting a view rebuilds
 * the line, then refreshes the other views and the 256-entry lookup table, which is what Show
 * draws. The gradation adds colour mode, sepia values and saturation to the channels and streams
 * everything under a version number, so older data can still be read.
 */
#include "QLib/QLib4/Graphic/QLGradation2.h"

#include "QLib/RTL/RtlMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double QuarterPi = 0.78539816339744830962;   // arctan(1)

int32_t R(double AValue) { return RtlMath::Round(AValue); }

bool SameWithin(double A, double B)
{
    // The absolute floor is needed for comparisons with 0, where a relative tolerance would shrink
    // to nothing. The relative part takes over once both values are larger than 1 in size.
    const double tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(A), std::fabs(B)));
    return std::fabs(A - B) <= tolerance;
}

}   // namespace

TSepiaRec MakeSepiaRec(int32_t AMaster, int32_t ARed, int32_t AGreen, int32_t ABlue)
{
    return TSepiaRec{AMaster, ARed, AGreen, ABlue};
}

// ---------------------------------------------------------------- channel

TQLGradationChannel2::TQLGradationChannel2() { CalcLUT(); }

TQLGradationChannel2::TQLGradationChannel2(TQLGradation2* AQLGradation, TChannel2 AChannel)
    : FQLGradation(AQLGradation), FChannel(AChannel)
{
    Clear();
}

// Resets the curve to the identity but keeps FImax, FCmax and FGammaMax, the scales behind the
// percentages; DoInit resets those first.
void TQLGradationChannel2::Clear()
{
    Fa = 1.0;
    Fb = 0.0;
    FGamma = 1.0;
    FIp = 0;
    FCp = 0;
    FX1 = 0;
    FX2 = 255;
    FY1 = 0;
    FY2 = 255;
    CalcLUT();
}

void TQLGradationChannel2::DoInit()
{
    TQLObject::DoInit();
    FImax = 256;
    FCmax = 100;
    FGammaMax = 50.0;
    Clear();
}

// The owner and the channel number are not taken over, so the target keeps its place in its own
// gradation.
void TQLGradationChannel2::Assign(const TQLGradationChannel2* ASource)
{
    Fa = ASource->Fa;
    Fb = ASource->Fb;
    FImax = ASource->FImax;
    FCmax = ASource->FCmax;
    FGamma = ASource->FGamma;
    FGammaMax = ASource->FGammaMax;
    DerivedFromLine();
}

double TQLGradationChannel2::GetY(double X) const
{
    double y = Fa * X + Fb;
    if (!(y > 0)) y = 0;   // also a NaN
    if (y > 255) y = 255;
    // Runs after the clamp because a fractional power of a negative number is NaN. The exponent is
    // 1 / FGamma, so values above 1 brighten: with gamma 2, level 64 becomes 255 * sqrt(64 / 255),
    // about 127.75.
    if (FGamma != 1.0 && y > 0) y = 255.0 * std::pow(y / 255.0, 1.0 / FGamma);
    return y;
}

void TQLGradationChannel2::CalcLUT()
{
    // The neutral line is the identity; every new or cleared channel is one,
    // and a project reads thousands of them.
    if (Fa == 1.0 && Fb == 0.0 && FGamma == 1.0) {
        for (int i = 0; i < 256; ++i) FLUT[size_t(i)] = uint8_t(i);
        return;
    }
    for (int i = 0; i < 256; ++i) FLUT[size_t(i)] = uint8_t(std::clamp(R(GetY(i)), 0, 255));
}

void TQLGradationChannel2::PointsFromLine()
{
    FX1 = X1();
    FX2 = X2();
    FY1 = Y1();
    FY2 = Y2();
}

// Used after Fa and Fb were changed directly. The rounded views are only derived here and not fed
// back, so the line keeps its full precision.
void TQLGradationChannel2::DerivedFromLine()
{
    CalcLUT();
    FIp = Intensity();
    FCp = Contrast();
    PointsFromLine();
}

void TQLGradationChannel2::LineFromPoints()
{
    if (FX2 == FX1) {
        // No line through two points at one input level.
        Clear();
        return;
    }
    // The points (50, 0) and (200, 255) give Fa = 255 / 150 = 1.7 and Fb = 0 - 50 * 1.7 = -85.
    Fa = double(FY2 - FY1) / double(FX2 - FX1);
    Fb = FY1 - FX1 * Fa;
    CalcLUT();
    FIp = Intensity();
    FCp = Contrast();
}

void TQLGradationChannel2::LineFromIntensityContrast()
{
    // Contrast moves the angle of the line, not its slope, in equal steps. 0 gives 45 degrees and
    // slope 1, 100 gives slope FCmax, and -100 gives 1 / FCmax.
    Fa = std::tan((std::atan(double(FCmax)) - QuarterPi) * FCp / 100.0 + QuarterPi);
    // Places the line so that input 127.5 - FIp * FImax / 100 comes out as 127.5, whatever the
    // slope. Intensity 10 with FImax 256 and slope 1 gives Fb = 25.6.
    Fb = 127.5 - (127.5 - FIp * double(FImax) / 100.0) * Fa;
    CalcLUT();
    PointsFromLine();
}

void TQLGradationChannel2::CheckValues()
{
    // Refuses values that the other formulas divide by or that leave them no range; arctan(1)
    // equals QuarterPi, so a maximum of 1 spans nothing. A single bad value resets the whole
    // channel, scales included.
    const bool bad = !std::isfinite(Fa) || !std::isfinite(Fb) || !std::isfinite(FGamma) || !std::isfinite(FGammaMax)
                  || Fa == 0.0 || FImax == 0 || FCmax == 1 || FGammaMax == 1.0 || FGamma <= 0.0;
    if (!bad) return;
    FImax = 256;
    FCmax = 100;
    FGammaMax = 50.0;
    Clear();
}

// Chains the two lines, this one first and the argument second, so the order matters. 2x + 10
// followed by 0.5x + 5 gives Fa = 1 and Fb = 10 * 0.5 + 5 = 10.
void TQLGradationChannel2::Add(const TQLGradationChannel2* AGradationChannel)
{
    Fa = Fa * AGradationChannel->Fa;
    Fb = Fb * AGradationChannel->Fa + AGradationChannel->Fb;
    FGamma = FGamma * AGradationChannel->FGamma;
    DerivedFromLine();
}

void TQLGradationChannel2::Invert()
{
    if (Fa == 0.0 || FGamma == 0.0) return;   // a flat line has no inverse
    Fb = -Fb / Fa;
    Fa = 1.0 / Fa;
    FGamma = 1.0 / FGamma;
    DerivedFromLine();
}

QColor TQLGradationChannel2::Color() const
{
    switch (FChannel) {
    case cRed: return QColor(255, 0, 0);
    case cGreen: return QColor(0, 255, 0);
    case cBlue: return QColor(0, 0, 255);
    default: return QColor(255, 255, 255);
    }
}

bool TQLGradationChannel2::IsZero() const
{
    // Compared with a tolerance because a slope that went through arctan and tan can miss 1 by the
    // last digit.
    return SameWithin(Fa, 1.0) && SameWithin(Fb, 0.0) && SameWithin(FGamma, 1.0);
}

// X1 and X2 are the inputs at which the line reaches 0 and 255; Y1 and Y2 are its outputs at
// inputs 0 and 255. For Fa = 1.7 and Fb = -85 they are 50, 200, 0 and 255. A flat line reaches
// neither level, so it reports the full input range.
int32_t TQLGradationChannel2::X1() const { return Fa == 0.0 ? 0 : std::max(0, R(-Fb / Fa)); }
int32_t TQLGradationChannel2::X2() const { return Fa == 0.0 ? 255 : std::min(255, R((255.0 - Fb) / Fa)); }
int32_t TQLGradationChannel2::Y1() const { return std::max(0, R(Fb)); }
int32_t TQLGradationChannel2::Y2() const { return std::min(255, R(255.0 * Fa + Fb)); }

void TQLGradationChannel2::SetX1(int32_t AValue)
{
    const int32_t v = std::clamp(AValue, 0, 255);
    // Stays at least one level below FX2, so the line never becomes vertical: with FX2 = 200, a
    // request for 230 gives 199.
    FX1 = v >= FX2 ? FX2 - 1 : v;
    // X1 means the input where the output is 0, so setting it pins the lower point to the bottom
    // edge.
    FY1 = 0;
    LineFromPoints();
}

void TQLGradationChannel2::SetX2(int32_t AValue)
{
    const int32_t v = std::clamp(AValue, 0, 255);
    // The mirror of SetX1: with FX1 = 100, a request for 80 gives 101.
    FX2 = FX1 >= v ? FX1 + 1 : v;
    FY2 = 255;
    LineFromPoints();
}

void TQLGradationChannel2::SetY1(int32_t AValue)
{
    const int32_t v = std::clamp(AValue, 0, 255);
    FY1 = v >= FY2 ? FY2 - 1 : v;
    // Y1 is the output at input 0, so the lower point moves to the left edge. With the upper point
    // at (255, 255), a value of 40 gives Fa = 215 / 255 and Fb = 40.
    FX1 = 0;
    LineFromPoints();
}

void TQLGradationChannel2::SetY2(int32_t AValue)
{
    const int32_t v = std::clamp(AValue, 0, 255);
    FY2 = FY1 >= v ? FY1 + 1 : v;
    FX2 = 255;
    LineFromPoints();
}

void TQLGradationChannel2::SetImax(int32_t AValue)
{
    if (AValue == 0) return;   // no intensity range
    FImax = AValue;
    // The percentage stays and the line moves: at contrast 0 and intensity 10, going from 256 to
    // 100 changes Fb from 25.6 to 10.
    LineFromIntensityContrast();
}

void TQLGradationChannel2::SetCmax(int32_t AValue)
{
    if (AValue == 1) return;   // contrast would have no range
    FCmax = AValue;
    LineFromIntensityContrast();
}

int32_t TQLGradationChannel2::Intensity() const
{
    if (Fa == 0.0 || FImax == 0) return 0;
    // Solves the formula in LineFromIntensityContrast for the percentage: Fa = 1, Fb = 25.6 and
    // FImax = 256 give 10.
    return R((127.5 - (127.5 - Fb) / Fa) / FImax * 100.0);
}

void TQLGradationChannel2::SetIntensity(int32_t AValue)
{
    FIp = std::clamp(AValue, -100, 100);
    LineFromIntensityContrast();
}

int32_t TQLGradationChannel2::Contrast() const
{
    const double range = std::atan(double(FCmax)) - QuarterPi;
    if (range == 0.0) return 0;
    // The reverse of the angle scale: slope 2 with FCmax 100 gives about 41.
    return R((std::atan(Fa) - QuarterPi) * 100.0 / range);
}

void TQLGradationChannel2::SetContrast(int32_t AValue)
{
    FCp = std::clamp(AValue, -100, 100);
    LineFromIntensityContrast();
}

void TQLGradationChannel2::SetGamma(double AValue)
{
    FGamma = (std::isfinite(AValue) && AValue > 0.0) ? AValue : 1.0;
    // The percentages and end points depend on the line alone, so only the table has to be
    // rebuilt.
    CalcLUT();
}

int32_t TQLGradationChannel2::Gamma100() const
{
    const double range = std::atan(FGammaMax) - QuarterPi;
    if (range == 0.0) return 0;
    return R((std::atan(FGamma) - QuarterPi) * 100.0 / range);
}

void TQLGradationChannel2::SetGamma100(int32_t AValue)
{
    const int32_t v = std::clamp(AValue, -100, 100);
    // Uses the same angle scale as contrast: with FGammaMax 50, the values -100, 0 and 100 give
    // gamma 0.02, 1 and 50.
    FGamma = std::tan((std::atan(FGammaMax) - QuarterPi) * v / 100.0 + QuarterPi);
    if (!(FGamma > 0.0) || !std::isfinite(FGamma)) FGamma = 1.0;
    CalcLUT();
}

uint8_t TQLGradationChannel2::Gamma256() const
{
    return uint8_t(std::clamp(R((Gamma100() + 100) / 200.0 * 255.0), 0, 255));
}

// 256 byte values share 201 percentage steps, so some coincide: 127 and 128 both lead to Gamma100
// of 0.
void TQLGradationChannel2::SetGamma256(int32_t AValue) { SetGamma100(R(AValue * 200.0 / 255.0 - 100.0)); }

void TQLGradationChannel2::SetGammaMax(double AValue)
{
    if (!std::isfinite(AValue) || AValue == 1.0) return;
    FGammaMax = AValue;
    CalcLUT();
}

void TQLGradationChannel2::DoRead(QLClasses::TQLReader& AReader)
{
    TQLObject::DoRead(AReader);
    const uint8_t version = AReader.ReadByte();
    if (version == 0) return;
    // Version 1 holds the four end points as bytes and the gamma, but no scales, so the default
    // scales are set and the line is rebuilt from the points.
    if (version == 1) {
        FImax = 256;
        FCmax = 100;
        FGammaMax = 50.0;
        FX1 = AReader.ReadByte();
        FX2 = AReader.ReadByte();
        FY1 = AReader.ReadByte();
        FY2 = AReader.ReadByte();
        FGamma = AReader.ReadDouble();
        // Equal inputs would make the line vertical and equal outputs would make it flat; either
        // one resets the channel.
        if (!std::isfinite(FGamma) || FGamma <= 0.0 || FX1 == FX2 || FY1 == FY2) {
            Clear();
            return;
        }
        LineFromPoints();
        return;
    }
    Fa = AReader.ReadDouble();
    Fb = AReader.ReadDouble();
    FImax = AReader.ReadLongint();
    FCmax = AReader.ReadLongint();
    FGamma = AReader.ReadDouble();
    FGammaMax = AReader.ReadDouble();
    // Must run before the derived values are computed, as those divide by and round the numbers
    // just read.
    CheckValues();
    DerivedFromLine();
}

void TQLGradationChannel2::DoWrite(QLClasses::TQLWriter& AWriter) const
{
    TQLObject::DoWrite(AWriter);
    // End points and percentages are left out because DoRead works them out again from the line.
    AWriter.WriteByte(2);
    AWriter.WriteDouble(Fa);
    AWriter.WriteDouble(Fb);
    AWriter.WriteLongint(FImax);
    AWriter.WriteLongint(FCmax);
    AWriter.WriteDouble(FGamma);
    AWriter.WriteDouble(FGammaMax);
}

void TQLGradationChannel2::Show(QPainter& ACanvas, const QLib4GraphicUtils::TRect& ARect, const QColor& AColor) const
{
    const int32_t w = ARect.Right - ARect.Left, h = ARect.Bottom - ARect.Top;
    if (w <= 0) return;
    ACanvas.save();
    ACanvas.setPen(AColor);
    // Screen rows grow downwards, so the height is taken off Bottom: in a 51-pixel-high area,
    // level 50 lies 10 pixels above it.
    auto yOf = [&](int AIndex) { return R(ARect.Bottom - FLUT[size_t(std::clamp(AIndex, 0, 255))] * double(h) / 255.0); };
    QPoint last(ARect.Left, yOf(0));
    for (int32_t x = ARect.Left + 1; x <= ARect.Right; ++x) {
        const QPoint next(x, yOf(R((x - ARect.Left) * 255.0 / w)));
        ACanvas.drawLine(last, next);
        last = next;
    }
    const int32_t x1 = ARect.Left + R(w * X1() / 255.0), x2 = ARect.Left + R(w * X2() / 255.0);
    ACanvas.drawLine(x1, ARect.Top, x1, ARect.Bottom);
    ACanvas.drawLine(x2, ARect.Top, x2, ARect.Bottom);
    ACanvas.restore();
}

// -------------------------------------------------------------- gradation

TQLGradation2::TQLGradation2()
{
    // The position in the array is the channel number; Show relies on this when it indexes with a
    // TChannel2.
    for (int i = 0; i < 4; ++i) FChannel[size_t(i)] = std::make_unique<TQLGradationChannel2>(this, TChannel2(i));
}

TQLGradation2::~TQLGradation2() = default;

void TQLGradation2::DoInit()
{
    TQLObject::DoInit();
    FColorMode = cmColor;
    FSepiaRec = TSepiaRec{};
    FSaturation = 0;
    for (auto& c : FChannel) c->Init();
}

// Leaves the colour mode, the sepia values and the scales of the channels as they are.
void TQLGradation2::Clear()
{
    for (auto& c : FChannel) c->Clear();
    FSaturation = 0;
}

void TQLGradation2::Assign(const TQLGradation2* ASource)
{
    for (size_t i = 0; i < 4; ++i) FChannel[i]->Assign(ASource->FChannel[i].get());
}

void TQLGradation2::Add(const TQLGradation2* AGradation)
{
    FColorMode = AGradation->FColorMode;
    FSepiaRec = AGradation->FSepiaRec;
    for (size_t i = 0; i < 4; ++i) FChannel[i]->Add(AGradation->FChannel[i].get());
}

void TQLGradation2::Invert()
{
    for (auto& c : FChannel) c->Invert();
    FSaturation = -FSaturation;
}

bool TQLGradation2::IsZero() const
{
    for (const auto& c : FChannel)
        if (!c->IsZero()) return false;
    return FSaturation == 0;
}

void TQLGradation2::Show(TChannel2 AChannel, QPainter& ACanvas, const QColor& AColor,
                         const QLib4GraphicUtils::TRect& ARect) const
{
    FChannel[AChannel]->Show(ACanvas, ARect, AColor);
}

void TQLGradation2::DoRead(QLClasses::TQLReader& AReader)
{
    TQLObject::DoRead(AReader);
    const uint8_t version = AReader.ReadByte();
    // The format grew by appending: version 1 has the channels, 2 adds the mode and three sepia
    // values, 3 the sepia master and 4 the saturation. Whatever an older stream lacks gets a
    // neutral value.
    if (version >= 1)
        for (auto& c : FChannel) c->Read(AReader);
    if (version < 2) {
        FColorMode = cmColor;
        FSepiaRec.Red = FSepiaRec.Green = FSepiaRec.Blue = 0;
    } else {
        const uint8_t mode = AReader.ReadByte();
        // An unknown mode byte falls back to cmColor instead of becoming an invalid enum value.
        FColorMode = mode <= cmSepia ? TColorMode2(mode) : cmColor;
        FSepiaRec.Red = AReader.ReadLongint();
        FSepiaRec.Green = AReader.ReadLongint();
        FSepiaRec.Blue = AReader.ReadLongint();
    }
    FSepiaRec.Master = version < 3 ? 0 : AReader.ReadLongint();
    FSaturation = version < 4 ? 0 : AReader.ReadLongint();
    for (size_t i = 0; i < 4; ++i) {
        // The channel's own DoWrite stores neither its owner nor its number, so both are set here
        // from its position.
        FChannel[i]->FQLGradation = this;
        FChannel[i]->FChannel = TChannel2(i);
    }
}

void TQLGradation2::DoWrite(QLClasses::TQLWriter& AWriter) const
{
    TQLObject::DoWrite(AWriter);
    // Must be raised when a field is appended, since DoRead decides by this number how far to
    // read.
    AWriter.WriteByte(4);
    for (const auto& c : FChannel) c->Write(AWriter);
    AWriter.WriteByte(uint8_t(FColorMode));
    // The stored order: red, green, blue, then master (added last).
    AWriter.WriteLongint(FSepiaRec.Red);
    AWriter.WriteLongint(FSepiaRec.Green);
    AWriter.WriteLongint(FSepiaRec.Blue);
    AWriter.WriteLongint(FSepiaRec.Master);
    AWriter.WriteLongint(FSaturation);
}
