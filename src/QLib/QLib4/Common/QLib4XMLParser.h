#pragma once
// The parser shared by the 8-bit and the Unicode XML documents. It walks the
// cleaned text once with an index (no copies of the rest, so large files stay
// linear), keeps its recursion below a fixed depth, and fails with
// "Fehlerhaftes xml Document" where the text was cut: a tag that never ends,
// or an element whose end tag never comes. Everything else keeps the old
// tolerance: text beside child elements is dropped, values stay escaped,
// comments and instructions inside the tree are passed over.
#include "QLib/QLib4/Common/QLib4XML.h"
#include <QString>
#include <QStringView>

namespace QLib4XML::Detail {

// Drops the characters below 32; the Unicode document keeps line ends.
inline QString CleanText(const QString& AText, bool AKeepLineEnds)
{
    QString out;
    out.reserve(AText.size());
    for (QChar c : AText)
        if (c.unicode() >= 32 || (AKeepLineEnds && (c == u'\r' || c == u'\n')))
            out.append(c);
    return out;
}

// E: element (FName, FData, FList, Add, SetRawAttribut); D: document
// (FComment, FRootElement, and FDocType when AUnicode).
template <class E, class D, bool AUnicode>
class TQLxmlParser {
public:
    explicit TQLxmlParser(const QString& AText) : FText(AText) {}

    void ParseDocument(D& ADoc)
    {
        qsizetype s = 0, e = 0;
        if (!NextTag(s, e) || !StartsWith(s, e, u"<?xml", Qt::CaseSensitive) || !EndsWith(e, u"?>"))
            XMLError();
        // A comment, then (Unicode) a document type; further ones and
        // instructions before the root are passed over.
        bool haveComment = false;
        for (;;) {
            const qsizetype before = FPos;
            if (!NextTag(s, e))
                break;
            if (StartsWith(s, e, u"<!--", Qt::CaseSensitive)) {
                if (!haveComment)
                    ADoc.FComment = FText.mid(s + 4, e - s - 7).trimmed();
                haveComment = true;
            } else if (StartsWith(s, e, u"<!DOCTYPE", Qt::CaseInsensitive)) {
                if constexpr (AUnicode)
                    ADoc.FDocType = FText.mid(s + 9, e - s - 10).trimmed();
            } else if (!StartsWith(s, e, u"<?", Qt::CaseSensitive)) {
                FPos = before;
                break;
            }
        }
        ADoc.FRootElement->Clear();
        ParseElement(*ADoc.FRootElement, 0);
    }

    void ParseElement(E& AElement, int ADepth)
    {
        if (ADepth > MaxDepth)
            XMLError();
        qsizetype s = 0, e = 0;
        if (!NextElementTag(s, e))
            XMLError();
        // The name runs from the second character to the first blank, "/"
        // or ">".
        qsizetype n = s + 1;
        while (n < e && !IsNameEnd(FText[n]))
            ++n;
        AElement.FName = FText.mid(s + 1, n - s - 1).trimmed();
        const bool closed = EndsWith(e, u"/>");
        ParseAttributes(AElement, n, closed ? e - 2 : e - 1);
        if (closed)
            return;
        const qsizetype contentStart = FPos;
        const QString closing = QStringLiteral("</") + AElement.FName + QLatin1Char('>');
        for (;;) {
            const qsizetype before = FPos;
            if (!NextTag(s, e))
                XMLError();   // the text ended inside the element
            if (IsClosing(s, e, closing)) {
                if (AElement.FList.empty())
                    AElement.FData = FText.mid(contentStart, s - contentStart);
                return;
            }
            if (IsMarkup(s, e))
                continue;
            FPos = before;
            E* child = AElement.Add(QString());
            ParseElement(*child, ADepth + 1);
        }
    }

private:
    static bool IsNameEnd(QChar c)
    {
        return c == u' ' || c == u'/' || c == u'>' || c == u'\r' || c == u'\n';
    }

