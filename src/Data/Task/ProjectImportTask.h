#pragma once
// Importing projects from a foreign folder (another machine's export, an
// old data folder) under fresh numbers of this program. Of a source folder
// only the picture containers, the order sheets and the order data files
// are copied, then the project file is rewritten under its new number. The
// new project folder is created by the import itself and must not exist
// before, so that a failed import can remove it with everything in it and
// remove nothing else. The source project records that it was imported
// when its file can be written.
#include "QLib/QLib4/Common/QLib4TaskFiles.h"
#include "QLib/RTL/RtlStringList.h"

class TProjectListImportTask : public TQLTask {
public:
    // AList: the project file names to import (not owned).
    explicit TProjectListImportTask(TStringList* AList);
    // What was wrong with the imported projects' files, one text each.
    QStringList Damages() const;

protected:
    void Open(bool& ASkip) override;

private:
    TStringList* FProjectList;
};

class TProjectImportTask : public TQLTask {
public:
    TProjectImportTask(TQLTask* AParent, const QString& AProjectFileName);
    const QString& ProjectFileName() const { return FProjectFileName; }
    const QString& NewPrjNr() const { return FNewPrjNr; }
    const QString& DstPath() const { return FDstPath; }
    // What is wrong with the imported file (its pictures are in no view and
    // no order until the photographer sees to them); empty when nothing is.
    const QString& Damage() const { return FDamage; }

protected:
    void Open(bool& ASkip) override;
    void HandleError(QString& AMsg, TErrorMode& AErrorMode) override;

private:
    void TransferProjectFile();

    QString FProjectFileName;
    QString FSrcPath;
    QString FDstPath;
    QString FNewPrjNr;
    bool FCreatedDstPath = false;
    QString FDamage;
};
