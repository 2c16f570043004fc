/*
 * Renames through the system in one call, refuses empty names beforehand, and reports the outcome
 * as a bool, errno and an optional text.
 */
#include "QLib/RTL/RtlRename.h"
#include "QLib/RTL/RtlSysError.h"
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace RtlRename {
bool Rename(const QString& AFrom, const QString& ATo, TTarget ATarget, QString* AReason)
{
    const QByteArray from = QFile::encodeName(AFrom);
    const QByteArray to = QFile::encodeName(ATo);
    int result = -1;
    if (from.isEmpty() || to.isEmpty()) {
        errno = ENOENT;
    } else if (ATarget == rtReplace) {
        result = ::rename(from.constData(), to.constData());
    } else {
        result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // Some file systems (network and FUSE ones) know no RENAME_NOREPLACE;
        // there a look first is the best there is.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            // lstat looks at the name itself, so even a symbolic link that points nowhere counts
            // as taken and ends in EEXIST.
            struct stat st;
            if (::lstat(to.constData(), &st) == 0)
                errno = EEXIST;
            else
                result = ::rename(from.constData(), to.constData());
        }
    }
    if (result == 0)
        return true;
    // Building the text may change errno, so the value is kept here and put back before returning.
    const int err = errno;
    if (AReason)
        *AReason = SysErrorMessage(err);
    errno = err;
    return false;
}
}