    // Skips text up to the next "<"; the tag ends at the first ">" outside
    // double quotes, a comment at its "-->". The Unicode document passes
    // CDATA sections over. False when no "<" is left.
    bool NextTag(qsizetype& AStart, qsizetype& AEnd)
    {
        const qsizetype size = FText.size();
        for (;;) {
            const qsizetype lt = FText.indexOf(u'<', FPos);
            if (lt < 0) {
                FPos = size;
                return false;
            }
            const QStringView rest = QStringView(FText).mid(lt);
            if constexpr (AUnicode) {
                if (rest.startsWith(u"<![CDATA[", Qt::CaseInsensitive)) {
                    const qsizetype end = FText.indexOf(u"]]>", lt + 9);
                    if (end < 0)
                        XMLError();
                    FPos = end + 3;
                    continue;
                }
            }
            if (rest.startsWith(u"<!--")) {
                const qsizetype end = FText.indexOf(u"-->", lt + 4);
                if (end < 0)
                    XMLError();
                AStart = lt;
                AEnd = FPos = end + 3;
                return true;
            }
            bool quoted = false;
            for (qsizetype i = lt + 1; i < size; ++i) {
                const QChar c = FText[i];
                if (c == u'"') {
                    quoted = !quoted;
                } else if (c == u'>' && !quoted) {
                    AStart = lt;
                    AEnd = FPos = i + 1;
                    return true;
                }
            }
            XMLError();   // a tag that never ends: the text was cut
        }
    }

    bool NextElementTag(qsizetype& AStart, qsizetype& AEnd)
    {
        while (NextTag(AStart, AEnd))
            if (!IsMarkup(AStart, AEnd))
                return true;
        return false;
    }

    bool IsMarkup(qsizetype s, qsizetype e) const
    {
        return StartsWith(s, e, u"<!--", Qt::CaseSensitive) || StartsWith(s, e, u"<?", Qt::CaseSensitive)
            || StartsWith(s, e, u"<!DOCTYPE", Qt::CaseInsensitive);
    }

    bool StartsWith(qsizetype s, qsizetype e, QStringView APrefix, Qt::CaseSensitivity ACs) const
    {
        return QStringView(FText).mid(s, e - s).startsWith(APrefix, ACs);
    }

    bool EndsWith(qsizetype e, QStringView ASuffix) const
    {
        return e >= ASuffix.size() && QStringView(FText).mid(e - ASuffix.size(), ASuffix.size()) == ASuffix;
    }

    // The tag with all its blanks removed equals "</name>".
    bool IsClosing(qsizetype s, qsizetype e, const QString& AClosing) const
    {
        qsizetype k = 0;
        for (qsizetype i = s; i < e; ++i) {
            const QChar c = FText[i];
            if (c == u' ' || c == u'\r' || c == u'\n')
                continue;
            if (k >= AClosing.size() || AClosing[k] != c)
                return false;
            ++k;
        }
        return k == AClosing.size();
    }

    // name="value" pairs; the values are kept as they stand (escaped).
    void ParseAttributes(E& AElement, qsizetype AFrom, qsizetype ATo)
    {
        qsizetype p = AFrom;
        while (p < ATo) {
            const qsizetype eq = FText.indexOf(u'=', p);
            if (eq < 0 || eq >= ATo)
                return;
            const qsizetype q1 = FText.indexOf(u'"', eq + 1);
            if (q1 < 0 || q1 >= ATo)
                return;
            const qsizetype q2 = FText.indexOf(u'"', q1 + 1);
            if (q2 < 0 || q2 >= ATo)
                return;
            AElement.SetRawAttribut(FText.mid(p, eq - p).trimmed(), FText.mid(q1 + 1, q2 - q1 - 1));
            p = q2 + 1;
        }
    }

    const QString& FText;
    qsizetype FPos = 0;
};
}
