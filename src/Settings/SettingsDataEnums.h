#pragma once
// Kinds that the user-data settings share with the data model: the six
// correction values and the back-print mode with its stored texts.
#include <QString>
#include <cstdint>

// Index of a correction value.
enum class TCorrectionTyp : uint8_t { ct_Intensity = 0, ct_Contrast = 1, ct_Red = 2, ct_Green = 3, ct_Blue = 4, ct_Saturation = 5 };
inline constexpr int CorrectionTypCount = 6;

// What is printed on the back of a picture.
enum class TBackTextMode : uint8_t { btNone = 0, btOriginalFileName = 1, btCopyRightText = 2, btVeskImport = 3 };

// The stored texts in the order of the values; read without regard to
// letter case, any other text gives btNone.
TBackTextMode StrToBackTextMode(const QString& AText);
QString BackTextModeToStr(TBackTextMode AValue);
