// What the project folder keeps: containers go only on the word of a
// project file that was read whole, only names of the program's own form
// go, and a deleted picture's container stays until the file without it is
// on disk.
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
        TProject p;
        p.Init();
        p.SetNr(Nr);
        Folder = p.FilePath();
        QDir().mkpath(Folder);
        for (int i = 0; i < 2; ++i) {
            TSelPict* s = p.AddSelPict();
            s->SetSelImportState(TSelImportState::sisReady);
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

TEST_F(TFolder, OpenRemovesOnlyTheProgramsLeftoversOfAWholeFile)
{
    // Orphans of a cut-off binding, the scratch of a cut-off copy, and names
    // that merely look alike.
    for (const char* f : {"0003.QBP", "0003.QBP.tmp", "0001.QBP.tmp", "0004.QBP.del", "IMG_0001.QBP.tmp",
                          "0001.QBP.tmp.1", "12.QBP.tmp", "0001.qbp.tmp", "Notiz.txt"})
        Put(QString::fromLatin1(f));
    TProject p;
    p.Init();
    p.Open(Nr);
    EXPECT_EQ(Files().join(u' ').toStdString(),
              "0001.QBP 0001.QBP.tmp.1 0001.qbp.tmp 0002.QBP 12.QBP.tmp 2026510001.PRJ IMG_0001.QBP.tmp Notiz.txt");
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
        {"zeros in the middle", whole.left(whole.size() / 2) + QByteArray(200, '\0') + whole.mid(whole.size() / 2), true},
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
    Put(QStringLiteral("0003.QBP"));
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
        // read whole: the orphan goes
        EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("0003.QBP")));
        Put(QStringLiteral("0003.QBP"));
    }
}

TEST_F(TFolder, OtherBytesAfterTheDataOpenAndKeepEveryContainerForGood)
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
    {
        TProject p;
        Open(p);
        EXPECT_EQ(p.Count(), 2);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(File)) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(TProject::KeptCopyName(File))) << told[0].toStdString();
        EXPECT_EQ(FxTest::ReadFile(TProject::KeptCopyName(File)), found);
        QStringList withCopy = before;
        withCopy << QFileInfo(TProject::KeptCopyName(File)).fileName();
        withCopy.sort();
        EXPECT_EQ(Files(), withCopy);
        // The save writes the file whole; nothing goes on its word either.
        p.Close();
        EXPECT_EQ(Files(), withCopy);
    }
    // Opened again, the whole file is no word to delete on while the copy
    // lies beside it, and it tells nothing new.
    TProject p;
    Open(p);
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(Folder + QStringLiteral("0003.QBP")));
    EXPECT_TRUE(QFileInfo::exists(Folder + QStringLiteral("0004.QBP.del")));
    EXPECT_EQ(FxTest::ReadFile(TProject::KeptCopyName(File)), found);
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
