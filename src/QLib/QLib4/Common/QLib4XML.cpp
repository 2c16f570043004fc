/*
 * Turns bytes into XML text and back, and supplies the element and document classes whose text is
 * confined to Windows-1252. Loading runs from file or stream bytes through Decode to SetText,
 * which empties the document, cleans the text and parses it. Saving builds the complete text first
 * and then encodes it. The document's text passes through To8Bit in both directions, so it matches
 * what a saved file can hold. The exception handler is state shared by the whole program and is
 * guarded by a mutex.
 */
#include "QLib/QLib4/Common/QLib4XML.h"
#include "QLib/QLib4/Common/QLib4XMLParser.h"
#include "QLib/QLib4/Common/QLib4XMLTree.h"
#include "QLib/RTL/RtlSysError.h"
#include "QLib/RTL/RtlWin1252.h"
#include "QLib/RTL/RtlSaveFile.h"
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>
#include <iterator>
#include <utility>

namespace QLib4XML {

void XMLError() { throw Exception(QStringLiteral("Fehlerhaftes xml Document")); }

namespace {
// The characters the writer escapes with their entities; "&" first, so that
// escaping does not touch the entities it wrote, and unescaping (backwards)
// turns "&amp;" back last.
const std::pair<QLatin1String, QLatin1String> kEntities[] = {
    {QLatin1String("&"), QLatin1String("&amp;")},  {QLatin1String("'"), QLatin1String("&apos;")},
    {QLatin1String(">"), QLatin1String("&gt;")},   {QLatin1String("<"), QLatin1String("&lt;")},
    {QLatin1String("\""), QLatin1String("&quot;")},
};
}

QString Escape(const QString& AText)
{
    QString s = AText;
    for (const auto& [Char, Entity] : kEntities)
        s.replace(Char, Entity);
    return s;
}

QString Unescape(const QString& AText)
{
    QString s = AText;
    // Turning "&amp;" back first would make "&amp;lt;" into "&lt;" and then into "<". Backwards it
    // ends as "&lt;", the text that had been escaped.
    for (auto It = std::rbegin(kEntities); It != std::rend(kEntities); ++It)
        s.replace(It->second, It->first);
    return s;
}

namespace {
// A single invalid sequence has the whole input reread as Windows-1252. Umlauts in 8-bit text
// usually give themselves away like this: a lone 0xFC is "ü" there but an error in UTF-8.
QString DecodeUtf8OrWindows1252(const QByteArray& ABytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(ABytes);
    if (utf8.hasError())
        return RtlWin1252::ToUnicode(ABytes);
    return s;
}

// The value of encoding="..." (or '...') in the declaration at the start.
QString DeclaredEncoding(const QByteArray& ABytes)
{
    // Only the first 200 bytes are searched. A declaration that is missing or malformed gives an
    // empty name, which DecodeXML treats like UTF-8.
    const QByteArray head = ABytes.left(200);
    if (!head.startsWith("<?xml"))
        return QString();
    qsizetype end = head.indexOf("?>");
    if (end < 0)
        end = head.size();
    const QByteArray decl = head.left(end);
    const qsizetype e = decl.indexOf("encoding");
    if (e < 0)
        return QString();
    qsizetype p = decl.indexOf('=', e + 8);
    if (p < 0)
        return QString();
    ++p;
    while (p < decl.size() && decl[p] == ' ')
        ++p;
    if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\''))
        return QString();
    const char quote = decl[p];
    const qsizetype q = decl.indexOf(quote, p + 1);
    if (q < 0)
        return QString();
    // Lower case matters, because DecodeXML compares with names in lower case.
    return QString::fromLatin1(decl.mid(p + 1, q - p - 1)).trimmed().toLower();
}

QMutex gHandlerLock;
TExceptionHandler gHandler;
}

