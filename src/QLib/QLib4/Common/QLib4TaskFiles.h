#pragma once
// Tasks that work on the contents of a folder: a file-list task that lists a
// folder and creates one child task per file, the base of a task on one
// file, and a task that copies one file and checks the copy's size.
#include "QLib/QLib4/Common/QLib4Task.h"
#include "QLib/RTL/RtlStreams.h"
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class TQLFileTask;
// The virtual constructor of a file-task class.
using TQLFileTaskClass =
    std::function<TQLFileTask*(TQLTask* AParent, const QString& ASrcFileName, const QString& ADstFileName)>;
template <typename T>
TQLFileTaskClass FileTaskClass()
{
    return [](TQLTask* AParent, const QString& ASrc, const QString& ADst) -> TQLFileTask* {
        return new T(AParent, ASrc, ADst);
    };
}
using TQLFileFilterFunc = std::function<bool(const QString& AFileName)>;
// Scoped: the settings mode of QLib4Application has an smNone of its own.
enum class TSortMode { smNone, smAscending, smDescending };

class TQLFileTask : public TQLTask {
public:
    TQLFileTask(TQLTask* AParent, const QString& ASrcFileName, const QString& ADstFileName);
    const QString& SrcFileName() const { return FSrcFileName; }
    const QString& DstFileName() const { return FDstFileName; }
    QString GetName() const override;

protected:
    QString FSrcFileName;
    QString FDstFileName;
};

class TQLFileCopyTask : public TQLFileTask {
public:
    TQLFileCopyTask(TQLTask* AParent, const QString& ASrcFileName, const QString& ADstFileName);
    ~TQLFileCopyTask() override;
    int64_t SrcFileSize() const { return FSrcFileSize; }
    int64_t DstFileSize() const { return FDstFileSize; }
    QString GetName() const override;
    // Each copy replaces its target atomically and on disk before it counts
    // as done. A caller that copies into a folder of its own, removes that
    // folder on failure and syncs it once at the end (SyncFolder) may turn
    // this off: a sync per file costs more than the copy of a small file.
    // Such a copy goes straight from file to file in the kernel.
    // Set before the task runs.
    bool SyncEach() const { return FSyncEach; }
    void SetSyncEach(bool AValue) { FSyncEach = AValue; }

protected:
    void Open(bool& ASkip) override;
    void Close() override;
    bool Validate(QString& AMsg) override;

private:
    void LoadFile();
    void SaveFile();
    void SaveByKernel();
    void ForceDstFolder();
    void CloseSource();

    int FSrcFd = -1;
    int64_t FSrcFileSize = 0;
    int64_t FDstFileSize = 0;
    bool FSyncEach = true;
    std::unique_ptr<TMemoryStream> FStream;
};

// Puts everything written below AFolder on disk (the whole file system's
// pending writes, in one go); raises when that fails.
void SyncFolder(const QString& AFolder);

class TQLFileListTask : public TQLTask {
public:
    // Raises when the source folder does not exist.
    TQLFileListTask(TQLTask* AParent, const QString& ASrcPath, const QString& ADstPath, const QString& AFilter,
                    const TQLFileTaskClass& AFileTaskClass, const TQLFileFilterFunc& AFilterFunct = {});

    const QString& SrcPath() const { return FSrcPath; }
    const QString& DstPath() const { return FDstPath; }
    const QString& Filter() const { return FFilter; }
    bool IncludeSubDir() const { return FIncludeSubDir; }
    void SetIncludeSubDir(bool AValue) { FIncludeSubDir = AValue; }
    // Leaves strangers' files and folders out (RtlFileMask::lkVisible), for
    // a scan that reads what it finds; a copy or a deletion takes them all.
    bool VisibleOnly() const { return FVisibleOnly; }
    void SetVisibleOnly(bool AValue) { FVisibleOnly = AValue; }
    // While it lists, the task reports pmProgress at most this often, so
    // that a window turns its event loop and an abort is heard before the
    // first file.
    int ListingReportMs() const { return FListingReportMs; }
    void SetListingReportMs(int AValue) { FListingReportMs = AValue; }
    TSortMode SortMode() const { return FSortMode; }
    void SetSortMode(TSortMode AValue) { FSortMode = AValue; }
    bool CreateDstPath() const { return FCreateDstPath; }
    void SetCreateDstPath(bool AValue) { FCreateDstPath = AValue; }
    bool UseRelPath() const { return FUseRelPath; }
    void SetUseRelPath(bool AValue) { FUseRelPath = AValue; }
    QString GetName() const override { return FSrcPath; }

    // A copy of this run that writes ADstFileName claims it; false when an
    // earlier file of the same run was already written there.
    bool ClaimDestination(const QString& ADstFileName);

protected:
    void Open(bool& ASkip) override;
    void Close() override;

private:
    QString FSrcPath;
    QString FDstPath;
    QString FFilter;
    TQLFileTaskClass FFileTaskClass;
    std::unique_ptr<QStringList> FFileList;
    bool FIncludeSubDir = false;
    bool FVisibleOnly = false;
    int FListingReportMs = 10;
    TSortMode FSortMode = TSortMode::smNone;
    bool FCreateDstPath = false;
    bool FUseRelPath = false;
    TQLFileFilterFunc FFilterFunct;
    QSet<QString> FClaimed;
};
