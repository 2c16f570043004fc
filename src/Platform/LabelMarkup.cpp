/*
 * Parses label markup in one pass and writes fresh Qt HTML from the result. ToRichText cuts the
 * text into lines at BR, lines into cells at IND and cells into pieces wherever a tag is read,
 * each piece carrying the style then in effect. LineHtml turns a line into a paragraph, or into a
 * one-row table when it has several starting points, with PiecesHtml, StyleCss and TextHtml
 * writing the contents. FontFamily keeps a cache behind a mutex; the rest works on its arguments
 * alone.
 */
#include "Platform/LabelMarkup.h"
#include <QColor>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <vector>

namespace LabelMarkup {
namespace {

// The look of one piece of text: the font tags form a stack (an unclosed one
// simply stays in effect), bold and underline are switches, as in the labels
// the texts were written for.
struct TFont {
    QString Face;
    double SizePt = 0;  // 0: the label's own size
    QColor Color;       // invalid: the label's own colour
};

struct TStyle {
    TFont Font;
    bool Bold = false;
    bool Underline = false;
    QString Href;
};

struct TPiece {
    bool IsImage = false;
    QString Text;  // the text, or the image source
    TStyle Style;
};

// A part of a line that starts at a given x (-1: where the line starts).
struct TCell {
    int X = -1;
    std::vector<TPiece> Pieces;
};

struct TLine {
    std::vector<TCell> Cells;
};

struct TTag {
    QString Name;  // upper case, "/" in front for a closing tag
    QHash<QString, QString> Attrs;  // lower-case names
};

// Decodes in a single pass: after a hit the scan goes on behind the semicolon, so an escaped
// ampersand followed by "lt;" yields the four characters of an entity and not a less-than sign.
// Anything not understood is copied unchanged.
QString DecodeEntities(const QString& AText)
{
    if (!AText.contains(u'&'))
        return AText;
    QString out;
    out.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c != u'&') {
            out += c;
            continue;
        }
        const qsizetype semi = AText.indexOf(u';', i + 1);
        // The highest code point, written #x10FFFF, puts the semicolon 9 places after the
        // ampersand; one farther off than 10 is taken as ordinary text.
        if (semi < 0 || semi - i > 10) {
            out += c;
            continue;
        }
        const QString name = AText.mid(i + 1, semi - i - 1);
        QString repl;
        if (name == u"amp")
            repl = QStringLiteral("&");
        else if (name == u"lt")
            repl = QStringLiteral("<");
        else if (name == u"gt")
            repl = QStringLiteral(">");
        else if (name == u"quot")
            repl = QStringLiteral("\"");
        else if (name == u"apos")
            repl = QStringLiteral("'");
        else if (name == u"nbsp")
            repl = QString(QChar(0xA0));
        else if (name.startsWith(u'#') && name.size() > 1) {
            bool ok = false;
            const uint code = (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                   : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t cp = code;
                repl = QString::fromUcs4(&cp, 1);
            }
        }
        if (repl.isNull()) {
            out += c;
            continue;
        }
        out += repl;
        i = semi;
    }
    return out;
}

// Reads a tag starting at APos ('<'); returns false when the text there is no
// tag (a lone '<' is then shown as it stands).
bool ReadTag(const QString& AText, qsizetype& APos, TTag& ATag)
{
    // APos moves only when a whole tag was read, to the character behind its end; on false ATag
    // may already hold a name and some attributes and must not be used.
    qsizetype i = APos + 1;
    const qsizetype n = AText.size();
    bool closing = false;
    if (i < n && AText[i] == u'/') {
        closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < n && (AText[i].isLetterOrNumber()))
        ++i;
    if (i == nameStart || !AText[nameStart].isLetter())
        return false;
    ATag.Name = (closing ? QStringLiteral("/") : QString()) + AText.mid(nameStart, i - nameStart).toUpper();
    ATag.Attrs.clear();
    // Each round either returns or moves i forward: a stray "=" gives an empty name but is itself
    // consumed below, so odd input cannot keep the loop going for ever.
    for (;;) {
        while (i < n && AText[i].isSpace())
            ++i;
        if (i >= n)
            return false;
        if (AText[i] == u'>') {
            APos = i + 1;
            return true;
        }
        if (AText[i] == u'/' ) {
            ++i;
            continue;
        }
        const qsizetype attrStart = i;
        while (i < n && !AText[i].isSpace() && AText[i] != u'=' && AText[i] != u'>')
            ++i;
        const QString attr = AText.mid(attrStart, i - attrStart).toLower();
        while (i < n && AText[i].isSpace())
            ++i;
        QString value;
        if (i < n && AText[i] == u'=') {
            ++i;
            while (i < n && AText[i].isSpace())
                ++i;
            if (i < n && (AText[i] == u'"' || AText[i] == u'\'')) {
                const QChar quote = AText[i];
                // The search goes straight to the matching quote, so a closing bracket or blank
                // inside quotes is part of the value.
                const qsizetype end = AText.indexOf(quote, i + 1);
                if (end < 0)
                    return false;
                value = AText.mid(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < n && !AText[i].isSpace() && AText[i] != u'>')
                    ++i;
                value = AText.mid(valueStart, i - valueStart);
            }
        }
        // A repeated attribute overwrites the earlier one; one without a value is stored as an
        // empty string. Entities are decoded only now, so an encoded quote cannot end the value
        // early.
        if (!attr.isEmpty())
            ATag.Attrs.insert(attr, DecodeEntities(value));
    }
}

