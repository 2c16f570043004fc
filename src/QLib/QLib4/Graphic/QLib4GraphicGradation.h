#pragma once
// The pipeline's own tone correction: four channels (master, red, green,
// blue), each a chain intensity -> contrast -> gamma of transfer functions
// on the unit interval with one setting -1..1 each, turned into three
// 256-entry tables that are applied to 32-bit pixels.
//
// The functions, channels and the gradation are generation-4 nodes; a change
// of any function runs up the chain (function -> channel -> gradation), and
// the gradation recomputes its tables.
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include <QPainter>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace QLib4GraphicGradation {

using QLib4GraphicUtils::TBitmap32;
using QLib4GraphicUtils::TQLChannelTyp;
using QLib4GraphicUtils::TRect;

using TLUT = std::array<uint8_t, 256>;

class TQLGradFunction : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TQLGradFunction)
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

    // The working value is recomputed, then the parent hears of it.
    void Change() override;
    void Clear() override { SetValue1(0); }
    virtual void Invert() { SetValue1(-FValue1); }
    // The transfer function on the unit interval.
    virtual double GetY(double X) const = 0;
    void Paint(QPainter& ACanvas, const TRect& ARect) const;

protected:
    TQLGradFunction(QLib4Classes::TQLCustomNode* AParent, double ABound);
    virtual double CalcValue() const = 0;
    void Recalc() { FValue = CalcValue(); }

    double FValue = 0;
    double FValue1 = 0;
    double FBound = 0;
};

class TQLIntensityGradFunction : public TQLGradFunction {
    QL4_CLASS(TQLIntensityGradFunction)
public:
    explicit TQLIntensityGradFunction(QLib4Classes::TQLCustomNode* AParent = nullptr);
    QString GetName() override { return QStringLiteral("Intensity"); }
    double GetY(double X) const override;

protected:
    double CalcValue() const override;
};

class TQLContrastGradFunction : public TQLGradFunction {
    QL4_CLASS(TQLContrastGradFunction)
public:
    explicit TQLContrastGradFunction(QLib4Classes::TQLCustomNode* AParent = nullptr);
    QString GetName() override { return QStringLiteral("Contrast"); }
    double GetY(double X) const override;

protected:
    double CalcValue() const override;
};

class TQLGammaGradFunction : public TQLGradFunction {
    QL4_CLASS(TQLGammaGradFunction)
public:
    explicit TQLGammaGradFunction(QLib4Classes::TQLCustomNode* AParent = nullptr);
    QString GetName() override { return QStringLiteral("Gamma"); }
    double GetY(double X) const override;
    double X0() const { return FX0; }

protected:
    double CalcValue() const override;

private:
    double FX0 = 0.00304;   // end of the linear toe
};

// Three fixed children: intensity, contrast, gamma (index 0, 1, 2).
class TQLGradChannel : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TQLGradChannel)
public:
    explicit TQLGradChannel(QLib4Classes::TQLCustomNode* AParent = nullptr, TQLChannelTyp AChannelTyp = QLib4GraphicUtils::ctMaster);
    ~TQLGradChannel() override;
    QString GetName() override;
    int GetCount() override { return 3; }
    QLib4Classes::TQLCustomNode* GetItems(int AIndex) override;
    TQLChannelTyp ChannelTyp() const { return FChannelTyp; }
    TQLIntensityGradFunction& Intensity() const { return *FIntensity; }
    TQLContrastGradFunction& Contrast() const { return *FContrast; }
    TQLGammaGradFunction& Gamma() const { return *FGamma; }
    bool IsZero() const;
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

// Four fixed children: the master, red, green and blue channels.
class TQLGradation : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TQLGradation)
public:
    TQLGradation();
    ~TQLGradation() override;
    int GetCount() override { return 4; }
    QLib4Classes::TQLCustomNode* GetItems(int AIndex) override;
    // The tables are recomputed, then OnChange (or the parent) hears of it.
    void Change() override;

    TQLGradChannel& GetChannel(TQLChannelTyp AChannel) const { return *FChannels[AChannel]; }
    int32_t GetIntensity100(TQLChannelTyp AChannel) const;
    void SetIntensity100(TQLChannelTyp AChannel, int32_t AValue);
    int32_t GetContrast100(TQLChannelTyp AChannel) const;
    void SetContrast100(TQLChannelTyp AChannel, int32_t AValue);
    int32_t GetGamma100(TQLChannelTyp AChannel) const;
    void SetGamma100(TQLChannelTyp AChannel, int32_t AValue);

    bool IsZero() const;
    void Clear() override;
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
