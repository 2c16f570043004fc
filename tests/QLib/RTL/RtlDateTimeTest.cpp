/*
 * Checks the mapping between a day-count double and calendar values. Whole days count from 30
 * December 1899, and the fraction is a time running forwards from midnight of that day, whatever
 * the sign. The first test decodes a table, holds it against the QDateTime conversion and then
 * tries the encoders; the second expects EConvertError outside the years 1 to 9999.
 */
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include <cmath>
#include <gtest/gtest.h>

TEST(RtlDateTime, NegativeValuesCountTheTimeForwards)
{
    // -1.25 is day -1, 29 December, plus 0.25 of a day, so 06:00. Taking the floor instead would
    // give 28 December 18:00.
    const struct { double In; int Y, M, D, H, N, S, Z; } cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0, 0},
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},
        {-0.5, 1899, 12, 30, 12, 0, 0, 0},
        {-2.75, 1899, 12, 28, 18, 0, 0, 0},
        {1.75, 1899, 12, 31, 18, 0, 0, 0},
        {45351.5, 2024, 2, 29, 12, 0, 0, 0},
        // Rounding to the next millisecond crosses midnight forwards, also below zero.
        {-1.9999999999, 1899, 12, 30, 0, 0, 0, 0},
        {1.9999999999, 1900, 1, 1, 0, 0, 0, 0},
        {-693593.0, 1, 1, 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int y, m, d, h, n, s, z;
        RtlDateTime::DecodeDate(c.In, y, m, d);
        RtlDateTime::DecodeTime(c.In, h, n, s, z);
        EXPECT_EQ((std::array<int, 7>{y, m, d, h, n, s, z}), (std::array<int, 7>{c.Y, c.M, c.D, c.H, c.N, c.S, c.Z}))
            << c.In;
        EXPECT_EQ(RtlDateTime::ToQDateTime(c.In), QDateTime(QDate(c.Y, c.M, c.D), QTime(c.H, c.N, c.S, c.Z))) << c.In;
    }
    EXPECT_DOUBLE_EQ(RtlDateTime::FromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_DOUBLE_EQ(RtlDateTime::EncodeDate(2024, 2, 29), 45351.0);
    // Thursday as 5 means the count starts with Sunday as 1.
    EXPECT_EQ(RtlDateTime::DayOfWeek(RtlDateTime::EncodeDate(2024, 2, 29)), 5);   // a Thursday
    EXPECT_THROW(RtlDateTime::EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(RtlDateTime::EncodeTime(24, 0, 0, 0), EConvertError);
}

// Values from a hostile stream: no calendar date, so a clear conversion
// error instead of a garbage text from an out-of-range integer.
TEST(RtlDateTime, ValuesWithoutACalendarDateRaise)
{
    // The last two lie one day outside the range: 2958465 is 31.12.9999 and -693593 is 01.01.0001.
    // 9.3e18 no longer fits a signed 64-bit integer.
    for (double v : {double(NAN), -double(NAN), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 9.3e18, 2958466.0, -693594.0}) {
        int y, m, d, h, n, s, z;
        EXPECT_THROW(RtlDateTime::DecodeDate(v, y, m, d), EConvertError) << v;
        EXPECT_THROW(RtlDateTime::DecodeTime(v, h, n, s, z), EConvertError) << v;
        EXPECT_THROW(RtlDateTime::ToQDateTime(v), EConvertError) << v;
        EXPECT_THROW(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), v), EConvertError) << v;
    }
    try {
        DateTimeToStr(NAN);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'NAN' ist kein gültiges Datum und Uhrzeit"));
    }
    // the last moment of the range still formats
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), 2958465.99998), QStringLiteral("31.12.9999 23:59:58"));
}
