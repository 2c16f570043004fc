#pragma once
// Exporting projects: the files lying directly in a project folder are
// copied below the export folder under the same year, week and counter
// folders. A target that exists and is not empty is refused and left as it
// is, unless it is this project's own cut-off export (no project file, only
// files this export writes); only a target the export has itself checked empty is removed again
// when the export fails. Only a project file below the project root is
// exported, so the relative part is never built from a foreign path. The
// project file is copied last, once the other files are on disk.
#include "QLib/QLib4/Common/QLib4TaskFiles.h"
#include "QLib/RTL/RtlStringList.h"

class TProjectListExportTask : public TQLTask {
public:
    // AList: the project file names (not owned); AExportPath ends with "/".
    TProjectListExportTask(TStringList* AList, const QString& AExportPath);

protected:
    void Open(bool& ASkip) override;

private:
    TStringList* FProjectList;
    QString FExportPath;
};

class TProjectExportTask : public TQLFileListTask {
public:
    TProjectExportTask(TQLTask* AParent, const QString& ASrcPath, const QString& ADstPath);
    const QString& ProjectFileName() const { return FProjectFileName; }
    void SetProjectFileName(const QString& AValue) { FProjectFileName = AValue; }

protected:
    void Open(bool& ASkip) override;
    void Finish() override;
    void HandleError(QString& AMsg, TErrorMode& AErrorMode) override;

private:
    bool IsProjectFile(const QString& AFileName) const;
    QString ScratchProjectName() const;
    void RemoveOwnLeftover();

    QString FProjectFileName;
    bool FDeleteByError = false;
};
