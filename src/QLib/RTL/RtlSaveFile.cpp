#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

// What a device says when nothing set its error text.
bool NoCause(const QString& AText)
{
    return AText.isEmpty() || AText == QLatin1String("Unknown error")
        || AText == QCoreApplication::translate("QIODevice", "Unknown error");
}

// The German cause of the failed write or flush of AFile. A buffer that
// went out only in part leaves no cause behind; the next try of its rest
// meets the full disk again, and the system then names it.
QString CauseOf(QFileDevice& AFile)
{
    if (NoCause(AFile.errorString()))
        AFile.flush();
    const QString Text = AFile.errorString();
    return NoCause(Text) ? QStringLiteral("Die Daten wurden nicht vollständig geschrieben") : SysErrorText(Text);
}
}

namespace RtlSaveFile {
bool Commit(QSaveFile& AFile, QString* AReason)
{
    // Qt's commit() writes out its buffer without looking at the result and
    // puts the temporary over the file all the same: on a full disk a good
    // file became an empty one. So the buffer goes to the disk here first,
    // and a save that lost any byte on the way is given up. The cause is
    // taken before the temporary goes: closing it clears the file's error.
    if (AFile.isOpen()) {
        QString reason;
        if (AFile.error() != QFileDevice::NoError || !AFile.flush())
            reason = CauseOf(AFile);
        else if (::fsync(AFile.handle()) != 0)
            reason = SysErrorMessage(errno);
        if (!reason.isNull()) {
            AFile.cancelWriting();
            AFile.commit();   // takes the temporary away
            if (AReason)
                *AReason = reason;
            return false;
        }
    }
    if (!AFile.commit() || AFile.error() != QFileDevice::NoError) {
        if (AReason)
            *AReason = SysErrorText(AFile.errorString());
        return false;
    }
    RemoveStaleTemporaries(AFile.fileName());
    return true;
}

bool Write(QSaveFile& AFile, const char* AData, qint64 ASize, QString* AReason)
{
    // A short write is no error to Qt: the rest is offered again, which
    // either goes through or fails with the system's cause.
    qint64 Done = 0;
    while (Done < ASize) {
        const qint64 N = AFile.write(AData + Done, ASize - Done);
        if (N <= 0)
            break;
        Done += N;
    }
    if (Done == ASize && AFile.error() == QFileDevice::NoError)
        return true;
    const QString Reason = CauseOf(AFile);
    AFile.cancelWriting();
    if (AReason)
        *AReason = Reason;
    return false;
}

bool Save(QSaveFile& AFile, const QByteArray& ABytes, QString* AReason)
{
    if (!AFile.isOpen() && !AFile.open(QIODevice::WriteOnly)) {
        if (AReason)
            *AReason = SysErrorText(AFile.errorString());
        return false;
    }
    const qint64 Start = AFile.pos();
    if (!Write(AFile, ABytes, AReason))
        return false;
    // What the file holds, asked of the file system, before it replaces
    // the old one.
    if (AFile.flush() && AFile.size() != Start + ABytes.size()) {
        const QString Reason = QStringLiteral("Die Datei hat %1 statt %2 Bytes").arg(AFile.size()).arg(Start + ABytes.size());
        AFile.cancelWriting();
        AFile.commit();
        if (AReason)
            *AReason = Reason;
        return false;
    }
    return Commit(AFile, AReason);
}

bool SyncFolderOf(const QString& AFileName, QString* AReason)
{
    const int Fd = ::open(QFile::encodeName(QFileInfo(AFileName).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int Err = errno;
    bool Synced = Fd < 0 && (Err == EACCES || Err == EPERM);
    if (Fd >= 0) {
        Synced = ::fsync(Fd) == 0;
        Err = errno;
        Synced = Synced || Err == EINVAL || Err == EROFS || Err == ENOTSUP;
        ::close(Fd);
    }
    if (!Synced && AReason)
        *AReason = SysErrorMessage(Err);
    return Synced;
}

void RemoveStaleTemporaries(const QString& AFileName)
{
    const QFileInfo Info(AFileName);
    if (Info.fileName().isEmpty())
        return;
    const QByteArray Prefix = QFile::encodeName(Info.fileName()) + '.';
    // A plain walk over the folder: the picture folders hold thousands of
    // files, and only names are compared until one matches.
    DIR* Dir = ::opendir(QFile::encodeName(Info.absolutePath()).constData());
    if (!Dir)
        return;
    const int Fd = ::dirfd(Dir);
    const std::time_t Now = std::time(nullptr);
    while (const dirent* E = ::readdir(Dir)) {
        const size_t Len = std::strlen(E->d_name);
        if (Len != size_t(Prefix.size()) + 6 || std::memcmp(E->d_name, Prefix.constData(), size_t(Prefix.size())) != 0)
            continue;
        bool Letters = true;
        for (size_t I = size_t(Prefix.size()); I < Len && Letters; ++I)
            Letters = IsLetter(E->d_name[I]);
        struct stat St;
        if (!Letters || ::fstatat(Fd, E->d_name, &St, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(St.st_mode) ||
            Now - St.st_mtime < StaleSeconds)
            continue;
        ::unlinkat(Fd, E->d_name, 0);
    }
    ::closedir(Dir);
}
}   // namespace RtlSaveFile
