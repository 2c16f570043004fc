/*
 * Checks the conversion of numbers and dates to text and back under the German default settings.
 * Numbers use a decimal comma and no thousands separator, dates the order day, month, year. The
 * Try functions report bad input through their result, while StrToInt raises EConvertError with a
 * German message.
 */
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include <gtest/gtest.h>

TEST(RtlFormatSettings, GermanNumbers)
{
    // Output stops at 15 significant digits, so 0.1 appears without its binary error and a third
    // ends after fifteen threes.
    const struct { double In; const char* Str; } floats[] = {
        {1.5, "1,5"}, {-0.25, "-0,25"}, {1234567.0, "1234567"}, {0.1, "0,1"}, {1e20, "1E20"}, {1.0 / 3, "0,333333333333333"},
    };
    for (const auto& f : floats)
        EXPECT_EQ(FloatToStr(f.In), QString::fromUtf8(f.Str)) << f.In;
    EXPECT_EQ(FloatToStrF(2.5, 2), QStringLiteral("2,50"));
    EXPECT_EQ(FloatToStr(1.5, InvariantFormatSettings()), QStringLiteral("1.5"));

    // The dot is refused, not read as a decimal sign; blanks around the number are accepted,
    // trailing letters are not.
    const struct { const char* In; bool Ok; double Value; } parses[] = {
        {"1,5", true, 1.5}, {" -2,25 ", true, -2.25}, {"1.5", false, 0}, {"", false, 0}, {"1,5x", false, 0}, {"3", true, 3},
    };
    for (const auto& p : parses) {
        double v = 0;
        EXPECT_EQ(TryStrToFloat(QString::fromLatin1(p.In), v), p.Ok) << p.In;
        if (p.Ok) {
            EXPECT_DOUBLE_EQ(v, p.Value) << p.In;
        }
    }
    EXPECT_EQ(StrToInt(QStringLiteral("-42")), -42);
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), 7), 7);
    // 2147483648 is 2^31, one more than an int32_t holds, so it must be refused and not wrap
    // round.
    int32_t i = 0;
    EXPECT_FALSE(TryStrToInt(QStringLiteral("2147483648"), i));
    EXPECT_TRUE(TryStrToInt(QStringLiteral("2147483647"), i));
    try {
        StrToInt(QStringLiteral("12a"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'12a' ist kein gültiger Integerwert"));
    }
}

TEST(RtlFormatSettings, GermanDates)
{
    // Date and time may simply be added because the day count is positive here; below zero the
    // time would have to be subtracted.
    const TDateTime t = RtlDateTime::EncodeDate(2024, 3, 1) + RtlDateTime::EncodeTime(7, 8, 9, 0);
    EXPECT_EQ(DateToStr(t), QStringLiteral("01.03.2024"));
    EXPECT_EQ(DateTimeToStr(t), QStringLiteral("01.03.2024 07:08:09"));
    // In these patterns mm is the month and nn the minute.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dddd, d. mmmm yyyy hh:nn"), t), QStringLiteral("Freitag, 1. März 2024 07:08"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd'T'hh:nn"), t), QStringLiteral("2024-03-01T07:08"));
    // Two-digit years are completed: 49 becomes 2049, but 50 becomes 1950.
    const struct { const char* In; bool Ok; int Y, M, D; } dates[] = {
        {"1.3.2024", true, 2024, 3, 1}, {"01.03.24", true, 2024, 3, 1}, {"1.3.49", true, 2049, 3, 1},
        {"1.3.50", true, 1950, 3, 1}, {"29.02.2023", false, 0, 0, 0}, {"2024-03-01", false, 0, 0, 0}, {"", false, 0, 0, 0},
    };
    for (const auto& d : dates) {
        TDateTime v = 0;
        EXPECT_EQ(TryStrToDate(QString::fromLatin1(d.In), v), d.Ok) << d.In;
        if (d.Ok) {
            EXPECT_EQ(RtlDateTime::ToQDate(v), QDate(d.Y, d.M, d.D)) << d.In;
        }
    }
    TDateTime v = 0;
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("01.03.2024 07:08:09"), v));
    // 1e-9 of a day is about 0.09 ms, so a lost second, about 1.2e-5, would still show.
    EXPECT_NEAR(v, t, 1e-9);
}