// The value is tried as it stands first and without a leading "cl" second: "clRed" is no colour
// name, "Red" is. The result is invalid when both fail, which the caller takes as no change of
// colour.
QColor ParseColor(const QString& AValue)
{
    const QString v = AValue.trimmed();
    QColor c = QColor::fromString(v);
    if (!c.isValid() && v.startsWith(QStringLiteral("cl"), Qt::CaseInsensitive))
        c = QColor::fromString(v.mid(2));
    return c;
}

QString HtmlEscape(const QString& AText)
{
    QString out;
    out.reserve(AText.size() + 8);
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

// Writes a declaration only for what differs from the label's own look, so an unstyled piece gives
// an empty string and the callers leave out the span.
QString StyleCss(const TStyle& AStyle)
{
    QString css;
    if (!AStyle.Font.Face.isEmpty())
        css += QStringLiteral("font-family:'%1';").arg(FontFamily(AStyle.Font.Face).remove(u'\''));
    if (AStyle.Font.SizePt > 0)
        css += QStringLiteral("font-size:%1pt;").arg(AStyle.Font.SizePt);
    if (AStyle.Bold)
        css += QStringLiteral("font-weight:700;");
    if (AStyle.Underline)
        css += QStringLiteral("text-decoration:underline;");
    if (AStyle.Font.Color.isValid())
        css += QStringLiteral("color:%1;").arg(AStyle.Font.Color.name());
    return css;
}

// Spaces after the first of a run, and at the start of a line or cell, stay
// visible as the texts line values up with blanks.
QString TextHtml(const QString& AText, bool& AAfterSpace)
{
    // AAfterSpace runs on from one piece to the next, because HTML collapses blanks across a span
    // border too. Of two blanks between words the first stays a plain space, where the line can
    // wrap, and the second becomes a no-break one.
    QString out;
    for (QChar c : AText) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
        if (c == u' ') {
            out += AAfterSpace ? QStringLiteral("&nbsp;") : QStringLiteral(" ");
            AAfterSpace = true;
            continue;
        }
        AAfterSpace = false;
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

QString PiecesHtml(const std::vector<TPiece>& APieces, const TStyle& AEmptyStyle)
{
    QString out;
    // Starting as if after a space makes a leading blank a no-break one; a plain one would be
    // swallowed at the start of the paragraph or cell.
    bool afterSpace = true;
    for (const TPiece& p : APieces) {
        QString inner;
        if (p.IsImage) {
            inner = QStringLiteral("<img src=\"%1\">").arg(HtmlEscape(p.Text));
            afterSpace = false;
        } else {
            const QString css = StyleCss(p.Style);
            const QString text = TextHtml(p.Text, afterSpace);
            inner = css.isEmpty() ? text : QStringLiteral("<span style=\"%1\">%2</span>").arg(css, text);
        }
        if (!p.Style.Href.isEmpty())
            inner = QStringLiteral("<a href=\"%1\">%2</a>").arg(HtmlEscape(p.Style.Href), inner);
        out += inner;
    }
    if (out.isEmpty()) {
        // An empty line keeps the height of the font in effect, and shows
        // nothing else of it.
        TStyle blank = AEmptyStyle;
        blank.Underline = false;
        const QString css = StyleCss(blank);
        out = css.isEmpty() ? QStringLiteral("&nbsp;")
                            : QStringLiteral("<span style=\"%1\">&nbsp;</span>").arg(css);
    }
    return out;
}

// Takes away the paragraph margins, so that lines split at BR stand directly below each other; the
// left margin is missing because LineHtml sets it per line.
const QString KBlockStyle = QStringLiteral(
    "margin-top:0px;margin-bottom:0px;margin-right:0px;-qt-block-indent:0;text-indent:0px;");

// ALine must hold at least one cell, which ToRichText ensures for each line it opens. The first
// cell has X -1; when it is empty and others follow, the line began with IND and that cell takes
// no room.
QString LineHtml(const TLine& ALine, const TStyle& AEmptyStyle)
{
    const std::vector<TCell>& cells = ALine.Cells;
    const bool leadingEmpty = cells.front().X < 0 && cells.front().Pieces.empty();
    // A single starting point needs no table: IND with x 50 and then text becomes a paragraph with
    // a left margin of 50. The text goes in by the last arg call, so a "%1" in it is not taken for
    // a placeholder.
    if (cells.size() == 1 || (cells.size() == 2 && leadingEmpty)) {
        const TCell& cell = cells.back();
        const int indent = cell.X > 0 ? cell.X : 0;
        return QStringLiteral("<p style=\"%1margin-left:%2px;\">%3</p>")
            .arg(KBlockStyle)
            .arg(indent)
            .arg(PiecesHtml(cell.Pieces, AEmptyStyle));
    }
    // Several starting points on one line: a row of cells whose widths put each
    // part at its x. A part wider than its room pushes the rest to the right.
    QString row;
    size_t first = leadingEmpty ? 1 : 0;
    int x = 0;
    if (cells[first].X > 0) {
        row += QStringLiteral("<td width=\"%1\"></td>").arg(cells[first].X);
        x = cells[first].X;
    }
    // With A at the line's start, B at 80 and C at 200, the widths are 80 and 200 - 80 = 120, and
    // the last cell gets none and may wrap. When a start lies left of the one before it, the
    // earlier cell gets no width and the next part follows right behind it.
    for (size_t i = first; i < cells.size(); ++i) {
        const int start = std::max(cells[i].X, x);
        QString attrs;
        if (i + 1 < cells.size()) {
            if (cells[i + 1].X > start)
                attrs = QStringLiteral(" width=\"%1\"").arg(cells[i + 1].X - start);
            attrs += QStringLiteral(" style=\"white-space:nowrap\"");
        }
        row += QStringLiteral("<td%1>%2</td>").arg(attrs, PiecesHtml(cells[i].Pieces, AEmptyStyle));
        x = start;
    }
    return QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
                          "style=\"margin-top:0px;margin-bottom:0px;\"><tr>%1</tr></table>")
        .arg(row);
}
}