QString DecodeXML(const QByteArray& ABytes, bool AUnknownAsWindows1252)
{
    // A byte order mark outranks the declared encoding and is cut off, so that it does not end up
    // as a character before the first tag.
    if (ABytes.startsWith("\xEF\xBB\xBF"))
        return DecodeUtf8OrWindows1252(ABytes.mid(3));
    if (ABytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d.decode(ABytes.mid(2));
    }
    if (ABytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d.decode(ABytes.mid(2));
    }
    const QString enc = DeclaredEncoding(ABytes);
    if (enc.isEmpty() || enc == QLatin1String("utf-8") || enc == QLatin1String("utf8")
        || enc == QLatin1String("us-ascii") || enc == QLatin1String("ascii"))
        return DecodeUtf8OrWindows1252(ABytes);
    // ISO-8859-1 is read as its superset Windows-1252, as every browser
    // does: files labelled so by Windows programs hold "€" as 0x80.
    static const char* const latin[] = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1",
                                        "windows-1252", "cp1252", "x-cp1252"};
    for (const char* name : latin)
        if (enc == QLatin1String(name))
            return RtlWin1252::ToUnicode(ABytes);
    // Remaining names are left to Qt's converters. A name Qt does not know and a decoding error
    // both fall through to the last line, where the caller's flag picks the fallback.
    QStringDecoder other(enc.toLatin1().constData());
    if (other.isValid()) {
        QString s = other.decode(ABytes);
        if (!other.hasError())
            return s;
    }
    return AUnknownAsWindows1252 ? RtlWin1252::ToUnicode(ABytes) : DecodeUtf8OrWindows1252(ABytes);
}

// XML 1.0 permits only tab, carriage return and line feed below 32. The text is rebuilt only once
// a forbidden character turns up; otherwise it is returned as it came.
QString CleanForOutput(const QString& AText)
{
    for (QChar c : AText)
        if (c.unicode() < 32 && c != u'\t' && c != u'\r' && c != u'\n') {
            QString out;
            out.reserve(AText.size());
            for (QChar d : AText)
                if (d.unicode() >= 32 || d == u'\t' || d == u'\r' || d == u'\n')
                    out.append(d);
            return out;
        }
    return AText;
}

QString CleanComment(const QString& AText)
{
    QString s = CleanForOutput(AText);
    // One pass is not enough: "---" becomes "- --" and only the second pass gives "- - -".
    while (s.contains(QLatin1String("--")))
        s.replace(QLatin1String("--"), QLatin1String("- -"));
    // A final "-" would run into the closing "-->" and form the forbidden "--" again.
    if (s.endsWith(u'-'))
        s.append(u' ');
    return s;
}

QString XsiNamespace() { return QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"); }

QByteArray ReadWholeFile(const QString& AFileName)
{
    QFile f(AFileName);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // Emptiness is the sole sign of failure tested, so a file of zero bytes raises the same error
    // as one that cannot be opened.
    if (bytes.isEmpty())
        throw Exception(Exception::Fmt(QStringLiteral("Fehler beim Lesen der Datei \"%s\""), AFileName));
    return bytes;
}

void WriteWholeFile(const QString& AFileName, const QByteArray& AData)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht erstellt werden. %s"),
                                           AFileName, SysErrorText(f.errorString())));
    QString reason;
    if (!RtlSaveFile::Save(f, AData, &reason))
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\". %s"), AFileName, reason));
}

void SetApplicationExceptionHandler(TExceptionHandler AHandler)
{
    QMutexLocker lock(&gHandlerLock);
    gHandler = std::move(AHandler);
}

void HandleApplicationException(const Exception& AException)
{
    // The handler is copied under the lock and called after its release. It may therefore set
    // another handler itself, which would deadlock on this non-recursive mutex if the lock were
    // still held.
    TExceptionHandler handler;
    {
        QMutexLocker lock(&gHandlerLock);
        handler = gHandler;
    }
    if (handler)
        handler(AException);
    else
        qWarning().noquote() << AException.Message();
}

