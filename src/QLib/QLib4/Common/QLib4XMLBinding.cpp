/*
 * Converts between typed values and XML text, and wraps Qt's DOM elements in nodes that tolerate
 * being null. A typed read takes the text of a child or attribute and passes it to a reader that
 * throws EConvertError when it cannot convert it. A write turns the value into text, drops the
 * characters XML forbids and stores the rest in the tree. Nodes are handles onto a shared DOM
 * tree, so a change made through one shows in others on the same element. A null node reads as
 * empty text and ignores writes, so lookups can be chained without checks.
 */
#include "QLib/QLib4/Common/QLib4XMLBinding.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlSysError.h"
#include <QDomNodeList>
#include <QFile>
#include <QLocale>
#include <cmath>
#include <limits>

namespace {
// Schema integers are decimal: an optional sign and digits. The run-time
// layer's reader would also take "$1F" and "0x1F", which no other writer of
// these files means.
bool IsDecimal(const QString& AText)
{
    // A sign alone is refused: for "-" the index starts at 1, which already equals the size. An
    // empty text fails the same way at 0.
    qsizetype i = (AText.startsWith(u'-') || AText.startsWith(u'+')) ? 1 : 0;
    if (i >= AText.size())
        return false;
    // The comparison admits ASCII digits only; QChar::isDigit would also take those of other
    // scripts.
    for (; i < AText.size(); ++i)
        if (AText[i] < u'0' || AText[i] > u'9')
            return false;
    return true;
}
}

namespace QLib4XMLBinding {
int32_t ReadInt(const QString& AText)
{
    // Blanks around the number are accepted, but the error quotes the text as it came, untrimmed.
    const QString t = AText.trimmed();
    if (!IsDecimal(t))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(AText));
    return StrToInt(t);
}

int64_t ReadInt64(const QString& AText)
{
    const QString t = AText.trimmed();
    if (!IsDecimal(t))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(AText));
    return StrToInt64(t);
}

bool ReadBool(const QString& AText)
{
    const QString t = AText.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    int64_t v = 0;
    // "-3" gives true, "0" and "-0" give false. Digits that TryStrToInt64 cannot convert fall
    // through to the error below.
    if (IsDecimal(t) && TryStrToInt64(t, v))
        return v != 0;
    throw EConvertError(QStringLiteral("'%1' ist kein gültiger Boolescher Wert").arg(AText));
}

double ReadFloat(const QString& AText)
{
    const QString t = AText.trimmed();
    if (t.isEmpty())
        return 0;
    // The special values must match this spelling exactly; it is the one WriteFloat produces.
    if (t == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (t == u"INF")
        return std::numeric_limits<double>::infinity();
    if (t == u"-INF")
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(AText));
    return v;
}

QString WriteBool(bool AValue)
{
    return AValue ? QStringLiteral("true") : QStringLiteral("false");
}

QString WriteFloat(double AValue)
{
    // Handled first because QString::number would write "nan" and "inf", which ReadFloat refuses.
    if (std::isnan(AValue))
        return QStringLiteral("NaN");
    if (std::isinf(AValue))
        return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Uses the fewest digits that still read back as the same double, so 0.1 becomes "0.1" without
    // a tail of rounding digits.
    return QString::number(AValue, 'g', QLocale::FloatingPointShortest);
}

QString XmlSafeText(const QString& AText)
{
    QString out;
    const qsizetype n = AText.size();
    out.reserve(n);
    bool changed = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = AText[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            // A valid pair is copied whole and the index moves past its low half. A high half at
            // the end of the text, or before anything else, is dropped.
            if (i + 1 < n && QChar::isLowSurrogate(AText[i + 1].unicode())) {
                out += AText[i];
                out += AText[++i];
            } else {
                changed = true;
            }
            continue;
        }
        // A low half arriving here had no high half before it. 0xDC00 to 0xDFFF lies in the gap
        // between the last two ranges, so it is dropped.
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
            || (c >= 0xE000 && c <= 0xFFFD);
        if (ok)
            out += AText[i];
        else
            changed = true;
    }
    return changed ? out : AText;
}

bool Guarded(const std::function<void()>& AReads)
{
    try {
        // Only Exception and its subclasses are caught; anything else thrown, such as
        // std::bad_alloc, reaches the caller.
        AReads();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

QDomDocument NewDocument(bool AWithEncoding)
{
    QDomDocument doc;
    // An XML declaration must come before everything else, so it is in place before the caller
    // appends a root element.
    doc.appendChild(doc.createProcessingInstruction(
        QStringLiteral("xml"), AWithEncoding ? QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")
                                             : QStringLiteral("version=\"1.0\"")));
    return doc;
}

QDomDocument LoadDocument(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. %2").arg(AFileName, SysErrorText(f.errorString())));
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    // The parser gets the raw bytes and works out the encoding itself; decoding them beforehand
    // would bypass the declaration.
    if (!doc.setContent(f.readAll(), &error, &line, &column))
        throw EReadError(QStringLiteral("Die Datei \"%1\" ist kein gültiges XML: %2 (Zeile %3, Spalte %4)")
                             .arg(AFileName, error)
                             .arg(line)
                             .arg(column));
    return doc;
}

QByteArray ToBytes(const QDomDocument& ADocument)
{
    return ADocument.toByteArray(2);
}
}

void TQLXMLNode::SetText(const QString& AValue)
{
    if (FElement.isNull())
        return;
    // Child elements go as well as text, so a call on a node with a subtree discards that subtree.
    while (!FElement.firstChild().isNull())
        FElement.removeChild(FElement.firstChild());
    const QString safe = QLib4XMLBinding::XmlSafeText(AValue);
    if (!safe.isEmpty())
        FElement.appendChild(FElement.ownerDocument().createTextNode(safe));
}

TQLXMLNode TQLXMLNode::Child(const QString& AName) const
{
    if (FElement.isNull())
        return TQLXMLNode();
    return TQLXMLNode(FElement.firstChildElement(AName));
}

// Repeated calls with one name return the same element. On a null node the result is null too, and
// whatever is written to it is lost.
TQLXMLNode TQLXMLNode::EnsureChild(const QString& AName)
{
    TQLXMLNode c = Child(AName);
    return c.IsNull() ? AddChild(AName) : c;
}

TQLXMLNode TQLXMLNode::AddChild(const QString& AName)
{
    if (FElement.isNull())
        return TQLXMLNode();
    QDomElement e = FElement.ownerDocument().createElement(AName);
    // QDomElement is a shared handle, so the node returned below edits the element now in the
    // tree.
    FElement.appendChild(e);
    return TQLXMLNode(e);
}

QList<TQLXMLNode> TQLXMLNode::Children(const QString& AItemName) const
{
    QList<TQLXMLNode> out;
    if (FElement.isNull())
        return out;
    for (QDomElement e = FElement.firstChildElement(AItemName); !e.isNull(); e = e.nextSiblingElement(AItemName))
        out << TQLXMLNode(e);
    return out;
}

void TQLXMLNode::RemoveChildren(const QString& AName)
{
    if (FElement.isNull())
        return;
    // Children returns a finished list, so removal cannot break the walk; a removed element no
    // longer has a next sibling to follow.
    for (const TQLXMLNode& c : Children(AName))
        FElement.removeChild(c.FElement);
}

QString TQLXMLNode::Attribute(const QString& AName) const
{
    return FElement.isNull() ? QString() : FElement.attribute(AName);
}

void TQLXMLNode::SetAttribute(const QString& AName, const QString& AValue)
{
    if (!FElement.isNull())
        FElement.setAttribute(AName, QLib4XMLBinding::XmlSafeText(AValue));
}
