/*
 * Checks the conversion between Windows-1252 bytes and UTF-16 in both directions: all 256 byte
 * values survive the way there and back, and characters without a byte come out as question marks.
 */
#include "QLib/RTL/RtlWin1252.h"
#include <gtest/gtest.h>

TEST(RtlWin1252, EveryByteRoundTrips)
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = RtlWin1252::ToUnicode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(RtlWin1252::FromUnicode(text), all);
    // Decoding gives one UTF-16 unit per byte, so the byte value is also the index into text. 0x81
    // has no character in the code page and is expected as U+0081.
    const struct { unsigned char Byte; char16_t Unicode; } table[] = {
        {0x80, 0x20AC}, {0x8A, 0x0160}, {0x9F, 0x0178}, {0x84, 0x201E}, {0x96, 0x2013},
        {0xE4, 0x00E4}, {0xDF, 0x00DF}, {0x81, 0x0081}, {0x41, 0x0041},
    };
    for (const auto& t : table)
        EXPECT_EQ(text[t.Byte].unicode(), t.Unicode) << int(t.Byte);
}

TEST(RtlWin1252, UnmappedBecomesQuestionMark)
{
    // Some literals are split after a hex escape, because a following d or e would be read as one
    // more hex digit.
    const struct { QString In; QByteArray Out; } cases[] = {
        {QStringLiteral("Łódź"), QByteArray("?\xf3" "d?")},
        {QStringLiteral("a\U0001F600b"), QByteArray("a?b")},   // one mark for a surrogate pair
        {QString(QChar(0xD800)) + u'x', QByteArray("?x")},
        {QStringLiteral("€ „Grüße“"), QByteArray("\x80 \x84Gr\xfc\xdf" "e\x93")},
        {QStringLiteral("\u0394"), QByteArray("?")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtlWin1252::FromUnicode(c.In), c.Out) << c.In.toStdString();
}
