/*
 * Converts between Windows-1252 bytes and UTF-16 by a table for 0x80 to 0x9F, the one range where
 * the code page departs from Latin-1. The reverse map is derived from the same table, so the two
 * directions cannot drift apart. Any byte read and written again comes back unchanged.
 */
#include "QLib/RTL/RtlWin1252.h"
#include <array>
#include <unordered_map>

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes, which are
// read as the C1 control of the same number (as Windows itself does).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

const std::unordered_map<char16_t, unsigned char>& ReverseHigh()
{
    // Built once from kHigh. The zero entries are left out, or U+0000 would be mapped to an
    // unassigned byte.
    static const std::unordered_map<char16_t, unsigned char> map = [] {
        std::unordered_map<char16_t, unsigned char> m;
        for (int i = 0; i < 32; ++i)
            if (kHigh[i])
                m.emplace(kHigh[i], static_cast<unsigned char>(0x80 + i));
        return m;
    }();
    return map;
}
}

namespace RtlWin1252 {
QChar ToUnicodeChar(unsigned char AByte)
{
    // 0x80 reads kHigh[0] and becomes U+20AC; 0x81 has a zero there and becomes U+0081.
    if (AByte >= 0x80 && AByte <= 0x9F) {
        const char16_t u = kHigh[AByte - 0x80];
        return QChar(u ? u : char16_t(AByte));
    }
    return QChar(char16_t(AByte));
}

char FromUnicodeChar(QChar AChar)
{
    const char16_t u = AChar.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    const auto& rev = ReverseHigh();
    const auto it = rev.find(u);
    if (it != rev.end())
        return static_cast<char>(it->second);
    // U+0081 goes back to 0x81, but U+0080 becomes '?', because byte 0x80 already belongs to
    // U+20AC.
    if (u >= 0x80 && u <= 0x9F && !kHigh[u - 0x80])
        return static_cast<char>(u);
    return '?';
}

QByteArray FromUnicode(const QString& AText)
{
    QByteArray out;
    out.resize(AText.size());
    char* d = out.data();
    const QChar* s = AText.constData();
    qsizetype o = 0;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        // A surrogate pair is one character that the code page cannot hold.
        if (s[i].isHighSurrogate() && i + 1 < AText.size() && s[i + 1].isLowSurrogate())
            ++i;
        // A lone surrogate also gives one '?'. After a pair o lags behind i, so the buffer sized
        // for the input is enough and is cut to o at the end.
        d[o++] = FromUnicodeChar(s[i].isLowSurrogate() || s[i].isHighSurrogate() ? QChar(u'?') : s[i]);
    }
    out.resize(o);
    return out;
}

QString ToUnicode(const char* AData, qsizetype ALength)
{
    QString out(ALength, Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < ALength; ++i)
        d[i] = ToUnicodeChar(static_cast<unsigned char>(AData[i]));
    return out;
}

QString ToUnicode(const QByteArray& ABytes) { return ToUnicode(ABytes.constData(), ABytes.size()); }
}
