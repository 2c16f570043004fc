#pragma once
// The Unicode XML document of the library's own: a declaration, an optional
// comment and one tree of elements with attributes and text, read with the
// tolerance the program's input files always had (text beside child
// elements is dropped, tabs are removed, only the five predefined entities
// are known, attribute values stand in double quotes). No entity or
// document type is ever resolved.
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace QLib4XML::Detail {
template <class E, class D, bool U>
class TQLxmlParser;
}

namespace QLib5XML {

// Decoding of files whose declaration names no encoding we know.
enum class TQLxmlEncoding { xeUTF8, xeWindows1252 };

class TQLxmlElement {
public:
    TQLxmlElement() = default;
    // Parses the element from XML text.
    explicit TQLxmlElement(const QString& AXMLText);
    TQLxmlElement(const TQLxmlElement&) = delete;
    TQLxmlElement& operator=(const TQLxmlElement&) = delete;
    ~TQLxmlElement();

    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }
    // name=value pairs in insertion order, values escaped; none before the
    // first attribute.
    TStringList* AttributList() const { return FAttribut.get(); }
    QString Data() const;   // unescaped
    void SetData(const QString& AValue);
    QString CData() const;
    void SetCData(const QString& AValue);
    const QString& RawData() const { return FData; }
    TQLxmlElement* Parent() const { return FParent; }
    int Count() const { return int(FList.size()); }
    int Index() const;
    int Level() const;
    QString Path() const;
    QString XMLText() const;
    void SetXMLText(const QString& AValue);   // raises "Fehlerhaftes xml Document"

    TQLxmlElement* Add(const QString& AName);
    TQLxmlElement* Insert(int AIndex, const QString& AName);
    void Delete(int AIndex);
    void DeleteAll();
    void Clear();
    int IndexOf(const TQLxmlElement* AElement) const;   // searched from the end
    TQLxmlElement* GetItems(int AIndex) const;          // none out of range
    TQLxmlElement* Items(int AIndex) const { return GetItems(AIndex); }
    TQLxmlElement* GetItemByName(const QString& AName) const;   // without regard to case
    TQLxmlElement* Search(const QString& AAttribut, const QString& AValue) const;
    QString GetAttribut(const QString& AName) const;
    void SetAttribut(const QString& AName, const QString& AValue);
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

private:
    template <class, class, bool>
    friend class QLib4XML::Detail::TQLxmlParser;
    friend class TQLxmlDocument;
    void AppendText(QString& AOut) const;
    void SetRawAttribut(const QString& AName, const QString& AEscaped);

    QString FName;
    std::unique_ptr<TStringList> FAttribut;
    QString FData;
    TQLxmlElement* FParent = nullptr;
    std::vector<std::unique_ptr<TQLxmlElement>> FList;
};

class TQLxmlDocument {
public:
    TQLxmlDocument();
    // Loads the file; errors go to the application's handler.
    explicit TQLxmlDocument(const QString& AFileName);
    TQLxmlDocument(const TQLxmlDocument&) = delete;
    TQLxmlDocument& operator=(const TQLxmlDocument&) = delete;
    ~TQLxmlDocument();

    const QString& Comment() const { return FComment; }
    void SetComment(const QString& AValue) { FComment = AValue; }
    const QString& DocType() const { return FDocType; }
    void SetDocType(const QString& AValue) { FDocType = AValue; }
    TQLxmlElement* RootElement() const { return FRootElement.get(); }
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
    // Elements by a "/"-separated path from the root; see the source.
    TQLxmlElement* GetElement(const QString& APath, bool ACreateIfNotExist);
    void SetSchemaLocation(const QString& ALocation);
    void Clear();

    // Decodes file bytes by their byte-order mark or declaration.
    static QString Decode(const QByteArray& ABytes, TQLxmlEncoding AFallback);

private:
    template <class, class, bool>
    friend class QLib4XML::Detail::TQLxmlParser;
    QString FComment;
    QString FDocType;
    std::unique_ptr<TQLxmlElement> FRootElement;
    QString FSchemaLocation;
    TQLxmlEncoding FEncoding = TQLxmlEncoding::xeUTF8;
};

// The five entities: "&" first when escaping, last when unescaping.
QString Escape(const QString& AText);
QString Unescape(const QString& AText);
}