// Collects raw text in pending until a tag ends it, then builds the HTML line by line. Empty
// markup still gives one paragraph with a no-break space.
QString ToRichText(const QString& AMarkup, const TImageSource& AImageSource)
{
    std::vector<TLine> lines(1);
    lines.back().Cells.emplace_back();
    std::vector<TFont> fonts;
    TStyle style;
    QString pending;

    // Stores the text read so far under the present style, so it has to run before a tag changes
    // that style, line or cell. Decoding here and not earlier keeps an encoded less-than sign from
    // starting a tag.
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        lines.back().Cells.back().Pieces.push_back(TPiece{false, DecodeEntities(pending), style});
        pending.clear();
    };

    const qsizetype n = AMarkup.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = AMarkup[i];
        if (c != u'<') {
            pending += c;
            ++i;
            continue;
        }
        TTag tag;
        qsizetype next = i;
        // Reads on a copy of the position: on failure only the "<" becomes text and reading
        // resumes right behind it.
        if (!ReadTag(AMarkup, next, tag)) {
            pending += c;
            ++i;
            continue;
        }
        flush();
        i = next;
        const QString& name = tag.Name;
        if (name == u"BR") {
            lines.emplace_back();
            lines.back().Cells.emplace_back();
        } else if (name == u"B") {
            style.Bold = true;
        } else if (name == u"/B") {
            style.Bold = false;
        } else if (name == u"U") {
            style.Underline = true;
        } else if (name == u"/U") {
            style.Underline = false;
        } else if (name == u"FONT") {
            TFont f = style.Font;
            // Pushed even when no attribute turns out usable, so every opening FONT has its entry
            // for the closing tag to take back.
            fonts.push_back(f);
            if (tag.Attrs.contains(QStringLiteral("face")))
                f.Face = tag.Attrs.value(QStringLiteral("face")).trimmed();
            if (tag.Attrs.contains(QStringLiteral("size"))) {
                bool ok = false;
                const double pt = tag.Attrs.value(QStringLiteral("size")).trimmed().toDouble(&ok);
                if (ok && pt > 0 && pt < 500)
                    f.SizePt = pt;
            }
            if (tag.Attrs.contains(QStringLiteral("color"))) {
                const QColor col = ParseColor(tag.Attrs.value(QStringLiteral("color")));
                if (col.isValid())
                    f.Color = col;
            }
            style.Font = f;
        } else if (name == u"/FONT") {
            if (!fonts.empty()) {
                style.Font = fonts.back();
                fonts.pop_back();
            }
        } else if (name == u"A") {
            style.Href = tag.Attrs.value(QStringLiteral("href"));
        } else if (name == u"/A") {
            style.Href.clear();
        } else if (name == u"IND") {
            bool ok = false;
            const int x = tag.Attrs.value(QStringLiteral("x")).trimmed().toInt(&ok);
            if (ok && x >= 0 && x < 100000) {
                TCell cell;
                cell.X = x;
                lines.back().Cells.push_back(std::move(cell));
            }
        } else if (name == u"IMG") {
            const QString src = tag.Attrs.value(QStringLiteral("src")).trimmed();
            if (src.startsWith(QStringLiteral("idx:"), Qt::CaseInsensitive)) {
                bool ok = false;
                const int index = src.mid(4).trimmed().toInt(&ok);
                if (ok && index >= 0) {
                    const QString source = AImageSource ? AImageSource(index)
                                                        : QStringLiteral("idx:%1").arg(index);
                    if (!source.isEmpty())
                        lines.back().Cells.back().Pieces.push_back(TPiece{true, source, style});
                }
            }
        }
        // Every other tag is dropped.
    }
    flush();

    // A break at the very end closes the last line; it adds no empty one.
    if (lines.size() > 1) {
        // So "a" with one BR behind it is one line, with two it is two. A last line opened by IND
        // has a second cell and stays.
        const TLine& last = lines.back();
        if (last.Cells.size() == 1 && last.Cells.front().Pieces.empty())
            lines.pop_back();
    }

    QString html = QStringLiteral("<html><body>");
    // Follows the last piece put out so far, so a blank line takes its height from the text before
    // it; blank lines ahead of any text get the label's own font.
    TStyle emptyStyle;
    for (const TLine& line : lines) {
        for (const TCell& cell : line.Cells)
            if (!cell.Pieces.empty())
                emptyStyle = cell.Pieces.back().Style;
        html += LineHtml(line, emptyStyle);
    }
    html += QStringLiteral("</body></html>");
    return html;
}

