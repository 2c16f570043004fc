/*
 * Asks the C library, the kernel and Qt for the user and machine facts on each call and caches
 * nothing.
 */
#include "Platform/SystemInfo.h"
#include <QFile>
#include <QSysInfo>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <vector>

namespace Platform {
QString LoginName()
{
    // sysconf gives -1 when the system states no limit; the buffer then gets 16384 bytes.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, so result is checked too. pw_name
    // points into buf, so it is converted before buf goes away.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result)
        return QString::fromLocal8Bit(result->pw_name);
    return QString();
}

uint64_t TotalPhysicalMemory()
{
    struct sysinfo si {};
    if (::sysinfo(&si) != 0)
        return 0;
    // totalram counts units of mem_unit bytes; the cast makes the product 64 bits wide.
    return uint64_t(si.totalram) * si.mem_unit;
}

uint64_t AvailPhysicalMemory()
{
    // MemAvailable counts the reclaimable cache, as Windows' figure does.
    QFile f(QStringLiteral("/proc/meminfo"));
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            const QByteArray line = f.readLine();
            if (line.startsWith("MemAvailable:")) {
                const QList<QByteArray> parts = line.simplified().split(' ');
                bool ok = false;
                const uint64_t kb = parts.size() >= 2 ? parts[1].toULongLong(&ok) : 0;
                if (ok)
                    return kb * 1024;
            }
        }
    }
    struct sysinfo si {};
    if (::sysinfo(&si) != 0)
        return 0;
    return uint64_t(si.freeram) * si.mem_unit;
}

QString SystemVersionName()
{
    return QSysInfo::prettyProductName();
}
}
