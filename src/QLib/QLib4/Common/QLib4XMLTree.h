/*
 * Builds, searches and writes a tree in which each element owns its children and points back to
 * its parent. Element data and attribute values are stored escaped: the setters escape, the
 * getters unescape, and writing copies the stored form without escaping again. The parser fills
 * the same fields with text that is already escaped. Pointers handed out are not owned by the
 * caller and die with the element, through deletion, clearing or the end of the document.
 */
#pragma once
// The members of the element tree and the document that the 8-bit and the
// Unicode XML documents share. Only the two document sources include this;
// each instantiates the templates for its own element type.
#include "QLib/QLib4/Common/QLib4XML.h"
#include <QStringList>

namespace QLib4XML::Detail {

// Insert and Delete raise this for a bad index, whereas GetItems answers one with a null pointer.
[[noreturn]] inline void ListIndexError(int AIndex)
{
    throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
}

// ---------------------------------------------------------------------------
// Element

template <class E>
TQLxmlElementBase<E>::TQLxmlElementBase() = default;

// Destroying an element frees its whole subtree through FList. E must be a complete type where
// this is instantiated, since the list deletes E objects.
template <class E>
TQLxmlElementBase<E>::~TQLxmlElementBase() = default;

template <class E>
QString TQLxmlElementBase<E>::Data() const
{
    return Unescape(FData);
}

template <class E>
void TQLxmlElementBase<E>::SetData(const QString& AValue)
{
    // "a & b" is stored as "a &amp; b", and Data() turns it back. Data set on an element with
    // children is kept, but AppendText does not write it.
    FData = Escape(AValue);
}

template <class E>
int TQLxmlElementBase<E>::Index() const
{
    // The root has no parent and gives -1. Otherwise the parent's list is searched, so the result
    // changes when siblings are inserted or deleted.
    return FParent ? FParent->IndexOf(static_cast<const E*>(this)) : -1;
}

template <class E>
int TQLxmlElementBase<E>::Level() const
{
    int level = 0;
    // The root is at level 0, its children at level 1.
    for (const E* p = FParent; p; p = p->FParent)
        ++level;
    return level;
}

template <class E>
QString TQLxmlElementBase<E>::Path() const
{
    QStringList parts;
    // Climbs to the root, putting each name in front, which gives "root/a/b". GetElement takes the
    // same form but follows the first child of each name, so among siblings of equal name it may
    // reach a different element.
    for (const TQLxmlElementBase* e = this; e; e = e->FParent)
        parts.prepend(e->FName);
    return parts.join(QLatin1Char('/'));
}

// Recursive: with AIndent 0 and AStep 2 the root starts at column 0, its children at 2 and theirs
// at 4. Each element ends with its own line break.
template <class E>
void TQLxmlElementBase<E>::AppendText(QString& AOut, qsizetype AIndent, qsizetype AStep) const
{
    const QString indent(AIndent, u' ');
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
            // Start tag, data and end tag stay on one line because the parser takes everything
            // between the tags as data; added blanks would become part of it.
            AOut += u'>';
            AOut += CleanForOutput(FData);
            AOut += QStringLiteral("</") + FName + u'>';
        }
    } else {
        // Line breaks and indentation are harmless here, as the parser drops text beside child
        // elements.
        AOut += QStringLiteral(">\r\n");
        for (const auto& c : FList)
            c->AppendText(AOut, AIndent + AStep, AStep);
        AOut += indent + QStringLiteral("</") + FName + u'>';
    }
    AOut += QStringLiteral("\r\n");
}

template <class E>
E* TQLxmlElementBase<E>::Add(const QString& AName)
{
    return Insert(Count(), AName);
}

template <class E>
E* TQLxmlElementBase<E>::Insert(int AIndex, const QString& AName)
{
    // AIndex equal to Count() is allowed and appends, which is how Add uses it.
    if (AIndex < 0 || AIndex > Count())
        ListIndexError(AIndex);
    auto e = std::make_unique<E>();
    e->FName = AName;
    e->FParent = static_cast<E*>(this);
    // The pointer is taken before ownership moves into the list. It stays valid when the vector
    // grows, because only the unique_ptr moves, not the element.
    E* r = e.get();
    FList.insert(FList.begin() + AIndex, std::move(e));
    return r;
}

template <class E>
void TQLxmlElementBase<E>::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        ListIndexError(AIndex);
    // The element is taken out first and destroyed on return, when the list has already closed the
    // gap.
    std::unique_ptr<E> e = std::move(FList[size_t(AIndex)]);
    FList.erase(FList.begin() + AIndex);
}

template <class E>
void TQLxmlElementBase<E>::DeleteAll()
{
    // Removes the children only; name, attributes and data stay, unlike in Clear.
    while (!FList.empty())
        Delete(0);
}

