#pragma once
// Binding of the Update settings file: the root "Update" holds a list of
// "SetupTyp" texts, of which the first counts.
#include "QLib/QLib4/Common/QLib4XMLBinding.h"

class TXMLUpdate : public TQLXMLNode {
public:
    TXMLUpdate() = default;
    explicit TXMLUpdate(const QDomElement& AElement) : TQLXMLNode(AElement) {}

    int32_t Count() const { return int32_t(Children(QStringLiteral("SetupTyp")).size()); }
    QString SetupTyp(int32_t AIndex) const
    {
        const QList<TQLXMLNode> items = Children(QStringLiteral("SetupTyp"));
        return AIndex >= 0 && AIndex < items.size() ? items[AIndex].Text() : QString();
    }
    void Add(const QString& AText) { AddChild(QStringLiteral("SetupTyp")).SetText(AText); }
    // Before the item at AIndex; appended when AIndex is at or past the end.
    void Insert(int32_t AIndex, const QString& AText)
    {
        const QList<TQLXMLNode> items = Children(QStringLiteral("SetupTyp"));
        if (AIndex < 0 || AIndex >= items.size()) {
            Add(AText);
            return;
        }
        QDomElement e = Element().ownerDocument().createElement(QStringLiteral("SetupTyp"));
        Element().insertBefore(e, items[AIndex].Element());
        TQLXMLNode(e).SetText(AText);
    }
};
using IXMLUpdate = TXMLUpdate;
