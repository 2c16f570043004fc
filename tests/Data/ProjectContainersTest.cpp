// What the project folder keeps: containers go only on the word of a
// project file that was read whole, only names of the program's own form
// go, and a deleted picture's container stays until the file without it is
// on disk.
#include "Data/Project.h"
#include "QLib/QLib3/QLNode.h"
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
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    struct {
        const char* Name;
        QByteArray Bytes;
    } const cases[] = {
        {"bytes after the end", whole + QByteArray(2608, '\0')},
        {"cut short", whole.left(whole.size() - 40)},
        {"zeros in the middle", whole.left(whole.size() / 2) + QByteArray(200, '\0') + whole.mid(whole.size() / 2)},
    };
    const QStringList before = Files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile w(File);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(c.Bytes);
        w.close();
        TProject p;
        p.Init();
        EXPECT_THROW(p.Open(Nr), Exception);
        EXPECT_FALSE(p.IsOpen());
        EXPECT_EQ(Files(), before);
    }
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
