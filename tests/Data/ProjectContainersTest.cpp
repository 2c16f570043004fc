// What the project folder keeps: a container goes only by its name, for a
// picture the program let go (set aside until the file without it is on
// the disk); a container that a whole project file does not name moves
// whole into the folder's unplaced subfolder, is named once and keeps its
// number; a damaged file, zeros where its data were included, deletes and
// moves nothing, and each time it is found damaged its bytes are kept.
#include "Data/Project.h"
#include "QLib/QLib3/QLNode.h"
#include "support/TestHelpers.h"
#include "support/TestProgramState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {

const QString Nr = QStringLiteral("2026510001");

struct TFolder : ::testing::Test {
    static void SetUpTestSuite()
    {
        QLNode::RegisterClasses();
        QSCommon::RegisterClasses();
        SelPict::RegisterClasses();
        Project::RegisterClasses();
    }
    void SetUp() override
    {
        State.Data = Dir.filePath(QStringLiteral("Data/"));
        State.Select = Dir.filePath(QStringLiteral("Select/"));
        State.Rendering.ViewSize = 16;
        State.Rendering.PreviewSize = 8;
        MakeProject(2);
    }
    // The project file with APicts pictures and their containers.
    void MakeProject(int APicts)
    {
        TProject p;
        p.Init();
        p.SetNr(Nr);
        p.AddProtocol(QStringLiteral("Import"));
        Folder = p.FilePath();
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        for (int i = 0; i < APicts; ++i) {
            TSelPict* s = p.AddSelPict();
            s->SetSelImportState(TSelImportState::sisReady);
            s->SetOriginalFileName(QStringLiteral("/Kamera/IMG_%1.JPG").arg(i));
            QLib4GraphicUtils::TBitmap32 b(24, 16);
            b.Clear(0xFF000000u | uint32_t(i * 40 + 7));
            s->WriteToQBPFile(b);
        }
        p.WriteToFileSafety(p.FileName(), 4096);
        File = p.FileName();
    }
    void Put(const QString& AName) const
    {
        QFile f(Folder + AName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QStringList Files() const { return QDir(Folder).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir Dir;
    FxTest::TTestProgramState State;
    QString Folder, File;
};

}   // namespace

TEST_F(TFolder, AWholeFileFinishesTheRecordedReleasesAndRemovesTheScratch)
{
    // A release recorded before a cut-off save (its picture no longer
    // listed), one whose save never came (listed: it comes back), the
    // scratch of a cut-off copy, and names that merely look alike.
    ASSERT_TRUE(QFile::rename(Folder + QStringLiteral("0002.QBP"), Folder + QStringLiteral("0002.QBP.del")));
    for (const char* f : {"0003.QBP.tmp", "0001.QBP.tmp", "0004.QBP.del", "IMG_0001.QBP.tmp", "0001.QBP.tmp.1",
                          "12.QBP.tmp", "0001.qbp.tmp", "00004.QBP.del", "Notiz.txt"})
        Put(QString::fromLatin1(f));
    TProject p;
    p.Init();
    int told = 0;
    p.OnDamagedFile = [&](const QString&) { ++told; };
    p.Open(Nr);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(Files().join(u' ').toStdString(),
              "00004.QBP.del 0001.QBP 0001.QBP.tmp.1 0001.qbp.tmp 0002.QBP 12.QBP.tmp 2026510001.PRJ IMG_0001.QBP.tmp "
              "Notiz.txt");
}

TEST_F(TFolder, AContainerNoPictureNamesIsSetAsideOnceAndKeepsItsNumber)
{
    Put(QStringLiteral("0003.QBP"));
    Put(QStringLiteral("0004.QBP.del"));
    const QString unplaced = TSelPictList::UnplacedFolder(Folder);
    // A name already taken there keeps what holds it.
    ASSERT_TRUE(QDir().mkpath(unplaced));
    ASSERT_TRUE(FxTest::WriteFile(unplaced + QStringLiteral("0003.QBP"), "früher"));
    QStringList told;
    for (int open = 0; open < 3; ++open) {
        SCOPED_TRACE(open);
        TProject p;
        p.Init();
        p.OnDamagedFile = [&](const QString& AText) { told << AText; };
        p.Open(Nr);
        EXPECT_EQ(p.Count(), 2);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(QStringLiteral("1 Bilddatei"))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(unplaced)) << told[0].toStdString();
        // The release recorded goes at the first open of a file that names
        // every container the folder holds.
        EXPECT_EQ(Files().join(u' ').toStdString(),
                  open == 0 ? "0001.QBP 0002.QBP 0004.QBP.del 2026510001.PRJ" : "0001.QBP 0002.QBP 2026510001.PRJ");
        EXPECT_EQ(FxTest::ReadFile(unplaced + QStringLiteral("0003 (2).QBP")), QByteArray("x"));
        EXPECT_EQ(FxTest::ReadFile(unplaced + QStringLiteral("0003.QBP")), QByteArray("früher"));
        // a new picture takes a number above what the folder holds, the
        // files set aside included
        EXPECT_GT(p.AddSelPict()->ID(), open == 0 ? 4 : 3);
        p.Delete(p.Count() - 1);
        p.Close();
    }
}

TEST_F(TFolder, ZerosFromAnyByteOnDeleteNothing)
{
    // What a copy cut off after it set the size, or a failing medium, leaves:
    // zeros read as counts of 0, IDs 0 and empty strings.
    MakeProject(10);
    const QByteArray whole = FxTest::ReadFile(File);
    const QStringList before = Files();
    int opened = 0, told = 0;
    auto Open = [&](const QByteArray& ABytes, bool AClose) {
        // In place: a file cut short on ext4 is written out at its close.
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.write(ABytes) == ABytes.size() && f.resize(ABytes.size()));
        f.close();
        TProject p;
        p.Init();
        bool damaged = false;
        p.OnDamagedFile = [&](const QString& AText) {
            damaged = true;
            EXPECT_TRUE(AText.contains(File)) << AText.toStdString();
        };
        try {
            p.Open(Nr);
        } catch (const Exception&) {
            EXPECT_FALSE(p.IsOpen());
        }
        if (p.IsOpen()) {
            ++opened;
            told += damaged;
            // fewer pictures than the folder holds is named as damage
            EXPECT_TRUE(p.Count() == 10 || damaged) << p.Count();
            if (AClose)
                p.Close();
        }
        EXPECT_EQ(Files(), before);
    };
    for (const int zeros : {3, 1, 100}) {
        SCOPED_TRACE(zeros);
        Open(QByteArray(zeros, '\0'), true);
    }
    for (qsizetype k = 0; k <= whole.size() && !HasFailure(); ++k) {
        SCOPED_TRACE(k);
        Open(whole.left(k) + QByteArray(whole.size() - k, '\0'), k % 97 == 0);
    }
    // Only the tails that spare the pictures open: the file names its number
    // after them.
    EXPECT_GT(opened, 0);
    EXPECT_LT(opened, whole.size() / 4);
    EXPECT_EQ(told, 0);
}

