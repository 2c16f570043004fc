#pragma once
// Typed access to the elements and attributes of an XML document, the way
// the settings files and other schema-bound files are read and written:
// names match exactly, a missing element or attribute reads as an empty
// text, integer, Boolean and real readers raise EConvertError on an empty
// or unreadable text, Booleans are written "true" and "false".
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

namespace QLib4XMLBinding {
int32_t ReadInt(const QString& AText);
int64_t ReadInt64(const QString& AText);
// "true"/"false" in any case; a number: 0 is false, any other true.
bool ReadBool(const QString& AText);
// "." as the decimal separator; "NaN", "INF", "-INF"; blank reads as 0.
double ReadFloat(const QString& AText);
QString WriteBool(bool AValue);
QString WriteFloat(double AValue);
// AText without the characters that XML 1.0 forbids (control characters
// other than tab, line feed and carriage return, lone surrogates, U+FFFE/F).
QString XmlSafeText(const QString& AText);
// Runs one group of reads: a failed read (an Exception) ends the group and
// is dropped, the values read before it stay. False when the group failed.
bool Guarded(const std::function<void()>& AReads);
// A new document: declaration version 1.0, encoding UTF-8 when asked.
QDomDocument NewDocument(bool AWithEncoding = true);
// The file AFileName read as XML, decoded by its declaration. EFOpenError
// when it cannot be opened, EReadError naming the parser's line and column
// when it is no XML.
QDomDocument LoadDocument(const QString& AFileName);
// The document as UTF-8 with indented output.
QByteArray ToBytes(const QDomDocument& ADocument);
}

class TQLXMLNode {
public:
    TQLXMLNode() = default;
    explicit TQLXMLNode(const QDomElement& AElement) : FElement(AElement) {}

    bool IsNull() const { return FElement.isNull(); }
    QDomElement Element() const { return FElement; }
    QString TagName() const { return FElement.tagName(); }

    QString Text() const { return FElement.isNull() ? QString() : FElement.text(); }
    void SetText(const QString& AValue);
    int32_t TextInt() const { return QLib4XMLBinding::ReadInt(Text()); }

    // The first child element named AName; a null node when there is none.
    TQLXMLNode Child(const QString& AName) const;
    // The first child element named AName, created when missing.
    TQLXMLNode EnsureChild(const QString& AName);
    TQLXMLNode AddChild(const QString& AName);
    // The items of a list: the child elements named AItemName, in order.
    QList<TQLXMLNode> Children(const QString& AItemName) const;
    void RemoveChildren(const QString& AName);

    QString ChildText(const QString& AName) const { return Child(AName).Text(); }
    int32_t ChildInt(const QString& AName) const { return QLib4XMLBinding::ReadInt(ChildText(AName)); }
    bool ChildBool(const QString& AName) const { return QLib4XMLBinding::ReadBool(ChildText(AName)); }
    double ChildFloat(const QString& AName) const { return QLib4XMLBinding::ReadFloat(ChildText(AName)); }
    void SetChildText(const QString& AName, const QString& AValue) { EnsureChild(AName).SetText(AValue); }
    void SetChildInt(const QString& AName, int64_t AValue) { SetChildText(AName, QString::number(AValue)); }
    void SetChildBool(const QString& AName, bool AValue) { SetChildText(AName, QLib4XMLBinding::WriteBool(AValue)); }
    void SetChildFloat(const QString& AName, double AValue) { SetChildText(AName, QLib4XMLBinding::WriteFloat(AValue)); }

    bool HasAttribute(const QString& AName) const { return !FElement.isNull() && FElement.hasAttribute(AName); }
    QString Attribute(const QString& AName) const;
    int32_t AttributeInt(const QString& AName) const { return QLib4XMLBinding::ReadInt(Attribute(AName)); }
    bool AttributeBool(const QString& AName) const { return QLib4XMLBinding::ReadBool(Attribute(AName)); }
    void SetAttribute(const QString& AName, const QString& AValue);
    void SetAttributeInt(const QString& AName, int64_t AValue) { SetAttribute(AName, QString::number(AValue)); }
    void SetAttributeBool(const QString& AName, bool AValue) { SetAttribute(AName, QLib4XMLBinding::WriteBool(AValue)); }

private:
    QDomElement FElement;
};
