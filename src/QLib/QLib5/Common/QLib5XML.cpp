/*
 * Gives XML elements and documents their text, file and stream access on top of the shared
 * generation-4 templates. Reading decodes bytes to a string, passes it through CleanText and lets
 * a TParser fill the tree; the old content is cleared before parsing, so a failed parse does not
 * bring it back. Writing builds the whole text first and encodes it as UTF-8 whatever encoding is
 * set, because that setting serves as the fallback for decoding. The TryGet methods look up a
 * child by name and convert its data.
 */
#include "QLib/QLib5/Common/QLib5XML.h"
#include "QLib/QLib4/Common/QLib4XML.h"
#include "QLib/QLib4/Common/QLib4XMLParser.h"
#include "QLib/QLib4/Common/QLib4XMLTree.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlWin1252.h"
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace QLib5XML {

using QLib4XML::XMLError;

QString Escape(const QString& AText) { return QLib4XML::Escape(AText); }
QString Unescape(const QString& AText) { return QLib4XML::Unescape(AText); }

using TParser = QLib4XML::Detail::TQLxmlParser<TQLxmlElement, TQLxmlDocument, true>;


// ---------------------------------------------------------------------------
// Element

TQLxmlElement::TQLxmlElement(const QString& AXMLText) { SetXMLText(AXMLText); }

TQLxmlElement::~TQLxmlElement() = default;

QString TQLxmlElement::CData() const
{
    // The markers take 9 and 3 characters, so the shortest section is 12 long and gives an empty
    // string. The replacement joins what SetCData had to split; data without the markers is
    // returned through Data().
    if (FData.startsWith(QLatin1String("<![CDATA[")) && FData.endsWith(QLatin1String("]]>")) && FData.size() >= 12)
        return FData.mid(9, FData.size() - 12).replace(QLatin1String("]]]]><![CDATA[>"), QLatin1String("]]>"));
    return Data();
}

void TQLxmlElement::SetCData(const QString& AValue)
{
    QString v = AValue;
    // A section ends at its first "]]>", so that sequence is spread over two sections: "a]]>b"
    // becomes "a]]]]><![CDATA[>b" before the outer markers are added.
    v.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    FData = QStringLiteral("<![CDATA[") + v + QStringLiteral("]]>");
}

QString TQLxmlElement::XMLText() const
{
    QString s;
    AppendText(s, Level() * 2, 2);
    return s;
}

void TQLxmlElement::SetXMLText(const QString& AValue)
{
    Clear();
    const QString text = QLib4XML::Detail::CleanText(AValue, true);
    TParser(text).ParseElement(*this, Level());
}

void TQLxmlElement::Write(TStream* AStream) const { AStream->WriteBytes(XMLText().toUtf8()); }

bool TQLxmlElement::ExistsAttribut(const QString& AName) const
{
    // The attribute list may be null, so it is tested before the lookup.
    return FAttribut && FAttribut->IndexOfName(AName) >= 0;
}

bool TQLxmlElement::ExistsElement(const QString& AName) const
{
    // Goes through this element's own list without descending, so a deeper element of that name
    // does not count.
    for (const auto& c : FList)
        if (c->FName == AName)
            return true;
    return false;
}

bool TQLxmlElement::TryGetElement(const QString& AName, TQLxmlElement*& AElement) const
{
    // AElement is overwritten with null when nothing is found; an earlier value of the caller is
    // lost.
    AElement = GetItemByName(AName);
    return AElement != nullptr;
}

bool TQLxmlElement::TryGetData(const QString& AName, QString& AData) const
{
    const TQLxmlElement* e = GetItemByName(AName);
    // A missing child leaves AData untouched, so a default set by the caller survives.
    if (!e)
        return false;
    AData = e->Data();
    return true;
}

bool TQLxmlElement::TryGetDataAsAnsiString(const QString& AName, QByteArray& AData) const
{
    QString s;
    if (!TryGetData(AName, s))
        return false;
    AData = RtlWin1252::FromUnicode(s);
    return true;
}

bool TQLxmlElement::TryGetDataAsInteger(const QString& AName, int32_t& AData) const
{
    QString s;
    // False means either that the child is missing or that its text is no integer. Blanks around
    // the number are dropped first.
    return TryGetData(AName, s) && TryStrToInt(s.trimmed(), AData);
}

bool TQLxmlElement::TryGetDataAsFloat(const QString& AName, double& AData) const
{
    QString s;
    return TryGetData(AName, s) && TryStrToFloat(s.trimmed(), AData);
}

bool TQLxmlElement::TryGetDataAsBoolean(const QString& AName, bool& AData) const
{
    QString s;
    if (!TryGetData(AName, s))
        return false;
    // The text is compared untrimmed, and whatever is not one of the three accepted forms sets
    // AData to false while the call still returns true.
    AData = s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
    return true;
}

// ---------------------------------------------------------------------------
// Document

TQLxmlDocument::TQLxmlDocument() = default;

TQLxmlDocument::TQLxmlDocument(const QString& AFileName) : TQLxmlDocument() { LoadFromFile(AFileName, true); }

TQLxmlDocument::~TQLxmlDocument() = default;

QString TQLxmlDocument::Text() const
{
    return DocumentText(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"), 2);
}

void TQLxmlDocument::SetText(const QString& AValue)
{
    // Emptied first so that a comment or document type of the old document cannot outlive a text
    // that has none.
    FComment.clear();
    FDocType.clear();
    FRootElement->Clear();
    const QString text = QLib4XML::Detail::CleanText(AValue, true);
    TParser(text).ParseDocument(*this);
}

QString TQLxmlDocument::Decode(const QByteArray& ABytes, TQLxmlEncoding AFallback)
{
    return QLib4XML::DecodeXML(ABytes, AFallback == TQLxmlEncoding::xeWindows1252);
}

void TQLxmlDocument::LoadFromStream(TStream* AStream)
{
    // The whole stream is read from its start, wherever the caller left the position.
    AStream->SetPosition(0);
    const QByteArray bytes = AStream->ReadBytes(AStream->Size());
    SetText(Decode(bytes, FEncoding));
}

void TQLxmlDocument::LoadFromFile(const QString& AFileName, bool AHandleException)
{
    try {
        // The checks and the read come before SetText, so an empty name or a missing file leaves
        // the current document as it was. A parse error comes after the clearing.
        if (AFileName.isEmpty())
            throw Exception(QStringLiteral("Der Dateiname ist leer"));
        if (!QFileInfo(AFileName).isFile())
            throw Exception(Exception::Fmt(QStringLiteral("Die Datei\r\n\"%s\"\r\nexistiert nicht."), AFileName));
        const QByteArray bytes = QLib4XML::ReadWholeFile(AFileName);
        SetText(Decode(bytes, FEncoding));
    } catch (const Exception& e) {
        if (!AHandleException)
            throw;
        QLib4XML::HandleApplicationException(e);
    }
}

void TQLxmlDocument::SaveToStream(TStream* AStream) const
{
    AStream->SetPosition(0);
    AStream->WriteBytes(Text().toUtf8());
    // Cuts off the tail of longer earlier content: 3000 bytes written over 5000 leave a stream of
    // 3000.
    AStream->SetSize(AStream->Position());
}

void TQLxmlDocument::SaveToFile(const QString& AFileName) const
{
    QLib4XML::WriteWholeFile(AFileName, Text().toUtf8());
}

void TQLxmlDocument::Clear()
{
    // The document type belongs to this class, so the base cannot clear it. The encoding setting
    // stays.
    FDocType.clear();
    TQLxmlDocumentBase::Clear();
}
}

template class QLib4XML::Detail::TQLxmlElementBase<QLib5XML::TQLxmlElement>;
template class QLib4XML::Detail::TQLxmlDocumentBase<QLib5XML::TQLxmlElement>;
