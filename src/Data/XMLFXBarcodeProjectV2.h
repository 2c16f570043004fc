#pragma once
// Typed access to the lab's barcode-project file: one binding per element
// type over the document's elements. Getters never add an element to the
// document (the document is stored as text with the project, and reading it
// must not change that text); setters create a missing element. Bindings are
// handles: copying one shares the element, as the interface references did.
#include "QLib/QLib4/Common/QLib4XMLBinding.h"
#include <QDomDocument>
#include <QString>
#include <cstdint>

namespace XMLFXBarcodeProjectV2 {

class TXMLPerson : public TQLXMLNode {
public:
    TXMLPerson() = default;
    explicit TXMLPerson(const QDomElement& AElement) : TQLXMLNode(AElement) {}

    QString PerID() const { return ChildText(QStringLiteral("PerID")); }
    QString QRCode() const { return ChildText(QStringLiteral("QRCode")); }
    // Raises EConvertError for a missing, empty or non-numeric "Typ".
    int32_t Typ() const { return ChildInt(QStringLiteral("Typ")); }
    QString Anrede() const { return ChildText(QStringLiteral("Anrede")); }
    QString Titel() const { return ChildText(QStringLiteral("Titel")); }
    QString Name() const { return ChildText(QStringLiteral("Name")); }
    QString Vorname() const { return ChildText(QStringLiteral("Vorname")); }
    QString Strasse() const { return ChildText(QStringLiteral("Strasse")); }
    QString PLZ() const { return ChildText(QStringLiteral("PLZ")); }
    QString Ort() const { return ChildText(QStringLiteral("Ort")); }
    QString GebDatum() const { return ChildText(QStringLiteral("GebDatum")); }
    QString SchuelerNr() const { return ChildText(QStringLiteral("SchuelerNr")); }
    // Raises EConvertError for a missing, empty or unreadable "Nichtzahler".
    bool Nichtzahler() const { return ChildBool(QStringLiteral("Nichtzahler")); }
    QString Sonstiges() const { return ChildText(QStringLiteral("Sonstiges")); }

    void SetPerID(const QString& AValue) { SetChildText(QStringLiteral("PerID"), AValue); }
    void SetQRCode(const QString& AValue) { SetChildText(QStringLiteral("QRCode"), AValue); }
    void SetTyp(int32_t AValue) { SetChildInt(QStringLiteral("Typ"), AValue); }
    void SetAnrede(const QString& AValue) { SetChildText(QStringLiteral("Anrede"), AValue); }
    void SetTitel(const QString& AValue) { SetChildText(QStringLiteral("Titel"), AValue); }
    void SetName(const QString& AValue) { SetChildText(QStringLiteral("Name"), AValue); }
    void SetVorname(const QString& AValue) { SetChildText(QStringLiteral("Vorname"), AValue); }
    void SetStrasse(const QString& AValue) { SetChildText(QStringLiteral("Strasse"), AValue); }
    void SetPLZ(const QString& AValue) { SetChildText(QStringLiteral("PLZ"), AValue); }
    void SetOrt(const QString& AValue) { SetChildText(QStringLiteral("Ort"), AValue); }
    void SetGebDatum(const QString& AValue) { SetChildText(QStringLiteral("GebDatum"), AValue); }
    void SetSchuelerNr(const QString& AValue) { SetChildText(QStringLiteral("SchuelerNr"), AValue); }
    void SetNichtzahler(bool AValue) { SetChildBool(QStringLiteral("Nichtzahler"), AValue); }
    void SetSonstiges(const QString& AValue) { SetChildText(QStringLiteral("Sonstiges"), AValue); }
};
using IXMLPerson = TXMLPerson;

// A list binding stands for the list element below its owner whether or not
// the element exists yet: reading a missing list gives no items, adding an
// item creates the list element first.
template <typename TItem>
class TXMLItemList {
public:
    TXMLItemList() = default;
    TXMLItemList(const QDomElement& AOwner, const QString& AListTag, const QString& AItemTag)
        : FOwner(AOwner), FListTag(AListTag), FItemTag(AItemTag) {}

