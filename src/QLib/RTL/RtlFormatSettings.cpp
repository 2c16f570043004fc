/*
 * Turns integers, floating-point numbers, dates and times into text and back by explicit settings
 * instead of the process locale. Each parser has a Try form that does the work and reports failure
 * by its result; the raising forms wrap it and throw EConvertError with a German message, and the
 * Def forms return a default. Date output goes through FormatDateTime, which walks the format
 * letter by letter, while date input is split at the separators by two helpers. The two settings
 * objects are built once and shared read-only.
 */
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlExceptions.h"
#include <QStringList>
#include <cmath>
#include <cstdio>

namespace {
// Indexed by month number minus 1.
const QStringList kShortMonths = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                  "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const QStringList kLongMonths = {"Januar", "Februar", "März",     "April",   "Mai",      "Juni",
                                 "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
// Starts with Sunday, to fit DayOfWeek minus 1 in FormatDateTime.
const QStringList kShortDays = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const QStringList kLongDays = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                               "Donnerstag", "Freitag", "Samstag"};

QString ConvertErrorInt(const QString& s)
{
    return QStringLiteral("'%1' ist kein gültiger Integerwert").arg(s);
}
}

const TFormatSettings& FormatSettings()
{
    // Built on the first call, so it is ready whenever a default argument asks for it, even during
    // static initialisation.
    static const TFormatSettings fs;
    return fs;
}

const TFormatSettings& InvariantFormatSettings()
{
    // Only these four fields change; the rest, such as the time separator and the time formats,
    // keep the defaults of the struct.
    static const TFormatSettings fs = [] {
        TFormatSettings f;
        f.DecimalSeparator = u'.';
        f.ThousandSeparator = u',';
        f.DateSeparator = u'-';
        f.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
        return f;
    }();
    return fs;
}

QString IntToStr(int64_t AValue) { return QString::number(AValue); }

bool TryStrToInt64(const QString& AText, int64_t& AValue)
{
    // Delphi accepts surrounding blanks, a sign, and "$" or "0x" hex.
    QString t = AText.trimmed();
    if (t.isEmpty())
        return false;
    bool neg = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        // The sign is taken off before the prefix is looked at, so "-$10" gives -16.
        neg = t.startsWith(u'-');
        t = t.mid(1);
    }
    bool ok = false;
    qulonglong v;
    if (t.startsWith(u'$'))
        v = t.mid(1).toULongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toULongLong(&ok, 16);
    else {
        // Checked by hand because Qt's conversion is more lenient: a second sign as in "--5" or a
        // blank after the sign must fail. isDigit also accepts digits of other scripts, hence the
        // limit of 127.
        for (QChar c : t)
            if (!c.isDigit() || c.unicode() > 127)
                return false;
        v = t.toULongLong(&ok, 10);
    }
    if (!ok)
        return false;
    if (neg) {
        // The negative side reaches one further than the positive, to 2^63. That value gets
        // INT64_MIN directly, since it does not fit int64_t before the negation.
        if (v > 9223372036854775808ULL)
            return false;
        AValue = v == 9223372036854775808ULL ? INT64_MIN : -int64_t(v);
    } else {
        if (v > 9223372036854775807ULL)
            return false;
        AValue = int64_t(v);
    }
    return true;
}

