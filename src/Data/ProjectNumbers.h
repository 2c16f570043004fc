#pragma once
// Project numbers: ISO year (4 digits), ISO week (2) and a counter of the
// week (4), handed out from the counter file "Project.dat" in the project
// folder. The file is three little-endian 16-bit words (counter, year,
// week); several programs on one data folder serialise on a record lock of
// it, so no number is handed out twice.
#include <QDate>
#include <QString>
#include <cstdint>

namespace ProjectNumbers {
struct TIsoWeek {
    uint16_t Year = 0;
    uint16_t Week = 0;
};
// ISO 8601: the week with the year's first Thursday is week 1.
TIsoWeek IsoWeekOf(const QDate& ADate);

QString CounterFileName(const QString& AProjectPath);
// The next number for AToday. Raises "Timeout beim Lesen von ..." when
// another program holds the file for about two seconds, and refuses a
// counter past 9999; a file that cannot be created or read raises EInOutError.
QString GetNewPrjNr(const QString& AProjectPath, const QDate& AToday = QDate::currentDate());

// True for exactly ten ASCII digits: anything else could steer a folder
// built from it out of the project folder.
bool IsValidPrjNr(const QString& ANr);
// AProjectPath + year + "/" + week + "/" + counter + "/"; empty for an
// invalid number.
QString GetPrjPathByNr(const QString& AProjectPath, const QString& ANr);
// The folder + the number + ".PRJ"; empty for an invalid number.
QString GetPrjFileNameByNr(const QString& AProjectPath, const QString& ANr);
}