    bool IsNull() const { return List().IsNull(); }
    TQLXMLNode List() const { return FOwner.Child(FListTag); }
    int32_t Count() const { return int32_t(Items().size()); }
    // The item at AIndex; a null binding outside 0..Count-1.
    TItem Item(int32_t AIndex) const
    {
        const QList<TQLXMLNode> items = Items();
        return AIndex >= 0 && AIndex < items.size() ? TItem(items[AIndex].Element()) : TItem();
    }
    QList<TQLXMLNode> Items() const { return List().Children(FItemTag); }
    TItem Add() { return TItem(FOwner.EnsureChild(FListTag).AddChild(FItemTag).Element()); }
    // Moves AItem, an item of this or another list of the same document,
    // to the end of this list; returns it.
    TItem Append(const TItem& AItem)
    {
        QDomElement list = FOwner.EnsureChild(FListTag).Element();
        list.appendChild(AItem.Element());
        return AItem;
    }
    // A new item before the item at AIndex; appended when AIndex is at or
    // beyond the end.
    TItem Insert(int32_t AIndex)
    {
        const QList<TQLXMLNode> items = Items();
        if (AIndex < 0 || AIndex >= items.size())
            return Add();
        QDomElement list = List().Element();
        QDomElement e = list.ownerDocument().createElement(FItemTag);
        list.insertBefore(e, items[AIndex].Element());
        return TItem(e);
    }

private:
    TQLXMLNode FOwner;
    QString FListTag;
    QString FItemTag;
};

class TXMLPersonList : public TXMLItemList<TXMLPerson> {
public:
    TXMLPersonList() = default;
    explicit TXMLPersonList(const QDomElement& AGroup)
        : TXMLItemList(AGroup, QStringLiteral("PersonList"), QStringLiteral("Person")) {}
    IXMLPerson Person(int32_t AIndex) const { return Item(AIndex); }
};
using IXMLPersonList = TXMLPersonList;

class TXMLGroup : public TQLXMLNode {
public:
    TXMLGroup() = default;
    explicit TXMLGroup(const QDomElement& AElement) : TQLXMLNode(AElement) {}
    QString Bezeichnung() const { return ChildText(QStringLiteral("Bezeichnung")); }
    IXMLPersonList PersonList() const { return TXMLPersonList(Element()); }
    void SetBezeichnung(const QString& AValue) { SetChildText(QStringLiteral("Bezeichnung"), AValue); }
};
using IXMLGroup = TXMLGroup;

class TXMLGroupList : public TXMLItemList<TXMLGroup> {
public:
    TXMLGroupList() = default;
    explicit TXMLGroupList(const QDomElement& AProject)
        : TXMLItemList(AProject, QStringLiteral("GroupList"), QStringLiteral("Group")) {}
    IXMLGroup Group(int32_t AIndex) const { return Item(AIndex); }
};
using IXMLGroupList = TXMLGroupList;

// "Server" below the root; a missing element reads as empty texts and is
// created by the first setter.
class TXMLServer {
public:
    TXMLServer() = default;
    explicit TXMLServer(const QDomElement& AProject) : FOwner(AProject) {}
    bool IsNull() const { return Node().IsNull(); }
    QString User() const { return Node().ChildText(QStringLiteral("User")); }
    QString Path() const { return Node().ChildText(QStringLiteral("Path")); }
    void SetUser(const QString& AValue) { FOwner.EnsureChild(QStringLiteral("Server")).SetChildText(QStringLiteral("User"), AValue); }
    void SetPath(const QString& AValue) { FOwner.EnsureChild(QStringLiteral("Server")).SetChildText(QStringLiteral("Path"), AValue); }

private:
    TQLXMLNode Node() const { return FOwner.Child(QStringLiteral("Server")); }
    TQLXMLNode FOwner;
};
using IXMLServer = TXMLServer;

// The root "FXBarcodeProject". It keeps its document alive.
class TXMLFXBarcodeProject : public TQLXMLNode {
public:
    TXMLFXBarcodeProject() = default;
    explicit TXMLFXBarcodeProject(const QDomDocument& ADocument)
        : TQLXMLNode(ADocument.documentElement()), FDocument(ADocument) {}