bool TryStrToInt(const QString& AText, int32_t& AValue)
{
    int64_t v;
    // Parsed in 64 bits first, so that 2147483648 or "$FFFFFFFF" is refused rather than wrapped to
    // a negative number. AValue keeps its old content on failure.
    if (!TryStrToInt64(AText, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    AValue = int32_t(v);
    return true;
}

int32_t StrToInt(const QString& AText)
{
    int32_t v;
    if (!TryStrToInt(AText, v))
        throw EConvertError(ConvertErrorInt(AText));
    return v;
}

int64_t StrToInt64(const QString& AText)
{
    int64_t v;
    if (!TryStrToInt64(AText, v))
        throw EConvertError(ConvertErrorInt(AText));
    return v;
}

int32_t StrToIntDef(const QString& AText, int32_t ADefault)
{
    int32_t v;
    // The default also stands in for numbers outside the 32-bit range, not just for text that is
    // no number.
    return TryStrToInt(AText, v) ? v : ADefault;
}

QString FloatToStr(double AValue, const TFormatSettings& AFS)
{
    // NaN and infinity get fixed words here, as the C library's spelling would differ.
    if (std::isnan(AValue))
        return QStringLiteral("NAN");
    if (std::isinf(AValue))
        return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // General format, 15 significant digits; exponent form below 1e-5 or
    // from 1e15, written "1,5E-7" / "1E15" as Delphi writes it.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", AValue);
    QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf(u'E');
    // C writes the exponent with a sign and at least two digits; both are trimmed, so "1.5E-07"
    // ends as "1,5E-7" and "1E+15" as "1E15".
    if (e >= 0) {
        QString mant = s.left(e), ex = s.mid(e + 1);
        const bool neg = ex.startsWith(u'-');
        if (ex.startsWith(u'-') || ex.startsWith(u'+'))
            ex = ex.mid(1);
        // Stops at the last digit so that the exponent cannot become empty.
        while (ex.size() > 1 && ex.startsWith(u'0'))
            ex = ex.mid(1);
        s = mant + QStringLiteral("E") + (neg ? QStringLiteral("-") : QString()) + ex;
    }
    s.replace(u'.', AFS.DecimalSeparator);
    return s;
}

QString FloatToStrF(double AValue, int ADecimals, const TFormatSettings& AFS)
{
    // Large enough for the biggest double, which has 309 digits before the point, plus sign, point
    // and 18 decimals.
    char buf[512];
    // Decimals are held to 0..18; a negative count acts as 0.
    std::snprintf(buf, sizeof buf, "%.*f", ADecimals < 0 ? 0 : (ADecimals > 18 ? 18 : ADecimals), AValue);
    QString s = QString::fromLatin1(buf);
    s.replace(u'.', AFS.DecimalSeparator);
    return s;
}

bool TryStrToFloat(const QString& AText, double& AValue, const TFormatSettings& AFS)
{
    QString t = AText.trimmed();
    if (t.isEmpty())
        return false;
    // Only the configured decimal separator is accepted; no thousands.
    if (AFS.DecimalSeparator != u'.' && t.contains(u'.'))
        return false;
    t.replace(AFS.DecimalSeparator, u'.');
    for (QChar c : t)
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
            return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return false;
    // Written only on success, so a failed call leaves the caller's value alone.
    AValue = v;
    return true;
}

double StrToFloat(const QString& AText, const TFormatSettings& AFS)
{
    double v;
    if (!TryStrToFloat(AText, v, AFS))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(AText));
    return v;
}

double StrToFloatDef(const QString& AText, double ADefault, const TFormatSettings& AFS)
{
    double v;
    return TryStrToFloat(AText, v, AFS) ? v : ADefault;
}

QString FormatDateTime(const QString& AFormat, TDateTime AValue, const TFormatSettings& AFS)
{
    int y, mo, d, h, mi, s, ms;
    RtlDateTime::DecodeDate(AValue, y, mo, d);
    RtlDateTime::DecodeTime(AValue, h, mi, s, ms);
    // Shifted to start at 0 for the day name tables.
    const int dow = RtlDateTime::DayOfWeek(AValue) - 1;
    QString out;
    const int n = int(AFormat.size());
    // Set by an hour code so that a following m or mm is read as minutes. Separators and literal
    // text leave it set; otherwise the ':' in "hh:mm" would turn the minutes into the month.
    bool lastWasHour = false;
    // Length of the run of one letter from position i, in either case; it selects the form, and
    // the caller skips the whole run.
    auto count = [&](int i, QChar c) {
        int k = 0;
        while (i + k < n && AFormat[i + k].toLower() == c)
            ++k;
        return k;
    };
    for (int i = 0; i < n;) {
        const QChar c = AFormat[i];
        const QChar lc = c.toLower();
        // Quoted text is copied without its quotes and its letters are not read as codes. With no
        // closing quote, everything to the end of the format is literal.
        if (c == u'\'' || c == u'"') {
            const qsizetype end = AFormat.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += AFormat.mid(i + 1, stop - i - 1);
            i = int(stop) + 1;
            continue;
        }
        if (c == u'/') {
            out += AFS.DateSeparator;
            ++i;
            continue;
        }
        if (c == u':') {
            out += AFS.TimeSeparator;
            ++i;
            continue;
        }
        if (lc == u'y') {
            const int k = count(i, u'y');
            // One or two letters give the year within its century, so 2005 becomes "05"; three or
            // more give at least four digits.
            out += k <= 2 ? QString::number(y % 100).rightJustified(2, u'0')
                          : QString::number(y).rightJustified(4, u'0');
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == u'd') {
            const int k = count(i, u'd');
            if (k == 1) out += QString::number(d);
            else if (k == 2) out += QString::number(d).rightJustified(2, u'0');
            else if (k == 3) out += kShortDays[dow];
            else out += kLongDays[dow];
            i += k;
            continue;
        }
        if (lc == u'm') {
            const int k = count(i, u'm');
            // Three or more letters mean a month name even right after an hour.
            if (lastWasHour && k <= 2) {   // "hh:mm" means minutes
                out += k == 1 ? QString::number(mi) : QString::number(mi).rightJustified(2, u'0');
            } else if (k == 1) out += QString::number(mo);
            else if (k == 2) out += QString::number(mo).rightJustified(2, u'0');
            else if (k == 3) out += kShortMonths[mo - 1];
            else out += kLongMonths[mo - 1];
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == u'h') {
            const int k = count(i, u'h');
            out += k == 1 ? QString::number(h) : QString::number(h).rightJustified(2, u'0');
            i += k;
            lastWasHour = true;
            continue;
        }
        if (lc == u'n') {
            const int k = count(i, u'n');
            out += k == 1 ? QString::number(mi) : QString::number(mi).rightJustified(2, u'0');
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == u's') {
            const int k = count(i, u's');
            out += k == 1 ? QString::number(s) : QString::number(s).rightJustified(2, u'0');
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == u'z') {
            const int k = count(i, u'z');
            // Only three or more letters pad: 7 ms is "007" with zzz and "7" with z or zz.
            out += k >= 3 ? QString::number(ms).rightJustified(3, u'0') : QString::number(ms);
            i += k;
            continue;
        }
        // Whatever is no code, such as a dot, comma or blank, is copied as it stands.
        out += c;
        ++i;
    }
    return out;
}

QString DateToStr(TDateTime AValue, const TFormatSettings& AFS)
{
    return FormatDateTime(AFS.ShortDateFormat, AValue, AFS);
}

QString TimeToStr(TDateTime AValue, const TFormatSettings& AFS)
{
    return FormatDateTime(AFS.LongTimeFormat, AValue, AFS);
}

QString DateTimeToStr(TDateTime AValue, const TFormatSettings& AFS)
{
    // Delphi leaves the time off at midnight.
    int h, mi, s, ms;
    RtlDateTime::DecodeTime(AValue, h, mi, s, ms);
    // Midnight is judged down to the millisecond: half a second past it the time is written,
    // though it reads 00:00:00.
    if (h == 0 && mi == 0 && s == 0 && ms == 0)
        return DateToStr(AValue, AFS);
    return DateToStr(AValue, AFS) + u' ' + TimeToStr(AValue, AFS);
}

namespace {
bool ParseDatePart(const QString& AText, const TFormatSettings& AFS, TDateTime& AValue)
{
    // Exactly three fields are needed, so "1.2." passes the count but fails below on its empty
    // last field.
    const QStringList parts = AText.split(AFS.DateSeparator);
    if (parts.size() != 3)
        return false;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || parts[i].trimmed().isEmpty())
            return false;
    }
    int day, month, year, yearLen;
    // Only the first letter of the short format decides: a 'y' means year, month, day, anything
    // else day, month, year.
    if (AFS.ShortDateFormat.startsWith(u'y', Qt::CaseInsensitive)) {
        year = v[0]; month = v[1]; day = v[2];
        yearLen = int(parts[0].trimmed().size());
    } else {
        day = v[0]; month = v[1]; year = v[2];
        yearLen = int(parts[2].trimmed().size());
    }
    // The number of characters typed counts, not the value: "49" becomes 2049 and "50" becomes
    // 1950, but "0050" stays year 50.
    if (yearLen <= 2)
        year += year < 50 ? 2000 : 1900;
    // Whether the day exists in that month is left to the encoder, whose verdict is passed on.
    return RtlDateTime::TryEncodeDate(year, month, day, AValue);
}

