/*
 * Turns a crop frame held as ratio, relative size and centre offset into pixels and back. GetRect
 * builds the rectangle for a picture size and angle; SetRect reverses that calculation, stores
 * size and offsets and returns GetRect's answer, so the caller sees the frame after limits and
 * rounding. The offsets are kept for angle 0, and TurnOffsets carries them to the shown angle.
 * DoRead and DoWrite must keep the same field order.
 */
#include "Data/Clipping.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlMath.h"
#include <algorithm>
#include <cmath>

using QLClasses::TQLReader;
using QLClasses::TQLWriter;
using QLib4GraphicUtils::TRect;

namespace {
constexpr uint8_t ClippingVersion = 2;

// The smaller magnitude scales the tolerance, with 1e-15 as its floor; against a default of 0 the
// floor alone counts.
bool SameAsDefault(double A, double B)
{
    const double Eps = std::max(std::min(std::fabs(A), std::fabs(B)) * 1e-15, 1e-15);
    return std::fabs(A - B) <= Eps;
}

// Whole degrees in 0..359; only the quarter turns move anything.
int WholeDegrees(int32_t AAngle)
{
    // Division drops the fraction toward zero: 9050 gives 90, and -9000 gives -90, which the loop
    // lifts to 270.
    int D = AAngle / 100;
    while (D < 0)
        D += 360;
    while (D >= 360)
        D -= 360;
    return D;
}

void TurnOffsets(double& Adx, double& Ady, int32_t AAngle)
{
    // Both old values are saved because each case overwrites Adx before it sets Ady. With y
    // pointing down, 90 moves an offset to the right into one downward.
    const double X = Adx, Y = Ady;
    switch (WholeDegrees(AAngle)) {
    case 90: Adx = -Y; Ady = X; break;
    case 180: Adx = -X; Ady = -Y; break;
    case 270: Adx = Y; Ady = -X; break;
    default: break;
    }
}
}   // namespace

void TClipping::DoInit()
{
    TQSCommon::DoInit();
    FBasicRatio = 1.0;
    FRatioFlip = false;
    Fdx = 0.0;
    Fdy = 0.0;
    FSize = 1.0;
}

// Centres the frame at full size but keeps ratio, flip and state.
void TClipping::Clear()
{
    Fdx = 0.0;
    Fdy = 0.0;
    FSize = 1.0;
}

void TClipping::Assign(const TQSCommon* ASource)
{
    auto* Source = dynamic_cast<const TClipping*>(ASource);
    if (!Source)
        throw QSCommon::EAssertionFailed(QStringLiteral("Assertion fehlgeschlagen (Clipping)"));
    FBasicRatio = Source->FBasicRatio;
    FRatioFlip = Source->FRatioFlip;
    Fdx = Source->Fdx;
    Fdy = Source->Fdy;
    FSize = Source->FSize;
}

bool TClipping::IsZero() const
{
    return SameAsDefault(Fdx, 0.0) && SameAsDefault(Fdy, 0.0) && SameAsDefault(FSize, 1.0);
}

QString TClipping::InfoText() const
{
    return QStringLiteral("%1:%2  %3  %4")
        .arg(FloatToStrF(Fdx, 3), FloatToStrF(Fdy, 3), FloatToStrF(FSize, 3), FloatToStrF(CurrentRatio(), 3));
}

void TClipping::Rotate(int32_t AAngle)
{
    TurnOffsets(Fdx, Fdy, AAngle);
}

TRect TClipping::GetRect(int32_t AWidth, int32_t AHeight, int32_t AAngle) const
{
    TRect R;
    // The 64-bit product cannot overflow, and an empty picture leaves before the division by H.
    if (int64_t(AWidth) * AHeight == 0)
        return R;
    const double W = AWidth, H = AHeight;
    double Ratio = CurrentRatio();
    // A wide picture takes the inverse ratio: 0.8 becomes 1.25 for 3000 x 2000.
    if (AWidth > AHeight)
        Ratio = 1.0 / Ratio;
    double FW, FH;
    // The side that fills the picture first sets the scale. With 1.25 against 1.5 that is the
    // height, so size 1 gives 2500 x 2000.
    if (Ratio > W / H) {
        FW = W * FSize;
        FH = (W / Ratio) * FSize;
    } else {
        FW = H * Ratio * FSize;
        FH = H * FSize;
    }
    double X = Fdx, Y = Fdy;
    TurnOffsets(X, Y, AAngle);
    // Rounded apart from the position, so moving the frame does not change its pixel size.
    const int32_t RW = RtlMath::Round(FW), RH = RtlMath::Round(FH);
    R.Left = RtlMath::Round((W - FW) / 2 + W * X);
    R.Top = RtlMath::Round((H - FH) / 2 + H * Y);
    R.Right = R.Left + RW;
    R.Bottom = R.Top + RH;
    // A frame over an edge is pushed back whole, not cut. In the same example dx 0.1 gives 550 to
    // 3050, which becomes 500 to 3000.
    if (R.Left < 0) {
        R.Left = 0;
        R.Right = RW;
    }
    if (R.Top < 0) {
        R.Top = 0;
        R.Bottom = RH;
    }
    if (R.Right > AWidth) {
        R.Right = AWidth;
        R.Left = AWidth - RW;
    }
    if (R.Bottom > AHeight) {
        R.Bottom = AHeight;
        R.Top = AHeight - RH;
    }
    return R;
}

