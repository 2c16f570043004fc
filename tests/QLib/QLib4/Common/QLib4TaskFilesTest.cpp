// Folder listings as task trees: children per file in the right order and
// place, the copy through memory and its size check.
#include "QLib/QLib4/Common/QLib4TaskFiles.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>

namespace {

// Src() and Dst() end in a slash, so tests append relative names directly and can compare whole
// paths as text. SetUp creates the source folder alone; the destination is left for the tasks to
// make.
class QLib4TaskFilesTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Src() const { return Dir.filePath(QStringLiteral("src")) + QLatin1Char('/'); }
    QString Dst() const { return Dir.filePath(QStringLiteral("dst")) + QLatin1Char('/'); }
    // Creates the missing folders on the way to the file. The ASSERT leaves this helper alone, not
    // the calling test. The data is on disk on return, because F closes when it goes out of scope.
    void Put(const QString& ARel, const QByteArray& AData)
    {
        const QString Path = Src() + ARel;
        QDir().mkpath(QFileInfo(Path).path());
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(AData);
    }
    // A file that cannot be opened reads as empty, so a missing file and an empty one look alike.
    // The tests therefore compare with content that is not empty.
    static QByteArray Read(const QString& APath)
    {
        QFile F(APath);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }
    void SetUp() override { QDir().mkpath(Src()); }
};

// Remembers the files it was made for and does nothing.
class TNoteTask : public TQLFileTask {
public:
    using TQLFileTask::TQLFileTask;
};

// Gives one line "source -> destination" per child, in list order, so one comparison covers
// selection, order and target. The cast is unchecked: the list must have been built with a class
// derived from TQLFileTask.
QStringList ChildNames(const TQLTask& ATask)
{
    QStringList Result;
    for (int I = 0; I < ATask.Count(); ++I) {
        auto* F = static_cast<TQLFileTask*>(ATask.Items(I));
        Result << F->SrcFileName() + QStringLiteral(" -> ") + F->DstFileName();
    }
    return Result;
}

TEST_F(QLib4TaskFilesTest, EmptyFolderIsAnEmptyTask)
{
    TQLFileListTask List(nullptr, Src(), Dst(), QStringLiteral("*.*"), FileTaskClass<TNoteTask>());
    QStringList Modes;
    // The modes are kept as numbers: 0, 1, 3, 8 and 9 are started, opened, ended, closed and
    // finished. There is no 2 (progress), because that is reported for a child and this list has
    // none.
    List.SetOnProgress([&](TQLCustomTask*, TProgressMode M, const QString&, bool&) { Modes << QString::number(M); });
    EXPECT_EQ(List.Execute(), trOK);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(Modes, QStringList({"0", "1", "3", "8", "9"}));
    // Without a name of its own the list task goes by its source folder.
    EXPECT_EQ(List.GetName(), Src());
}

TEST_F(QLib4TaskFilesTest, OrderAndDestinations)
{
    Put(QStringLiteral("a.jpg"), "1");
    Put(QStringLiteral("B.jpg"), "2");
    Put(QStringLiteral("c.jpg"), "3");
    Put(QStringLiteral("d.txt"), "4");
    Put(QStringLiteral("sub/x.jpg"), "5");
    struct Case {
        TSortMode Sort;
        bool SubDir, RelPath;
        QStringList Expected;
    };
    const QString S = Src(), D = Dst();
    // The mixed case of the names shows that sorting ignores case: by character code "B.jpg" would
    // come before "a.jpg". Files of the folder itself precede those of its subfolders. Without
    // relative paths sub/x.jpg loses its folder and lands at dst/x.jpg.
    const Case Cases[] = {
        {TSortMode::smDescending, false, false, {S + "c.jpg -> " + D + "c.jpg", S + "B.jpg -> " + D + "B.jpg", S + "a.jpg -> " + D + "a.jpg"}},
        {TSortMode::smAscending, true, true,
         {S + "a.jpg -> " + D + "a.jpg", S + "B.jpg -> " + D + "B.jpg", S + "c.jpg -> " + D + "c.jpg",
          S + "sub/x.jpg -> " + D + "sub/x.jpg"}},
        {TSortMode::smNone, true, false,
         {S + "a.jpg -> " + D + "a.jpg", S + "B.jpg -> " + D + "B.jpg", S + "c.jpg -> " + D + "c.jpg",
          S + "sub/x.jpg -> " + D + "x.jpg"}},
    };
    for (const Case& C : Cases) {
        // The folders come without the closing slash and the mask in capitals. The expected lines
        // still have the slash and the .jpg files, so the list has to complete the paths and match
        // without regard to case.
        TQLFileListTask List(nullptr, Dir.filePath(QStringLiteral("src")), Dir.filePath(QStringLiteral("dst")),
                             QStringLiteral("*.JPG"), FileTaskClass<TNoteTask>());
        List.SetSortMode(C.Sort);
        List.SetIncludeSubDir(C.SubDir);
        List.SetUseRelPath(C.RelPath);
        // The address alone matters here: the list hands its data pointer on to the children it
        // makes.
        int Marker = 0;
        List.SetData(&Marker);
        EXPECT_EQ(List.Execute(), trOK);
        EXPECT_EQ(ChildNames(List), C.Expected) << int(C.Sort);
        EXPECT_EQ(List.Items(0)->Data(), &Marker);
    }
    // The mask lets all names through and the predicate then narrows them to the one .txt file.
    TQLFileListTask Filtered(nullptr, Src(), Dst(), QStringLiteral("*"), FileTaskClass<TNoteTask>(),
                             [](const QString& AName) { return AName.endsWith(QLatin1String(".txt")); });
    Filtered.Execute();
    EXPECT_EQ(ChildNames(Filtered), QStringList({S + "d.txt -> " + D + "d.txt"}));

    // The missing folder is noticed in the constructor, before any Execute. The message closes the
    // path with a slash although it was passed without one.
    try {
        TQLFileListTask Missing(nullptr, Dir.filePath(QStringLiteral("fehlt")), Dst(), QStringLiteral("*"),
                                FileTaskClass<TNoteTask>());
        ADD_FAILURE();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Das Verzeichnis\r\n\"%1/\"\r\nexistiert nicht.").arg(Dir.filePath("fehlt")));
    }
}

