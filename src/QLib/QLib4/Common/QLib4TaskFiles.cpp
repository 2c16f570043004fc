#include "QLib/QLib4/Common/QLib4TaskFiles.h"

#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlFileMask.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

namespace {
using QLib4UtilsFiles::AddPathDelimiter;

// Unlike QLib4UtilsFiles::CheckFileState: only regular files count, and a
// bare name is reported in "./".
void CheckFileExists(const QString& AFileName)
{
    if (AFileName.isEmpty())
        throw Exception(QStringLiteral("Der Dateiname ist leer"));
    const QFileInfo Info(AFileName);
    if (!Info.isFile())
        throw Exception(Exception::Fmt(QStringLiteral("Die Datei existiert nicht.\r\n\"%s\"\r\nin: \"%s\""),
                                       Info.fileName(), AddPathDelimiter(Info.path())));
}

// Depth-first in listing order: names relative to the folder, or full paths.
// Linked folders are followed, but a folder already on the way down (a link
// loop) is not entered again, so the listing ends.
// AOnFolder runs before each folder is read.
void FillFileNameList(const QString& AFolder, const QString& ARel, const QString& AMask, bool ASubDir,
                      bool AVisibleOnly, bool AAbsPath, QStringList& AList, QStringList& AOnPath,
                      const std::function<void()>& AOnFolder)
{
    if (AOnFolder)
        AOnFolder();
    const QString Folder = AFolder + ARel;
    const QString Here = QFileInfo(Folder).canonicalFilePath();
    if (AOnPath.contains(Here))
        return;
    AOnPath.append(Here);
    const RtlFileMask::ListKind Kind = AVisibleOnly ? RtlFileMask::lkBoth | RtlFileMask::lkVisible : RtlFileMask::lkBoth;
    for (const QString& Name : RtlFileMask::ListFolder(Folder, QStringLiteral("*"), Kind)) {
        const QFileInfo Info(Folder + Name);
        if (Info.isDir()) {
            if (ASubDir)
                FillFileNameList(AFolder, ARel + Name + QLatin1Char('/'), AMask, ASubDir, AVisibleOnly, AAbsPath, AList,
                                 AOnPath, AOnFolder);
        } else if (RtlFileMask::MatchesMask(Name, AMask)) {
            AList.append(AAbsPath ? AFolder + ARel + Name : ARel + Name);
        }
    }
    AOnPath.removeLast();
}

void FillFileNameList(const QString& AFolder, const QString& ARel, const QString& AMask, bool ASubDir,
                      bool AVisibleOnly, bool AAbsPath, QStringList& AList, const std::function<void()>& AOnFolder = {})
{
    QStringList OnPath;
    FillFileNameList(AFolder, ARel, AMask, ASubDir, AVisibleOnly, AAbsPath, AList, OnPath, AOnFolder);
}

bool ForceDirectories(const QString& AFolder)
{
    return AFolder.isEmpty() || QDir().mkpath(AFolder);
}

// Copies from ASrc's position to its end into ADst in the kernel (no pass
// through our memory); where the file systems cannot do that, through a
// buffer. The bytes copied, or -1 with errno set.
int64_t CopyToEnd(int ASrc, int ADst)
{
    int64_t Total = 0;
    bool Kernel = true;
    std::vector<char> Buffer;
    for (;;) {
        if (Kernel) {
            const ssize_t N = ::copy_file_range(ASrc, nullptr, ADst, nullptr, size_t(1) << 30, 0);
            if (N > 0) {
                Total += N;
                continue;
            }
            if (N == 0)
                return Total;
            if (errno == EINTR)
                continue;
            // not between these two file systems (or not at all): the
            // positions are where the kernel left them
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
                return -1;
            Kernel = false;
            Buffer.resize(size_t(1) << 20);
        }
        const ssize_t N = ::read(ASrc, Buffer.data(), Buffer.size());
        if (N == 0)
            return Total;
        if (N < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        for (ssize_t Done = 0; Done < N;) {
            const ssize_t W = ::write(ADst, Buffer.data() + Done, size_t(N - Done));
            if (W < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            Done += W;
        }
        Total += N;
    }
}
}   // namespace

// ============================================================ TQLFileTask
TQLFileTask::TQLFileTask(TQLTask* AParent, const QString& ASrcFileName, const QString& ADstFileName)
    : TQLTask(AParent, QString()), FSrcFileName(ASrcFileName), FDstFileName(ADstFileName)
{
}

QString TQLFileTask::GetName() const { return QFileInfo(FSrcFileName).fileName(); }

// ======================================================== TQLFileCopyTask
TQLFileCopyTask::TQLFileCopyTask(TQLTask* AParent, const QString& ASrcFileName, const QString& ADstFileName)
    : TQLFileTask(AParent, ASrcFileName, ADstFileName)
{
    Add([this] { LoadFile(); }, QStringLiteral("Datei laden"));
    Add([this] { SaveFile(); }, QStringLiteral("Datei speichern"));
}

QString TQLFileCopyTask::GetName() const
{
    return QStringLiteral("Kopieren von: ") + QFileInfo(FSrcFileName).fileName();
}

TQLFileCopyTask::~TQLFileCopyTask() { CloseSource(); }

void TQLFileCopyTask::CloseSource()
{
    if (FSrcFd >= 0)
        ::close(FSrcFd);
    FSrcFd = -1;
}

void TQLFileCopyTask::Open(bool& ASkip)
{
    TQLFileTask::Open(ASkip);
    CloseSource();
    FStream.reset();
    if (FSyncEach)
        FStream = std::make_unique<TMemoryStream>();
    CheckFileExists(FSrcFileName);
    FSrcFileSize = 0;
    FDstFileSize = 0;
}

void TQLFileCopyTask::LoadFile()
{
    if (FStream) {
        FStream->LoadFromFile(FSrcFileName);
        FSrcFileSize = FStream->Size();
        return;
    }
    // Copied by the kernel when it is saved: the source is held open, as
    // it is the content of this moment that counts.
    FSrcFd = ::open(QFile::encodeName(FSrcFileName).constData(), O_RDONLY | O_CLOEXEC);
    struct stat St {};
    if (FSrcFd < 0 || ::fstat(FSrcFd, &St) != 0 || !S_ISREG(St.st_mode)) {
        const int Err = FSrcFd < 0 ? errno : EISDIR;
        CloseSource();
        throw EFOpenError(
            QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. %2").arg(FSrcFileName, SysErrorMessage(Err)));
    }
    FSrcFileSize = St.st_size;
}

void TQLFileCopyTask::SaveFile()
{
    // The kernel copy makes the folder only when the target cannot be
    // created without it: a check per file costs more than a small copy.
    if (FStream) {
        FStream->SetPosition(0);
        ForceDstFolder();
    }
    // All files of a listing with subfolders may land in one folder: a
    // second file of the same name must not silently replace the first.
    if (auto* List = dynamic_cast<TQLFileListTask*>(Parent()); List && !List->ClaimDestination(FDstFileName))
        throw Exception(Exception::Fmt(
            QStringLiteral("Die Datei \"%s\" wurde bereits von einer anderen Datei gleichen Namens erstellt."),
            FDstFileName));
    if (!FStream) {
        SaveByKernel();
        return;
    }
    const QByteArray& Bytes = FStream->Bytes();
    // replaced atomically: a crash leaves the old or the new file
    QSaveFile File(FDstFileName);
    if (!File.open(QIODevice::WriteOnly))
        throw EFCreateError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden.\r\n%s"),
                                           FDstFileName, SysErrorText(File.errorString())));
    QString Reason;
    if (!RtlSaveFile::Save(File, Bytes, &Reason))
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"),
                                         FDstFileName, Reason));
}

