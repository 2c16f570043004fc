// Adding camera files to the selection: which files are taken, the
// foreground import with card reading and linking in a barcode project
// (a card printed by zint in a real photograph), a failing file, and the
// registration for the background import.
#include "Data/InputList.h"
#include "Data/QSRoot.h"
#include "Data/Task/CreateSelectListTask.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib5/Common/QLib5Register.h"
#include "support/CardImages.h"
#include "support/TestHelpers.h"
#include "support/TestProgramState.h"
#include "support/ImportClasses.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

using SelConst::TSelImportState;
using XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText;
using XMLFXBarcodeProjectV2::GetFXBarcodeProject;

namespace {

// Runs the tasks that add files to a selection and checks the TInputList and the *.QBP files they
// leave behind. The fixture sets up a temporary project for each test, and its Run method executes
// one foreground task on the shared List and Project. While the task runs, its callbacks collect
// sounds, previews and step names in the fixture. Run replaces Error but only adds to the
// collected values, so a test that calls it repeatedly has to reset what it counts. The project
// text below has one person, whose PerID begins with the PrjID.
const char* const CardProject = R"(<FXBarcodeProject><PrjID>12345678</PrjID><GroupList>
<Group><Bezeichnung>Klasse 1a</Bezeichnung><PersonList>
  <Person><PerID>123456780001</PerID><Name>Eins</Name></Person>
</PersonList></Group>
</GroupList></FXBarcodeProject>)";

class AddFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FxTest::RegisterImportClasses();
    }
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test works on paths without a
        // folder behind them.
        ASSERT_TRUE(Dir.isValid());
        State.Select = Dir.filePath(QStringLiteral("Select/"));
        ProjectPath = Dir.filePath(QStringLiteral("Project/"));
        QDir().mkpath(State.Select);
        QDir().mkpath(ProjectPath);
        State.Rendering.maxPictSize = 2000;   // cards are read at full size
        // Both sizes apply to the shorter side: a 500 x 375 picture gives a view of about 133 x
        // 100 and a preview of 40 x 30.
        State.Rendering.ViewSize = 100;
        State.Rendering.PreviewSize = 30;
        List.Init();
        List.OnProjectPath = [this] { return ProjectPath; };
        Project.Init();
    }
    // QFile::copy does not overwrite, so each name can be used only once per test. The check is an
    // EXPECT because a gtest ASSERT cannot stand in a function that returns a value.
    QString Sample(const QString& AName)
    {
        const QString to = Dir.filePath(AName);
        EXPECT_TRUE(QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), to));
        return to;
    }
    TTaskResult Run(const QStringList& AFiles, TPose* ADefaultPose = nullptr)
    {
        TCreateSelectListTask task;
        task.SetInputList(&List);
        task.SetProject(&Project);
        task.SetSrcFileList(AFiles);
        task.SetDefaultPose(ADefaultPose);
        task.SetHotfolderMode(true);
        task.SetOnCardSound([this] { ++Sounds; });
        task.SetRetry(Retry);
        task.SetOnProgress([this](TQLCustomTask* Sender, TProgressMode AMode, const QString&, bool&) {
            // The cast to QImage is unchecked, so mode, sender type and a non-null pointer are
            // tested first. The list keeps its own QImage, not the sender's pointer.
            if (AMode == pmCustom && dynamic_cast<TCreateSelPictTask*>(Sender) && Sender->Data())
                Previews << *static_cast<QImage*>(Sender->Data());
            // Only direct children of the import task count as steps; the import task itself and
            // the outer task are left out.
            if (AMode == pmStarted && dynamic_cast<ImportSelPictTask::TImportSelPictTask*>(Sender->Parent()))
                Steps << Sender->GetName();
        });
        // A failing picture ends the adding with the error passed on.
        TTaskResult r = trNone;
        try {
            r = task.Execute();
        } catch (const Exception& e) {
            Error = e.Message();
            return trError;
        }
        Error = task.ErrorMsg();
        return r;
    }

    // Declared first and so destroyed last: the folder outlives List and Project.
    QTemporaryDir Dir;
    FxTest::TTestProgramState State;
    QString ProjectPath;
    TInputList List;
    TQSRoot Project;
    QString Error;
    int Sounds = 0;
    QList<QImage> Previews;
    QStringList Steps;
    // The first number is the count of tries. Run passes on the current value, so a test can
    // change it beforehand.
    ImportSelPictTask::TImportRetry Retry{2, 10};
};

}   // namespace

