/*
 * Converts amounts counted in 1/10000 to text and back in integer arithmetic, and rounds a double
 * to such a count. Both output functions share Digits, which splits the count into whole and
 * fraction; TryStrToCurr gathers digits into the same kind of count, and StrToCurr turns its
 * failure into an exception. Output and input both take the decimal separator from FormatSettings,
 * so a fraction must be read under the separator it was written with.
 */
#include "QLib/RTL/RtlCurrency.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlMath.h"

Currency Currency::FromDouble(double AValue)
{
    return Currency{RtlMath::Round64(AValue * double(Scale))};
}

namespace {
QString Digits(int64_t AValue, int ADecimals, bool ATrim)
{
    const bool neg = AValue < 0;
    // Negated as unsigned because the magnitude of the smallest int64_t does not fit the signed
    // type.
    uint64_t v = neg ? uint64_t(0) - uint64_t(AValue) : uint64_t(AValue);
    uint64_t whole = v / Currency::Scale;
    uint64_t frac = v % Currency::Scale;
    // Round the four stored decimals to ADecimals, halves to even.
    if (ADecimals < 4) {
        uint64_t div = 1;
        for (int i = ADecimals; i < 4; ++i)
            div *= 10;
        // With two decimals div is 100: 12.3450 gives q 34 and r 50, a tie that stays at the even
        // 34, while 12.3550 goes from 35 to 36.
        uint64_t q = frac / div, r = frac % div;
        if (r * 2 > div || (r * 2 == div && (q & 1)))
            ++q;
        uint64_t lim = Currency::Scale / div;
        // Rounding can fill the fraction: 9.9960 with two decimals gives q 100, which becomes 0
        // and carries into 10.
        if (q >= lim) {
            q -= lim;
            ++whole;
        }
        frac = q;
    }
    QString s = QString::number(whole);
    const int shown = ADecimals < 4 ? ADecimals : 4;
    // Padding restores the leading zeros the number lost, so a fraction of 5 shows as "05" with
    // two decimals.
    QString f = shown > 0 ? QString::number(frac).rightJustified(shown, u'0') : QString();
    if (ATrim)
        while (f.endsWith(u'0'))
            f.chop(1);
    while (!ATrim && ADecimals > 4 && f.size() < ADecimals)
        f += u'0';
    if (!f.isEmpty())
        s += FormatSettings().DecimalSeparator + f;
    // Tested after rounding, so -0.0010 with two decimals prints without a minus sign.
    if (neg && (whole != 0 || frac != 0))
        s.prepend(u'-');
    return s;
}
}

QString CurrToStr(Currency AValue) { return Digits(AValue.Value, 4, true); }

QString CurrToStrF(Currency AValue, int ADecimals) { return Digits(AValue.Value, ADecimals, false); }

bool TryStrToCurr(const QString& AText, Currency& AValue)
{
    const QString t = AText.trimmed();
    if (t.isEmpty())
        return false;
    const QChar sep = FormatSettings().DecimalSeparator;
    int i = 0;
    bool neg = false;
    if (t[0] == u'-' || t[0] == u'+') {
        neg = t[0] == u'-';
        i = 1;
    }
    uint64_t whole = 0, frac = 0;
    int fracDigits = 0;
    bool any = false, inFrac = false, roundUp = false, sticky = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == sep && !inFrac) {
            inFrac = true;
            continue;
        }
        if (!c.isDigit())
            return false;
        any = true;
        const int d = c.digitValue();
        if (!inFrac) {
            if (whole > 922337203685477ULL)
                return false;
            whole = whole * 10 + d;
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (fracDigits == 4) {
            // The fifth decimal decides the rounding, and sticky marks an exact half so far.
            // "0,00005" stays 0, "0,00015" goes from 1 to 2, and "0,000051" becomes 1 because the
            // later digit clears sticky.
            roundUp = d > 5 || d == 5;
            sticky = d == 5;
            ++fracDigits;
        } else if (d != 0) {
            sticky = false;   // more than half: round up whatever the parity
        }
    }
    // A sign or separator alone has no digit and is refused.
    if (!any)
        return false;
    // Scales short fractions to four places: "12,5" turns 5 into 5000.
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    uint64_t raw = whole * Currency::Scale + frac;
    if (roundUp && (!sticky || (raw & 1)))
        ++raw;
    if (raw > uint64_t(INT64_MAX))
        return false;
    AValue.Value = neg ? -int64_t(raw) : int64_t(raw);
    return true;
}

Currency StrToCurr(const QString& AText)
{
    Currency c;
    if (!TryStrToCurr(AText, c))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(AText));
    return c;
}
