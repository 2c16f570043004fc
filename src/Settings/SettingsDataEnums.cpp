/*
 * Converts back-print modes to their stored texts and back through one table.
 */
#include "Settings/SettingsDataEnums.h"
#include <iterator>

namespace {
// Each position is the numeric value of its mode; reordering would change the meaning of stored
// files.
const char* const kBackTextMode[] = {"None", "OriginalFileName", "CopyRightText", "VeskImport"};
}

TBackTextMode StrToBackTextMode(const QString& AText)
{
    for (size_t i = 0; i < std::size(kBackTextMode); ++i)
        if (AText.compare(QLatin1String(kBackTextMode[i]), Qt::CaseInsensitive) == 0)
            return TBackTextMode(i);
    return TBackTextMode::btNone;
}

QString BackTextModeToStr(TBackTextMode AValue)
{
    const auto i = size_t(AValue);
    // A value outside the table is written as "None".
    return QString::fromLatin1(i < std::size(kBackTextMode) ? kBackTextMode[i] : kBackTextMode[0]);
}