TEST(AddPictures, OnlyPictureFilesAreTaken)
{
    // Case does not matter, and only the last suffix counts: "e.jpg.txt" is a txt file, and "jpg"
    // without a dot has no suffix at all.
    struct {
        const char* Name;
        bool Taken;
    } const cases[] = {{"/a/IMG_1.JPG", true}, {"/a/b.tif", false}, {"/a/c.bmp", true}, {"/a/d.Jpeg", true},
                       {"/a/jpg", false},      {"/a/e.jpg.txt", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CreateSelectListTask::IsPictureFile(QString::fromUtf8(c.Name)), c.Taken) << c.Name;
}

TEST_F(AddFixture, BackgroundOnlyRegistersTheFiles)
{
    TCreateSelectListTask2 task;
    task.SetInputList(&List);
    // The paths are invented, so success shows that registering does not open the files. The tif
    // is dropped and the other two keep their order.
    task.SetSrcFileList({QStringLiteral("/cam/A.JPG"), QStringLiteral("/cam/b.tif"), QStringLiteral("/cam/c.bmp")});
    ASSERT_EQ(task.Execute(), trOK) << task.ErrorMsg().toStdString();
    ASSERT_EQ(List.PictCount(), 2);
    EXPECT_EQ(List.GetSelPict(0)->OriginalFileName(), QStringLiteral("/cam/A.JPG"));
    EXPECT_EQ(List.GetSelPict(1)->OriginalFileName(), QStringLiteral("/cam/c.bmp"));
    EXPECT_EQ(List.GetSelPict(1)->SelImportState(), TSelImportState::sisNone);
    EXPECT_EQ(List.State(), SelConst::TInputState::is_Select);
}

TEST_F(AddFixture, CardLinksTheFollowingPicturesInTheForeground)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    FX_REQUIRE_TOOL("zint");
    FX_REQUIRE_TOOL("convert");
    // The project is handed over by address, so xml has to stay alive through both runs.
    const auto xml = GetFXBarcodeProject(FXBarcodeDocumentFromText(QString::fromUtf8(CardProject)));
    Project.SetBarcodeProject(&xml);
    FxTest::TCardMaker m;
    // Between the two letters A stand 12345678 (the PrjID), 0001 and a 7. The first twelve digits
    // are the PerID expected below; the 7 is not part of it.
    const QString card = m.Photo({m.Zint(QStringLiteral("A1234567800017A"), 2, QStringLiteral("c.png"))}, {},
                                 QStringLiteral("card.jpg"));
    TPose* pose = List.PoseList()->GetOrAdd(QStringLiteral("Einzel"));
    const int32_t poseID = pose->ID();

    for (const bool withPose : {true, false}) {
        SCOPED_TRACE(withPose ? "with default pose" : "without default pose");
        List.Clear();
        Sounds = 0;
        Previews.clear();
        // The flag becomes 1 or 0 in the names, as in "vorher1.jpg" and "vorher0.jpg", because
        // Sample cannot copy onto a file of the first round.
        const QStringList files{Sample(QStringLiteral("vorher%1.jpg").arg(withPose)), card,
                                Sample(QStringLiteral("p1%1.JPG").arg(withPose)),
                                Sample(QStringLiteral("p2%1.jpg").arg(withPose))};
        // Looked up again by name after Clear() instead of reusing the old pointer. The checks
        // compare the ID, which has to stay the same across Clear().
        pose = List.PoseList()->GetPoseByName(QStringLiteral("Einzel"));
        ASSERT_EQ(Run(files, withPose ? pose : nullptr), trOK) << Error.toStdString();
        ASSERT_EQ(List.PictCount(), 4);
        const TSelPict* before = List.GetSelPict(0);
        EXPECT_EQ(before->BarcodeState(), TBarcodeState::bcsNone);
        const TSelPict* c = List.GetSelPict(1);
        EXPECT_EQ(c->BarcodeState(), TBarcodeState::bcsBarcode);
        EXPECT_EQ(c->BarcodeID(), QStringLiteral("123456780001"));
        EXPECT_EQ(c->Group(), QStringLiteral("Klasse 1a"));
        // The card itself does not get the default pose, even in the round that passes one.
        EXPECT_NE(c->PoseID(), poseID);
        for (int i = 2; i < 4; ++i) {
            const TSelPict* p = List.GetSelPict(i);
            EXPECT_EQ(p->BarcodeState(), TBarcodeState::bcsLink) << i;
            EXPECT_EQ(p->BarcodeID(), QStringLiteral("123456780001")) << i;
            EXPECT_EQ(p->Group(), QStringLiteral("Klasse 1a")) << i;
            // Comparing two truth values covers both rounds: the pose has to match with a default
            // pose and differ without one.
            EXPECT_EQ(p->PoseID() == poseID, withPose) << i;
            EXPECT_EQ(p->SelImportState(), TSelImportState::sisReady);
            EXPECT_TRUE(QFile::exists(p->GetFileName()));
        }
        EXPECT_EQ(before->PoseID() == poseID, withPose);
        EXPECT_EQ(Sounds, 1);   // the card, not the pictures after it
        EXPECT_EQ(Previews.size(), 4);
        EXPECT_TRUE(List.GroupList()->IndexOf(QStringLiteral("Klasse 1a")) >= 0);
    }
}

