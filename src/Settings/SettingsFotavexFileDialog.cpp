/*
 * Loads, creates and saves the file picker's settings document and reaches into its text lists by
 * index. A dialog object carries its QDomDocument along, so edits made through its nodes are what
 * SaveFileDialog writes.
 */
#include "Settings/SettingsFotavexFileDialog.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString TXMLTextList::Items(int32_t AIndex) const
{
    const QList<TQLXMLNode> items = Children(FItemName);
    return AIndex >= 0 && AIndex < items.size() ? items[AIndex].Text() : QString();
}

void TXMLTextList::Insert(int32_t AIndex, const QString& AText)
{
    const QList<TQLXMLNode> items = Children(FItemName);
    // With three items, 0 inserts at the front, while 3 or -1 appends.
    if (AIndex < 0 || AIndex >= items.size()) {
        Add(AText);
        return;
    }
    // The new element has to come from the document it will join.
    QDomElement item = Element().ownerDocument().createElement(FItemName);
    Element().insertBefore(item, items[AIndex].Element());
    TQLXMLNode(item).SetText(AText);
}

namespace SettingsFotavexFileDialog {
TXMLFileDialog LoadFileDialog(const QString& AFileName)
{
    QDomDocument doc = QLib4XMLBinding::LoadDocument(AFileName);
    if (doc.documentElement().tagName() != u"FileDialog")
        throw EReadError(QStringLiteral("Das Wurzelelement der Datei \"%1\" ist nicht \"FileDialog\".").arg(AFileName));
    return TXMLFileDialog(doc);
}

TXMLFileDialog NewFileDialog()
{
    QDomDocument doc = QLib4XMLBinding::NewDocument(true);
    doc.appendChild(doc.createElement(QStringLiteral("FileDialog")));
    return TXMLFileDialog(doc);
}

void SaveFileDialog(const TXMLFileDialog& ADialog, const QString& AFileName)
{
    const QString folder = QFileInfo(AFileName).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw EFCreateError(QStringLiteral("Das Verzeichnis \"%1\" kann nicht erstellt werden.").arg(folder));
    // QSaveFile writes to a temporary file, so raising before it is committed leaves the former
    // file intact.
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(AFileName, SysErrorText(f.errorString())));
    const QByteArray bytes = QLib4XMLBinding::ToBytes(ADialog.Document());
    QString reason;
    if (!RtlSaveFile::Save(f, bytes, &reason))
        throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2").arg(AFileName, reason));
}
}