void TQLFileCopyTask::ForceDstFolder()
{
    const QString Folder = QFileInfo(FDstFileName).path();
    if (!ForceDirectories(Folder))
        throw Exception(Exception::Fmt(QStringLiteral("Das Verzeichnis\r\n\"%s\"\r\nkann nicht erstellt werden."),
                                       AddPathDelimiter(Folder)));
}

void TQLFileCopyTask::SaveByKernel()
{
    // The caller's own folder, synced once when all is copied.
    const QByteArray Name = QFile::encodeName(FDstFileName);
    int Dst = ::open(Name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Dst < 0 && errno == ENOENT) {
        ForceDstFolder();
        Dst = ::open(Name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (Dst < 0)
        throw EFCreateError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden.\r\n%s"),
                                           FDstFileName, SysErrorMessage(errno)));
    const int64_t Copied = CopyToEnd(FSrcFd, Dst);
    int Err = errno;
    if (Copied >= 0) {
        FSrcFileSize = Copied;
        // The disk starts on it now, while the next files are copied, so
        // that the caller's one sync at the end has little left to wait for.
        ::sync_file_range(Dst, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    const bool Closed = ::close(Dst) == 0;
    if (Copied >= 0 && !Closed)
        Err = errno;
    CloseSource();
    if (Copied < 0 || !Closed)
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"),
                                         FDstFileName, SysErrorMessage(Err)));
}

