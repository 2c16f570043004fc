#pragma once
// The Unicode XML document of the library's own: a declaration, an optional
// comment and one tree of elements with attributes and text, read with the
// tolerance the program's input files always had (text beside child
// elements is dropped, tabs are removed, only the five predefined entities
// are known, attribute values stand in double quotes). No entity or
// document type is ever resolved.
#include "QLib/QLib4/Common/QLib4XML.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace QLib5XML {

// Decoding of files whose declaration names no encoding we know.
enum class TQLxmlEncoding { xeUTF8, xeWindows1252 };

class TQLxmlElement : public QLib4XML::Detail::TQLxmlElementBase<TQLxmlElement> {
public:
    TQLxmlElement() = default;
    // Parses the element from XML text.
    explicit TQLxmlElement(const QString& AXMLText);
    ~TQLxmlElement();

    QString CData() const;
    void SetCData(const QString& AValue);
    using TQLxmlElementBase::Level;
    QString XMLText() const;
    void SetXMLText(const QString& AValue);   // raises "Fehlerhaftes xml Document"

    bool ExistsAttribut(const QString& AName) const;
    bool ExistsElement(const QString& AName) const;   // exact name
    bool TryGetElement(const QString& AName, TQLxmlElement*& AElement) const;
    bool TryGetData(const QString& AName, QString& AData) const;
    bool TryGetDataAsAnsiString(const QString& AName, QByteArray& AData) const;
    bool TryGetDataAsInteger(const QString& AName, int32_t& AData) const;
    bool TryGetDataAsFloat(const QString& AName, double& AData) const;
    // True when the child exists; its value is true for "true", "ja", "1".
    bool TryGetDataAsBoolean(const QString& AName, bool& AData) const;
    // The element and its subtree as UTF-8.
    void Write(TStream* AStream) const;
};

class TQLxmlDocument : public QLib4XML::Detail::TQLxmlDocumentBase<TQLxmlElement> {
public:
    TQLxmlDocument();
    // Loads the file; errors go to the application's handler.
    explicit TQLxmlDocument(const QString& AFileName);
    ~TQLxmlDocument();

    const QString& DocType() const { return FDocType; }
    void SetDocType(const QString& AValue) { FDocType = AValue; }
    TQLxmlEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TQLxmlEncoding AValue) { FEncoding = AValue; }
    QString Text() const;
    void SetText(const QString& AValue);   // raises "Fehlerhaftes xml Document"

    // With AHandleException an error goes to the application's handler and
    // the call returns with what was read; otherwise it passes on.
    void LoadFromFile(const QString& AFileName, bool AHandleException = false);
    void LoadFromStream(TStream* AStream);
    void SaveToFile(const QString& AFileName) const;   // replaced atomically
    void SaveToStream(TStream* AStream) const;
    void Clear();

    // Decodes file bytes by their byte-order mark or declaration.
    static QString Decode(const QByteArray& ABytes, TQLxmlEncoding AFallback);

private:
    template <class, class, bool>
    friend class QLib4XML::Detail::TQLxmlParser;
    QString FDocType;
    TQLxmlEncoding FEncoding = TQLxmlEncoding::xeUTF8;
};

// The five entities: "&" first when escaping, last when unescaping.
QString Escape(const QString& AText);
QString Unescape(const QString& AText);
}