TEST_F(AddFixture, AFailingFileIsRemovedAndEndsTheAdding)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    QFile broken(Dir.filePath(QStringLiteral("kaputt.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The name passes the suffix check, so the failure comes from the content.
    broken.write("no picture at all");
    broken.close();
    const QStringList files{Sample(QStringLiteral("a.jpg")), broken.fileName(), Sample(QStringLiteral("b.jpg"))};
    EXPECT_NE(Run(files), trOK);
    EXPECT_FALSE(Error.isEmpty());
    // Only the picture before the broken one stays. The third file is never added, although it is
    // sound.
    ASSERT_EQ(List.PictCount(), 1);
    EXPECT_EQ(List.GetSelPict(0)->OriginalFileName(), files[0]);
    EXPECT_EQ(QDir(State.Select).entryList({QStringLiteral("*.QBP")}, QDir::Files).size(), 1);
    EXPECT_EQ(List.State(), SelConst::TInputState::is_Select);   // the new selection with what was added
}

TEST_F(AddFixture, ForegroundStepsAsThePhotographerSeesThem)
{
    ASSERT_EQ(Run({Sample(QStringLiteral("IMG_1.JPG"))}), trOK) << Error.toStdString();
    // Order and spelling are both compared exactly. Barcode comes before ExifOrientation, so a
    // card is known before any turning is decided.
    EXPECT_EQ(Steps, (QStringList{"Laden", "Dekomprimieren", "Prüfen", "Göße bergrenzen", "Barcode",
                                  "ExifOrientation", "Arbeitsfarbraum", "Vorschau berechnen",
                                  "Miniaturbild berechnen", "Bild komprimieren", "Vorschau komprimieren",
                                  "Miniaturbild komprimieren", "Speichern"}));
}

TEST_F(AddFixture, BitmapFilesInTheForegroundOnly)
{
    FX_REQUIRE_TOOL("convert");
    const QString bmp = Dir.filePath(QStringLiteral("Scan.BMP"));
    QByteArray err;
    // The rectangle includes its end points, so columns 0 to 29 are green and 30 to 59 keep the
    // background. The BMP3 prefix sets the format independently of the file name.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("convert"),
                              {QStringLiteral("-size"), QStringLiteral("60x40"), QStringLiteral("xc:rgb(200,100,50)"),
                               QStringLiteral("-fill"), QStringLiteral("rgb(10,220,30)"), QStringLiteral("-draw"),
                               QStringLiteral("rectangle 0,0 29,39"), QStringLiteral("BMP3:") + bmp},
                              nullptr, &err),
              0)
        << err.constData();
    ASSERT_EQ(Run({bmp}), trOK) << Error.toStdString();
    ASSERT_EQ(List.PictCount(), 1);
    const TSelPict* p = List.GetSelPict(0);
    EXPECT_EQ(p->SelImportState(), TSelImportState::sisReady);
    EXPECT_EQ(p->Width(), 60);
    EXPECT_EQ(p->Height(), 40);
    // Taken as sRGB: the colours come through, up to the JPEG of the container.
    QLib4GraphicUtils::TBitmap32 full;
    QSCommon::ReadQBPPicture(p->GetFileName(), full);
    ASSERT_EQ(full.Width(), 60);
    const struct {
        int X;
        // Both columns lie 20 pixels from the colour border at x = 30, where JPEG would mix the
        // two colours.
        QColor Colour;
    } spots[] = {{10, QColor(10, 220, 30)}, {50, QColor(200, 100, 50)}};
    for (const auto& s : spots) {
        const QColor c = full.Image().pixelColor(s.X, 20);
        EXPECT_NEAR(c.red(), s.Colour.red(), 6) << s.X;
        EXPECT_NEAR(c.green(), s.Colour.green(), 6) << s.X;
        EXPECT_NEAR(c.blue(), s.Colour.blue(), 6) << s.X;
    }

    // The background import's own task still refuses a bitmap.
    List.Clear();
    TSelPict* q = List.AddSelPict();
    q->SetOriginalFileName(bmp);
    // SetTakesBitmapFiles is not called here, so the task keeps its default and accepts JPEG only.
    ImportSelPictTask::TImportSelPictTask import(q, QString(), ImportSelPictTask::ImportProjectOf(nullptr),
                                                 State.Rendering);
    import.SetRetry({1, 0});
    EXPECT_NE(import.Execute(), trOK);
    EXPECT_TRUE(import.ErrorMsg().startsWith(QStringLiteral("Die Bilddatei \"%1\" ist beschädigt.").arg(bmp)))
        << import.ErrorMsg().toStdString();
    EXPECT_TRUE(import.ErrorMsg().contains(QStringLiteral("Die Datei enthält kein JPEG-Bild.")))
        << import.ErrorMsg().toStdString();
}

