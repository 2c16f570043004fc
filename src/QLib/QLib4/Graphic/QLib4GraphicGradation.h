#pragma once
// The pipeline's own tone correction: four channels (master, red, green,
// blue), each a chain intensity -> contrast -> gamma of transfer functions
// on the unit interval with one setting -1..1 each, turned into three
// 256-entry tables that are applied to 32-bit pixels.
//
// A change of any function runs up the chain (function -> channel ->
// gradation), and the gradation recomputes its tables.
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include <QPainter>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace QLib4GraphicGradation {

using QLib4GraphicUtils::TBitmap32;
using QLib4GraphicUtils::TQLChannelTyp;
using QLib4GraphicUtils::TRect;

using TLUT = std::array<uint8_t, 256>;

// The change chain of the gradation's tree: Change fires OnChange and passes
// on to the parent.
class TQLGradNode {
public:
    virtual ~TQLGradNode();
    TQLGradNode* Parent() const { return FParent; }
    virtual QString Name() const = 0;
    virtual int32_t Count() const { return 0; }
    virtual TQLGradNode* Items(int32_t) const { return nullptr; }
    virtual void Change();
    std::function<void()> OnChange;

protected:
    explicit TQLGradNode(TQLGradNode* AParent) : FParent(AParent) {}
    TQLGradNode* FParent;
};

class TQLGradFunction : public TQLGradNode {
public:
    double Value() const { return FValue; }
    double Value1() const { return FValue1; }
    void SetValue1(double AValue);
    int32_t Value100() const;
    void SetValue100(int32_t AValue);
    int32_t Value255() const;
    void SetValue255(int32_t AValue);
    double Bound() const { return FBound; }
    void SetBound(double AValue);
    bool IsZero() const;

    void Change() override;
    void Clear() { SetValue1(0); }
    void Invert() { SetValue1(-FValue1); }
    // The transfer function on the unit interval.
    virtual double GetY(double X) const = 0;
    void Paint(QPainter& ACanvas, const TRect& ARect) const;

protected:
    TQLGradFunction(TQLGradNode* AParent, double ABound);
    virtual double CalcValue() const = 0;
    void Recalc() { FValue = CalcValue(); }

    double FValue = 0;
    double FValue1 = 0;
    double FBound = 0;
};

class TQLIntensityGradFunction : public TQLGradFunction {
public:
    explicit TQLIntensityGradFunction(TQLGradNode* AParent = nullptr);
    QString Name() const override { return QStringLiteral("Intensity"); }
    double GetY(double X) const override;

protected:
    double CalcValue() const override;
};

class TQLContrastGradFunction : public TQLGradFunction {
public:
    explicit TQLContrastGradFunction(TQLGradNode* AParent = nullptr);
    QString Name() const override { return QStringLiteral("Contrast"); }
    double GetY(double X) const override;

protected:
    double CalcValue() const override;
};

class TQLGammaGradFunction : public TQLGradFunction {
public:
    explicit TQLGammaGradFunction(TQLGradNode* AParent = nullptr);
    QString Name() const override { return QStringLiteral("Gamma"); }
    double GetY(double X) const override;
    double X0() const { return FX0; }

protected:
    double CalcValue() const override;

private:
    double FX0 = 0.00304;   // end of the linear toe
};

class TQLGradChannel : public TQLGradNode {
public:
    TQLGradChannel(TQLGradNode* AParent, TQLChannelTyp AChannelTyp);
    QString Name() const override;
    int32_t Count() const override { return 3; }
    TQLGradNode* Items(int32_t AIndex) const override;
    TQLChannelTyp ChannelTyp() const { return FChannelTyp; }
    TQLIntensityGradFunction& Intensity() const { return *FIntensity; }
    TQLContrastGradFunction& Contrast() const { return *FContrast; }
    TQLGammaGradFunction& Gamma() const { return *FGamma; }
    bool IsZero() const;
    void Clear();
    void Invert();
    // gamma(contrast(intensity(X)))
    double GetY(double X) const;
    void Paint(QPainter& ACanvas, const TRect& ARect) const;

private:
    TQLChannelTyp FChannelTyp;
    std::unique_ptr<TQLIntensityGradFunction> FIntensity;
    std::unique_ptr<TQLContrastGradFunction> FContrast;
    std::unique_ptr<TQLGammaGradFunction> FGamma;
};

class TQLGradation : public TQLGradNode {
public:
    TQLGradation();
    ~TQLGradation() override;
    QString Name() const override { return QStringLiteral("Gradation"); }
    int32_t Count() const override { return 4; }
    TQLGradNode* Items(int32_t AIndex) const override;
    void Change() override;

    TQLGradChannel& GetChannel(TQLChannelTyp AChannel) const { return *FChannels[AChannel]; }
    int32_t GetIntensity100(TQLChannelTyp AChannel) const;
    void SetIntensity100(TQLChannelTyp AChannel, int32_t AValue);
    int32_t GetContrast100(TQLChannelTyp AChannel) const;
    void SetContrast100(TQLChannelTyp AChannel, int32_t AValue);
    int32_t GetGamma100(TQLChannelTyp AChannel) const;
    void SetGamma100(TQLChannelTyp AChannel, int32_t AValue);

    bool IsZero() const;
    void Clear();
    void Invert();

    const TLUT& LUTRed() const { return FLUTRed; }
    const TLUT& LUTGreen() const { return FLUTGreen; }
    const TLUT& LUTBlue() const { return FLUTBlue; }

    // ADest gets ASource's size; colour mode maps R, G, B through their
    // tables, grey-scale mode maps the grey level (61 R + 174 G + 21 B) / 256
    // through all three. Alpha becomes 255. ADest may be ASource.
    void Execute(const TBitmap32& ASource, TBitmap32& ADest, bool AGrayScale) const;

private:
    void CalcTables();

    std::array<std::unique_ptr<TQLGradChannel>, 4> FChannels;
    TLUT FLUTRed{};
    TLUT FLUTGreen{};
    TLUT FLUTBlue{};
    int FBatch = 0;   // > 0 while several functions change at once
};

}   // namespace QLib4GraphicGradation