TEST_F(TFolder, ADamagedFileDeletesNothing)
{
    Put(QStringLiteral("0003.QBP"));
    const QByteArray whole = FxTest::ReadFile(File);
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Opens;   // with bytes left after the data
    } cases[] = {
        {"cut short", whole.left(whole.size() - 40), false},
        // it reads as a file without number
        {"zeros in the middle", whole.left(whole.size() / 2) + QByteArray(200, '\0') + whole.mid(whole.size() / 2), false},
        {"other bytes after the data", whole + QByteArray("\x07Reste"), true},
    };
    const QStringList before = Files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(FxTest::WriteFile(File, c.Bytes));
        TProject p;
        p.Init();
        if (c.Opens)
            EXPECT_NO_THROW(p.Open(Nr));
        else
            EXPECT_THROW(p.Open(Nr), Exception);
        EXPECT_EQ(p.IsOpen(), c.Opens);
        QStringList expected = before;
        if (c.Opens)
            expected << QFileInfo(TProject::KeptCopyName(File)).fileName();
        expected.sort();
        EXPECT_EQ(Files(), expected);
        QFile::remove(TProject::KeptCopyName(File));
    }
}

TEST_F(TFolder, ZerosAfterTheDataAreNoDamage)
{
    const QByteArray whole = FxTest::ReadFile(File);
    for (const int zeros : {1, 512, 70000}) {
        SCOPED_TRACE(zeros);
        ASSERT_TRUE(FxTest::WriteFile(File, whole + QByteArray(zeros, '\0')));
        TProject p;
        p.Init();
        int told = 0;
        p.OnDamagedFile = [&](const QString&) { ++told; };
        p.Open(Nr);
        EXPECT_EQ(p.Count(), 2);
        EXPECT_EQ(told, 0);
        EXPECT_FALSE(QFileInfo::exists(TProject::KeptCopyName(File)));
    }
}

