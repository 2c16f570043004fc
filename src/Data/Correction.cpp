/*
 * Keeps, compares and stores the correction values together with one tone curve object. That
 * object is made in the constructor and never replaced, so the other methods use it without a null
 * check and Assign passes the contents on instead of the pointer. DoRead and DoWrite must agree on
 * the order of fields.
 */
#include "Data/Correction.h"

using QLClasses::TQLReader;
using QLClasses::TQLWriter;

namespace {
constexpr uint8_t CorrectionVersion = 2;
}

TCorrection::TCorrection() : FGradation(std::make_unique<TQLGradation2>()) {}

TCorrection::~TCorrection() = default;

void TCorrection::DoInit()
{
    TQSCommon::DoInit();
    FGradation->Init();
}

// Neutral values and curves together are what IsZero tests for.
void TCorrection::Clear()
{
    FValues.fill(0);
    FGradation->Clear();
}

void TCorrection::Assign(const TQSCommon* ASource)
{
    auto* Source = dynamic_cast<const TCorrection*>(ASource);
    if (!Source)
        throw QSCommon::EAssertionFailed(QStringLiteral("Assertion fehlgeschlagen (Correction)"));
    FValues = Source->FValues;
    FGradation->Assign(Source->FGradation.get());
}

bool TCorrection::IsZero() const
{
    for (int32_t V : FValues)
        if (V != 0)
            return false;
    return FGradation->IsZero();
}

void TCorrection::DoRead(TQLReader& AReader)
{
    TQSCommon::DoRead(AReader);
    const uint8_t V = AReader.ReadByte();
    if (V > CorrectionVersion)
        throw QLClasses::EQLReadError(QStringLiteral("TCorrection: unbekannte Version %1").arg(V));
    if (V >= 1) {
        // The list order is the file order. Saturation is left out here because it follows the
        // curves.
        for (auto T : {TCorrectionTyp::ct_Intensity, TCorrectionTyp::ct_Contrast, TCorrectionTyp::ct_Red,
                       TCorrectionTyp::ct_Green, TCorrectionTyp::ct_Blue})
            SetValue(T, AReader.ReadLongint());
        FGradation->Read(AReader);
    }
    // The saturation came later and stands behind the tone curves.
    SetSaturation(V >= 2 ? AReader.ReadLongint() : 0);
}

void TCorrection::DoWrite(TQLWriter& AWriter) const
{
    TQSCommon::DoWrite(AWriter);
    // A new field belongs at the end with a higher version, so that DoRead can still tell older
    // data apart.
    AWriter.WriteByte(CorrectionVersion);
    for (auto T : {TCorrectionTyp::ct_Intensity, TCorrectionTyp::ct_Contrast, TCorrectionTyp::ct_Red,
                   TCorrectionTyp::ct_Green, TCorrectionTyp::ct_Blue})
        AWriter.WriteLongint(GetValue(T));
    FGradation->Write(AWriter);
    AWriter.WriteLongint(Saturation());
}
