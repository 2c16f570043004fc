/*
 * Keeps short lists of recently used texts and carries them to and from an XML settings tree. Each
 * list holds its newest entry at index 0 and is cut from the end, so whatever adds entries or
 * lowers the limit finishes with Trim. The settings class owns one list per purpose and passes
 * each its own element, looked up by the same element names when reading and writing. Each list is
 * read and written under its own guard, so a failure in one leaves the others to be processed.
 */
#include "Settings/SettingHistories.h"

using QLib4XMLBinding::Guarded;

namespace {
const QString kItem = QStringLiteral("Item");
const QString kMaxCount = QStringLiteral("MaxCount");
}

void TFXHistory::SetMaxCount(int32_t AValue)
{
    FMaxCount = AValue;
    Trim();
}

// Drops entries from the end, which are the oldest, until the limit is met. With a limit of 3 and
// five entries, the last two go; a limit of 0 empties the list. The isEmpty test ends the loop
// when SetMaxCount was given a negative value, which no size could satisfy.
void TFXHistory::Trim()
{
    while (!FList.isEmpty() && FList.size() > FMaxCount)
        FList.removeLast();
}

void TFXHistory::Add(const QString& AText)
{
    // An empty text leaves the list untouched, so a cancelled or blank input does not push out an
    // old entry.
    if (AText.isEmpty())
        return;
    // The old entry is removed before the new one is prepended, so using a text again in a full
    // list of 10 keeps it at 10 and costs no other entry. The search stops at the first match,
    // which is enough as long as the list holds no duplicates; Add creates none.
    for (qsizetype i = 0; i < FList.size(); ++i)
        if (FList[i].compare(AText, Qt::CaseInsensitive) == 0) {
            FList.removeAt(i);
            break;
        }
    FList.prepend(AText);
    Trim();
}

void TFXHistory::Load(const TQLXMLNode& ANode)
{
    // The reset comes before the null test, so a missing element discards earlier contents instead
    // of keeping them.
    FMaxCount = 10;
    FList.clear();
    if (ANode.IsNull())
        return;
    // A negative count could never be met by trimming: it counts as unreadable.
    Guarded([&] {
        const int32_t max = ANode.AttributeInt(kMaxCount);
        if (max >= 0)
            FMaxCount = max;
    });
    // Entries are appended in document order, which keeps the newest first. Empty texts and
    // duplicates in the file are taken as they stand, since this does not go through Add.
    for (const TQLXMLNode& item : ANode.Children(kItem))
        FList << item.Text();
    Trim();
}

void TFXHistory::Save(TQLXMLNode ANode) const
{
    if (ANode.IsNull())
        return;
    ANode.SetAttributeInt(kMaxCount, FMaxCount);
    // The old items must go first; otherwise the next Load would find them in front of the ones
    // added here.
    ANode.RemoveChildren(kItem);
    for (const QString& s : FList)
        ANode.AddChild(kItem).SetText(s);
}

TSettingHistories::TSettingHistories(const QString& AApplName, TQLLog* ALog) : TQLSetting(AApplName, ALog)
{
    SetName(QStringLiteral("Histories"));
    SetMode(smReadWrite);
    SetExecuteMode(semPostUpdate);
    SetMustExist(false);
    SetApplFolderTyp(ftApplDataCommon);
    SetPathPostFix(QStringLiteral("UserData"));
}

void TSettingHistories::ReadXML(TQLXMLNode ARoot)
{
    TQLSetting::ReadXML(ARoot);
    CheckRoot(ARoot);
    Guarded([&] { FProject->Load(ARoot.Child(QStringLiteral("Project"))); });
    Guarded([&] { FProjectImport->Load(ARoot.Child(QStringLiteral("ProjectImport"))); });
    Guarded([&] { FProjectExport->Load(ARoot.Child(QStringLiteral("ProjectExport"))); });
    const TQLXMLNode exportTemplate = ARoot.Child(QStringLiteral("ExportTemplate"));
    // Without the group element its lists are not loaded at all and keep what they held, whereas a
    // missing "Project" element reaches Load as a null node and empties that list.
    if (!exportTemplate.IsNull()) {
        Guarded([&] { FExportTemplateOutputFolder->Load(exportTemplate.Child(QStringLiteral("OutputFolder"))); });
        Guarded([&] { FExportTemplateExecuteCommand->Load(exportTemplate.Child(QStringLiteral("ExecuteCommand"))); });
    }
    const TQLXMLNode orderTemplate = ARoot.Child(QStringLiteral("OrderTemplate"));
    if (!orderTemplate.IsNull()) {
        Guarded([&] { FOrderExternFolder->Load(orderTemplate.Child(QStringLiteral("ExternFolder"))); });
        Guarded([&] { FOrderExternCommand->Load(orderTemplate.Child(QStringLiteral("ExternCommand"))); });
        Guarded([&] { FOrderPDFFolder->Load(orderTemplate.Child(QStringLiteral("PDFFolder"))); });
    }
}

void TSettingHistories::WriteXML(TQLXMLNode ARoot)
{
    TQLSetting::WriteXML(ARoot);
    Guarded([&] { FProject->Save(ARoot.EnsureChild(QStringLiteral("Project"))); });
    Guarded([&] { FProjectImport->Save(ARoot.EnsureChild(QStringLiteral("ProjectImport"))); });
    Guarded([&] { FProjectExport->Save(ARoot.EnsureChild(QStringLiteral("ProjectExport"))); });
    TQLXMLNode exportTemplate = ARoot.EnsureChild(QStringLiteral("ExportTemplate"));
    Guarded([&] { FExportTemplateOutputFolder->Save(exportTemplate.EnsureChild(QStringLiteral("OutputFolder"))); });
    Guarded([&] { FExportTemplateExecuteCommand->Save(exportTemplate.EnsureChild(QStringLiteral("ExecuteCommand"))); });
    TQLXMLNode orderTemplate = ARoot.EnsureChild(QStringLiteral("OrderTemplate"));
    Guarded([&] { FOrderExternFolder->Save(orderTemplate.EnsureChild(QStringLiteral("ExternFolder"))); });
    Guarded([&] { FOrderExternCommand->Save(orderTemplate.EnsureChild(QStringLiteral("ExternCommand"))); });
    Guarded([&] { FOrderPDFFolder->Save(orderTemplate.EnsureChild(QStringLiteral("PDFFolder"))); });
}