bool ParseTimePart(const QString& AText, const TFormatSettings& AFS, double& AValue)
{
    const QStringList parts = AText.split(AFS.TimeSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    // Seconds may be left out and then stay 0: "14:30" reads as 14:30:00.
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    // Checked before encoding; "24:00" is refused.
    if (v[0] < 0 || v[0] > 23 || v[1] < 0 || v[1] > 59 || v[2] < 0 || v[2] > 59)
        return false;
    AValue = RtlDateTime::EncodeTime(v[0], v[1], v[2], 0);
    return true;
}
}

bool TryStrToDate(const QString& AText, TDateTime& AValue, const TFormatSettings& AFS)
{
    return ParseDatePart(AText.trimmed(), AFS, AValue);
}

bool TryStrToDateTime(const QString& AText, TDateTime& AValue, const TFormatSettings& AFS)
{
    const QString t = AText.trimmed();
    // The first blank separates date from time, the same layout that DateTimeToStr writes. Without
    // one the text is a date alone, at midnight.
    const qsizetype sp = t.indexOf(u' ');
    TDateTime d;
    if (sp < 0)
        return ParseDatePart(t, AFS, AValue);
    double tm;
    // Date and time go into locals first, so a bad time does not leave half a result in AValue.
    if (!ParseDatePart(t.left(sp), AFS, d) || !ParseTimePart(t.mid(sp + 1), AFS, tm))
        return false;
    // In a TDateTime the fraction counts away from zero even for days before the zero date. Day -1
    // at 6:00 is therefore -1.25; adding would give -0.75, which is 18:00 on day 0.
    AValue = d >= 0 ? d + tm : d - tm;
    return true;
}

TDateTime StrToDate(const QString& AText, const TFormatSettings& AFS)
{
    TDateTime v;
    if (!TryStrToDate(AText, v, AFS))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(AText));
    return v;
}

TDateTime StrToDateTime(const QString& AText, const TFormatSettings& AFS)
{
    TDateTime v;
    if (!TryStrToDateTime(AText, v, AFS))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(AText));
    return v;
}
