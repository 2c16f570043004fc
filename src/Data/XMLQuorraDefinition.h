#pragma once
// Typed read access to the lab's Quorra file: the ready-made product sets
// per order way, each naming poses and, per pose, the products to print.
//
// Every element is a light handle onto the loaded document (copies share
// it); every property reads or writes the attribute of the same name.
// Integer and Boolean properties raise EConvertError on a missing or
// unreadable attribute; HasAttribute tells the optional ones apart.
#include "QLib/QLib4/Common/QLib4XMLBinding.h"

#include <QDomDocument>
#include <QString>
#include <cstdint>
#include <memory>

namespace XMLQuorraDefinition {
class TXMLElementHandle {
public:
    TXMLElementHandle() = default;
    explicit TXMLElementHandle(const TQLXMLNode& ANode) : FNode(ANode) {}
    bool IsNull() const { return FNode.IsNull(); }
    bool HasAttribute(const QString& AName) const { return FNode.HasAttribute(AName); }
    const TQLXMLNode& Node() const { return FNode; }

protected:
    TQLXMLNode FNode;
};

// The items of one tag below an element, in document order.
template <class TItem>
class TXMLCollection : public TXMLElementHandle {
public:
    TXMLCollection() = default;
    explicit TXMLCollection(const TQLXMLNode& ANode) : TXMLElementHandle(ANode) {}
    int Count() const { return int(FNode.Children(TItem::TagName()).size()); }
    // A null handle out of range.
    TItem Items(int AIndex) const
    {
        const QList<TQLXMLNode> Children = FNode.Children(TItem::TagName());
        return AIndex >= 0 && AIndex < Children.size() ? TItem(Children[AIndex]) : TItem();
    }
    TItem Add() { return TItem(FNode.AddChild(TItem::TagName())); }
    TItem Insert(int AIndex);
};
}   // namespace XMLQuorraDefinition

class IXMLProdukt : public XMLQuorraDefinition::TXMLElementHandle {
public:
    using TXMLElementHandle::TXMLElementHandle;
    static QString TagName() { return QStringLiteral("Produkt"); }
    int32_t Nr() const { return FNode.AttributeInt(QStringLiteral("Nr")); }
    void SetNr(int32_t AValue) { FNode.SetAttributeInt(QStringLiteral("Nr"), AValue); }
    int32_t Design() const { return FNode.AttributeInt(QStringLiteral("Design")); }
    void SetDesign(int32_t AValue) { FNode.SetAttributeInt(QStringLiteral("Design"), AValue); }
    QString Oberflaeche() const { return FNode.Attribute(QStringLiteral("Oberflaeche")); }
    void SetOberflaeche(const QString& AValue) { FNode.SetAttribute(QStringLiteral("Oberflaeche"), AValue); }
    QString Ausarbeitung() const { return FNode.Attribute(QStringLiteral("Ausarbeitung")); }
    void SetAusarbeitung(const QString& AValue) { FNode.SetAttribute(QStringLiteral("Ausarbeitung"), AValue); }
};

class IXMLPose : public XMLQuorraDefinition::TXMLCollection<IXMLProdukt> {
public:
    using TXMLCollection::TXMLCollection;
    static QString TagName() { return QStringLiteral("Pose"); }
    QString Name() const { return FNode.Attribute(QStringLiteral("Name")); }
    void SetName(const QString& AValue) { FNode.SetAttribute(QStringLiteral("Name"), AValue); }
    int32_t GruppenIndex() const { return FNode.AttributeInt(QStringLiteral("GruppenIndex")); }
    void SetGruppenIndex(int32_t AValue) { FNode.SetAttributeInt(QStringLiteral("GruppenIndex"), AValue); }
    IXMLProdukt Produkt(int AIndex) const { return Items(AIndex); }
};

class IXMLQuorra : public XMLQuorraDefinition::TXMLCollection<IXMLPose> {
public:
    using TXMLCollection::TXMLCollection;
    static QString TagName() { return QStringLiteral("Quorra"); }
    QString Name() const { return FNode.Attribute(QStringLiteral("Name")); }
    void SetName(const QString& AValue) { FNode.SetAttribute(QStringLiteral("Name"), AValue); }
    IXMLPose Pose(int AIndex) const { return Items(AIndex); }
};

class IXMLBestellweg : public XMLQuorraDefinition::TXMLCollection<IXMLQuorra> {
public:
    using TXMLCollection::TXMLCollection;
    static QString TagName() { return QStringLiteral("Bestellweg"); }
    QString Name() const { return FNode.Attribute(QStringLiteral("Name")); }
    void SetName(const QString& AValue) { FNode.SetAttribute(QStringLiteral("Name"), AValue); }
    bool Freistellen() const { return FNode.AttributeBool(QStringLiteral("Freistellen")); }
    void SetFreistellen(bool AValue) { FNode.SetAttributeBool(QStringLiteral("Freistellen"), AValue); }
    bool Vorgabe() const { return FNode.AttributeBool(QStringLiteral("Vorgabe")); }
    void SetVorgabe(bool AValue) { FNode.SetAttributeBool(QStringLiteral("Vorgabe"), AValue); }
    IXMLQuorra Quorra(int AIndex) const { return Items(AIndex); }
};

// The root element; it keeps the document alive.
class IXMLQuorraDefinition : public XMLQuorraDefinition::TXMLCollection<IXMLBestellweg> {
public:
    static QString TagName() { return QStringLiteral("QuorraDefinition"); }
    // An empty document with its root element.
    IXMLQuorraDefinition();
    explicit IXMLQuorraDefinition(const QDomDocument& ADocument);
    QString Ausfuehrung() const { return FNode.Attribute(QStringLiteral("Ausfuehrung")); }
    void SetAusfuehrung(const QString& AValue) { FNode.SetAttribute(QStringLiteral("Ausfuehrung"), AValue); }
    IXMLBestellweg Bestellweg(int AIndex) const { return Items(AIndex); }
    // The first order way whose name equals AName exactly; null when none.
    IXMLBestellweg FindBestellweg(const QString& AName) const;
    const QDomDocument& Document() const { return FDocument; }

private:
    QDomDocument FDocument;
};

template <class TItem>
TItem XMLQuorraDefinition::TXMLCollection<TItem>::Insert(int AIndex)
{
    const QList<TQLXMLNode> Children = FNode.Children(TItem::TagName());
    if (AIndex < 0 || AIndex >= Children.size())
        return Add();
    QDomElement E = FNode.Element().ownerDocument().createElement(TItem::TagName());
    FNode.Element().insertBefore(E, Children[AIndex].Element());
    return TItem(TQLXMLNode(E));
}

// Loads the file. A document type declaration is refused (the file comes
// from outside and nothing in it needs one); parse and file errors raise.
std::unique_ptr<IXMLQuorraDefinition> LoadQuorraDefinition(const QString& AFileName);
// The same from the file's bytes.
std::unique_ptr<IXMLQuorraDefinition> ParseQuorraDefinition(const QByteArray& AData);
