#pragma once
// Binding of the update information that the lab's web server offers per
// setup type: the program version, its setup file and the names of the
// current data files. A missing element reads as an empty text.
#include "QLib/QLib4/Common/QLib4XMLBinding.h"
#include <QDomDocument>
#include <QStringList>

class TXMLUpdateInfo : public TQLXMLNode {
public:
    TXMLUpdateInfo() = default;
    // Keeps the document alive with its root.
    explicit TXMLUpdateInfo(const QDomDocument& ADocument)
        : TQLXMLNode(ADocument.documentElement()), FDocument(ADocument) {}

    QString Version() const { return ChildText(QStringLiteral("Version")); }
    QString SetupFile() const { return ChildText(QStringLiteral("SetupFile")); }
    void SetVersion(const QString& AValue) { SetChildText(QStringLiteral("Version"), AValue); }
    void SetSetupFile(const QString& AValue) { SetChildText(QStringLiteral("SetupFile"), AValue); }

    // The texts below "Additional", by element name ("SettingsSystem",
    // "ProductDef", "HelpLine", ...).
    QString Additional(const QString& AName) const { return Child(QStringLiteral("Additional")).ChildText(AName); }
    void SetAdditional(const QString& AName, const QString& AValue)
    {
        EnsureChild(QStringLiteral("Additional")).SetChildText(AName, AValue);
    }

    int32_t NewsletterCount() const { return int32_t(NewsletterItems().size()); }
    QString Newsletter(int32_t AIndex) const
    {
        const QList<TQLXMLNode> items = NewsletterItems();
        return AIndex >= 0 && AIndex < items.size() ? items[AIndex].Text() : QString();
    }
    void AddNewsletter(const QString& AText)
    {
        EnsureChild(QStringLiteral("Additional")).EnsureChild(QStringLiteral("Newsletter"))
            .AddChild(QStringLiteral("Document")).SetText(AText);
    }

private:
    QList<TQLXMLNode> NewsletterItems() const
    {
        return Child(QStringLiteral("Additional")).Child(QStringLiteral("Newsletter")).Children(QStringLiteral("Document"));
    }
    QDomDocument FDocument;
};
using IXMLUpdateInfo = TXMLUpdateInfo;
