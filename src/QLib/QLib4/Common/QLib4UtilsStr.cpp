/*
 * Provides text helpers for splitting, number padding, natural file order, dates and parent
 * folders, along with the appending of string lists. The split functions shorten the caller's text
 * as they go, so repeated calls walk through its parts. Sorting compares generated keys instead of
 * the names themselves. In the date functions other than DateToISOText, a value of 0 stands for no
 * date and gives an empty text.
 */
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include <QCollator>
#include <QLocale>
#include <limits>

void TQLStringList::Append(const IQLStrings& AStrings)
{
    if (!AStrings || AStrings.get() == this) {
        if (AStrings) {
            // When a list is appended to itself the count is fixed beforehand, as it grows with
            // each addition and the loop would never end. A list of a, b becomes a, b, a, b.
            const int n = Count();
            for (int i = 0; i < n; ++i)
                AddObject(Strings(i), Objects(i));
        }
        return;
    }
    for (int i = 0; i < AStrings->Count(); ++i)
        AddObject(AStrings->Strings(i), AStrings->Objects(i));
}

namespace QLib4UtilsStr {
// "a;b;c" returns "a" and leaves "b;c". Without a separator the whole text is returned and AText
// becomes empty, which also happens after "a;".
QString SplitFirst(QString& AText, QChar AChar)
{
    const qsizetype p = AText.indexOf(AChar);
    if (p < 0) {
        QString all = AText;
        AText.clear();
        return all;
    }
    QString head = AText.left(p);
    AText = AText.mid(p + 1);
    return head;
}

// Mirror of SplitFirst: "a/b/c" returns "c" and leaves "a/b".
QString SplitLast(QString& AText, QChar AChar)
{
    const qsizetype p = AText.lastIndexOf(AChar);
    if (p < 0) {
        QString all = AText;
        AText.clear();
        return all;
    }
    QString tail = AText.mid(p + 1);
    AText = AText.left(p);
    return tail;
}

// Numbers are rewritten from their value, so surplus zeros go as well: with width 4, "A7-000012"
// becomes "A0007-0012".
QString ZeroPadNumbers(const QString& AText, int AWidth)
{
    QString out;
    out.reserve(AText.size() + 8);
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = AText[i];
        if (c < u'0' || c > u'9') {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && AText[j] >= u'0' && AText[j] <= u'9')
            ++j;
        const QString run = AText.mid(i, j - i);
        bool ok = false;
        const qlonglong v = run.toLongLong(&ok);
        // Digit runs above 2147483647 are copied unchanged, zeros included.
        if (ok && v <= std::numeric_limits<int32_t>::max()) {
            QString digits = QString::number(v);
            while (digits.size() < AWidth)
                digits.prepend(u'0');
            out += digits;
        } else {
            out += run;
        }
        i = j;
    }
    return out;
}

// Pads each digit run to nine places so that plain text comparison follows the numbers: "img2" and
// "img10" become "img000000002" and "img000000010". Longer runs stay as they are.
QString NaturalSortKey(const QString& AFileName)
{
    const qsizetype slash = AFileName.lastIndexOf(u'/');
    const QString name = slash >= 0 ? AFileName.mid(slash + 1) : AFileName;
    QString key;
    key.reserve(name.size() + 16);
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n;) {
        if (!(name[i] >= u'0' && name[i] <= u'9')) {
            key += name[i++];
            continue;
        }
        qsizetype j = i;
        while (j < n && name[j] >= u'0' && name[j] <= u'9')
            ++j;
        for (qsizetype k = j - i; k < 9; ++k)
            key += u'0';
        key += QStringView(name).mid(i, j - i);
        i = j;
    }
    return key;
}

int CompareNaturalFileNames(const TStringList& AList, int AIndex1, int AIndex2)
{
    // Built once per thread, which saves the setup on each comparison and avoids sharing one
    // collator between threads.
    thread_local QCollator collator = [] {
        QCollator c{QLocale::system()};
        c.setCaseSensitivity(Qt::CaseSensitive);
        // The keys already carry the numeric order through their zeros.
        c.setNumericMode(false);
        return c;
    }();
    return collator.compare(NaturalSortKey(AList.Strings(AIndex1)), NaturalSortKey(AList.Strings(AIndex2)));
}

QString DateToText(TDateTime AValue)
{
    return AValue == 0 ? QString() : FormatDateTime(QStringLiteral("dd.mm.yyyy"), AValue);
}

QString GetDateText()
{
    return DateToText(RtlDateTime::Date());
}

QString DateTimeToText(TDateTime AValue)
{
    return AValue == 0 ? QString() : FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), AValue);
}

TDateTime TextToDateTime(const QString& AText)
{
    TDateTime v = 0;
    if (TryStrToDateTime(AText, v, FormatSettings()))
        return v;
    throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(AText));
}

QString DateToISOText(TDateTime AValue)
{
    return FormatDateTime(QStringLiteral("yyyy'-'mm'-'dd"), AValue);
}

QString DateTimeToISOText(TDateTime AValue)
{
    // Tested here because DateToISOText formats 0 like any other day.
    if (AValue == 0)
        return QString();
    return DateToISOText(AValue) + u'T' + FormatDateTime(QStringLiteral("hh:nn:ss"), AValue);
}

QString GetISODateTimeText()
{
    return DateTimeToISOText(RtlDateTime::Now());
}

// The result has no trailing '/' except for the root: "/a/b/" gives "/a" and "/a" gives "/", while
// "/" and "a" have no parent and give an empty text.
QString ExtractParentFolder(const QString& AFolder)
{
    QString f = AFolder;
    if (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    const qsizetype p = f.lastIndexOf(u'/');
    if (p < 0 || f == u"/")
        return QString();
    return p == 0 ? QStringLiteral("/") : f.left(p);
}
}
