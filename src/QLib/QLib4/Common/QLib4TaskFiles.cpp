#include "QLib/QLib4/Common/QLib4TaskFiles.h"

#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlFileMask.h"
#include "QLib/RTL/RtlSaveFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <functional>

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
                      bool AAbsPath, QStringList& AList, QStringList& AOnPath,
                      const std::function<void()>& AOnFolder)
{
    if (AOnFolder)
        AOnFolder();
    const QString Folder = AFolder + ARel;
    const QString Here = QFileInfo(Folder).canonicalFilePath();
    if (AOnPath.contains(Here))
        return;
    AOnPath.append(Here);
    for (const QString& Name : RtlFileMask::ListFolder(Folder, QStringLiteral("*"), RtlFileMask::lkBoth)) {
        const QFileInfo Info(Folder + Name);
        if (Info.isDir()) {
            if (ASubDir)
                FillFileNameList(AFolder, ARel + Name + QLatin1Char('/'), AMask, ASubDir, AAbsPath, AList, AOnPath,
                                 AOnFolder);
        } else if (RtlFileMask::MatchesMask(Name, AMask)) {
            AList.append(AAbsPath ? AFolder + ARel + Name : ARel + Name);
        }
    }
    AOnPath.removeLast();
}

void FillFileNameList(const QString& AFolder, const QString& ARel, const QString& AMask, bool ASubDir,
                      bool AAbsPath, QStringList& AList, const std::function<void()>& AOnFolder = {})
{
    QStringList OnPath;
    FillFileNameList(AFolder, ARel, AMask, ASubDir, AAbsPath, AList, OnPath, AOnFolder);
}

bool ForceDirectories(const QString& AFolder)
{
    return AFolder.isEmpty() || QDir().mkpath(AFolder);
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

void TQLFileCopyTask::Open(bool& ASkip)
{
    TQLFileTask::Open(ASkip);
    FStream = std::make_unique<TMemoryStream>();
    CheckFileExists(FSrcFileName);
    FSrcFileSize = 0;
    FDstFileSize = 0;
}

void TQLFileCopyTask::LoadFile()
{
    FStream->LoadFromFile(FSrcFileName);
    FSrcFileSize = FStream->Size();
}

void TQLFileCopyTask::SaveFile()
{
    FStream->SetPosition(0);
    const QFileInfo Dst(FDstFileName);
    if (!ForceDirectories(Dst.path()))
        throw Exception(Exception::Fmt(QStringLiteral("Das Verzeichnis\r\n\"%s\"\r\nkann nicht erstellt werden."),
                                       AddPathDelimiter(Dst.path())));
    // All files of a listing with subfolders may land in one folder: a
    // second file of the same name must not silently replace the first.
    if (auto* List = dynamic_cast<TQLFileListTask*>(Parent()); List && !List->ClaimDestination(FDstFileName))
        throw Exception(Exception::Fmt(
            QStringLiteral("Die Datei \"%s\" wurde bereits von einer anderen Datei gleichen Namens erstellt."),
            FDstFileName));
    const QByteArray& Bytes = FStream->Bytes();
    if (!FSyncEach) {
        // The caller's own folder, synced once when all is copied.
        QFile File(FDstFileName);
        if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EFCreateError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden.\r\n%s"),
                                               FDstFileName, File.errorString()));
        if (File.write(Bytes) != Bytes.size() || !File.flush())
            throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"),
                                             FDstFileName, File.errorString()));
        File.close();
        if (File.error() != QFileDevice::NoError)
            throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"),
                                             FDstFileName, File.errorString()));
        return;
    }
    // replaced atomically: a crash leaves the old or the new file
    QSaveFile File(FDstFileName);
    if (!File.open(QIODevice::WriteOnly))
        throw EFCreateError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden.\r\n%s"),
                                           FDstFileName, File.errorString()));
    if (File.write(Bytes) != Bytes.size() || !RtlSaveFile::Commit(File))
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"),
                                         FDstFileName, File.errorString()));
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
                                         AFolder, QString::fromLocal8Bit(std::strerror(Err))));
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
    FillFileNameList(FSrcPath, QString(), FFilter, FIncludeSubDir, !FUseRelPath, *FFileList, [&] {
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
