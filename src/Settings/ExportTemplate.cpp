/*
 * Holds the settings of an export: which pictures are taken, where they go and which program is
 * started. CheckFilter decides on a single picture by its group and pose, GetIsValid gathers the
 * reasons why the settings cannot be used, and Load and Save keep them as a plain sequence of
 * fields. That sequence carries no names or lengths of its own, so both methods must treat the
 * fields in the same order.
 */
#include "Settings/ExportTemplate.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStorageInfo>

using namespace QLib4Classes;

const QStringList& ExportTemplate::SelectionModeTexts()
{
    static const QStringList texts{QStringLiteral("Current"), QStringLiteral("Marked"), QStringLiteral("Filter")};
    return texts;
}

const QStringList& ExportTemplate::ExecuteModeTexts()
{
    static const QStringList texts{QStringLiteral("None"), QStringLiteral("Pre"), QStringLiteral("PostFirst"),
                                   QStringLiteral("EachTime"), QStringLiteral("PostAll")};
    return texts;
}

// Besides "/" and drive forms such as "C:", "C:/" and "C:\", the root of any mounted volume
// counts, for example the folder where a memory stick is mounted. An empty path is not a root;
// GetIsValid reports it separately.
bool ExportTemplate::IsFileSystemRoot(const QString& AFolder)
{
    if (AFolder.isEmpty())
        return false;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[/\\\\]?$"));
    if (drive.match(AFolder).hasMatch())
        return true;
    const QString clean = QDir::cleanPath(AFolder);
    if (clean == QStringLiteral("/"))
        return true;
    const QStorageInfo storage(clean);
    // The canonical path resolves links, so a link that points to the root of a volume is
    // recognised as well.
    return storage.isValid() && QDir::cleanPath(storage.rootPath()) == QDir::cleanPath(QFileInfo(clean).canonicalFilePath());
}

namespace {
// Whether one of the ";"-separated items of AFilter is contained in AName.
bool AnyItemIn(const QString& AFilter, const QString& AName)
{
    const QLocale locale;
    const QString name = locale.toUpper(AName);
    for (const QString& part : AFilter.split(u';')) {
        const QString item = part.trimmed();
        // Empty items, as in "Braut;;Gruppe", are skipped, because an empty string is contained in
        // every name and would make the filter match everything.
        if (!item.isEmpty() && name.contains(locale.toUpper(item)))
            return true;
    }
    return false;
}
}

QL4_IMPLEMENT_CLASS(TExportTemplate, TTemplate)
QL4_IMPLEMENT_CLASS(TExportTemplateList, TTemplateList)

TExportTemplate::TExportTemplate() : FExecuteParameter(QStringLiteral("%Dateiname%"))
{
    SetName(QStringLiteral("Neue Export Vorlage"));
    // Goes through the setter so that the default folder also ends with a delimiter.
    SetOutputFolder(TemplateEnvironment().DefaultExportPath());
}

void TExportTemplate::SetOutputFolder(const QString& AValue) { FOutputFolder = QLib4UtilsFiles::AddPathDelimiter(AValue); }

// An empty filter sets no condition, and exclusion beats inclusion: with "Braut" included and
// "Test" excluded, the group "Brautpaar" passes and "Brautpaar Test" does not. Group and pose must
// both pass, and a picture lacking either name is refused even when no filter is set.
bool TExportTemplate::CheckFilter(const QString& AGroup, const QString& APose) const
{
    if (AGroup.isEmpty() || APose.isEmpty())
        return false;
    if (!FGroupFilterInclude.isEmpty() && !AnyItemIn(FGroupFilterInclude, AGroup))
        return false;
    if (!FGroupFilterExclude.isEmpty() && AnyItemIn(FGroupFilterExclude, AGroup))
        return false;
    if (!FPoseFilterInclude.isEmpty() && !AnyItemIn(FPoseFilterInclude, APose))
        return false;
    if (!FPoseFilterExclude.isEmpty() && AnyItemIn(FPoseFilterExclude, APose))
        return false;
    return true;
}

// Does not stop at the first problem; each failed check appends its sentence to FErrorMsg, so the
// user sees them together.
bool TExportTemplate::GetIsValid()
{
    bool result = TTemplate::GetIsValid();
    if (FOutputFolder.isEmpty() || !QDir(FOutputFolder).exists()) {
        FErrorMsg += QStringLiteral("Das Ausgabe Verzeichnis \"%1\" existiert nicht.").arg(FOutputFolder);
        result = false;
    }
    if (ExportTemplate::IsFileSystemRoot(FOutputFolder)) {
        FErrorMsg += QStringLiteral("Ein Laufwerk kann nicht als Ausgabe Verzeichnis \"%1\" verwendet werden.")
                         .arg(FOutputFolder);
        result = false;
    }
    // Exclude filters alone are not enough in this mode; at least one include filter must say what
    // to take.
    if (FSelectionMode == smFilter && FGroupFilterInclude.isEmpty() && FPoseFilterInclude.isEmpty()) {
        FErrorMsg += QStringLiteral("Mindestens einer der Einschließen Filter muß einen Wert enthalten.");
        result = false;
    }
    // The command must name an existing file. A bare program name is not searched for in PATH.
    if (FExecuteMode != emNone && !QFileInfo(FExecuteCommand).isFile()) {
        FErrorMsg += QStringLiteral("Die Datei \"%1\" existiert nicht.").arg(FExecuteCommand);
        result = false;
    }
    return result;
}

void TExportTemplate::Load(TQLReader& AReader)
{
    TTemplate::Load(AReader);
    (void)AReader.ReadByte();   // version
    const uint8_t selection = AReader.ReadByte();
    // A stored value beyond the last known mode falls back to smCurrent, as an unknown execute
    // mode below falls back to emNone, so no invalid enum value reaches the switches.
    FSelectionMode = selection <= smFilter ? TSelectionMode(selection) : smCurrent;
    FGroupFilterInclude = AReader.ReadString();
    FGroupFilterExclude = AReader.ReadString();
    FPoseFilterInclude = AReader.ReadString();
    FPoseFilterExclude = AReader.ReadString();
    FPrepareCorrection = AReader.ReadBoolean();
    FPrepareClipping = AReader.ReadBoolean();
    FOutputFolder = AReader.ReadString();
    const uint8_t execute = AReader.ReadByte();
    FExecuteMode = execute <= emPostAll ? TExecuteMode(execute) : emNone;
    FExecuteCommand = AReader.ReadString();
    FExecuteParameter = AReader.ReadString();
}

void TExportTemplate::Save(TQLWriter& AWriter)
{
    TTemplate::Save(AWriter);
    // The version byte, which Load reads past without using it. A field added here shifts
    // everything after it for Load.
    AWriter.WriteByte(1);
    AWriter.WriteByte(FSelectionMode);
    AWriter.WriteString(FGroupFilterInclude);
    AWriter.WriteString(FGroupFilterExclude);
    AWriter.WriteString(FPoseFilterInclude);
    AWriter.WriteString(FPoseFilterExclude);
    AWriter.WriteBoolean(FPrepareCorrection);
    AWriter.WriteBoolean(FPrepareClipping);
    AWriter.WriteString(FOutputFolder);
    AWriter.WriteByte(FExecuteMode);
    AWriter.WriteString(FExecuteCommand);
    AWriter.WriteString(FExecuteParameter);
}