// Counterpart of the decoding in ToRichText. A carriage return with a line feed counts as one
// break, and either of them alone as one too.
QString Escape(const QString& AText)
{
    QString out;
    out.reserve(AText.size() + 8);
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\r':
            if (i + 1 < AText.size() && AText[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("<BR>");
            break;
        case '\n': out += QStringLiteral("<BR>"); break;
        default: out += c;
        }
    }
    return out;
}

// Looks a name up once, without regard to case, and keeps the answer for the rest of the run, so a
// font added later goes unnoticed for a name already asked. The mutex guards the cache between
// threads.
QString FontFamily(const QString& AName)
{
    static QMutex mutex;
    static QHash<QString, QString> cache;
    QMutexLocker lock(&mutex);
    const QString key = AName.toLower();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QString family = AName;
    if (!QFontDatabase::hasFamily(AName)) {
        static const QHash<QString, QString> standIns = {
            {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
            {QStringLiteral("helvetica"), QStringLiteral("Liberation Sans")},
            {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
            {QStringLiteral("times"), QStringLiteral("Liberation Serif")},
            {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
            {QStringLiteral("courier"), QStringLiteral("Liberation Mono")},
            {QStringLiteral("tahoma"), QStringLiteral("DejaVu Sans")},
            {QStringLiteral("verdana"), QStringLiteral("DejaVu Sans")},
            {QStringLiteral("ms sans serif"), QStringLiteral("DejaVu Sans")},
            {QStringLiteral("segoe ui"), QStringLiteral("DejaVu Sans")},
        };
        const QString standIn = standIns.value(key);
        if (!standIn.isEmpty() && QFontDatabase::hasFamily(standIn))
            family = standIn;
    }
    cache.insert(key, family);
    return family;
}
}
