#pragma once
// The presets of a picture export: which pictures (the current one, the
// marked ones, or those whose group and pose pass the filters), what is
// prepared, the output folder and an external program with the moment at
// which it runs.
#include "Settings/Template.h"

enum TSelectionMode : uint8_t { smCurrent = 0, smMarked = 1, smFilter = 2 };
enum TExecuteMode : uint8_t { emNone = 0, emPre = 1, emPostFirst = 2, emEachTime = 3, emPostAll = 4 };

namespace ExportTemplate {
// "Current", "Marked", "Filter"
const QStringList& SelectionModeTexts();
// "None", "Pre", "PostFirst", "EachTime", "PostAll"
const QStringList& ExecuteModeTexts();
// Whether AFolder is the root of a file system ("/", a mount point, or a
// Windows drive such as "C:/"), which cannot take an export.
bool IsFileSystemRoot(const QString& AFolder);
}

class TExportTemplate : public TTemplate {
    QL4_CLASS(TExportTemplate)
public:
    using TTemplate::Load;
    using TTemplate::Save;
    TExportTemplate();

    TSelectionMode SelectionMode() const { return FSelectionMode; }
    void SetSelectionMode(TSelectionMode AValue) { FSelectionMode = AValue; }
    // Filters: texts separated by ";".
    const QString& PoseFilterInclude() const { return FPoseFilterInclude; }
    void SetPoseFilterInclude(const QString& AValue) { FPoseFilterInclude = AValue; }
    const QString& GroupFilterExclude() const { return FGroupFilterExclude; }
    void SetGroupFilterExclude(const QString& AValue) { FGroupFilterExclude = AValue; }
    const QString& PoseFilterExclude() const { return FPoseFilterExclude; }
    void SetPoseFilterExclude(const QString& AValue) { FPoseFilterExclude = AValue; }
    const QString& GroupFilterInclude() const { return FGroupFilterInclude; }
    void SetGroupFilterInclude(const QString& AValue) { FGroupFilterInclude = AValue; }
    bool PrepareCorrection() const { return FPrepareCorrection; }
    void SetPrepareCorrection(bool AValue) { FPrepareCorrection = AValue; }
    bool PrepareClipping() const { return FPrepareClipping; }
    void SetPrepareClipping(bool AValue) { FPrepareClipping = AValue; }
    const QString& OutputFolder() const { return FOutputFolder; }
    void SetOutputFolder(const QString& AValue);
    TExecuteMode ExecuteMode() const { return FExecuteMode; }
    void SetExecuteMode(TExecuteMode AValue) { FExecuteMode = AValue; }
    const QString& ExecuteCommand() const { return FExecuteCommand; }
    void SetExecuteCommand(const QString& AValue) { FExecuteCommand = AValue; }
    // "%Dateiname%" stands for the file name of the first exported picture.
    const QString& ExecuteParameter() const { return FExecuteParameter; }
    void SetExecuteParameter(const QString& AValue) { FExecuteParameter = AValue; }

    // Whether a picture of group AGroup and pose APose is exported by the
    // filters: each item must be contained in the name, letter case ignored.
    bool CheckFilter(const QString& AGroup, const QString& APose) const;

    void Load(QLib4Classes::TQLReader& AReader) override;
    void Save(QLib4Classes::TQLWriter& AWriter) override;

protected:
    bool GetIsValid() override;

private:
    TSelectionMode FSelectionMode = smCurrent;
    QString FPoseFilterInclude;
    QString FGroupFilterExclude;
    QString FPoseFilterExclude;
    QString FGroupFilterInclude;
    bool FPrepareCorrection = false;
    bool FPrepareClipping = false;
    QString FOutputFolder;
    TExecuteMode FExecuteMode = emNone;
    QString FExecuteCommand;
    QString FExecuteParameter;
};

class TExportTemplateList : public TTemplateList {
    QL4_CLASS(TExportTemplateList)
public:
    using TTemplateList::Load;
    using TTemplateList::Save;
    static const QLib4Classes::TQLClass* GetChildClass() { return TExportTemplate::StaticClass(); }
    TExportTemplate* GetExportTemplate(int AIndex) { return static_cast<TExportTemplate*>(Items(AIndex)); }
    TExportTemplate* DefaultExportTemplate() { return static_cast<TExportTemplate*>(DefaultTemplate()); }
};