// ---------------------------------------------------------------------------
// Element

template class Detail::TQLxmlElementBase<TQLxmlElement>;
template class Detail::TQLxmlDocumentBase<TQLxmlElement>;

namespace {
using TParser = Detail::TQLxmlParser<TQLxmlElement, TQLxmlDocument, false>;

// The text as the 8-bit document holds it: what Windows-1252 lacks is "?".
QString To8Bit(const QString& AText) { return RtlWin1252::ToUnicode(RtlWin1252::FromUnicode(AText)); }
}

TQLxmlElement::~TQLxmlElement() = default;

void TQLxmlElement::Write(TStream* AStream) const
{
    QString s;
    AppendText(s, 0, 0);
    AStream->WriteBytes(RtlWin1252::FromUnicode(s));
}

// Going through Write shows the text as a stream would receive it, with "?" for a character such
// as "Ω".
QString TQLxmlElement::XMLText() const
{
    TMemoryStream ms;
    Write(&ms);
    return RtlWin1252::ToUnicode(ms.Bytes());
}

// The old content is dropped before parsing, so it does not come back when the new text turns out
// to be faulty.
void TQLxmlElement::SetXMLText(const QString& AValue)
{
    Clear();
    const QString text = Detail::CleanText(To8Bit(AValue), false);
    TParser(text).ParseElement(*this, Level());
}

// ---------------------------------------------------------------------------
// Document

TQLxmlDocument::TQLxmlDocument() = default;

// A load error goes to the application's handler, so an existing document object is no proof that
// the file was read.
TQLxmlDocument::TQLxmlDocument(const QString& AFileName) : TQLxmlDocument() { LoadFromFile(AFileName, true); }

TQLxmlDocument::~TQLxmlDocument() = default;

// The label says ISO-8859-1 while the bytes are Windows-1252; DecodeXML reads that label as
// Windows-1252, so both sides agree.
QString TQLxmlDocument::Text() const
{
    return To8Bit(DocumentText(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n"), 0));
}

void TQLxmlDocument::SetText(const QString& AValue)
{
    FComment.clear();
    FRootElement->Clear();
    const QString text = Detail::CleanText(To8Bit(AValue), false);
    TParser(text).ParseDocument(*this);
}

QString TQLxmlDocument::Decode(const QByteArray& ABytes) { return To8Bit(DecodeXML(ABytes, true)); }

void TQLxmlDocument::LoadFromStream(TStream* AStream)
{
    AStream->SetPosition(0);
    SetText(Decode(AStream->ReadBytes(AStream->Size())));
}

void TQLxmlDocument::LoadFromFile(const QString& AFileName, bool AHandleException)
{
    // Checking, reading and decoding finish before SetText clears anything: a missing or empty
    // file leaves the previous document in place, a parse error does not. With AHandleException
    // the call can return normally after a failure.
    try {
        if (AFileName.isEmpty())
            throw Exception(QStringLiteral("Der Dateiname ist leer"));
        const QFileInfo fi(AFileName);
        if (!fi.isFile())
            throw Exception(Exception::Fmt(QStringLiteral("Die Datei existiert nicht.\r\n\"%s\"\r\nin: \"%s\""),
                                           fi.fileName(), fi.absolutePath() + QLatin1Char('/')));
        SetText(Decode(ReadWholeFile(AFileName)));
    } catch (const Exception& e) {
        if (!AHandleException)
            throw;
        HandleApplicationException(e);
    }
}

void TQLxmlDocument::SaveToStream(TStream* AStream) const
{
    AStream->SetPosition(0);
    AStream->WriteBytes(RtlWin1252::FromUnicode(Text()));
    // Cuts off what a longer earlier content left behind the new document.
    AStream->SetSize(AStream->Position());
}

void TQLxmlDocument::SaveToFile(const QString& AFileName) const
{
    WriteWholeFile(AFileName, RtlWin1252::FromUnicode(Text()));
}
}
