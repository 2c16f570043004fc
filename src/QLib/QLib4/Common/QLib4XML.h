#pragma once
// The 8-bit XML document of the library's own (the product definition is
// read with it): a declaration, an optional comment and one tree of elements
// with attributes and text. Its texts are Windows-1252 texts; it is written
// with the declared encoding "ISO-8859-1" and without indentation. Parsing
// drops every control character (tabs and line ends too), drops text beside
// child elements and knows the five predefined entities only. No entity or
// document type is ever resolved.
//
// The helpers below are shared with the Unicode document of QLib5XML.
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace QLib4XML {

namespace Detail {
template <class E, class D, bool U>
class TQLxmlParser;
template <class E>
class TQLxmlDocumentBase;
}

// Deeper trees are refused rather than exhausting the stack.
constexpr int MaxDepth = 256;

// Raises "Fehlerhaftes xml Document".
[[noreturn]] void XMLError();

// The five entities: "&" first when escaping, last when unescaping, so an
// escaped entity text stays text.
QString Escape(const QString& AText);
QString Unescape(const QString& AText);

// Decodes the bytes of an XML file: a byte-order mark, else the encoding of
// the declaration; without one UTF-8 (XML's default). Bytes that are no
// valid UTF-8 are taken as Windows-1252, so no character is lost. A declared
// encoding that cannot be decoded falls back to Windows-1252 or UTF-8.
QString DecodeXML(const QByteArray& ABytes, bool AUnknownAsWindows1252);

// What must not stand in XML is left out when writing: control characters
// other than tab and line ends; "--" inside a comment.
QString CleanForOutput(const QString& AText);
QString CleanComment(const QString& AText);
QString XsiNamespace();

// The whole file; an empty or unreadable one raises
// "Fehler beim Lesen der Datei "%s"".
QByteArray ReadWholeFile(const QString& AFileName);
// Written beside and renamed, so a crash leaves the old or the new file.
void WriteWholeFile(const QString& AFileName, const QByteArray& AData);

// Errors that a document hands to the application instead of its caller go
// here; the application sets the handler at start (without one they are
// logged as warnings).
using TExceptionHandler = std::function<void(const Exception&)>;
void SetApplicationExceptionHandler(TExceptionHandler AHandler);
void HandleApplicationException(const Exception& AException);

// The path "root/a/b" from the root: a first part names the root (an unnamed
// root takes it, another name fails); every further part is the first child
// of that name (without regard to case), appended when missing and
// ACreateIfNotExist is set, else the result is none. An empty path is the root.
template <class E>
E* WalkPath(E* ARoot, const QString& APath, bool ACreateIfNotExist)
{
    if (APath.isEmpty())
        return ARoot;
    const QStringList parts = APath.split(QLatin1Char('/'));
    const QString& first = parts.first();
    if (!first.isEmpty()) {
        if (ARoot->Name().isEmpty())
            ARoot->SetName(first);
        else if (ARoot->Name().compare(first, Qt::CaseInsensitive) != 0)
            throw Exception(Exception::Fmt(
                QStringLiteral("Name des Wurzelelements \"%s\" unterscheidet sich vom Suchnamen \"%s\""),
                ARoot->Name(), first));
    }
    E* current = ARoot;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].isEmpty())
            continue;
        E* child = current->GetItemByName(parts[i]);
        if (!child) {
            if (!ACreateIfNotExist)
                return nullptr;
            child = current->Add(parts[i]);
        }
        current = child;
    }
    return current;
}

namespace Detail {

// The element tree both documents share; E is the element class itself, so
// the tree hands out the document's own element type. Its members are
// defined in QLib4XMLTree.h and instantiated by the two document sources.
template <class E>
class TQLxmlElementBase {
public:
    TQLxmlElementBase(const TQLxmlElementBase&) = delete;
    TQLxmlElementBase& operator=(const TQLxmlElementBase&) = delete;

    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }
    // name=value pairs in insertion order, values escaped; none before the
    // first attribute.
    TStringList* AttributList() const { return FAttribut.get(); }
    QString Data() const;   // unescaped
    void SetData(const QString& AValue);
    const QString& RawData() const { return FData; }
    E* Parent() const { return FParent; }
    int Count() const { return int(FList.size()); }
    int Index() const;
    QString Path() const;