TEST_F(QLib4TaskFilesTest, CopiesKeepTheFolderStructureAndCreateFolders)
{
    Put(QStringLiteral("a.jpg"), QByteArray(100000, 'a'));
    Put(QStringLiteral("sub/deep/x.jpg"), "xyz");
    // Neither dst nor dst/neu exists yet, so the copies have to create the target folder as well
    // as sub/deep below it.
    TQLFileListTask List(nullptr, Src(), Dst() + QStringLiteral("neu"), QStringLiteral("*.jpg"),
                         FileTaskClass<TQLFileCopyTask>());
    List.SetIncludeSubDir(true);
    List.SetUseRelPath(true);
    EXPECT_EQ(List.Execute(), trOK);
    EXPECT_EQ(Read(Dst() + QStringLiteral("neu/a.jpg")), QByteArray(100000, 'a'));
    EXPECT_EQ(Read(Dst() + QStringLiteral("neu/sub/deep/x.jpg")), QByteArray("xyz"));
    auto* Copy = static_cast<TQLFileCopyTask*>(List.Items(0));
    EXPECT_EQ(Copy->GetName(), QStringLiteral("Kopieren von: a.jpg"));
    EXPECT_EQ(Copy->SrcFileSize(), 100000);
    EXPECT_EQ(Copy->DstFileSize(), 100000);
    // A copy is a small tree of its own: reading the source is a child that can be found by name
    // and has its own result.
    EXPECT_EQ(Copy->Find(QStringLiteral("Datei laden"))->TaskResult(), trOK);
}

TEST_F(QLib4TaskFilesTest, SameNameFromTwoFoldersFailsTheSecondCopy)
{
    Put(QStringLiteral("a/x.jpg"), "first");
    Put(QStringLiteral("b/x.jpg"), "second");
    // Relative paths stay off here, so both files aim at dst/x.jpg. The second copy must fail
    // rather than replace the first, whose content is checked below.
    TQLFileListTask List(nullptr, Src(), Dst(), QStringLiteral("*.jpg"), FileTaskClass<TQLFileCopyTask>());
    List.SetIncludeSubDir(true);
    EXPECT_THROW(List.Execute(), ETaskException);
    EXPECT_EQ(Read(Dst() + QStringLiteral("x.jpg")), QByteArray("first"));
    EXPECT_EQ(List.Items(0)->TaskResult(), trOK);
    EXPECT_EQ(List.Items(1)->TaskResult(), trError);
}

