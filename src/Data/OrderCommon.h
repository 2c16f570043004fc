#pragma once
// What the order run shares between its stages: the result of one project,
// the file tasks the stages add to their trees (copy with a size check,
// delete a folder, move a folder to a free name, pack an order into a zip)
// and the pixel crop rectangle that the lab cuts when it does the correction.
#include "Data/OrderClip.h"
#include "Data/OrderResult.h"
#include "QLib/QLib4/Common/QLib4TaskFiles.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include <QString>
#include <QStringList>
#include <cstdint>


// Copies one file through memory and checks that the copy has the size of
// the source; the name shows where the copy goes.
class TCopyFileTask : public TQLFileCopyTask {
public:
    TCopyFileTask(TQLTask* AParent, const QString& ASrcFileName, const QString& ADstFileName);
    QString GetName() const override;
};

// Empties a folder (and removes it with AIncluding); a missing folder is
// no error, an entry that cannot be removed is (the first one is named).
class TDeleteDirectoryTask : public TQLTask {
public:
    TDeleteDirectoryTask(TQLTask* AParent, const QString& APath, bool AIncluding);

protected:
    void DoExecute() override;

private:
    QString FPath;
    bool FIncluding;
};

// Moves a folder to ANewPath, or to "ANewPath (n)" with the first free n
// when that exists; a missing folder is no error, a failed move is.
class TRenameDirectoryTask : public TQLTask {
public:
    TRenameDirectoryTask(TQLTask* AParent, const QString& APath, const QString& ANewPath);
    // The folder the last run moved to (empty when there was nothing).
    const QString& RenamedTo() const { return FRenamedTo; }
    // The first free name for ANewPath (with or without a trailing "/").
    static QString FreeFolderName(const QString& ANewPath);

protected:
    void DoExecute() override;

private:
    QString FPath;
    QString FNewPath;
    QString FRenamedTo;
};

// Packs the listed files into a standard zip archive: pictures and project
// containers are stored (they do not shrink), everything else deflated;
// Zip64 where the sizes need it. Entry names are relative to BasePath (the
// order folder), or the bare file name without one. The archive appears
// under its name only when it is complete.
class TZipTask : public TQLTask {
public:
    TZipTask(TQLTask* AParent, const QStringList* ASrcFileList, const QString& ADstFileName);
    const QString& BasePath() const { return FBasePath; }
    void SetBasePath(const QString& AValue) { FBasePath = AValue; }
    const QString& DstFileName() const { return FDstFileName; }
    // The entry name of AFileName; raises when it would leave the base folder.
    QString EntryName(const QString& AFileName) const;

protected:
    void ExecuteChildren() override;

private:
    const QStringList* FSrcFileList;
    QString FDstFileName;
    QString FBasePath;
};


