// Project numbers handed out by several processes at once, the ISO week
// against GNU date, and the folders built from a number.
#include "QLib/RTL/RtlExceptions.h"
#include "Data/ProjectNumbers.h"
#include "support/TestHelpers.h"
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ProjectNumbers;
using FxTest::HaveTool;
using FxTest::RunTool;

namespace {
// Reads the file back as unsigned 16-bit words with od, so the stored bytes are checked from
// outside the program. simplified() folds od's padding and line end into single blanks, which
// gives text such as "9999 2022 42". A failed run returns a text that no expectation uses.
QString Od(const QString& AFile)
{
    QByteArray out;
    if (RunTool(QStringLiteral("od"), {QStringLiteral("-An"), QStringLiteral("-tu2"), AFile}, &out) != 0)
        return QStringLiteral("od failed");
    return QString::fromLatin1(out).simplified();
}

// Lays down the counter file by hand: counter, year and week, two bytes each, low byte first. Year
// 2022 is 0x07E6 and becomes E6 07. The ASSERT only leaves this helper; the calling test goes on.
void WriteCounter(const QString& AFile, uint16_t ACounter, uint16_t AYear, uint16_t AWeek)
{
    const unsigned char b[6] = {uint8_t(ACounter), uint8_t(ACounter >> 8), uint8_t(AYear), uint8_t(AYear >> 8),
                                uint8_t(AWeek), uint8_t(AWeek >> 8)};
    QFile f(AFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(b), 6);
}

// Each child asks ACount numbers and writes them to its pipe, one per line.
QStringList RunProcesses(const QString& AProjectPath, int AProcesses, int ACount)
{
    std::vector<std::pair<pid_t, int>> kids;
    for (int p = 0; p < AProcesses; ++p) {
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        const pid_t pid = ::fork();
        // The child must not fall back into the test body: it would run the remaining tests a
        // second time and remove the parent's temporary folder. So it catches the program's
        // exception itself and leaves through _exit, which runs no destructors or exit handlers.
        if (pid == 0) {
            ::close(fds[0]);
            // Exit status: 0 when all went well, 1 after an exception, 2 after an incomplete
            // write. The text of an exception travels through the pipe like a number.
            int rc = 0;
            for (int i = 0; i < ACount; ++i) {
                QByteArray line;
                try {
                    line = GetNewPrjNr(AProjectPath).toLatin1() + '\n';
                } catch (const Exception& e) {
                    line = "ERROR " + e.Message().toUtf8() + '\n';
                    rc = 1;
                }
                if (::write(fds[1], line.constData(), size_t(line.size())) != line.size())
                    rc = 2;
            }
            ::_exit(rc);
        }
        ::close(fds[1]);
        // The parent's write end is closed by now. Otherwise later children would inherit it, and
        // reading this pipe would never reach its end.
        kids.emplace_back(pid, fds[0]);
    }
    QStringList all;
    for (auto [pid, fd] : kids) {
        QByteArray data;
        char buf[4096];
        // Reads until the child has closed its end, and only then waits for it. Waiting first
        // could hang on a child that is blocked by a full pipe.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            data.append(buf, n);
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << data.constData();
        all += QString::fromUtf8(data).split(u'\n', Qt::SkipEmptyParts);
    }
    return all;
}
}

TEST(ProjectNumbers, ManyProcessesNeverShareANumber)
{
    if (!HaveTool(QStringLiteral("od")))
        GTEST_SKIP() << "od (coreutils) is missing";
    const TIsoWeek now = IsoWeekOf(QDate::currentDate());
    const QString prefix = QStringLiteral("%1%2").arg(now.Year, 4, 10, QLatin1Char('0')).arg(now.Week, 2, 10, QLatin1Char('0'));
    for (const int start : {-1, 17}) {   // -1: no counter file yet
        SCOPED_TRACE(start);
        QTemporaryDir dir;
        const QString path = dir.path() + u'/';
        if (start >= 0)
            WriteCounter(CounterFileName(path), uint16_t(start), now.Year, now.Week);
        const QStringList numbers = RunProcesses(path, 8, 50);
        ASSERT_EQ(numbers.size(), 400);
        const QSet<QString> unique(numbers.begin(), numbers.end());
        EXPECT_EQ(unique.size(), 400);
        // Without a file the first number is max(-1, 0) + 1 = 1; with a stored 17 it is 18.
        const int first = std::max(start, 0) + 1;
        // Checks for gaps as well as duplicates: after a stored 17 each counter from 18 to 417 has
        // to turn up exactly once among the 400 numbers.
        for (int c = first; c < first + 400; ++c)
            EXPECT_TRUE(unique.contains(prefix + QStringLiteral("%1").arg(c, 4, 10, QLatin1Char('0')))) << c;
        // The file keeps the last number handed out, not the next one: 18 + 399 = 417.
        EXPECT_EQ(Od(CounterFileName(path)), QStringLiteral("%1 %2 %3").arg(first + 399).arg(now.Year).arg(now.Week));
    }
}

