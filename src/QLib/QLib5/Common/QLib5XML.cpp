#include "QLib/QLib5/Common/QLib5XML.h"
#include "QLib/QLib4/Common/QLib4XML.h"
#include "QLib/QLib4/Common/QLib4XMLParser.h"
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

QString TQLxmlElement::Data() const { return Unescape(FData); }

void TQLxmlElement::SetData(const QString& AValue) { FData = Escape(AValue); }

QString TQLxmlElement::CData() const
{
    if (FData.startsWith(QLatin1String("<![CDATA[")) && FData.endsWith(QLatin1String("]]>")) && FData.size() >= 12)
        return FData.mid(9, FData.size() - 12).replace(QLatin1String("]]]]><![CDATA[>"), QLatin1String("]]>"));
    return Data();
}

void TQLxmlElement::SetCData(const QString& AValue)
{
    QString v = AValue;
    v.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    FData = QStringLiteral("<![CDATA[") + v + QStringLiteral("]]>");
}

int TQLxmlElement::Index() const { return FParent ? FParent->IndexOf(this) : -1; }

int TQLxmlElement::Level() const
{
    int level = 0;
    for (const TQLxmlElement* p = FParent; p; p = p->FParent)
        ++level;
    return level;
}

QString TQLxmlElement::Path() const
{
    QStringList parts;
    for (const TQLxmlElement* e = this; e; e = e->FParent)
        parts.prepend(e->FName);
    return parts.join(QLatin1Char('/'));
}

void TQLxmlElement::AppendText(QString& AOut) const
{
    using QLib4XML::CleanForOutput;
    const QString indent(Level() * 2, u' ');
    AOut += indent;
    AOut += u'<';
    AOut += FName;
    if (FAttribut)
        for (int i = 0; i < FAttribut->Count(); ++i) {
            AOut += u' ';
            AOut += FAttribut->Names(i);
            AOut += QStringLiteral("=\"");
            AOut += CleanForOutput(FAttribut->ValueFromIndex(i));
            AOut += u'"';
        }
    if (FList.empty()) {
        if (FData.isEmpty()) {
            AOut += QStringLiteral("/>");
        } else {
            AOut += u'>';
            AOut += CleanForOutput(FData);
            AOut += QStringLiteral("</") + FName + u'>';
        }
    } else {
        AOut += QStringLiteral(">\r\n");
        for (const auto& c : FList)
            c->AppendText(AOut);
        AOut += indent + QStringLiteral("</") + FName + u'>';
    }
    AOut += QStringLiteral("\r\n");
}

QString TQLxmlElement::XMLText() const
{
    QString s;
    AppendText(s);
    return s;
}

void TQLxmlElement::SetXMLText(const QString& AValue)
{
    Clear();
    const QString text = QLib4XML::Detail::CleanText(AValue, true);
    TParser(text).ParseElement(*this, Level());
}

void TQLxmlElement::Write(TStream* AStream) const { AStream->WriteBytes(XMLText().toUtf8()); }

TQLxmlElement* TQLxmlElement::Add(const QString& AName) { return Insert(Count(), AName); }

TQLxmlElement* TQLxmlElement::Insert(int AIndex, const QString& AName)
{
    if (AIndex < 0 || AIndex > Count())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
    auto e = std::make_unique<TQLxmlElement>();
    e->FName = AName;
    e->FParent = this;
    TQLxmlElement* r = e.get();
    FList.insert(FList.begin() + AIndex, std::move(e));
    return r;
}

void TQLxmlElement::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
    std::unique_ptr<TQLxmlElement> e = std::move(FList[size_t(AIndex)]);
    FList.erase(FList.begin() + AIndex);
}

void TQLxmlElement::DeleteAll()
{
    while (!FList.empty())
        Delete(0);
}

void TQLxmlElement::Clear()
{
    FName.clear();
    FAttribut.reset();
    FData.clear();
    FList.clear();
}

int TQLxmlElement::IndexOf(const TQLxmlElement* AElement) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (FList[size_t(i)].get() == AElement)
            return i;
    return -1;
}

TQLxmlElement* TQLxmlElement::GetItems(int AIndex) const
{
    return AIndex >= 0 && AIndex < Count() ? FList[size_t(AIndex)].get() : nullptr;
}

