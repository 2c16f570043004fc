#pragma once
// Kinds that the user-data settings share with the data model: the six
// correction values and the back-print mode with its stored texts. The
// kinds themselves are the data model's, so a unit may include both.
#include "Data/Correction.h"
#include "Data/QSRoot.h"
#include <QString>
#include <cstdint>

inline constexpr int CorrectionTypCount = 6;

// The stored texts in the order of the values; read without regard to
// letter case, any other text gives btNone.
TBackTextMode StrToBackTextMode(const QString& AText);
QString BackTextModeToStr(TBackTextMode AValue);
