/*
 * Makes a nearly full file system by mounting a tmpfs and writing a filler file sized from the
 * free space that statvfs reports. FFolder is set as soon as the mount holds and the destructor
 * goes by it, so a Mount that fails later is still unmounted.
 */
#include "support/FullDisk.h"
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace FxTest {
TFullDisk::~TFullDisk()
{
    // MNT_DETACH takes the mount out of the tree even while a file in it is still open.
    if (!FFolder.isEmpty())
        ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
}

bool TFullDisk::Mount(const QString& AFolder, qint64 AFree, QString& AWhy)
{
    if (!QDir().mkpath(AFolder)) {
        AWhy = QStringLiteral("cannot make ") + AFolder;
        return false;
    }
    const QByteArray Path = QFile::encodeName(AFolder);
    // room for the filler and what is to stay free, in whole pages
    const QByteArray Options = "size=" + QByteArray::number(AFree + (1 << 20)) + ",mode=0700";
    if (::mount("tmpfs", Path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, Options.constData()) != 0) {
        AWhy = QStringLiteral("mounting a tmpfs needs root: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    FFolder = AFolder;
    struct statvfs Info;
    if (::statvfs(Path.constData(), &Info) != 0) {
        AWhy = QStringLiteral("statvfs failed");
        return false;
    }
    // With 4096-byte pages and AFree 5000 the tmpfs gets 258 pages, Room is 1056768 and the filler
    // 1051768 bytes; that occupies 257 pages and leaves one, 4096 bytes.
    const qint64 Room = qint64(Info.f_bavail) * qint64(Info.f_frsize);
    QFile Fill(AFolder + u'/' + QLatin1String(FillName));
    if (!Fill.open(QIODevice::WriteOnly) || Fill.write(QByteArray(Room - AFree, '\0')) != Room - AFree || !Fill.flush()) {
        AWhy = QStringLiteral("cannot fill the tmpfs: ") + Fill.errorString();
        return false;
    }
    return true;
}
}
