// Text helpers: splitting, number padding, natural order, date texts.
#include "QLib/QLib4/Common/QLUtils.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/RTL/RtlExceptions.h"
#include "support/TestHelpers.h"
#include <QProcess>
#include <gtest/gtest.h>

// SplitFirst and SplitLast return the piece at one end and cut it, together with its separator,
// from the text passed in. The test therefore checks the returned piece and what is left in the
// variable.
TEST(UtilsStr, SplitFirstAndLast)
{
    // Without a separator the whole text is the piece and the rest is empty. A separator at the
    // edge gives an empty piece: ";x" yields "" and leaves "x" from the front, but yields "x" and
    // leaves "" from the back.
    const struct { const char* In; const char* First; const char* RestFirst; const char* Last; const char* RestLast; } cases[] = {
        {"a;b;c", "a", "b;c", "c", "a;b"},
        {"abc", "abc", "", "abc", ""},
        {"", "", "", "", ""},
        {";x", "", "x", "x", ""},
        {"x;", "x", "", "", "x"},
    };
    for (const auto& c : cases) {
        QString t = QString::fromLatin1(c.In);
        EXPECT_EQ(QLib4UtilsStr::SplitFirst(t, u';'), QLatin1String(c.First)) << c.In;
        EXPECT_EQ(t, QLatin1String(c.RestFirst)) << c.In;
        // The first call has shortened t, so the row's text is loaded again before the split from
        // the back.
        t = QString::fromLatin1(c.In);
        EXPECT_EQ(QLUtils::SplitLast(t, u';'), QLatin1String(c.Last)) << c.In;
        EXPECT_EQ(t, QLatin1String(c.RestLast)) << c.In;
    }
}

