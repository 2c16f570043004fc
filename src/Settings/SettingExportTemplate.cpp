/*
 * Reads the export templates from XML into a list and writes them back under the same element
 * names. If reading fails partway, the setting turns read-only and keeps a serialized snapshot of
 * what was read. CheckNotWritten later compares the list with that snapshot and raises if the
 * user's changes would be lost. The snapshot and the comparison both go through ListText, which
 * reuses WriteXML, so a field missing from WriteXML would also go unnoticed as a change.
 */
#include "Settings/SettingExportTemplate.h"
#include "QLib/QLib4/Common/QLib4Log.h"
#include <QDomDocument>

using namespace ExportTemplate;

namespace {
// Used for reading, removing and adding, which have to agree on the element name.
const QString kItem = QStringLiteral("ExportTemplate");
}

TSettingExportTemplate::TSettingExportTemplate(const QString& AApplName, TQLLog* ALog)
    : TQLSetting(AApplName, ALog), FExportTemplateList(std::make_unique<TExportTemplateList>())
{
    SetMode(smReadWrite);
    SetExecuteMode(semPostUpdate);
    SetMustExist(false);
    SetApplFolderTyp(ftApplDataCommon);
    SetPathPostFix(QStringLiteral("UserData"));
    SetName(QStringLiteral("ExportTemplateList"));
}

TSettingExportTemplate::~TSettingExportTemplate() = default;

void TSettingExportTemplate::ReadXML(TQLXMLNode ARoot)
{
    TQLSetting::ReadXML(ARoot);
    // Empty means that no read has failed; without this reset the snapshot of an earlier failure
    // would still count.
    FReadListText.clear();
    TExportTemplateList* list = FExportTemplateList.get();
    list->Clear();
    try {
        for (const TQLXMLNode& item : ARoot.Children(kItem)) {
            // Added before its values are read, so a template whose reading fails stays in the
            // list with the values set up to then. If the third template has a bad value, the list
            // ends with three entries, the last one incomplete.
            auto* t = static_cast<TExportTemplate*>(list->Add());
            t->SetName(item.Attribute(QStringLiteral("Name")));
            t->SetIsDefault(item.AttributeBool(QStringLiteral("Default")));
            const TQLXMLNode selection = item.Child(QStringLiteral("Selection"));
            // The mode is stored as text and looked up in the same list that WriteXML takes it
            // from, so those texts belong to the file format. The same holds for ExecuteModeTexts
            // below.
            t->SetSelectionMode(
                TSelectionMode(Template::EnumValue(SelectionModeTexts(), selection.ChildText(QStringLiteral("Mode")))));
            const TQLXMLNode group = selection.Child(QStringLiteral("Group"));
            t->SetGroupFilterInclude(group.ChildText(QStringLiteral("Include")));
            t->SetGroupFilterExclude(group.ChildText(QStringLiteral("Exclude")));
            const TQLXMLNode pose = selection.Child(QStringLiteral("Pose"));
            t->SetPoseFilterInclude(pose.ChildText(QStringLiteral("Include")));
            t->SetPoseFilterExclude(pose.ChildText(QStringLiteral("Exclude")));
            const TQLXMLNode prepare = item.Child(QStringLiteral("Prepare"));
            t->SetPrepareCorrection(prepare.ChildBool(QStringLiteral("Correction")));
            t->SetPrepareClipping(prepare.ChildBool(QStringLiteral("Clipping")));
            t->SetOutputFolder(item.ChildText(QStringLiteral("OutputFolder")));
            const TQLXMLNode execute = item.Child(QStringLiteral("Execute"));
            t->SetExecuteMode(
                TExecuteMode(Template::EnumValue(ExecuteModeTexts(), execute.ChildText(QStringLiteral("Mode")))));
            t->SetExecuteCommand(execute.ChildText(QStringLiteral("Command")));
            t->SetExecuteParameter(execute.ChildText(QStringLiteral("Parameter")));
        }
    } catch (const Exception& e) {
        // Read-only from now on, so neither a save after a change nor the
        // one at program end writes the shorter list over the file.
        SetMode(smReadOnly);
        // Taken after the failure, so it holds exactly the templates that are in the list now, the
        // incomplete one included.
        FReadListText = ListText();
        // The owner's application comes first, then the global one. With neither there is no log
        // entry, but the exception still goes on.
        TQLApplication* appl = Owner() && Owner()->Appl() ? Owner()->Appl() : QLAppl;
        if (appl)
            LogNoThrow(appl->StartupWarning(),
                QStringLiteral("Die Export Vorlagen in \"%1\" konnten nicht vollständig gelesen werden; "
                               "die Datei wird nicht überschrieben.")
                    .arg(FileName()));
        // Passed on so that the caller learns of the failure too; by now the mode and the snapshot
        // are set.
        throw;
    }
}