TRect TClipping::SetRect(int32_t AWidth, int32_t AHeight, const TRect& ARect, int32_t AAngle)
{
    TRect S = ARect;
    auto ShiftX = [&S](int32_t D) { S.Left += D; S.Right += D; };
    auto ShiftY = [&S](int32_t D) { S.Top += D; S.Bottom += D; };
    if (S.Left < 0)
        ShiftX(-S.Left);
    if (S.Right > AWidth)
        ShiftX(AWidth - S.Right);
    if (S.Top < 0)
        ShiftY(-S.Top);
    if (S.Bottom > AHeight)
        ShiftY(AHeight - S.Bottom);

    // Taken before any field changes, so an empty picture or frame returns the present crop and
    // leaves it as it was.
    TRect Result = GetRect(AWidth, AHeight, AAngle);
    if (int64_t(AWidth) * AHeight == 0)
        return Result;
    const double W = AWidth, H = AHeight;
    double Ratio = CurrentRatio();
    if (AWidth > AHeight)
        Ratio = 1.0 / Ratio;
    const double RW = S.Right - S.Left, RH = S.Bottom - S.Top;
    if (RW == 0 || RH == 0)
        return Result;
    // Must use the same test as GetRect, because only the side that sets the scale is measured;
    // the other follows from the ratio. A height of 1800 in 2000 gives 0.9.
    FSize = Ratio > W / H ? RW / W : RH / H;
    FSize = std::min(std::max(FSize, 0.75), 1.0);
    // The distance between the centres of frame and picture as a fraction of the side, so limiting
    // FSize does not shift it.
    const double X = (S.Left - (W - RW) / 2) / W;
    const double Y = (S.Top - (H - RH) / 2) / H;
    // Undoes TurnOffsets: at 90, GetRect turns (Y, -X) back into (X, Y).
    switch (WholeDegrees(AAngle)) {
    case 90: Fdx = Y; Fdy = -X; break;
    case 180: Fdx = -X; Fdy = -Y; break;
    case 270: Fdx = -Y; Fdy = X; break;
    default: Fdx = X; Fdy = Y; break;
    }
    return GetRect(AWidth, AHeight, AAngle);
}

void TClipping::DoRead(TQLReader& AReader)
{
    TQSCommon::DoRead(AReader);
    const uint8_t V = AReader.ReadByte();
    if (V > ClippingVersion)
        throw QLClasses::EQLReadError(QStringLiteral("TClipping: unbekannte Version %1").arg(V));
    // Version 0 has nothing behind its version byte, and the flip is stored from version 2 on.
    if (V >= 1) {
        AReader.ReadByte();   // reserved
        FBasicRatio = AReader.ReadDouble();
        Fdx = AReader.ReadDouble();
        Fdy = AReader.ReadDouble();
        FSize = AReader.ReadDouble();
        const uint8_t State = AReader.ReadByte();
        if (State > uint8_t(TClippingState::cs_Manual))
            throw QLClasses::EQLReadError(
                QStringLiteral("QLStream Error: invalid enumeration value %1").arg(State));
        FState = TClippingState(State);
    }
    FRatioFlip = V >= 2 ? AReader.ReadBoolean() : false;
}

void TClipping::DoWrite(TQLWriter& AWriter) const
{
    TQSCommon::DoWrite(AWriter);
    AWriter.WriteByte(ClippingVersion);
    // Fills the byte that DoRead skips as reserved.
    AWriter.WriteByte(0);
    AWriter.WriteDouble(FBasicRatio);
    AWriter.WriteDouble(Fdx);
    AWriter.WriteDouble(Fdy);
    AWriter.WriteDouble(FSize);
    AWriter.WriteByte(uint8_t(FState));
    AWriter.WriteBoolean(FRatioFlip);
}