TEST(UtilsStr, ZeroPadNumbers)
{
    // Width is the least number of digits. Stored leading zeros are dropped before padding, so
    // "A0123" at width 2 becomes "A123" and "007" becomes "07". Longer numbers are not cut, and
    // 2147483647 is the largest value that still fits 32 bits.
    const struct { const char* In; int Width; const char* Out; } cases[] = {
        {"Bild 7 von 12", 3, "Bild 007 von 012"},
        {"A0123", 2, "A123"},
        {"007", 2, "07"},
        {"12345", 3, "12345"},
        {"kein", 4, "kein"},
        {"2147483647x", 1, "2147483647x"},
        // Too large for 32 bits: left as it stands instead of failing.
        {"IMG_2147483648_0099999999999.jpg", 4, "IMG_2147483648_0099999999999.jpg"},
        {"a1b22c", 0, "a1b22c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QLib4UtilsStr::ZeroPadNumbers(QString::fromLatin1(c.In), c.Width), QLatin1String(c.Out)) << c.In;
}

TEST(UtilsStr, NaturalKey)
{
    // Numbers are padded to nine digits, so a plain text comparison of two keys orders them by
    // value.
    EXPECT_EQ(QLib4UtilsStr::NaturalSortKey("IMG_12.jpg"), QStringLiteral("IMG_000000012.jpg"));
    EXPECT_EQ(QLib4UtilsStr::NaturalSortKey("7"), QLib4UtilsStr::NaturalSortKey("007"));
    // The folder is dropped first; otherwise the digits of "100CANON" would take part in the
    // order.
    EXPECT_EQ(QLib4UtilsStr::NaturalSortKey("/fotos/100CANON/x9"), QStringLiteral("x000000009"));
    // Ten digits are already wider than the padding and stay as they are.
    EXPECT_EQ(QLib4UtilsStr::NaturalSortKey("P1234567890"), QStringLiteral("P1234567890"));
}

// The order of real camera and photographer names, checked against GNU sort -V.
TEST(UtilsStr, NaturalOrderMatchesVersionSort)
{
    FX_REQUIRE_TOOL("sort");
    const QStringList names = {
        "IMG_10.JPG", "IMG_9.JPG", "IMG_0001.JPG", "IMG_100.JPG", "IMG_0099.JPG", "IMG_2.JPG",
        "DSC_0012.JPG", "DSC_0101.JPG", "DSC_1.JPG", "DSC_20.JPG",
        "P1000123.JPG", "P1000045.JPG", "P999.JPG",
        "100CANON", "101CANON", "99CANON", "1000CANON", "100NIKON", "102ND750",
        "Klasse 4a 10.jpg", "Klasse 4a 2.jpg", "Klasse 4a 1.jpg", "Klasse 10b 1.jpg", "Klasse 2b 3.jpg",
        "Gruppe 12", "Gruppe 3", "Gruppe 21",
    };
    // The folder numbers run down from 27 to 1 while the names keep their order, so a comparison
    // that looked at the folders would give a different result from the bare names.
    TStringList list(names);
    // Entries carry folders; only the bare names decide.
    for (int i = 0; i < list.Count(); ++i)
        list.SetStrings(i, QStringLiteral("/ordner%1/").arg(list.Count() - i) + list[i]);
    list.CustomSort(QLib4UtilsStr::CompareNaturalFileNames);
    QStringList ours;
    for (int i = 0; i < list.Count(); ++i)
        ours << list[i].section(u'/', -1);

    QProcess sort;
    sort.start(QStringLiteral("sort"), {QStringLiteral("-V")});
    ASSERT_TRUE(sort.waitForStarted());
    // The list is joined without a final newline, so one is added to end the last name.
    sort.write(names.join(u'\n').toUtf8() + "\n");
    // sort prints nothing until its input ends. With the channel left open it would keep waiting
    // and waitForFinished would time out.
    sort.closeWriteChannel();
    ASSERT_TRUE(sort.waitForFinished());
    const QStringList theirs = QString::fromUtf8(sort.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(ours, theirs) << ours.join(" | ").toStdString() << "\n" << theirs.join(" | ").toStdString();
}

TEST(UtilsStr, DateTexts)
{
    // A TDateTime counts days, with the time of day as the fraction, so date and time are simply
    // added. The leap day also checks the calendar.
    const TDateTime t = RtlDateTime::EncodeDate(2024, 2, 29) + RtlDateTime::EncodeTime(13, 5, 9, 0);
    EXPECT_EQ(QLib4UtilsStr::DateToText(t), QStringLiteral("29.02.2024"));
    EXPECT_EQ(QLib4UtilsStr::DateTimeToText(t), QStringLiteral("29.02.2024 13:05:09"));
    EXPECT_EQ(QLib4UtilsStr::DateToISOText(t), QStringLiteral("2024-02-29"));
    EXPECT_EQ(QLib4UtilsStr::DateTimeToISOText(t), QStringLiteral("2024-02-29T13:05:09"));
    // Zero counts as "no date" and gives an empty text in three of the four forms. DateToISOText
    // is the exception and writes day zero of the count, 1899-12-30.
    EXPECT_EQ(QLib4UtilsStr::DateToText(0), QString());
    EXPECT_EQ(QLib4UtilsStr::DateTimeToText(0), QString());
    EXPECT_EQ(QLib4UtilsStr::DateTimeToISOText(0), QString());
    EXPECT_EQ(QLib4UtilsStr::DateToISOText(0), QStringLiteral("1899-12-30"));
    EXPECT_DOUBLE_EQ(QLib4UtilsStr::TextToDateTime(QStringLiteral("29.02.2024 13:05:09")), t);
    // The message is part of what is checked, so the exception is caught by hand. FAIL is reached
    // when nothing was thrown for the 31st of February.
    try {
        QLib4UtilsStr::TextToDateTime(QStringLiteral("31.02.2024"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'31.02.2024' ist kein gültiges Datum"));
    }
}

TEST(UtilsStr, ExtractParentFolder)
{
    // A trailing slash does not count as a level: "/Daten/Projekt/" and "/Daten/Projekt" both give
    // "/Daten". The root is kept as "/" when it is the parent, while the root itself and a bare
    // name have no parent and give an empty text.
    const struct { const char* In; const char* Out; } cases[] = {
        {"/Daten/Projekt/", "/Daten"}, {"/Daten/Projekt", "/Daten"}, {"/Daten", "/"},
        {"Daten", ""}, {"/", ""}, {"", ""}, {"rel/sub/", "rel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QLib4UtilsStr::ExtractParentFolder(QString::fromLatin1(c.In)), QLatin1String(c.Out)) << c.In;
}

TEST(UtilsStr, SharedListAppendKeepsObjects)
{
    // The lists get the addresses of these locals, so they must not delete their objects. The
    // variables are declared first and so outlive both lists.
    int a = 1, b = 2;
    IQLStrings one = TQLStringList::Create();
    IQLStrings two = TQLStringList::Create();
    one->AddObject(QStringLiteral("a"), &a);
    two->AddObject(QStringLiteral("b"), &b);
    one->Append(two);
    // Appending a list to itself must stop at the count it had at the start. A loop that read the
    // growing count would not end.
    one->Append(one);
    ASSERT_EQ(one->Count(), 4);
    EXPECT_EQ(one->ToQStringList(), (QStringList{"a", "b", "a", "b"}));
    // Index 3 is the second copy of "b", so the object travelled with its text through both
    // appends.
    EXPECT_EQ(one->Objects(3), &b);
}