TQLxmlElement* TQLxmlElement::GetItemByName(const QString& AName) const
{
    for (const auto& c : FList)
        if (c->FName.compare(AName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

TQLxmlElement* TQLxmlElement::Search(const QString& AAttribut, const QString& AValue) const
{
    for (const auto& c : FList) {
        const QString v = c->GetAttribut(AAttribut);
        if (!v.isEmpty() && v == AValue)
            return c.get();
    }
    return nullptr;
}

QString TQLxmlElement::GetAttribut(const QString& AName) const
{
    if (!FAttribut)
        return QString();
    const int i = FAttribut->IndexOfName(AName);
    if (i < 0)
        return QString();
    const QString v = FAttribut->ValueFromIndex(i);
    return v == QLatin1String(" ") ? QString() : Unescape(v);
}

void TQLxmlElement::SetAttribut(const QString& AName, const QString& AValue)
{
    SetRawAttribut(AName, AValue.isEmpty() ? QStringLiteral(" ") : Escape(AValue));
}

void TQLxmlElement::SetRawAttribut(const QString& AName, const QString& AEscaped)
{
    if (!FAttribut)
        FAttribut = std::make_unique<TStringList>();
    const QString line = AName + u'=' + AEscaped;
    const int i = FAttribut->IndexOfName(AName);
    if (i >= 0)
        FAttribut->SetStrings(i, line);
    else
        FAttribut->Add(line);
}

bool TQLxmlElement::ExistsAttribut(const QString& AName) const
{
    return FAttribut && FAttribut->IndexOfName(AName) >= 0;
}

bool TQLxmlElement::ExistsElement(const QString& AName) const
{
    for (const auto& c : FList)
        if (c->FName == AName)
            return true;
    return false;
}

bool TQLxmlElement::TryGetElement(const QString& AName, TQLxmlElement*& AElement) const
{
    AElement = GetItemByName(AName);
    return AElement != nullptr;
}

bool TQLxmlElement::TryGetData(const QString& AName, QString& AData) const
{
    const TQLxmlElement* e = GetItemByName(AName);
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
    AData = s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
    return true;
}

// ---------------------------------------------------------------------------
// Document

TQLxmlDocument::TQLxmlDocument() : FRootElement(std::make_unique<TQLxmlElement>()) {}

TQLxmlDocument::TQLxmlDocument(const QString& AFileName) : TQLxmlDocument() { LoadFromFile(AFileName, true); }

TQLxmlDocument::~TQLxmlDocument() = default;

QString TQLxmlDocument::Text() const
{
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n");
    if (!FComment.isEmpty())
        s += QStringLiteral("<!-- ") + QLib4XML::CleanComment(FComment) + QStringLiteral(" -->\r\n");
    FRootElement->AppendText(s);
    return s;
}

void TQLxmlDocument::SetText(const QString& AValue)
{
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
    AStream->SetPosition(0);
    const QByteArray bytes = AStream->ReadBytes(AStream->Size());
    SetText(Decode(bytes, FEncoding));
}

void TQLxmlDocument::LoadFromFile(const QString& AFileName, bool AHandleException)
{
    try {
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
    AStream->SetSize(AStream->Position());
}

void TQLxmlDocument::SaveToFile(const QString& AFileName) const
{
    QLib4XML::WriteWholeFile(AFileName, Text().toUtf8());
}

TQLxmlElement* TQLxmlDocument::GetElement(const QString& APath, bool ACreateIfNotExist)
{
    return QLib4XML::WalkPath(FRootElement.get(), APath, ACreateIfNotExist);
}

void TQLxmlDocument::SetSchemaLocation(const QString& ALocation)
{
    FSchemaLocation = ALocation;
    if (ALocation.isEmpty()) {
        FRootElement->SetAttribut(QStringLiteral("xmlns:xsi"), QString());
        FRootElement->SetAttribut(QStringLiteral("xsi:noNamespaceSchemaLocation"), QString());
    } else {
        FRootElement->SetAttribut(QStringLiteral("xmlns:xsi"), QLib4XML::XsiNamespace());
        FRootElement->SetAttribut(QStringLiteral("xsi:noNamespaceSchemaLocation"), ALocation);
    }
}

void TQLxmlDocument::Clear()
{
    FComment.clear();
    FDocType.clear();
    FSchemaLocation.clear();
    FRootElement->Clear();
}
}