TEST_F(TFolder, OtherBytesAfterTheDataOpenWithACopyAsFoundAndDeleteNothing)
{
    // What a longer, older version left behind the data: the pictures it
    // listed beyond this list may be what the damage took.
    Put(QStringLiteral("0003.QBP"));
    Put(QStringLiteral("0004.QBP.del"));
    const QByteArray found = FxTest::ReadFile(File) + QByteArray("\x05\x00\x00\x00alte Reste", 14);
    ASSERT_TRUE(FxTest::WriteFile(File, found));
    const QStringList before = Files();
    Put(QStringLiteral("0005.QBP.tmp"));   // the scratch of a cut-off copy still goes
    QStringList told;
    auto Open = [&](TProject& p) {
        p.Init();
        p.OnDamagedFile = [&](const QString& AText) { told << AText; };
        p.Open(Nr);
    };
    QStringList withCopy = before;
    withCopy << QFileInfo(TProject::KeptCopyName(File)).fileName();
    withCopy.sort();
    {
        TProject p;
        Open(p);
        EXPECT_EQ(p.Count(), 2);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(File)) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(TProject::KeptCopyName(File))) << told[0].toStdString();
        EXPECT_EQ(FxTest::ReadFile(TProject::KeptCopyName(File)), found);
        EXPECT_EQ(Files(), withCopy);
        // The save writes the file whole; nothing goes on its word either.
        p.Close();
        EXPECT_EQ(Files(), withCopy);
    }
    // Opened again, the whole file names fewer pictures than the folder
    // holds: the container it does not name is set aside whole and said
    // so once; the copy as found stays.
    {
        TProject p;
        Open(p);
        ASSERT_EQ(told.size(), 2);
        EXPECT_FALSE(told[1].contains(TProject::KeptCopyName(File))) << told[1].toStdString();
        EXPECT_TRUE(told[1].contains(TSelPictList::UnplacedFolder(Folder))) << told[1].toStdString();
        withCopy.removeOne(QStringLiteral("0003.QBP"));
        EXPECT_EQ(Files(), withCopy);
        EXPECT_EQ(FxTest::ReadFile(TSelPictList::UnplacedFolder(Folder) + QStringLiteral("0003.QBP")), QByteArray("x"));
        EXPECT_EQ(FxTest::ReadFile(TProject::KeptCopyName(File)), found);
    }
    TProject p;
    Open(p);
    EXPECT_EQ(told.size(), 2);
}

TEST_F(TFolder, AFileDamagedASecondTimeKeepsItsBytesUnderTheNextFreeName)
{
    const QByteArray whole = FxTest::ReadFile(File);
    const QString first = TProject::KeptCopyName(File);
    const QString second = first + QStringLiteral("2");
    // Each damage as a failing medium or a longer older version leaves it.
    const QByteArray damages[] = {whole + QByteArray("\x07Reste"), whole + QByteArray("\x09andere Reste")};
    QStringList told;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(FxTest::WriteFile(File, damages[round]));
        for (int open = 0; open < 2; ++open) {
            TProject p;
            p.Init();
            p.OnDamagedFile = [&](const QString& AText) { told << AText; };
            if (open == 0) {
                ASSERT_NO_THROW(p.Open(Nr));
                // the copy of this damage is named, also by an open that
                // finds it kept already
                EXPECT_TRUE(told.last().contains(round == 0 ? first : second)) << told.last().toStdString();
                // found damaged again before any save: no second copy
                TProject again;
                again.Init();
                again.OnDamagedFile = [&](const QString& AText) { told << AText; };
                ASSERT_NO_THROW(again.Open(Nr));
                EXPECT_TRUE(told.last().contains(round == 0 ? first : second)) << told.last().toStdString();
                p.Close();
            } else {
                // saved whole at the close: nothing to say
                const qsizetype before = told.size();
                p.Open(Nr);
                EXPECT_EQ(told.size(), before);
            }
        }
    }
    EXPECT_EQ(FxTest::ReadFile(first), damages[0]);
    EXPECT_EQ(FxTest::ReadFile(second), damages[1]);
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral("3")));
    EXPECT_EQ(FxTest::ReadFile(File).size(), whole.size());
}

TEST_F(TFolder, DeletedContainerStaysUntilTheFileWithoutItIsSaved)
{
    TProject p;
    p.Init();
    p.Open(Nr);
    const QString container = p.GetSelPict(1)->GetFileName();
    // The name it would be set aside under is taken by something that is
    // not the program's.
    QDir().mkpath(TProject::AsideName(container) + QStringLiteral("/x"));
    p.DeletePict(p.GetSelPict(1));
    EXPECT_TRUE(QFileInfo(container).isFile());
    {
        TProject saved;
        saved.Init();
        saved.Open(Nr);
        EXPECT_EQ(saved.Count(), 2);
        EXPECT_TRUE(QFileInfo(saved.GetSelPict(1)->GetFileName()).isFile());
    }
    p.AutoSave();
    EXPECT_FALSE(QFileInfo::exists(container));
    EXPECT_TRUE(QFileInfo(TProject::AsideName(container) + QStringLiteral("/x")).isDir());
}
