/*
 * Converts between day counts held as doubles and calendar dates, times of day and their Qt types.
 * Decoding goes through Split, which checks the range and yields whole days plus milliseconds
 * since midnight, from which each caller takes its part. The fraction counts forwards below zero
 * too, so FromQDateTime subtracts the time on negative days, matching the way Split reads it.
 */
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);


void Split(TDateTime v, int64_t& ADays, int64_t& AMs)
{
    // Days from 01.01.0001 to 31.12.9999 only: anything else (NaN and the
    // infinities among it) has no calendar date and must not reach the
    // integer conversions below.
    if (!(v > -693594.0 && v < 2958466.0))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(FloatToStr(v)));
    // Truncates towards zero instead of flooring: -2.5 gives day -2 and half a day, which is
    // 28.12.1899 12:00.
    const double day = std::trunc(v);
    const double frac = std::fabs(v - day);
    // Rounded because a millisecond is rarely exact in a double, and truncation could yield the
    // one before.
    AMs = std::llround(frac * RtlDateTime::MSecsPerDay);
    ADays = static_cast<int64_t>(day);
    if (AMs >= 86400000) {
        // The time counts forwards from midnight on both sides of zero, so
        // rounding up to midnight is always the next day (-1.9999999999 is
        // 30.12.1899 00:00, not 28.12.).
        AMs -= 86400000;
        ADays += 1;
    }
}
}

namespace RtlDateTime {
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AResult)
{
    const QDate d(AYear, AMonth, ADay);
    // QDate also accepts years outside 1 to 9999, so the range is tested separately. AResult is
    // not written on failure.
    if (!d.isValid() || AYear < 1 || AYear > 9999)
        return false;
    AResult = double(kEpoch.daysTo(d));
    return true;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay)
{
    TDateTime r;
    if (!TryEncodeDate(AYear, AMonth, ADay, r))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Datumskodierung"));
    return r;
}

TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec)
{
    if (AHour < 0 || AHour > 23 || AMin < 0 || AMin > 59 || ASec < 0 || ASec > 59 || AMSec < 0 ||
        AMSec > 999)
        throw EConvertError(QStringLiteral("Ungültiges Argument für Zeitkodierung"));
    return (AHour * 3600000.0 + AMin * 60000.0 + ASec * 1000.0 + AMSec) / MSecsPerDay;
}

void DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay)
{
    int64_t days, ms;
    // The time is unused here but can still move the date: 0.9999999999 rounds up to midnight and
    // decodes as 31.12.1899.
    Split(AValue, days, ms);
    kEpoch.addDays(days).getDate(&AYear, &AMonth, &ADay);
}

void DecodeTime(TDateTime AValue, int& AHour, int& AMin, int& ASec, int& AMSec)
{
    int64_t days, ms;
    Split(AValue, days, ms);
    // For example, 45296789 ms gives 12 hours, 754 % 60 = 34 minutes, 45296 % 60 = 56 seconds and
    // 789 ms.
    AHour = int(ms / 3600000);
    AMin = int(ms / 60000 % 60);
    ASec = int(ms / 1000 % 60);
    AMSec = int(ms % 1000);
}

int DayOfWeek(TDateTime AValue)
{
    // Qt counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0, then 1, and
    // Saturday into 7.
    return ToQDate(AValue).dayOfWeek() % 7 + 1;
}

QDate ToQDate(TDateTime AValue)
{
    int64_t days, ms;
    Split(AValue, days, ms);
    return kEpoch.addDays(days);
}

QTime ToQTime(TDateTime AValue)
{
    int64_t days, ms;
    Split(AValue, days, ms);
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime ToQDateTime(TDateTime AValue) { return QDateTime(ToQDate(AValue), ToQTime(AValue)); }

TDateTime FromQDate(const QDate& AValue) { return double(kEpoch.daysTo(AValue)); }

TDateTime FromQDateTime(const QDateTime& AValue)
{
    const double days = double(kEpoch.daysTo(AValue.date()));
    const double t = AValue.time().msecsSinceStartOfDay() / MSecsPerDay;
    // 29.12.1899 06:00 is day -1 with 0.25, so it must become -1.25; adding would give -0.75,
    // which reads as 18:00 on day zero.
    return days >= 0 ? days + t : days - t;
}

TDateTime Now() { return FromQDateTime(QDateTime::currentDateTime()); }
TDateTime Date() { return FromQDate(QDate::currentDate()); }
// Carries no date, so the result lies from 0 up to, but not including, 1.
TDateTime Time() { return QTime::currentTime().msecsSinceStartOfDay() / MSecsPerDay; }
}