TEST_F(QLib4TaskFilesTest, CopyChecksSourceAndSize)
{
    // the destination grows behind the copy's back before the check
    class TGrowingCopy : public TQLFileCopyTask {
    public:
        using TQLFileCopyTask::TQLFileCopyTask;

    protected:
        // Runs after the copy has written its target. The file is closed before the base check so
        // that the extra byte is on disk by then: 3 bytes of "abc" against 4.
        bool Validate(QString& AMsg) override
        {
            QFile F(DstFileName());
            F.open(QIODevice::Append);
            F.write("+");
            F.close();
            return TQLFileCopyTask::Validate(AMsg);
        }
    };
    Put(QStringLiteral("a.jpg"), "abc");
    TQLTask Root(nullptr, QStringLiteral("R"));
    auto* Copy = static_cast<TGrowingCopy*>(Root.Add(new TGrowingCopy(&Root, Src() + "a.jpg", Dst() + "a.jpg")));
    try {
        Root.Execute();
        ADD_FAILURE();
    } catch (const ETaskException& E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral("Die Größe der Quelldatei (3) entsprict nicht der Größe der Zieldatei (4)"));
    }
    EXPECT_EQ(Copy->TaskResult(), trError);

    TQLTask Root2(nullptr, QStringLiteral("R"));
    // The error for a missing source names the file and its folder separately, the folder with its
    // closing slash.
    Root2.Add(new TQLFileCopyTask(&Root2, Src() + "fehlt.jpg", Dst() + "fehlt.jpg"));
    try {
        Root2.Execute();
        ADD_FAILURE();
    } catch (const ETaskException& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Die Datei existiert nicht.\r\n\"fehlt.jpg\"\r\nin: \"%1\"").arg(Src()));
    }
}

}   // namespace

TEST_F(QLib4TaskFilesTest, ALinkLoopInTheSourceEndsTheListing)
{
    Put(QStringLiteral("sub/x.jpg"), "1");
    Put(QStringLiteral("other/y.jpg"), "2");
    // sub/back points to the source itself; other is reached through a link too.
    ASSERT_TRUE(QFile::link(Src(), Src() + QStringLiteral("sub/back")));
    // Two links with different outcomes: sub/back leads to a folder that is already being listed
    // and adds nothing, while "linked" is followed, so y.jpg appears under both names. Skipping
    // each folder already seen under another name would lose one of them.
    ASSERT_TRUE(QFile::link(Src() + QStringLiteral("other"), Src() + QStringLiteral("linked")));
    TQLFileListTask List(nullptr, Src(), Dst(), QStringLiteral("*.jpg"), FileTaskClass<TNoteTask>());
    List.SetIncludeSubDir(true);
    List.SetUseRelPath(true);
    EXPECT_EQ(List.Execute(), trOK);
    const QString S = Src(), D = Dst();
    EXPECT_EQ(ChildNames(List), QStringList({S + "linked/y.jpg -> " + D + "linked/y.jpg",
                                             S + "other/y.jpg -> " + D + "other/y.jpg",
                                             S + "sub/x.jpg -> " + D + "sub/x.jpg"}));
}

TEST_F(QLib4TaskFilesTest, AnAbortIsHeardWhileTheListingRuns)
{
    for (int I = 0; I < 3; ++I)
        Put(QStringLiteral("p%1/a.prj").arg(I), "x");
    TQLFileListTask List(nullptr, Src(), Dst(), QStringLiteral("*.prj"), FileTaskClass<TNoteTask>());
    List.SetIncludeSubDir(true);
    // An interval of 0 lets even this short listing report; otherwise it could end before the
    // first report is due.
    List.SetListingReportMs(0);
    int ChildrenAtAbort = -1;
    List.SetOnProgress([&](TQLCustomTask* ASender, TProgressMode M, const QString&, bool& AAbort) {
        // Reacts to the first progress report of the list itself and ignores those of other tasks.
        // The value -1 means no report yet, so a silent listing fails the check for 0 below.
        if (ASender == &List && M == pmProgress && ChildrenAtAbort < 0) {
            ChildrenAtAbort = List.Count();
            AAbort = true;
        }
    });
    // Whatever the abort raises is dropped here, since the test judges by TaskResult().
    try {
        List.Execute();
    } catch (const Exception&) {
    }
    EXPECT_EQ(ChildrenAtAbort, 0) << "the listing reported before it made its first task";
    EXPECT_EQ(List.TaskResult(), trUserAbort);
    EXPECT_EQ(List.Count(), 0);
}