bool TQLFileCopyTask::Validate(QString& AMsg)
{
    bool Result = TQLFileTask::Validate(AMsg);
    try {
        CheckFileExists(FDstFileName);
        FDstFileSize = QFileInfo(FDstFileName).size();
        if (FDstFileSize != FSrcFileSize) {
            AMsg = Exception::Fmt(
                QStringLiteral("Die Größe der Quelldatei (%d) entsprict nicht der Größe der Zieldatei (%d)"),
                FSrcFileSize, FDstFileSize);
            Result = false;
        }
    } catch (const Exception& E) {
        AMsg = E.Message();
        Result = false;
    }
    return Result;
}

void TQLFileCopyTask::Close()
{
    CloseSource();
    FStream.reset();
    TQLFileTask::Close();
}

void SyncFolder(const QString& AFolder)
{
    const int Fd = ::open(QFile::encodeName(AFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool Ok = Fd >= 0 && ::syncfs(Fd) == 0;
    const int Err = errno;
    if (Fd >= 0)
        ::close(Fd);
    if (!Ok)
        throw EWriteError(Exception::Fmt(QStringLiteral("Das Verzeichnis \"%s\" kann nicht gesichert werden.\r\n%s"),
                                         AFolder, SysErrorMessage(Err)));
}

// ======================================================== TQLFileListTask
TQLFileListTask::TQLFileListTask(TQLTask* AParent, const QString& ASrcPath, const QString& ADstPath,
                                 const QString& AFilter, const TQLFileTaskClass& AFileTaskClass,
                                 const TQLFileFilterFunc& AFilterFunct)
    : TQLTask(AParent, QString()), FSrcPath(AddPathDelimiter(ASrcPath)), FDstPath(AddPathDelimiter(ADstPath)),
      FFilter(AFilter), FFileTaskClass(AFileTaskClass), FFilterFunct(AFilterFunct)
{
    QLib4UtilsFiles::CheckFolderExists(FSrcPath);
}

bool TQLFileListTask::ClaimDestination(const QString& ADstFileName)
{
    const QString Key = QFileInfo(ADstFileName).absoluteFilePath().toCaseFolded();
    if (FClaimed.contains(Key))
        return false;
    FClaimed.insert(Key);
    return true;
}

void TQLFileListTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    FClaimed.clear();
    FFileList = std::make_unique<QStringList>();
    // A listing of thousands of folders takes long enough for the window to
    // stop answering.
    QElapsedTimer SinceReport;
    SinceReport.start();
    FillFileNameList(FSrcPath, QString(), FFilter, FIncludeSubDir, FVisibleOnly, !FUseRelPath, *FFileList, [&] {
        if (SinceReport.elapsed() >= FListingReportMs) {
            Progress(pmProgress, GetName());
            SinceReport.restart();
        }
    });
    if (FSortMode != TSortMode::smNone)
        std::stable_sort(FFileList->begin(), FFileList->end(), [](const QString& A, const QString& B) {
            return A.compare(B, Qt::CaseInsensitive) < 0;
        });
    const int N = int(FFileList->size());
    for (int K = 0; K < N; ++K) {
        const QString& Listed = (*FFileList)[FSortMode == TSortMode::smDescending ? N - 1 - K : K];
        const QString Src = FUseRelPath ? FSrcPath + Listed : Listed;
        if (FFilterFunct && !FFilterFunct(Src))
            continue;
        const QString Dst = FUseRelPath ? FDstPath + Listed : FDstPath + QFileInfo(Listed).fileName();
        TQLFileTask* Child = FFileTaskClass(this, Src, Dst);
        if (!Child)
            continue;
        Child->SetOnProgress(FOnProgress);
        Child->SetData(FData);
        Add(Child);
    }
    if (FCreateDstPath && !ForceDirectories(FDstPath))
        throw Exception(Exception::Fmt(QStringLiteral("Das Verzeichnis\r\n\"%s\"\r\nkann nicht erstellt werden."),
                                       FDstPath));
}

void TQLFileListTask::Close()
{
    TQLTask::Close();
    FFileList.reset();
}