    E* Add(const QString& AName);
    E* Insert(int AIndex, const QString& AName);
    void Delete(int AIndex);
    void DeleteAll();
    void Clear();
    int IndexOf(const E* AElement) const;   // searched from the end
    E* GetItems(int AIndex) const;          // none out of range
    E* Items(int AIndex) const { return GetItems(AIndex); }
    E* GetItemByName(const QString& AName) const;   // without regard to case
    E* Search(const QString& AAttribut, const QString& AValue) const;
    QString GetAttribut(const QString& AName) const;
    void SetAttribut(const QString& AName, const QString& AValue);

protected:
    TQLxmlElementBase();
    ~TQLxmlElementBase();

    int Level() const;   // the number of ancestors
    // The element and its subtree, each line indented by AIndent blanks
    // and every level of children by AStep more.
    void AppendText(QString& AOut, qsizetype AIndent, qsizetype AStep) const;
    void SetRawAttribut(const QString& AName, const QString& AEscaped);

    QString FName;
    std::unique_ptr<TStringList> FAttribut;
    QString FData;
    E* FParent = nullptr;
    std::vector<std::unique_ptr<E>> FList;

private:
    template <class, class, bool>
    friend class TQLxmlParser;
    template <class>
    friend class TQLxmlDocumentBase;
};

// What both documents hold besides their encoding: the comment, the root
// element and the schema location.
template <class E>
class TQLxmlDocumentBase {
public:
    TQLxmlDocumentBase(const TQLxmlDocumentBase&) = delete;
    TQLxmlDocumentBase& operator=(const TQLxmlDocumentBase&) = delete;

    const QString& Comment() const { return FComment; }
    void SetComment(const QString& AValue) { FComment = AValue; }
    E* RootElement() const { return FRootElement.get(); }
    // Elements by a "/"-separated path from the root; see WalkPath.
    E* GetElement(const QString& APath, bool ACreateIfNotExist);
    void SetSchemaLocation(const QString& ALocation);
    void Clear();

protected:
    TQLxmlDocumentBase();
    ~TQLxmlDocumentBase();

    // The declaration, the comment and the tree (children indented by
    // AIndentStep blanks a level).
    QString DocumentText(const QString& ADeclaration, qsizetype AIndentStep) const;

    QString FComment;
    std::unique_ptr<E> FRootElement;
    QString FSchemaLocation;

private:
    template <class, class, bool>
    friend class TQLxmlParser;
};
}

class TQLxmlElement : public Detail::TQLxmlElementBase<TQLxmlElement> {
public:
    TQLxmlElement() = default;
    ~TQLxmlElement();

    QString XMLText() const;
    void SetXMLText(const QString& AValue);   // raises "Fehlerhaftes xml Document"
    // The element and its subtree as Windows-1252 bytes.
    void Write(TStream* AStream) const;
};

class TQLxmlDocument : public Detail::TQLxmlDocumentBase<TQLxmlElement> {
public:
    TQLxmlDocument();
    // Loads the file; errors go to the application's handler.
    explicit TQLxmlDocument(const QString& AFileName);
    ~TQLxmlDocument();

    QString Text() const;
    void SetText(const QString& AValue);   // raises "Fehlerhaftes xml Document"

    // With AHandleException an error goes to the application's handler and
    // the call returns with what was read; otherwise it passes on.
    void LoadFromFile(const QString& AFileName, bool AHandleException = false);
    void LoadFromStream(TStream* AStream);
    void SaveToFile(const QString& AFileName) const;   // replaced atomically
    void SaveToStream(TStream* AStream) const;

    // File bytes to the document's 8-bit text.
    static QString Decode(const QByteArray& ABytes);
};
}
