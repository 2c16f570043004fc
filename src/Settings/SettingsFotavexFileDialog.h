#pragma once
// The settings file of one use of the file picker (choosing pictures,
// choosing programs): the dialog's size, view and preview mode, the
// favourite folders and the history of chosen files, root "FileDialog" with
// "View", "FavoriteList" and "HistoryList" in this order.
//
// Readers follow QLib4XMLBinding: a missing attribute reads as an empty
// text, so the integer getters raise EConvertError on it; the dialog reads
// inside QLib4XMLBinding::Guarded and keeps what was read before a failure.
#include "QLib/QLib4/Common/QLib4XMLBinding.h"
#include <QDomDocument>
#include <QString>

class TXMLView : public TQLXMLNode {
public:
    TXMLView() = default;
    explicit TXMLView(const TQLXMLNode& ANode) : TQLXMLNode(ANode) {}

    int32_t Width() const { return AttributeInt(QStringLiteral("Width")); }
    int32_t Height() const { return AttributeInt(QStringLiteral("Height")); }
    int32_t Mode() const { return AttributeInt(QStringLiteral("Mode")); }
    int32_t PreviewWidth() const { return AttributeInt(QStringLiteral("PreviewWidth")); }
    int32_t PreviewMode() const { return AttributeInt(QStringLiteral("PreviewMode")); }
    void SetWidth(int32_t AValue) { SetAttributeInt(QStringLiteral("Width"), AValue); }
    void SetHeight(int32_t AValue) { SetAttributeInt(QStringLiteral("Height"), AValue); }
    void SetMode(int32_t AValue) { SetAttributeInt(QStringLiteral("Mode"), AValue); }
    void SetPreviewWidth(int32_t AValue) { SetAttributeInt(QStringLiteral("PreviewWidth"), AValue); }
    void SetPreviewMode(int32_t AValue) { SetAttributeInt(QStringLiteral("PreviewMode"), AValue); }
};

// A list element whose items are the child elements of one name, each
// holding its value as text.
class TXMLTextList : public TQLXMLNode {
public:
    TXMLTextList() = default;
    TXMLTextList(const TQLXMLNode& ANode, const QString& AItemName) : TQLXMLNode(ANode), FItemName(AItemName) {}

    int32_t Count() const { return int32_t(Children(FItemName).size()); }
    // The text of the item at AIndex; empty beyond the list.
    QString Items(int32_t AIndex) const;
    void Add(const QString& AText) { AddChild(FItemName).SetText(AText); }
    // Before the item at AIndex; at the end beyond the list.
    void Insert(int32_t AIndex, const QString& AText);
    void Clear() { RemoveChildren(FItemName); }

private:
    QString FItemName;
};

class TXMLFavoriteList : public TXMLTextList {
public:
    TXMLFavoriteList() = default;
    explicit TXMLFavoriteList(const TQLXMLNode& ANode) : TXMLTextList(ANode, QStringLiteral("Favorite")) {}
};

class TXMLHistoryList : public TXMLTextList {
public:
    TXMLHistoryList() = default;
    explicit TXMLHistoryList(const TQLXMLNode& ANode) : TXMLTextList(ANode, QStringLiteral("History")) {}
    // Declared by the file's schema; the dialog keeps ten entries whatever it says.
    QString Max() const { return Attribute(QStringLiteral("Max")); }
    void SetMax(int32_t AValue) { SetAttributeInt(QStringLiteral("Max"), AValue); }
};

class TXMLFileDialog : public TQLXMLNode {
public:
    TXMLFileDialog() = default;
    // Keeps the document alive with its root.
    explicit TXMLFileDialog(const QDomDocument& ADocument)
        : TQLXMLNode(ADocument.documentElement()), FDocument(ADocument) {}

    QDomDocument Document() const { return FDocument; }
    QString Version() const { return Attribute(QStringLiteral("Version")); }
    void SetVersion(const QString& AValue) { SetAttribute(QStringLiteral("Version"), AValue); }

    // Each created when missing, so that a new document gets them in the
    // file's order when they are first asked for in that order.
    TXMLView View() { return TXMLView(EnsureChild(QStringLiteral("View"))); }
    TXMLFavoriteList FavoriteList() { return TXMLFavoriteList(EnsureChild(QStringLiteral("FavoriteList"))); }
    TXMLHistoryList HistoryList() { return TXMLHistoryList(EnsureChild(QStringLiteral("HistoryList"))); }
    // For reading: null nodes when missing, the document unchanged.
    TXMLView ViewNode() const { return TXMLView(Child(QStringLiteral("View"))); }
    TXMLFavoriteList FavoriteListNode() const { return TXMLFavoriteList(Child(QStringLiteral("FavoriteList"))); }
    TXMLHistoryList HistoryListNode() const { return TXMLHistoryList(Child(QStringLiteral("HistoryList"))); }

private:
    QDomDocument FDocument;
};
using IXMLFileDialog = TXMLFileDialog;
using IXMLView = TXMLView;
using IXMLFavoriteList = TXMLFavoriteList;
using IXMLHistoryList = TXMLHistoryList;

namespace SettingsFotavexFileDialog {
// The document of AFileName; raises EReadError when it cannot be opened or
// parsed or its root is not "FileDialog". External entities are never
// resolved.
TXMLFileDialog LoadFileDialog(const QString& AFileName);
// A new document: declaration version "1.0", root "FileDialog".
TXMLFileDialog NewFileDialog();
// Replaces AFileName atomically; raises on a failed write.
void SaveFileDialog(const TXMLFileDialog& ADialog, const QString& AFileName);
}