template <class E>
void TQLxmlElementBase<E>::Clear()
{
    // The name goes too, so a cleared root can take a new one in WalkPath. FParent is kept: a
    // cleared child stays in its parent's list.
    FName.clear();
    FAttribut.reset();
    FData.clear();
    FList.clear();
}

template <class E>
int TQLxmlElementBase<E>::IndexOf(const E* AElement) const
{
    // Compares addresses, not names or contents.
    for (int i = Count() - 1; i >= 0; --i)
        if (FList[size_t(i)].get() == AElement)
            return i;
    return -1;
}

template <class E>
E* TQLxmlElementBase<E>::GetItems(int AIndex) const
{
    return AIndex >= 0 && AIndex < Count() ? FList[size_t(AIndex)].get() : nullptr;
}

template <class E>
E* TQLxmlElementBase<E>::GetItemByName(const QString& AName) const
{
    for (const auto& c : FList)
        if (c->FName.compare(AName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

template <class E>
E* TQLxmlElementBase<E>::Search(const QString& AAttribut, const QString& AValue) const
{
    // Looks at direct children only. The comparison uses unescaped values and respects case, and
    // an empty AValue finds nothing, since empty attributes are skipped.
    for (const auto& c : FList) {
        const QString v = c->GetAttribut(AAttribut);
        if (!v.isEmpty() && v == AValue)
            return c.get();
    }
    return nullptr;
}

template <class E>
QString TQLxmlElementBase<E>::GetAttribut(const QString& AName) const
{
    if (!FAttribut)
        return QString();
    const int i = FAttribut->IndexOfName(AName);
    if (i < 0)
        return QString();
    const QString v = FAttribut->ValueFromIndex(i);
    // A single blank is the stored form of an empty value, see SetAttribut. A missing attribute,
    // an empty one and one holding just a blank therefore all read as empty.
    return v == QLatin1String(" ") ? QString() : Unescape(v);
}

template <class E>
void TQLxmlElementBase<E>::SetAttribut(const QString& AName, const QString& AValue)
{
    // An empty value does not remove the attribute; it is stored, and written, as one blank.
    SetRawAttribut(AName, AValue.isEmpty() ? QStringLiteral(" ") : Escape(AValue));
}

template <class E>
void TQLxmlElementBase<E>::SetRawAttribut(const QString& AName, const QString& AEscaped)
{
    if (!FAttribut)
        FAttribut = std::make_unique<TStringList>();
    // AEscaped is stored as given, since the parser passes values straight from the file; escaping
    // here would turn "&amp;" into "&amp;amp;".
    const QString line = AName + u'=' + AEscaped;
    const int i = FAttribut->IndexOfName(AName);
    // An existing name is replaced in place and keeps its position, so of repeated attributes in a
    // tag the last value wins.
    if (i >= 0)
        FAttribut->SetStrings(i, line);
    else
        FAttribut->Add(line);
}

// ---------------------------------------------------------------------------
// Document

template <class E>
TQLxmlDocumentBase<E>::TQLxmlDocumentBase() : FRootElement(std::make_unique<E>())
{
}

template <class E>
TQLxmlDocumentBase<E>::~TQLxmlDocumentBase() = default;

template <class E>
QString TQLxmlDocumentBase<E>::DocumentText(const QString& ADeclaration, qsizetype AIndentStep) const
{
    // The declaration is copied unchanged, so a line break after it has to be part of
    // ADeclaration.
    QString s = ADeclaration;
    if (!FComment.isEmpty())
        s += QStringLiteral("<!-- ") + CleanComment(FComment) + QStringLiteral(" -->\r\n");
    FRootElement->AppendText(s, 0, AIndentStep);
    return s;
}

template <class E>
E* TQLxmlDocumentBase<E>::GetElement(const QString& APath, bool ACreateIfNotExist)
{
    // An unnamed root takes the first path part even when ACreateIfNotExist is false; a different
    // root name raises an Exception.
    return WalkPath(FRootElement.get(), APath, ACreateIfNotExist);
}

template <class E>
void TQLxmlDocumentBase<E>::SetSchemaLocation(const QString& ALocation)
{
    FSchemaLocation = ALocation;
    // Both attributes sit on the root, so clearing the root, as parsing does, removes them. An
    // empty location leaves them in place with the blank that stands for empty.
    FRootElement->SetAttribut(QStringLiteral("xmlns:xsi"), ALocation.isEmpty() ? QString() : XsiNamespace());
    FRootElement->SetAttribut(QStringLiteral("xsi:noNamespaceSchemaLocation"), ALocation);
}

template <class E>
void TQLxmlDocumentBase<E>::Clear()
{
    FComment.clear();
    FSchemaLocation.clear();
    // The root object itself survives, so a pointer from RootElement() stays valid while those to
    // its descendants do not.
    FRootElement->Clear();
}
}