TEST(ProjectNumbers, CounterRestartsEachWeekAndStopsAt9999)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u'/';
    const QString file = CounterFileName(path);
    // Four digits of ISO year, two of ISO week, four of counter: 2022, 42, 0001.
    EXPECT_EQ(GetNewPrjNr(path, QDate(2022, 10, 20)), QStringLiteral("2022420001"));
    EXPECT_EQ(GetNewPrjNr(path, QDate(2022, 10, 21)), QStringLiteral("2022420002"));
    EXPECT_EQ(GetNewPrjNr(path, QDate(2022, 10, 24)), QStringLiteral("2022430001"));   // next week
    // 31 December 2024 is a Tuesday, and the Thursday of its week falls in 2025, so the week is 01
    // of 2025.
    EXPECT_EQ(GetNewPrjNr(path, QDate(2024, 12, 31)), QStringLiteral("2025010001"));   // ISO year 2025
    // A week lower than the stored one (a clock set back) keeps counting.
    EXPECT_EQ(GetNewPrjNr(path, QDate(2024, 12, 20)), QStringLiteral("2025010002"));

    // The stored week is that of the date asked for, so the counter would go on to 10000, which no
    // longer fits the four digits.
    WriteCounter(file, 9999, 2022, 42);
    try {
        GetNewPrjNr(path, QDate(2022, 10, 20));
        ADD_FAILURE() << "counter past 9999 accepted";
    } catch (const Exception&) {
    }
    if (HaveTool(QStringLiteral("od"))) {
        // The refused call must leave the stored counter as it was.
        EXPECT_EQ(Od(file), QStringLiteral("9999 2022 42"));
    }

    QFile::resize(file, 3);   // torn file: refused, never taken for a new week
    EXPECT_THROW(GetNewPrjNr(path, QDate(2022, 10, 20)), EInOutError);
    EXPECT_THROW(GetNewPrjNr(dir.path() + QStringLiteral("/missing/"), QDate(2022, 10, 20)), EInOutError);
}

TEST(ProjectNumbers, LockedFileTimesOut)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u'/';
    const QString file = CounterFileName(path);
    WriteCounter(file, 3, 2022, 42);
    // The pipe tells the parent when to start. Without it the parent could ask for a number before
    // the child holds the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {   // holds the lock as another program would
        const int fd = ::open(file.toLocal8Bit().constData(), O_RDWR);
        // Zeroed members leave l_start and l_len at 0, which locks the file from its beginning to
        // its end, however long it gets.
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        ::fcntl(fd, F_SETLK, &l);
        (void)::write(ready[1], "x", 1);
        ::sleep(5);
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    try {
        // The lock has to come from another process, since fcntl locks never conflict within one.
        // The call must give up within the child's five seconds; after that the lock is gone and a
        // number would come back.
        GetNewPrjNr(path, QDate(2022, 10, 20));
        ADD_FAILURE() << "no timeout";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Timeout beim Lesen von \r\n\"%1\"").arg(file));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The end of the child frees the lock. The stored 3 gives 4, so the attempt that timed out
    // used up no number.
    EXPECT_EQ(GetNewPrjNr(path, QDate(2022, 10, 20)), QStringLiteral("2022420004"));
}

TEST(ProjectNumbers, IsoWeekMatchesGnuDate)
{
    if (!HaveTool(QStringLiteral("date")))
        GTEST_SKIP() << "date (coreutils) is missing";
    QStringList dates;
    // Sixteen days around each turn of the year, where ISO year and calendar year can differ: 1
    // January 2021 belongs to week 53 of 2020.
    for (int year : {2020, 2021, 2024, 2026, 2027, 2032})
        for (QDate d(year - 1, 12, 24); d <= QDate(year, 1, 8); d = d.addDays(1))
            dates << d.toString(Qt::ISODate);
    // 37 days are five weeks and two days, so each step lands on another weekday than the one
    // before.
    for (QDate d(2025, 1, 1); d.year() == 2025; d = d.addDays(37))
        dates << d.toString(Qt::ISODate);
    for (const QString& text : dates) {
        QByteArray out;
        // %G is the ISO year and %V the two-digit ISO week. %Y would give the calendar year and
        // differ around New Year.
        ASSERT_EQ(RunTool(QStringLiteral("date"), {QStringLiteral("-d"), text, QStringLiteral("+%G%V")}, &out), 0);
        const TIsoWeek w = IsoWeekOf(QDate::fromString(text, Qt::ISODate));
        EXPECT_EQ(QStringLiteral("%1%2").arg(w.Year).arg(w.Week, 2, 10, QLatin1Char('0')), QString::fromLatin1(out).trimmed())
            << qPrintable(text);
    }
}

TEST(ProjectNumbers, FoldersOnlyForTenDigits)
{
    const QString p = QStringLiteral("/data/Project/");
    EXPECT_EQ(GetPrjPathByNr(p, QStringLiteral("2022420007")), QStringLiteral("/data/Project/2022/42/0007/"));
    EXPECT_EQ(GetPrjFileNameByNr(p, QStringLiteral("2022420007")), QStringLiteral("/data/Project/2022/42/0007/2022420007.PRJ"));
    // Nine and eleven digits fail by length. The others have ten characters: a path with "..", ten
    // dots, and full-width digits, which Unicode counts as digits but which must not become folder
    // names.
    for (const char* bad : {"123", "202242000", "20224200071", "2022/../07", "..........", "２０２２420007"})
        EXPECT_EQ(GetPrjPathByNr(p, QString::fromUtf8(bad)), QString()) << bad;
}