TEST_F(AddFixture, AFileStillGrowingIsNeverTakenHalf)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    QFile sample(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray bytes = sample.readAll();
    // What the complete file gives.
    ASSERT_EQ(Run({Sample(QStringLiteral("ganz.jpg"))}), trOK) << Error.toStdString();
    QLib4GraphicUtils::TBitmap32 whole;
    QSCommon::ReadQBPPicture(List.GetSelPict(0)->GetFileName(), whole);

    // The writer needs about 4 x 60 = 240 ms, so the import gets more tries and longer pauses than
    // the fixture's usual values.
    Retry = {11, 100};
    for (const bool completes : {true, false}) {
        SCOPED_TRACE(completes ? "the writer finishes" : "the writer stops half-way");
        List.Clear();
        const QString name = Dir.filePath(QStringLiteral("wachsend%1.jpg").arg(completes));
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const qsizetype half = bytes.size() * 2 / 5;
        out.write(bytes.left(half));
        out.flush();
        std::thread writer([&] {
            if (!completes)
                return;
            // Rounded up so that four chunks are enough. With 100002 bytes, 40000 are written at
            // once and the other 60002 in chunks of 15001, the last one holding 14999.
            const qsizetype chunk = (bytes.size() - half + 3) / 4;
            for (qsizetype at = half; at < bytes.size(); at += chunk) {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                out.write(bytes.mid(at, chunk));
                out.flush();
            }
        });
        const auto containers = [this] { return QDir(State.Select).entryList({QStringLiteral("*.QBP")}, QDir::Files); };
        // Containers of earlier runs may still be in the folder, so a failed run is checked
        // against this list and not against an empty folder.
        const QStringList before = containers();
        const TTaskResult r = Run({name});
        // Joined before the first ASSERT, since leaving the scope with a running thread would end
        // the program. It also keeps close() from meeting a write in progress.
        writer.join();
        out.close();
        // While the writer finishes, timing decides whether the import succeeds, so both results
        // are accepted; only a picture differing from the complete one is wrong.
        if (r == trOK) {
            ASSERT_EQ(List.PictCount(), 1);
            QLib4GraphicUtils::TBitmap32 got;
            QSCommon::ReadQBPPicture(List.GetSelPict(0)->GetFileName(), got);
            EXPECT_TRUE(got.Image() == whole.Image()) << "a half file was taken";
        } else {
            EXPECT_FALSE(Error.isEmpty());
            EXPECT_EQ(List.PictCount(), 0);
            EXPECT_EQ(containers(), before);
        }
        EXPECT_TRUE(completes || r != trOK);
    }
}
