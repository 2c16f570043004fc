/*
 * Hands out the next project number of an ISO week and turns a number into its folder and file
 * name. GetNewPrjNr opens the counter file, locks it, reads the stored counter, year and week,
 * steps or restarts the counter, writes the words back and formats the number. One descriptor
 * stays open from the lock to the return, since closing it gives up the lock and would let another
 * program read the old counter. The path functions work on the text alone.
 */
#include "Data/ProjectNumbers.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlSysError.h"
#include <QThread>
#include <cerrno>
#include <memory>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ProjectNumbers {
namespace {
// Nine tries have eight waits between them, so a held lock ends in the timeout after about 8 * 200
// = 1600 ms.
constexpr int OpenTries = 9;
constexpr int RetryWaitMs = 200;
constexpr uint16_t MaxCounter = 9999;

class TFd {
public:
    explicit TFd(int AFd) : FFd(AFd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    // A copy would close the same descriptor a second time.
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

[[noreturn]] void RaiseFileError(const QString& AText, const QString& AFileName, int AErrno)
{
    throw EInOutError(QStringLiteral("%1\r\n\"%2\"\r\n%3").arg(AText, AFileName, SysErrorMessage(AErrno)));
}

bool LockWhole(int AFd)
{
    // Length 0 from offset 0 covers the file to its end however far it grows, so an empty counter
    // file is locked too. F_SETLK returns at once instead of waiting.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return ::fcntl(AFd, F_SETLK, &lock) == 0;
}

uint16_t Word(const unsigned char* AData, int AIndex)
{
    return uint16_t(AData[2 * AIndex] | (AData[2 * AIndex + 1] << 8));
}

void PutWord(unsigned char* AData, int AIndex, uint16_t AValue)
{
    AData[2 * AIndex] = uint8_t(AValue & 0xFF);
    AData[2 * AIndex + 1] = uint8_t(AValue >> 8);
}

QString FormatNr(uint16_t AYear, uint16_t AWeek, uint16_t ACounter)
{
    // 2024, 7 and 12 give 2024070012; the fixed widths let GetPrjPathByNr cut the number apart
    // again.
    return QStringLiteral("%1%2%3")
        .arg(AYear, 4, 10, QLatin1Char('0'))
        .arg(AWeek, 2, 10, QLatin1Char('0'))
        .arg(ACounter, 4, 10, QLatin1Char('0'));
}
}

TIsoWeek IsoWeekOf(const QDate& ADate)
{
    int year = 0;
    const int week = ADate.weekNumber(&year);
    return TIsoWeek{uint16_t(year), uint16_t(week)};
}

QString CounterFileName(const QString& AProjectPath) { return AProjectPath + QStringLiteral("Project.dat"); }

QString GetNewPrjNr(const QString& AProjectPath, const QDate& AToday)
{
    const TIsoWeek today = IsoWeekOf(AToday);
    const QString fileName = CounterFileName(AProjectPath);
    const QByteArray path = fileName.toLocal8Bit();

    // Created empty and exclusively, so a file another program is filling is
    // never truncated; an empty file counts as nothing handed out yet, which
    // is read under the lock below like any other content.
    {
        // Closed at the end of this block, before the lock is taken: closing any descriptor of the
        // file later would drop the process's record lock on it.
        TFd created(::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (created.Get() < 0 && errno != EEXIST)
            RaiseFileError(QStringLiteral("Die Datei kann nicht erstellt werden."), fileName, errno);
    }

    std::unique_ptr<TFd> fd;
    for (int attempt = 1;; ++attempt) {
        fd = std::make_unique<TFd>(::open(path.constData(), O_RDWR | O_CLOEXEC));
        if (fd->Get() < 0)
            RaiseFileError(QStringLiteral("Die Datei kann nicht geöffnet werden."), fileName, errno);
        if (LockWhole(fd->Get()))
            break;
        if (errno != EACCES && errno != EAGAIN)
            RaiseFileError(QStringLiteral("Die Datei kann nicht gesperrt werden."), fileName, errno);
        fd.reset();
        if (attempt >= OpenTries)
            throw Exception(Exception::Fmt(QStringLiteral("Timeout beim Lesen von \r\n\"%s\""), fileName));
        QThread::msleep(RetryWaitMs);
    }

    unsigned char data[6] = {};
    const ssize_t got = ::pread(fd->Get(), data, sizeof data, 0);
    if (got < 0)
        RaiseFileError(QStringLiteral("Die Datei kann nicht gelesen werden."), fileName, errno);
    uint16_t counter = 0;
    uint16_t year = today.Year;
    uint16_t week = today.Week;
    // Six bytes are a full record and none a new file; one to five are refused rather than counted
    // from zero.
    if (got == ssize_t(sizeof data)) {
        counter = Word(data, 0);
        year = Word(data, 1);
        week = Word(data, 2);
    } else if (got != 0) {
        throw EInOutError(QStringLiteral("Die Zählerdatei ist beschädigt.\r\n\"%1\"").arg(fileName));
    }
    // Year and week compared as one: a clock set back keeps counting in the
    // stored week instead of restarting an earlier one whose numbers exist.
    if (year < today.Year || (year == today.Year && week < today.Week)) {
        // Stored 2024/52 against today's 2025/01 lands here, and the step below then gives number
        // 1.
        year = today.Year;
        week = today.Week;
        counter = 0;
    }
    if (counter >= MaxCounter)
        throw Exception(QStringLiteral("In dieser Woche können keine weiteren Projektnummern vergeben werden."));
    ++counter;

    PutWord(data, 0, counter);
    PutWord(data, 1, year);
    PutWord(data, 2, week);
    // The number leaves only after the new counter is synced; otherwise a crash could hand it out
    // again.
    if (::pwrite(fd->Get(), data, sizeof data, 0) != ssize_t(sizeof data) || ::fdatasync(fd->Get()) != 0)
        RaiseFileError(QStringLiteral("Die Datei kann nicht geschrieben werden."), fileName, errno);
    return FormatNr(year, week, counter);
}

bool IsValidPrjNr(const QString& ANr)
{
    if (ANr.size() != 10)
        return false;
    for (const QChar c : ANr)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString GetPrjPathByNr(const QString& AProjectPath, const QString& ANr)
{
    if (!IsValidPrjNr(ANr))
        return QString();
    // 2024070012 becomes 2024/07/0012/ behind AProjectPath, which must bring its own trailing
    // separator.
    return AProjectPath + ANr.mid(0, 4) + u'/' + ANr.mid(4, 2) + u'/' + ANr.mid(6, 4) + u'/';
}

QString GetPrjFileNameByNr(const QString& AProjectPath, const QString& ANr)
{
    const QString path = GetPrjPathByNr(AProjectPath, ANr);
    return path.isEmpty() ? QString() : path + ANr + QStringLiteral(".PRJ");
}
}
