#pragma once
// The six correction values of the correction page with a set of tone
// curves. Pictures, poses and the input list each own one; a picture's
// effective correction is the sum of its own, its pose's and the base one.
#include "Data/QSCommon.h"
#include "QLib/QLib4/Graphic/QLGradation2.h"
#include <array>
#include <cstdint>
#include <memory>

enum class TCorrectionTyp : uint8_t {
    ct_Intensity = 0, ct_Contrast = 1, ct_Red = 2, ct_Green = 3, ct_Blue = 4, ct_Saturation = 5
};
using TCorrectionValues = std::array<int32_t, 6>;

class TCorrection : public TQSCommon {
public:
    static constexpr int16_t ClassID = QSClassID::TCorrection;
    TCorrection();
    ~TCorrection() override;
    QString ClassName() const override { return QStringLiteral("TCorrection"); }

    const TCorrectionValues& Values() const { return FValues; }
    void SetValues(const TCorrectionValues& AValue) { FValues = AValue; }
    TQLGradation2* Gradation() const { return FGradation.get(); }

    int32_t GetValue(TCorrectionTyp ATyp) const { return FValues[size_t(ATyp)]; }
    void SetValue(TCorrectionTyp ATyp, int32_t AValue) { FValues[size_t(ATyp)] = AValue; }
    int32_t Intensity() const { return GetValue(TCorrectionTyp::ct_Intensity); }
    void SetIntensity(int32_t AValue) { SetValue(TCorrectionTyp::ct_Intensity, AValue); }
    int32_t Contrast() const { return GetValue(TCorrectionTyp::ct_Contrast); }
    void SetContrast(int32_t AValue) { SetValue(TCorrectionTyp::ct_Contrast, AValue); }
    int32_t Red() const { return GetValue(TCorrectionTyp::ct_Red); }
    void SetRed(int32_t AValue) { SetValue(TCorrectionTyp::ct_Red, AValue); }
    int32_t Green() const { return GetValue(TCorrectionTyp::ct_Green); }
    void SetGreen(int32_t AValue) { SetValue(TCorrectionTyp::ct_Green, AValue); }
    int32_t Blue() const { return GetValue(TCorrectionTyp::ct_Blue); }
    void SetBlue(int32_t AValue) { SetValue(TCorrectionTyp::ct_Blue, AValue); }
    int32_t Saturation() const { return GetValue(TCorrectionTyp::ct_Saturation); }
    void SetSaturation(int32_t AValue) { SetValue(TCorrectionTyp::ct_Saturation, AValue); }

    // All six values 0 and neutral tone curves.
    bool IsZero() const;

    // Copies the values and the four channel curves; ASource must be a
    // correction (a programming error otherwise: EAssertionFailed).
    void Assign(const TQSCommon* ASource) override;
    void Clear() override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    TCorrectionValues FValues{};
    std::unique_ptr<TQLGradation2> FGradation;
};
