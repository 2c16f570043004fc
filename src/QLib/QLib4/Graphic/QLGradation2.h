#pragma once
// The stored form of a tone correction: for each of the channels master,
// red, green and blue a straight tone line y = a*x + b with a gamma bend,
// plus the colour mode, four sepia values and a saturation value.
//
// The line is kept as slope and offset; intensity, contrast, the black and
// white points and the gamma steps are all computed from it. Stored values
// are outside input: a channel whose stored values would divide by zero or
// give no number falls back to the neutral line.
#include "QLib/QLib3/QLClasses.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include <QColor>
#include <QPainter>
#include <array>
#include <cstdint>
#include <memory>

enum TChannel2 : uint8_t { cMaster = 0, cRed = 1, cGreen = 2, cBlue = 3 };
enum TColorMode2 : uint8_t { cmColor = 0, cmGrayscale = 1, cmSepia = 2 };

struct TSepiaRec {
    int32_t Master = 0;
    int32_t Red = 0;
    int32_t Green = 0;
    int32_t Blue = 0;
    friend bool operator==(const TSepiaRec&, const TSepiaRec&) = default;
};

TSepiaRec MakeSepiaRec(int32_t AMaster, int32_t ARed, int32_t AGreen, int32_t ABlue);

using TLUT = std::array<uint8_t, 256>;

class TQLGradation2;

class TQLGradationChannel2 : public QLClasses::TQLObject {
public:
    TQLGradationChannel2();
    TQLGradationChannel2(TQLGradation2* AQLGradation, TChannel2 AChannel);

    // The neutral line; the limits stay.
    void Clear();
    void Assign(const TQLGradationChannel2* ASource);
    // The curve at the input level X.
    double GetY(double X) const;
    // Chains AGradationChannel behind this one.
    void Add(const TQLGradationChannel2* AGradationChannel);
    // The inverse line.
    void Invert();
    void Show(QPainter& ACanvas, const QLib4GraphicUtils::TRect& ARect, const QColor& AColor) const;

    TChannel2 Channel() const { return FChannel; }
    TQLGradation2* QLGradation() const { return FQLGradation; }
    double a() const { return Fa; }
    double b() const { return Fb; }
    const TLUT& LUT() const { return FLUT; }
    // Display colour of the channel.
    QColor Color() const;
    bool IsZero() const;

    int32_t X1() const;
    int32_t X2() const;
    int32_t Y1() const;
    int32_t Y2() const;
    void SetX1(int32_t AValue);
    void SetX2(int32_t AValue);
    void SetY1(int32_t AValue);
    void SetY2(int32_t AValue);
    int32_t Imax() const { return FImax; }
    void SetImax(int32_t AValue);
    int32_t Cmax() const { return FCmax; }
    void SetCmax(int32_t AValue);
    int32_t Intensity() const;
    void SetIntensity(int32_t AValue);
    int32_t Contrast() const;
    void SetContrast(int32_t AValue);
    double Gamma() const { return FGamma; }
    void SetGamma(double AValue);
    int32_t Gamma100() const;
    void SetGamma100(int32_t AValue);
    uint8_t Gamma256() const;
    void SetGamma256(int32_t AValue);
    double GammaMax() const { return FGammaMax; }
    void SetGammaMax(double AValue);

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    friend class TQLGradation2;
    void CalcLUT();
    void LineFromPoints();
    void LineFromIntensityContrast();
    void PointsFromLine();
    // Table, last intensity and contrast, and points, all from the line.
    void DerivedFromLine();
    // Values that would divide by zero or give no number: the neutral line.
    void CheckValues();

    TQLGradation2* FQLGradation = nullptr;
    TChannel2 FChannel = cMaster;
    double Fa = 1.0;
    double Fb = 0.0;
    int32_t FImax = 0;
    int32_t FCmax = 0;
    double FGamma = 1.0;
    double FGammaMax = 0.0;
    int32_t FIp = 0;
    int32_t FCp = 0;
    int32_t FX1 = 0;
    int32_t FX2 = 255;
    int32_t FY1 = 0;
    int32_t FY2 = 255;
    TLUT FLUT{};
};

class TQLGradation2 : public QLClasses::TQLObject {
public:
    TQLGradation2();
    ~TQLGradation2() override;

    void Clear();
    void Assign(const TQLGradation2* ASource);
    void Add(const TQLGradation2* AGradation);
    void Invert();
    bool IsZero() const;
    void Show(TChannel2 AChannel, QPainter& ACanvas, const QColor& AColor, const QLib4GraphicUtils::TRect& ARect) const;

    TQLGradationChannel2* GetChannel(TChannel2 AChannel) const { return FChannel[AChannel].get(); }
    TColorMode2 ColorMode() const { return FColorMode; }
    void SetColorMode(TColorMode2 AValue) { FColorMode = AValue; }
    const TSepiaRec& SepiaRec() const { return FSepiaRec; }
    void SetSepiaRec(const TSepiaRec& AValue) { FSepiaRec = AValue; }
    int32_t SepiaMaster() const { return FSepiaRec.Master; }
    void SetSepiaMaster(int32_t AValue) { FSepiaRec.Master = AValue; }
    int32_t SepiaRed() const { return FSepiaRec.Red; }
    void SetSepiaRed(int32_t AValue) { FSepiaRec.Red = AValue; }
    int32_t SepiaGreen() const { return FSepiaRec.Green; }
    void SetSepiaGreen(int32_t AValue) { FSepiaRec.Green = AValue; }
    int32_t SepiaBlue() const { return FSepiaRec.Blue; }
    void SetSepiaBlue(int32_t AValue) { FSepiaRec.Blue = AValue; }
    int32_t Saturation() const { return FSaturation; }
    void SetSaturation(int32_t AValue) { FSaturation = AValue; }

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    std::array<std::unique_ptr<TQLGradationChannel2>, 4> FChannel;
    TColorMode2 FColorMode = cmColor;
    TSepiaRec FSepiaRec;
    int32_t FSaturation = 0;
};