    QString PrjID() const { return ChildText(QStringLiteral("PrjID")); }
    // Raises EConvertError for a missing, empty or non-numeric "Typ".
    int32_t Typ() const { return ChildInt(QStringLiteral("Typ")); }
    QString NewPerID() const { return ChildText(QStringLiteral("NewPerID")); }
    IXMLServer Server() const { return TXMLServer(Element()); }
    IXMLGroupList GroupList() const { return TXMLGroupList(Element()); }
    QString Name1() const { return ChildText(QStringLiteral("Name1")); }
    QString Name2() const { return ChildText(QStringLiteral("Name2")); }
    QString Strasse() const { return ChildText(QStringLiteral("Strasse")); }
    QString PLZ() const { return ChildText(QStringLiteral("PLZ")); }
    QString Ort() const { return ChildText(QStringLiteral("Ort")); }
    QString Tel() const { return ChildText(QStringLiteral("Tel")); }
    QString Fax() const { return ChildText(QStringLiteral("Fax")); }
    QString Mail() const { return ChildText(QStringLiteral("Mail")); }
    QString KolvarKundenNummer() const { return ChildText(QStringLiteral("KolvarKundenNummer")); }
    QString KolvarKundenName() const { return ChildText(QStringLiteral("KolvarKundenName")); }
    QString ANummer() const { return ChildText(QStringLiteral("ANummer")); }
    QString KNummer() const { return ChildText(QStringLiteral("KNummer")); }

    void SetPrjID(const QString& AValue) { SetChildText(QStringLiteral("PrjID"), AValue); }
    void SetTyp(int32_t AValue) { SetChildInt(QStringLiteral("Typ"), AValue); }
    void SetNewPerID(const QString& AValue) { SetChildText(QStringLiteral("NewPerID"), AValue); }
    void SetName1(const QString& AValue) { SetChildText(QStringLiteral("Name1"), AValue); }
    void SetName2(const QString& AValue) { SetChildText(QStringLiteral("Name2"), AValue); }
    void SetStrasse(const QString& AValue) { SetChildText(QStringLiteral("Strasse"), AValue); }
    void SetPLZ(const QString& AValue) { SetChildText(QStringLiteral("PLZ"), AValue); }
    void SetOrt(const QString& AValue) { SetChildText(QStringLiteral("Ort"), AValue); }
    void SetTel(const QString& AValue) { SetChildText(QStringLiteral("Tel"), AValue); }
    void SetFax(const QString& AValue) { SetChildText(QStringLiteral("Fax"), AValue); }
    void SetMail(const QString& AValue) { SetChildText(QStringLiteral("Mail"), AValue); }
    void SetKolvarKundenNummer(const QString& AValue) { SetChildText(QStringLiteral("KolvarKundenNummer"), AValue); }
    void SetKolvarKundenName(const QString& AValue) { SetChildText(QStringLiteral("KolvarKundenName"), AValue); }
    void SetANummer(const QString& AValue) { SetChildText(QStringLiteral("ANummer"), AValue); }
    void SetKNummer(const QString& AValue) { SetChildText(QStringLiteral("KNummer"), AValue); }

    QDomDocument Document() const { return FDocument; }
    // The whole document as text, the form the project file keeps.
    QString XMLText() const { return FDocument.toString(2); }

private:
    QDomDocument FDocument;
};
using IXMLFXBarcodeProject = TXMLFXBarcodeProject;

// Opens the file (decoded by its byte-order mark or declaration) and binds
// its root. Parse errors, a root of another name or an unusable "PrjID"
// raise Exception; nothing is caught.
IXMLFXBarcodeProject LoadFXBarcodeProject(const QString& AFileName);
// Binds the root of an opened document, with the checks of the file load.
IXMLFXBarcodeProject GetFXBarcodeProject(const QDomDocument& ADocument);
// Parses stored XML text; the encoding its declaration names is ignored,
// the text is already decoded.
QDomDocument FXBarcodeDocumentFromText(const QString& AXMLText);

// "PrjID": exactly eight characters of A-Z, a-z, 0-9. The picture import,
// the FTP folders and the local file names are built from it.
bool IsValidPrjID(const QString& APrjID);
// A single folder-name component: not empty, no "/", "\", "..", no control
// characters.
bool IsSafeFolderName(const QString& AName);
// "KolvarKundenNummer" + "_" + "KolvarKundenName": the folder of the card
// PDF on the FTP server. Raises Exception when it is no safe folder name.
QString FXBarcodeCustomerFolder(const IXMLFXBarcodeProject& AProject);

}