TEST_F(QLib4TaskFilesTest, ACopySyncedByItsCallerWritesTheSameFile)
{
    Put(QStringLiteral("a.jpg"), "neu");
    for (const bool SyncEach : {true, false}) {
        // A longer file of the name is replaced, not overwritten in part.
        QDir().mkpath(Dst());
        // The old text has 12 bytes and the new one 3. Without truncation the file would read "neu
        // und lang". Writing it again in each pass gives both sync settings the same start.
        QFile Old(Dst() + QStringLiteral("a.jpg"));
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write("alt und lang");
        Old.close();
        TQLTask Root(nullptr, QStringLiteral("R"));
        auto* Copy = static_cast<TQLFileCopyTask*>(
            Root.Add(new TQLFileCopyTask(&Root, Src() + "a.jpg", Dst() + "a.jpg")));
        Copy->SetSyncEach(SyncEach);
        EXPECT_EQ(Root.Execute(), trOK) << SyncEach;
        EXPECT_EQ(Read(Dst() + QStringLiteral("a.jpg")), QByteArray("neu")) << SyncEach;
    }
    EXPECT_NO_THROW(SyncFolder(Dst()));
    // Syncing a folder that does not exist is an error to the caller, not a silent success.
    EXPECT_THROW(SyncFolder(Dst() + QStringLiteral("fehlt")), EWriteError);
}

TEST_F(QLib4TaskFilesTest, ACopySyncedByItsCallerMakesItsFolderAndReportsATargetItCannotWrite)
{
    // larger than one read of the fallback buffer, with no repeating block
    QByteArray Big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The product wraps at 32 bits and its top byte is taken: index 0 gives 0, 1 gives 158, 2
    // gives 60. A block copied twice or to the wrong place therefore shows up in the comparison of
    // the 3145745 bytes.
    for (int I = 0; I < Big.size(); ++I)
        Big[I] = char((uint32_t(I) * 2654435761u) >> 24);
    Put(QStringLiteral("a.jpg"), Big);
    Put(QStringLiteral("b.jpg"), "b");
    // Error is compared when Ok is false; a row that succeeds leaves it empty.
    struct Case {
        const char* Target;
        bool Ok;
        const char* Error;
    };
    // Makes two obstacles: a folder that bears the name of the target file, and a plain file where
    // the target needs a folder.
    ASSERT_TRUE(QDir().mkpath(Dst() + QStringLiteral("folder.jpg")));
    QFile Plain(Dst() + QStringLiteral("plain"));
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    Plain.close();
    const Case Cases[] = {
        {"neu/tief/a.jpg", true, ""},
        {"folder.jpg", false, "kann nicht erstellt werden."},
        {"plain/a.jpg", false, "kann nicht erstellt werden."},
    };
    for (const Case& C : Cases) {
        TQLTask Root(nullptr, QStringLiteral("R"));
        auto* Copy = static_cast<TQLFileCopyTask*>(
            Root.Add(new TQLFileCopyTask(&Root, Src() + "a.jpg", Dst() + QString::fromLatin1(C.Target))));
        Copy->SetSyncEach(false);
        try {
            EXPECT_EQ(Root.Execute(), trOK) << C.Target;
            // Reached when Execute did not raise, so a row that should fail is caught here. The
            // check at the start of the handler covers the opposite case.
            EXPECT_TRUE(C.Ok) << C.Target;
            EXPECT_EQ(Read(Dst() + QString::fromLatin1(C.Target)), Big) << C.Target;
            EXPECT_EQ(Copy->SrcFileSize(), Big.size());
            EXPECT_EQ(Copy->DstFileSize(), Big.size());
        } catch (const ETaskException& E) {
            EXPECT_FALSE(C.Ok) << C.Target;
            EXPECT_TRUE(E.Message().contains(QString::fromLatin1(C.Error))) << E.Message().toStdString();
            EXPECT_EQ(Copy->TaskResult(), trError);
        }
    }
    // the source it holds open is the one copied, though the name now
    // belongs to another file
    TQLTask Root(nullptr, QStringLiteral("R"));
    auto* Copy =
        static_cast<TQLFileCopyTask*>(Root.Add(new TQLFileCopyTask(&Root, Src() + "a.jpg", Dst() + "held.jpg")));
    Copy->SetSyncEach(false);
    bool Swapped = false;
    // The swap happens once the load step has finished. a.jpg has to be removed first, because
    // QFile::rename does not replace an existing file. Afterwards the name leads to the one byte
    // "b", so a copy that opened the source again by name would not deliver Big.
    Root.SetOnProgress([&](TQLCustomTask* ASender, TProgressMode AMode, const QString&, bool&) {
        if (AMode == pmFinished && ASender->Name() == QStringLiteral("Datei laden"))
            Swapped = QFile::remove(Src() + "a.jpg") && QFile::rename(Src() + "b.jpg", Src() + "a.jpg");
    });
    EXPECT_EQ(Root.Execute(), trOK);
    EXPECT_TRUE(Swapped);
    EXPECT_EQ(Read(Dst() + QStringLiteral("held.jpg")), Big);
}
