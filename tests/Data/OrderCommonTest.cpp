/*
 * Checks the crop calculation for an order picture and the tasks that rename, delete, copy and zip
 * order folders. The folder tests build real files in a temporary directory, run a task with
 * Execute, and then compare its result, its message and what is left on disk. The zip tests extend
 * that fixture with four source files and let outside tools read the archive. Some tests change a
 * folder's mode or the process's file size limit and must put it back before they end, since later
 * tests run in the same process.
 */
#include "Data/OrderCommon.h"
#include "QLib/QLib4/Graphic/QLib4GraphicTask.h"
#include "support/TestHelpers.h"
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// Creates missing parent folders too. A failed ASSERT leaves only this helper; the calling test
// runs on.
void WriteFile(const QString& AFileName, const QByteArray& AData)
{
    QDir().mkpath(QFileInfo(AFileName).path());
    QFile F(AFileName);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(AData);
}

QByteArray Noise(int ASize)
{
    // The size is also the seed, so a given size yields the same bytes in every run. Random bytes
    // hardly compress, which keeps the packed size close to the source size.
    QByteArray B(ASize, Qt::Uninitialized);
    QRandomGenerator G(ASize);
    for (char& C : B)
        C = char(G.generate());
    return B;
}
}

TEST(CalcOrderClipTest, OffsetsTurnBackToTheStoredPicture)
{
    // 4000 x 3000, shorter side 3000; crop frame 4:3 of full size
    struct Case {
        // In hundredths of a degree: 9000 is a quarter turn and comes back as Rotate 90.
        int32_t Angle90;
        // Fractions of the shorter side, measured in the turned picture: 0.1 * 3000 = 300 pixels.
        double DX, DY;
        // The same offset in pixels of the unturned picture.
        int32_t PixDX, PixDY;
    };
    // At 9000 an offset to the right becomes one along negative Y, at 18000 both signs flip, and
    // -9000 moves like 27000. In the last row 0.0015 * 3000 = 4.5 must give 4, where rounding
    // halves away from zero would give 5.
    const Case Cases[] = {
        {0, 0.1, 0.0, 300, 0},      {9000, 0.1, 0.0, 0, -300}, {18000, 0.1, 0.05, -300, -150},
        {27000, 0.1, 0.0, 0, 300},  {-9000, 0.1, 0.0, 0, 300},
        // 0.0005 * 3000 = 1.5 and 0.0025 * 3000 = 7.5: halves go to the even pixel
        {0, 0.0005, 0.0025, 2, 8},  {0, -0.0005, 0.0015, -2, 4},
    };
    for (const Case& C : Cases) {
        const TOrderClip Got = CalcOrderClip(4000, 3000, C.Angle90, 1.5, C.DX, C.DY, 0.75, 0.8);
        // CalcClipRect takes the aspect the other way up, so 0.75 goes in as 1 / 0.75.
        const auto Expected = QLib4GraphicTask::CalcClipRect(4000, 3000, 1 / 0.75, 0.8, C.PixDX, C.PixDY);
        EXPECT_EQ(Got.ClipRect.ToQRect(), Expected.ToQRect()) << C.Angle90 << " " << C.DX << " " << C.DY;
        // The sign is kept: -9000 gives -90, not 270, although its offsets equal those of 27000.
        EXPECT_EQ(Got.Rotate, C.Angle90 / 100);
        EXPECT_EQ(Got.RotateOffset, 1.5);
    }
    // 45 degrees is no quarter turn, and the offsets can only be turned back for quarter turns.
    EXPECT_THROW(CalcOrderClip(4000, 3000, 4500, 0, 0, 0, 0.75, 1), Exception);
}

class OrderFolders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FTmp.isValid()); }
    // A trailing slash in ARel is kept; the tasks get their folders in that form.
    QString P(const QString& ARel) const { return FTmp.path() + u'/' + ARel; }
    QTemporaryDir FTmp;
};