void TSettingExportTemplate::WriteXML(TQLXMLNode ARoot)
{
    TQLSetting::WriteXML(ARoot);
    // The old elements go first; otherwise a second write into the same root would hold each
    // template twice.
    ARoot.RemoveChildren(kItem);
    TExportTemplateList* list = FExportTemplateList.get();
    // List order becomes file order, and ReadXML adds the templates in that order again.
    for (int i = 0; i < list->Count(); ++i) {
        TExportTemplate* t = list->GetExportTemplate(i);
        TQLXMLNode item = ARoot.AddChild(kItem);
        item.SetAttribute(QStringLiteral("Name"), t->Name());
        item.SetAttributeBool(QStringLiteral("Default"), t->IsDefault());
        TQLXMLNode selection = item.AddChild(QStringLiteral("Selection"));
        selection.SetChildText(QStringLiteral("Mode"), Template::EnumText(SelectionModeTexts(), t->SelectionMode()));
        TQLXMLNode group = selection.AddChild(QStringLiteral("Group"));
        group.SetChildText(QStringLiteral("Include"), t->GroupFilterInclude());
        group.SetChildText(QStringLiteral("Exclude"), t->GroupFilterExclude());
        TQLXMLNode pose = selection.AddChild(QStringLiteral("Pose"));
        pose.SetChildText(QStringLiteral("Include"), t->PoseFilterInclude());
        pose.SetChildText(QStringLiteral("Exclude"), t->PoseFilterExclude());
        TQLXMLNode prepare = item.AddChild(QStringLiteral("Prepare"));
        prepare.SetChildBool(QStringLiteral("Correction"), t->PrepareCorrection());
        prepare.SetChildBool(QStringLiteral("Clipping"), t->PrepareClipping());
        item.SetChildText(QStringLiteral("OutputFolder"), t->OutputFolder());
        TQLXMLNode execute = item.AddChild(QStringLiteral("Execute"));
        execute.SetChildText(QStringLiteral("Mode"), Template::EnumText(ExecuteModeTexts(), t->ExecuteMode()));
        execute.SetChildText(QStringLiteral("Command"), t->ExecuteCommand());
        execute.SetChildText(QStringLiteral("Parameter"), t->ExecuteParameter());
    }
}

QByteArray TSettingExportTemplate::ListText() const
{
    // A scratch document that never reaches the disk. Its root element is there even with an empty
    // list, so the text of a failed read is not empty and cannot be mistaken for "no failure".
    QDomDocument doc;
    QDomElement root = doc.createElement(Name());
    doc.appendChild(root);
    // WriteXML is not const, hence the cast; here it is called to fill the scratch root.
    const_cast<TSettingExportTemplate*>(this)->WriteXML(TQLXMLNode(root));
    return doc.toByteArray();
}

void TSettingExportTemplate::CheckNotWritten() const
{
    // Passes after a complete read, and after a failed one as long as the list still gives the
    // same text. A change that was undone again therefore does not raise. Any other difference
    // does, because the read-only file would not receive it.
    if (FReadListText.isEmpty() || ListText() == FReadListText)
        return;
    throw Exception(QStringLiteral("Die Export Vorlagen können nicht gespeichert werden: die Datei \"%1\" wurde beim "
                                   "Start nicht vollständig gelesen und wird nicht überschrieben.")
                        .arg(FileName()));
}
