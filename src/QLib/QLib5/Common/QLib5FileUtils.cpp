/*
 * Splits texts and paths, and opens, replaces and extends files that others may be holding.
 * Exclusive access is a flock taken right after opening, so it binds only code that takes the same
 * lock. Appending goes through OpenFileRetry, which tries again until the lock is free; replacing
 * goes through LockForSave, whose handle stays locked until the new file is in place. The log
 * append queues threads on a mutex before it reaches the file lock.
 */
#include "QLib/QLib5/Common/QLib5FileUtils.h"

#include "QLib/RTL/RtlFileMask.h"
#include "QLib/RTL/RtlWin1252.h"
#include "QLib/RTL/RtlSaveFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace QLib5FileUtils {

// "a;b;c" split at ";" gives "a" and leaves "b;c", so a loop until AText is empty walks the parts
// from the front. "a;" ends after "a": the empty part behind a trailing separator is not reported.
// APart is cleared first, so both arguments must be different strings.
void SplitFirst(QString& AText, QChar AChar, QString& APart)
{
    APart.clear();
    if (AText.isEmpty())
        return;
    const qsizetype p = AText.indexOf(AChar);
    if (p >= 0) {
        APart = AText.left(p);
        AText = AText.mid(p + 1);
    } else {
        APart = AText;
        AText.clear();
    }
}

// "a;b;c" split at ";" gives "c" and leaves "a;b".
void SplitLast(QString& AText, QChar AChar, QString& APart)
{
    APart.clear();
    if (AText.isEmpty())
        return;
    const qsizetype p = AText.lastIndexOf(AChar);
    if (p >= 0) {
        APart = AText.mid(p + 1);
        AText = AText.left(p);
    } else {
        APart = AText;
        AText.clear();
    }
}

int64_t FileSizeByName(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return -1;
    QFileInfo fi(AFileName);
    // A plain name that is a folder counts as no file. With a mask the first name ListFolder
    // returns decides, so its order matters when several files match.
    if (!AFileName.contains(u'*') && !AFileName.contains(u'?'))
        return fi.exists() && !fi.isDir() ? int64_t(fi.size()) : -1;
    const QStringList names = RtlFileMask::ListFolder(fi.path(), fi.fileName(), RtlFileMask::lkFiles);
    if (names.isEmpty())
        return -1;
    return int64_t(QFileInfo(QDir(fi.path()).filePath(names.first())).size());
}

QString AddPathDelimiter(const QString& AFolder)
{
    if (AFolder.isEmpty())
        return QString();
    return AFolder.endsWith(u'/') ? AFolder : AFolder + u'/';
}

QString RemoveFileExt(const QString& AFileName)
{
    const qsizetype dot = AFileName.lastIndexOf(u'.');
    const qsizetype delim = AFileName.lastIndexOf(u'/');
    // A dot inside a folder name is no extension: "/a.b/c" has its last dot at 2 and its last "/"
    // at 4 and comes back unchanged.
    if (dot < 0 || dot < delim)
        return AFileName;
    return AFileName.left(dot);
}

QString ReplaceFileExt(const QString& AFileName, const QString& AExt)
{
    QString r = RemoveFileExt(AFileName);
    if (AExt.isEmpty())
        return r;
    if (!AExt.startsWith(u'.'))
        r += u'.';
    return r + AExt;
}

void ExtractLastFolder(QString& APath, QString& AFolder)
{
    // Repeated calls climb to the root and end there: "/a/" gives "a/" and leaves "/", the next
    // call gives "/" and leaves an empty path.
    if (APath.endsWith(u'/'))
        APath.chop(1);
    const qsizetype p = APath.lastIndexOf(u'/');
    if (p < 0) {
        AFolder = APath + u'/';
        APath.clear();
        return;
    }
    AFolder = APath.mid(p + 1) + u'/';
    APath = APath.left(p + 1);
}

