#pragma once
// TDateTime: days since 30 December 1899 as a double, the fraction the time
// of day. For negative values the fraction still counts forwards from
// midnight (-1.25 is 29.12.1899 06:00), as Delphi reads them.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>

using TDateTime = double;

namespace RtlDateTime {
constexpr double MSecsPerDay = 86400000.0;

TDateTime EncodeDate(int AYear, int AMonth, int ADay);   // raises EConvertError
TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec);
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AResult);
void DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay);
void DecodeTime(TDateTime AValue, int& AHour, int& AMin, int& ASec, int& AMSec);
int DayOfWeek(TDateTime AValue);   // 1 = Sunday .. 7 = Saturday

TDateTime Now();
TDateTime Date();
TDateTime Time();

QDate ToQDate(TDateTime AValue);
QTime ToQTime(TDateTime AValue);
QDateTime ToQDateTime(TDateTime AValue);   // local time
TDateTime FromQDate(const QDate& AValue);
TDateTime FromQDateTime(const QDateTime& AValue);   // its local date and time
}
