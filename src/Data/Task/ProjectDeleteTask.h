#pragma once
// Deleting whole projects. Every listed project file is checked before
// anything goes: it must be "<number>.PRJ" in the folder of its number below
// the project root, reached without a symbolic link, and the folder must
// still exist; one that fails stops the whole deletion before a single file
// is deleted. A project folder loses its other files first and its project
// file last, so a deletion that stops half-way leaves a project the
// administration still finds and can delete again. The emptied folder goes,
// then the week and the year folder above it while they are empty and lie
// below the project root: never the root itself or anything higher.
#include "QLib/QLib4/Common/QLib4TaskFiles.h"
#include "QLib/RTL/RtlStringList.h"

class TProjectListDeleteTask : public TQLTask {
public:
    // AList: the project file names (not owned).
    explicit TProjectListDeleteTask(TStringList* AList);

protected:
    void Open(bool& ASkip) override;

private:
    TStringList* FProjectList;
};

class TQLFileListDeleteTask : public TQLFileListTask {
public:
    TQLFileListDeleteTask(TQLTask* AParent, const QString& AProjectFileName, const QString& AProjectRoot);

protected:
    void Open(bool& ASkip) override;
    bool Validate(QString& AMsg) override;
    void Finish() override;

private:
    QString FProjectFileName;
    QString FProjectRoot;
};

// Deletes its source file when it is there; one that will not go is left
// without an error (the folder check afterwards names the failure).
class TQLFileDeleteTask : public TQLFileTask {
public:
    TQLFileDeleteTask(TQLTask* AParent, const QString& ASrcFileName, const QString& ADstFileName);

protected:
    void Open(bool& ASkip) override;
};
