// The administration's pages that maintain the project stock: deletion of
// old projects, import from a foreign folder, export into a folder.
#include "DLG/ProjectAdminDLG.h"
#include "QLib/RTL/RtlDateTime.h"
#include <QDate>
#include <algorithm>

void TdlgProjectAdmin::BuildMaintenancePages()
{
}

TDateTime TdlgProjectAdmin::GetDelDate(int32_t AAge, TDelAgeMode AMode, TDateTime AToday)
{
    int y = 0, m = 0, d = 0;
    RtlDateTime::DecodeDate(AToday, y, m, d);
    switch (AMode) {
    case TDelAgeMode::damDays:
        d -= AAge;
        break;
    case TDelAgeMode::damWeeks:
        d -= 7 * AAge;
        break;
    case TDelAgeMode::damMonths:
        m -= AAge;
        break;
    case TDelAgeMode::damYears:
        y -= AAge;
        break;
    }
    auto daysIn = [](int AYear, int AMonth) { return QDate(AYear, AMonth, 1).daysInMonth(); };
    auto normalizeMonth = [&] {
        while (m <= 0) {
            m += 12;
            --y;
        }
        while (m > 12) {
            m -= 12;
            ++y;
        }
    };
    while (d <= 0) {
        --m;
        normalizeMonth();
        d += daysIn(y, m);
    }
    normalizeMonth();
    d = std::min(d, daysIn(y, m));
    return RtlDateTime::EncodeDate(y, m, d);
}

TDateTime TdlgProjectAdmin::GetDelDate(int32_t AAge, TDelAgeMode AMode)
{
    return GetDelDate(AAge, AMode, RtlDateTime::Date());
}

void TdlgProjectAdmin::updDeletePage()
{
    SetPageColumns(false, 76, true);
    Upd(&TdlgProjectAdmin::updButtons);
}

void TdlgProjectAdmin::updDeleteControls()
{
}

void TdlgProjectAdmin::updImportPage()
{
    SetPageColumns(false, 98, true);
    FImportPath.clear();
    Upd(&TdlgProjectAdmin::updImportFolders, &TdlgProjectAdmin::updButtons);
}

void TdlgProjectAdmin::updImportFolders()
{
}

void TdlgProjectAdmin::updImportList()
{
}

void TdlgProjectAdmin::updExportPage()
{
    if (FFileListTask)
        return;
    SetPageColumns(false, 98, true);
    Upd(&TdlgProjectAdmin::updExportFolders, &TdlgProjectAdmin::updButtons);
}

void TdlgProjectAdmin::updExportFolders()
{
}

void TdlgProjectAdmin::updExportList()
{
}