TEST_F(OrderFolders, RenameFindsTheFirstFreeName)
{
    QDir().mkpath(P("src/sub"));
    WriteFile(P("src/sub/a.txt"), "a");
    // "N" and "N (1)" are taken, so the search has to go on to "N (2)".
    QDir().mkpath(P("N"));
    QDir().mkpath(P("N (1)"));
    TRenameDirectoryTask Task(nullptr, P("src/"), P("N/"));
    ASSERT_EQ(Task.Execute(), trOK) << Task.ErrorMsg().toStdString();
    EXPECT_EQ(Task.RenamedTo(), P("N (2)/"));
    EXPECT_TRUE(QFileInfo::exists(P("N (2)/sub/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(P("src")));
    // nothing there any more: no error, nothing moved
    ASSERT_EQ(Task.Execute(), trOK);
    // The second run clears the name found by the first, so an empty RenamedTo means that nothing
    // was moved.
    EXPECT_TRUE(Task.RenamedTo().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(P("N (3)")));
}

TEST_F(OrderFolders, FailedMoveIsReported)
{
    QDir().mkpath(P("src"));
    WriteFile(P("blocker"), "x");   // a file where the target's parent folder should be
    TRenameDirectoryTask Task(nullptr, P("src/"), P("blocker/N/"));
    // The failure arrives as an exception, not as a result value, and the source folder must still
    // be there afterwards.
    EXPECT_THROW(Task.Execute(), ETaskException);
    EXPECT_TRUE(QFileInfo(P("src")).isDir());
}

TEST_F(OrderFolders, DeleteWithAndWithoutTheFolder)
{
    WriteFile(P("d/x/y.txt"), "y");
    WriteFile(P("d/z.txt"), "z");
    // With false the contents go, subfolders included, but the folder itself stays for the next
    // task to remove.
    TDeleteDirectoryTask Keep(nullptr, P("d/"), false);
    ASSERT_EQ(Keep.Execute(), trOK);
    EXPECT_TRUE(QDir(P("d")).isEmpty());
    TDeleteDirectoryTask Remove(nullptr, P("d/"), true);
    ASSERT_EQ(Remove.Execute(), trOK);
    EXPECT_FALSE(QFileInfo::exists(P("d")));
    EXPECT_EQ(Remove.Execute(), trOK);   // missing folder
}

TEST(OrderFoldersProtected, DeleteNamesWhatCouldNotBeRemoved)
{
    // Mode bits do not hold back root, so the locked folder below only works for an ordinary user.
    if (FxTest::RanAsNobody())
        return;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path() + QStringLiteral("/1 CD01/");
    WriteFile(d + "a.jpg", "a");
    WriteFile(d + "Klasse/gesperrt/b.jpg", "b");
    const QByteArray locked = QFile::encodeName(d + "Klasse/gesperrt");
    // Removing a file needs write permission on its folder, not on the file. Without it b.jpg must
    // stay, and with it both folders above.
    ASSERT_EQ(::chmod(locked.constData(), 0555), 0);
    TDeleteDirectoryTask Task(nullptr, d, true);
    try {
        Task.Execute();
        ADD_FAILURE() << "a folder that stays was reported as deleted";
    } catch (const Exception& e) {
        // The message names the file that blocked the deletion, not the folder the task was given.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Die Datei\r\n\"%1Klasse/gesperrt/b.jpg\"\r\nkann nicht gelöscht werden.").arg(d));
    }
    // What could be deleted is gone despite the error; nothing is rolled back. The mode is
    // restored afterwards so that the temporary directory can be cleared.
    EXPECT_FALSE(QFileInfo::exists(d + "a.jpg"));
    ::chmod(locked.constData(), 0755);
}

TEST_F(OrderFolders, CopyChecksTheSize)
{
    WriteFile(P("empty.bin"), QByteArray());
    // The folder "out" does not exist yet, so the task has to create it. A size of 0 is a valid
    // result, not a sign of failure.
    TCopyFileTask Empty(nullptr, P("empty.bin"), P("out/empty.bin"));
    EXPECT_EQ(Empty.Execute(), trOK) << Empty.ErrorMsg().toStdString();
    EXPECT_EQ(Empty.DstFileSize(), 0);
    EXPECT_EQ(Empty.Name(), QStringLiteral("Kopieren von: empty.bin"));

    TCopyFileTask Missing(nullptr, P("none.bin"), P("out/none.bin"));
    EXPECT_THROW(Missing.Execute(), Exception);
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(QFileInfo::exists(P("out/none.bin")));
}

class ZipTaskTest : public OrderFolders {
protected:
    void SetUp() override
    {
        // Has to come first, since the paths below lie in the temporary directory it checks.
        OrderFolders::SetUp();
        FOrder = P("2026510007 CD01/");
        // The order matters: the archive test expects its entries in this sequence. The last name
        // has umlauts to test how names are encoded.
        FFiles << FOrder + "0001_A.jpg" << FOrder + "2026510007_004.BST" << FOrder + "Projekt.QBP"
               << FOrder + QString::fromUtf8("Übersicht Größe.txt");
        WriteFile(FFiles[0], Noise(300000));
        WriteFile(FFiles[1], QByteArray(50000, 'B'));
        WriteFile(FFiles[2], QByteArray(20000, 'Q'));
        WriteFile(FFiles[3], QByteArray(8000, 't'));
        FZip = P("2026510007_004.zip");
    }
    QString FOrder;
    QStringList FFiles;
    QString FZip;
};

TEST_F(ZipTaskTest, StandardArchiveReadByOtherTools)
{
    FX_REQUIRE_TOOL("unzip");
    FX_REQUIRE_TOOL("zipinfo");
    FX_REQUIRE_TOOL("python3");
    // The task gets the address of the list, so FFiles must outlive it.
    TZipTask Task(nullptr, &FFiles, FZip);
    Task.SetBasePath(FOrder);
    QStringList Reports;
    Task.SetOnProgress([&](TQLCustomTask* Sender, TProgressMode Mode, const QString& Msg, bool&) {
        if (Sender == &Task && Mode == pmProgress)
            Reports << Msg;
    });
    ASSERT_EQ(Task.Execute(), trOK) << Task.ErrorMsg().toStdString();
    EXPECT_EQ(Task.Name(), QStringLiteral("Zip-Datei erstellen"));
    ASSERT_FALSE(Reports.isEmpty());
    EXPECT_EQ(Reports.first(), QStringLiteral("Start"));
    EXPECT_TRUE(Reports.contains(QStringLiteral("0001_A.jpg")));

    EXPECT_EQ(FxTest::RunTool("unzip", {"-tq", FZip}), 0);
    QByteArray Info;
    ASSERT_EQ(FxTest::RunTool("zipinfo", {FZip}, &Info), 0);
    const QString Text = QString::fromUtf8(Info);
    EXPECT_TRUE(Text.contains(QRegularExpression(R"((?m)^\S+\s.*\bstor\b.*0001_A\.jpg$)"))) << Info.toStdString();
    EXPECT_TRUE(Text.contains(QRegularExpression(R"((?m)^\S+\s.*\bstor\b.*Projekt\.QBP$)"))) << Info.toStdString();
    // zipinfo writes "stor" for stored entries and "def" plus one more character for deflated
    // ones. The picture and the .QBP are stored, the .BST is packed.
    EXPECT_TRUE(Text.contains(QRegularExpression(R"((?m)^\S+\s.*\bdef\S\b.*2026510007_004\.BST$)"))) << Info.toStdString();

    // Python's reader: names as in the order folder, contents equal
    QByteArray Out, Err;
    // testzip reads every entry against its checksum and returns None if all match. In the printed
    // lines compress type 0 is stored and 8 is deflated.
    const QString Script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist(): print(i.filename, i.file_size, i.compress_type)\n");
    ASSERT_EQ(FxTest::RunTool("python3", {"-c", Script, FZip}, &Out, &Err), 0) << Err.toStdString();
    const QStringList Lines = QString::fromUtf8(Out).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(Lines, (QStringList{"0001_A.jpg 300000 0", "2026510007_004.BST 50000 8", "Projekt.QBP 20000 0",
                                  QString::fromUtf8("Übersicht Größe.txt 8000 8")}));
}

TEST_F(ZipTaskTest, UnreadableSourceFailsAndLeavesNoZip)
{
    // The missing file comes last, so three good entries precede the error and still no partial
    // zip may remain.
    FFiles << FOrder + "missing.jpg";
    TZipTask Task(nullptr, &FFiles, FZip);
    Task.SetBasePath(FOrder);
    EXPECT_THROW(Task.Execute(), ETaskException);
    EXPECT_TRUE(Task.ErrorMsg().contains(QStringLiteral("missing.jpg")));
    EXPECT_FALSE(QFileInfo::exists(FZip));
}

TEST_F(ZipTaskTest, CancelDuringWritingLeavesNoZip)
{
    TZipTask Task(nullptr, &FFiles, FZip);
    Task.SetOnProgress([&](TQLCustomTask*, TProgressMode Mode, const QString& Msg, bool& Abort) {
        // The .BST is the second file, so the abort comes after the first has been reported.
        if (Mode == pmProgress && Msg.endsWith(QLatin1String(".BST")))
            Abort = true;
    });
    EXPECT_THROW(Task.Execute(), EUserAbort);
    EXPECT_EQ(Task.TaskResult(), trUserAbort);
    EXPECT_FALSE(QFileInfo::exists(FZip));
}

// A disk that refuses a file of the zip's size: the reason reaches the
// photographer in German, libzip's words only in brackets.
TEST_F(ZipTaskTest, AZipTheDiskRefusesIsReportedInGerman)
{
    TZipTask Task(nullptr, &FFiles, FZip);
    Task.SetBasePath(FOrder);
    rlimit Old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
    // By default this signal ends the process when a write exceeds the limit. Ignored, it lets the
    // write fail with an error the task can report.
    const auto OldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Small = Old;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without special rights.
    Small.rlim_cur = 100000;   // the stored picture alone is larger
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    EXPECT_THROW(Task.Execute(), ETaskException);
    ::setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldSignal);
    const QString Error = Task.ErrorMsg();
    EXPECT_TRUE(Error.contains(QStringLiteral("Fehler beim Schreiben der Datei \"%1\"").arg(FZip))) << Error.toStdString();
    const QString German = QStringLiteral("Die Datei kann nicht geschrieben werden: Die Datei ist zu groß (");
    EXPECT_TRUE(Error.contains(German)) << Error.toStdString();
    // Looks only at the text up to the opening bracket, as the English words may follow inside it.
    EXPECT_FALSE(Error.left(Error.indexOf(German) + German.size()).contains(QStringLiteral("large")))
        << Error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(FZip));
}

TEST(ZipEntryNameTest, NeverLeavesTheBaseFolder)
{
    // EntryName works on the paths alone, so the task needs no file list as long as it is not
    // executed.
    TZipTask Task(nullptr, nullptr, QStringLiteral("/tmp/x.zip"));
    Task.SetBasePath(QStringLiteral("/data/order/"));
    EXPECT_EQ(Task.EntryName(QStringLiteral("/data/order/sub/a.jpg")), QStringLiteral("sub/a.jpg"));
    EXPECT_THROW(Task.EntryName(QStringLiteral("/data/other/a.jpg")), Exception);
    TZipTask Bare(nullptr, nullptr, QStringLiteral("/tmp/x.zip"));
    // Without a base path only the bare file name is left, so files of the same name in different
    // folders get equal entry names.
    EXPECT_EQ(Bare.EntryName(QStringLiteral("/data/other/a.jpg")), QStringLiteral("a.jpg"));
}
