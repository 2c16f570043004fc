// What a killed save left beside a file goes with the next good save of that
// file, and nothing else does; a save whose write failed leaves the file as
// it was.
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlStringList.h"
#include "QLib/RTL/RtlSysError.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <csignal>
#include <functional>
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

// No file of this process may grow past ALimit bytes while it lives: a
// write(2) beyond that takes what fits and then fails with EFBIG, as on a
// full disk.
class TNoRoom {
public:
    explicit TNoRoom(rlim_t ALimit = 0)
    {
        FSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit None = FOld;
        None.rlim_cur = ALimit;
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

// A disk that takes part of the file: Qt names no cause for the short
// write, or "Unknown error" for a buffer that went out in part. Whatever the
// way the bytes come, the save says why in German and leaves the old file
// and nothing beside it.
TEST(RtlSaveFile, ASaveCutShortSaysWhyAndLeavesTheOldFile)
{
    const QByteArray Bytes(100000, 'x');
    const struct {
        const char* Name;
        std::function<bool(QSaveFile&, QString&)> Save;
    } Cases[] = {
        {"one block", [&](QSaveFile& F, QString& R) { return RtlSaveFile::Save(F, Bytes, &R); }},
        {"small writes",
         [&](QSaveFile& F, QString& R) {
             if (!F.open(QIODevice::WriteOnly))
                 return false;
             for (qsizetype At = 0; At < Bytes.size(); At += 1000)
                 if (!RtlSaveFile::Write(F, Bytes.constData() + At, 1000, &R))
                     return false;
             return RtlSaveFile::Commit(F, &R);
         }},
        {"a block whose rest fits the buffer",
         [&](QSaveFile& F, QString& R) {
             return F.open(QIODevice::WriteOnly) && RtlSaveFile::Write(F, Bytes.left(70000), &R)
                 && RtlSaveFile::Commit(F, &R);
         }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Dir;
        const QString F = Dir.filePath(QStringLiteral("Bild.tif"));
        ASSERT_TRUE(FxTest::WriteFile(F, "alt"));
        QString Reason;
        bool Saved;
        {
            QSaveFile File(F);
            TNoRoom Full(65536);
            Saved = C.Save(File, Reason);
        }
        EXPECT_FALSE(Saved);
        EXPECT_EQ(Reason.toStdString(), SysErrorMessage(EFBIG).toStdString());
        EXPECT_EQ(FxTest::ReadFile(F), QByteArray("alt"));
        EXPECT_EQ(Listing(Dir.path()), QStringList{QStringLiteral("Bild.tif")});
    }
    // with room, the same save goes through
    QTemporaryDir Dir;
    QSaveFile File(Dir.filePath(QStringLiteral("Bild.tif")));
    QString Reason;
    EXPECT_TRUE(RtlSaveFile::Save(File, Bytes, &Reason)) << Reason.toStdString();
    EXPECT_EQ(FxTest::ReadFile(Dir.filePath(QStringLiteral("Bild.tif"))), Bytes);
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
