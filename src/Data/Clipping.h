#pragma once
// The crop frame of a picture, independent of the picture's pixel size: a
// side ratio, a size relative to the largest frame of that ratio that fits,
// and the offset of the frame's centre as fractions of the picture's width
// and height. The same frame therefore fits the full picture, the view and
// the preview alike.
#include "Data/QSCommon.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include <cstdint>

enum class TClippingState : uint8_t { cs_None = 0, cs_Assigned = 1, cs_Manual = 2 };

class TClipping : public TQSCommon {
public:
    static constexpr int16_t ClassID = QSClassID::TClipping;
    TClipping() = default;
    QString ClassName() const override { return QStringLiteral("TClipping"); }

    double BasicRatio() const { return FBasicRatio; }
    void SetBasicRatio(double AValue) { FBasicRatio = AValue; }
    bool RatioFlip() const { return FRatioFlip; }
    void SetRatioFlip(bool AValue) { FRatioFlip = AValue; }
    double dx() const { return Fdx; }
    void Setdx(double AValue) { Fdx = AValue; }
    double dy() const { return Fdy; }
    void Setdy(double AValue) { Fdy = AValue; }
    double Size() const { return FSize; }
    void SetSize(double AValue) { FSize = AValue; }
    TClippingState State() const { return FState; }
    void SetState(TClippingState AValue) { FState = AValue; }

    double CurrentRatio() const { return FRatioFlip ? 1.0 / FBasicRatio : FBasicRatio; }
    bool IsZero() const;
    QString InfoText() const;

    // The frame in pixels of an AWidth x AHeight picture shown turned by
    // AAngle (hundredths of a degree).
    QLib4GraphicUtils::TRect GetRect(int32_t AWidth, int32_t AHeight, int32_t AAngle) const;
    // Takes size and offsets from a frame in pixels; returns the frame as
    // GetRect then gives it.
    QLib4GraphicUtils::TRect SetRect(int32_t AWidth, int32_t AHeight, const QLib4GraphicUtils::TRect& ARect,
                                     int32_t AAngle);
    // Turns the offsets with the picture.
    void Rotate(int32_t AAngle);

    // Copies ratio, flip, offsets and size (not the state); ASource must be
    // a crop frame.
    void Assign(const TQSCommon* ASource) override;
    void Clear() override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    double FBasicRatio = 1.0;
    bool FRatioFlip = false;
    double Fdx = 0.0;
    double Fdy = 0.0;
    double FSize = 1.0;
    TClippingState FState = TClippingState::cs_None;
};