namespace {
// Linux has no share modes; an advisory lock stands in for exclusive access
// among the program's own opens (also within one process, since every open
// has its own file description).
bool LockExclusive(TFileStream& AStream)
{
    const int fd = AStream.File().handle();
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

std::unique_ptr<TFileStream> TryOpenExclusive(const QString& AFileName, uint16_t AMode)
{
    auto fs = std::make_unique<TFileStream>(AFileName, AMode);
    if (!LockExclusive(*fs))
        throw EFOpenError(Exception::Fmt(
            QStringLiteral("Die Datei \"%s\" kann nicht geöffnet werden, sie wird von einem anderen Prozess verwendet."),
            AFileName));
    return fs;
}
}

std::unique_ptr<TFileStream> OpenFileRetry(const QString& AFileName, int ACount, int AMilliseconds)
{
    // The defaults make 20 attempts with 19 pauses of 100 ms, so about 1.9 seconds pass in waiting
    // before the error goes on. Whether the file exists is asked anew each time, as it may come or
    // go meanwhile.
    for (int attempt = 1;; ++attempt) {
        try {
            const uint16_t mode = QFileInfo::exists(AFileName) ? uint16_t(fmOpenReadWrite | fmShareExclusive)
                                                               : fmCreate;
            return TryOpenExclusive(AFileName, mode);
        } catch (const EFOpenError&) {
            if (attempt >= ACount)
                throw;
        } catch (const EFCreateError&) {
            if (attempt >= ACount)
                throw;
        }
        QThread::msleep(unsigned(std::max(0, AMilliseconds)));
    }
}

std::unique_ptr<TFileStream> OpenFileStreamWait(const QString& AFileName, bool ACreate, bool AReadOnly,
                                                int AMilliseconds, int ATries)
{
    for (int attempt = 1;; ++attempt) {
        uint16_t mode;
        // Asked on every attempt: without ACreate, a file that vanishes during the wait ends in
        // this error and not in the timeout. AReadOnly has no say in the mode of a file being
        // created.
        if (!QFileInfo::exists(AFileName)) {
            if (!ACreate)
                throw Exception(Exception::Fmt(QStringLiteral("File not exist \"%s\"."), AFileName));
            mode = fmCreate;
        } else {
            mode = uint16_t((AReadOnly ? fmOpenRead : fmOpenReadWrite) | fmShareExclusive);
        }
        try {
            return TryOpenExclusive(AFileName, mode);
        } catch (const EFileStreamError&) {
            if (attempt >= ATries)
                throw Exception(Exception::Fmt(QStringLiteral("Timeout: open file \"%s\"."), AFileName));
        }
        QThread::msleep(unsigned(std::max(0, AMilliseconds)));
    }
}

TSaveLock::~TSaveLock()
{
    // Closing the handle is what gives up the flock.
    if (FHandle >= 0)
        ::close(FHandle);
}

std::unique_ptr<TSaveLock> LockForSave(const QString& AFileName, int AMilliseconds, int ATries)
{
    QFileInfo info(AFileName);
    for (int attempt = 1;; ++attempt) {
        const bool exists = info.exists();
        // For a new file the folder is locked, so two savers of different new files in one folder
        // wait for each other.
        const QByteArray path = QFile::encodeName(exists ? info.absoluteFilePath() : info.absolutePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | (exists ? 0 : O_DIRECTORY));
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                return std::make_unique<TSaveLock>(fd);
            ::close(fd);
        }
        if (attempt >= ATries)
            throw Exception(Exception::Fmt(QStringLiteral("Timeout: open file \"%s\"."), AFileName));
        // the file may just have been renamed into place: look again at once
        if (!(fd < 0 && exists && errno == ENOENT))
            QThread::msleep(unsigned(std::max(0, AMilliseconds)));
        info.refresh();
    }
}

void SaveTextFile(const QString& AFileName, const QByteArray& AText)
{
    // Holding the old file while the new one is renamed over it keeps other
    // cooperating writers out for the whole replacement.
    auto hold = LockForSave(AFileName);
    QSaveFile f(AFileName);
    QString reason;
    if (!RtlSaveFile::Save(f, AText, &reason))
        throw EWriteError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht geschrieben werden.\r\n%s"),
                                         AFileName, reason));
}

void SaveTextFile(const QString& AFileName, const QString& AText)
{
    SaveTextFile(AFileName, RtlWin1252::FromUnicode(AText));
}

void AppendTextFile(const QString& AFileName, const QByteArray& AText)
{
    auto fs = OpenFileRetry(AFileName, 20, 100);
    // The end is sought after the lock is held; text another holder appended before that is then
    // kept and not overwritten.
    fs->Seek(0, TSeekOrigin::soEnd);
    fs->WriteBuffer(AText.constData(), AText.size());
    if (!fs->WriteOut())
        throw EWriteError(QStringLiteral("Stream-Schreibfehler"));
}

void CheckFileState(const QString& AFileName, bool AMustExist, const QString& APrefix)
{
    const QString pre = APrefix.isEmpty() ? QString() : APrefix + u' ';
    if (AFileName.isEmpty())
        throw Exception(pre + QStringLiteral("Der Dateiname ist leer"));
    // A folder of that name counts as existing too.
    const bool exists = QFileInfo::exists(AFileName);
    if (AMustExist && !exists)
        throw Exception(pre + Exception::Fmt(QStringLiteral("Die Datei\r\n\"%s\"\r\nexistiert nicht."), AFileName));
    if (!AMustExist && exists)
        throw Exception(pre + Exception::Fmt(QStringLiteral("Die Datei\r\n\"%s\"\r\nexistiert bereits."), AFileName));
}

namespace {
std::mutex& LogFileLock()
{
    static std::mutex m;
    return m;
}
}

void AppendToLogFile(const QString& AFileName, const QString& AText)
{
    // One mutex serves all log files. Without it, threads would collide on the file lock and sleep
    // through the retries of OpenFileRetry.
    std::lock_guard<std::mutex> guard(LogFileLock());
    if (AFileName.isEmpty())
        return;
    // Left to AppendTextFile, a missing folder would cost all the retries, with the mutex held,
    // and then raise.
    if (!QFileInfo(QFileInfo(AFileName).absolutePath()).isDir())
        return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss.zzz"))
                         + u' ' + AText + QStringLiteral("\r\n");
    AppendTextFile(AFileName, RtlWin1252::FromUnicode(line));
}

}
