// What a killed save left beside a file goes with the next good save of that
// file, and nothing else does; a save whose write failed leaves the file as
// it was.
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlStringList.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
// Sets the modification time of APath (not following a link) AAge seconds back.
void Age(const QString& APath, int AAge)
{
    timespec Times[2];
    clock_gettime(CLOCK_REALTIME, &Times[0]);
    Times[0].tv_sec -= AAge;
    Times[1] = Times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(APath).constData(), Times, AT_SYMLINK_NOFOLLOW), 0) << qPrintable(APath);
}

QStringList Listing(const QString& AFolder)
{
    return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// No file of this process may grow while it lives: every write(2) to a file
// fails with EFBIG, as on a full disk.
class TNoRoom {
public:
    TNoRoom()
    {
        FSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit None = FOld;
        None.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &None);
    }
    ~TNoRoom()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FSignal);
    }

private:
    rlimit FOld;
    void (*FSignal)(int);
};
}   // namespace

// Qt's own commit() reports such a save as done and leaves an empty file.
TEST(RtlSaveFile, ASaveWhoseWriteFailsKeepsTheOldFile)
{
    // one small write that stays in QSaveFile's buffer until the commit, and
    // one large enough to go to the file at once
    for (const int Size : {700, 100000}) {
        SCOPED_TRACE(Size);
        QTemporaryDir Dir;
        const QString F = Dir.filePath(QStringLiteral("BaseDataEx.dat"));
        ASSERT_TRUE(FxTest::WriteFile(F, "alt"));
        QSaveFile Save(F);
        ASSERT_TRUE(Save.open(QIODevice::WriteOnly));
        bool Committed;
        {
            TNoRoom Full;
            Save.write(QByteArray(Size, 'x'));
            Committed = RtlSaveFile::Commit(Save);
        }
        EXPECT_FALSE(Committed);
        EXPECT_EQ(FxTest::ReadFile(F), QByteArray("alt"));
        EXPECT_EQ(Listing(Dir.path()), QStringList{QStringLiteral("BaseDataEx.dat")});
    }
}

TEST(RtlSaveFile, AGoodSaveTakesAwayItsOwnStaleTemporariesOnly)
{
    QTemporaryDir Dir;
    const QString F = Dir.filePath(QStringLiteral("Liste.txt"));
    const int Old = RtlSaveFile::StaleSeconds + 60;
    struct TLeft {
        const char* Name;
        int Age;     // seconds
        bool Stays;
    } Left[] = {
        {"Liste.txt.AbCdEf", Old, false},
        {"Liste.txt.zzzzzz", Old, false},
        {"Liste.txt.GhIjKl", 5, true},             // a save of the same file still running
        {"Liste.txt.Ab1dEf", Old, true},           // not letters only
        {"Liste.txt.AbCdE", Old, true},            // five
        {"Liste.txt.AbCdEfG", Old, true},          // seven
        {"Liste.txt.bak01", Old, true},
        {"Andere.txt.AbCdEf", Old, true},          // another file's
        {"liste.txt.AbCdEf", Old, true},           // another file's, in another case
        {"Liste.txtXAbCdEf", Old, true},
    };
    for (const TLeft& L : Left) {
        ASSERT_TRUE(FxTest::WriteFile(Dir.filePath(QLatin1String(L.Name)), "halb"));
        Age(Dir.filePath(QLatin1String(L.Name)), L.Age);
    }
    ASSERT_TRUE(QDir().mkdir(Dir.filePath(QStringLiteral("Liste.txt.Ordner"))));
    Age(Dir.filePath(QStringLiteral("Liste.txt.Ordner")), Old);
    ASSERT_TRUE(FxTest::WriteFile(Dir.filePath(QStringLiteral("Ziel.dat")), "Ziel"));
    ASSERT_EQ(::symlink("Ziel.dat", QFile::encodeName(Dir.filePath(QStringLiteral("Liste.txt.Verweis"))).constData()), 0);
    Age(Dir.filePath(QStringLiteral("Liste.txt.Verweis")), Old);

    QStringList Expected{QStringLiteral("Liste.txt"), QStringLiteral("Liste.txt.Ordner"), QStringLiteral("Liste.txt.Verweis"),
                         QStringLiteral("Ziel.dat")};
    for (const TLeft& L : Left)
        if (L.Stays)
            Expected << QLatin1String(L.Name);
    Expected.sort();

    // A save that does not reach its rename removes nothing.
    {
        QSaveFile Cancelled(F);
        ASSERT_TRUE(Cancelled.open(QIODevice::WriteOnly));
        Cancelled.write("neu");
        Cancelled.cancelWriting();
        EXPECT_FALSE(RtlSaveFile::Commit(Cancelled));
    }
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("Liste.txt.AbCdEf"))));

    TStringList List;
    List.Add(QStringLiteral("eins"));
    List.SaveToFile(F);
    EXPECT_EQ(Listing(Dir.path()), Expected);
    EXPECT_EQ(FxTest::ReadFile(F), QByteArray("eins\r\n"));
}
