// The round trip of pictures through an external editor: a real editor
// (ImageMagick's mogrify) started on the exported files, the wait steps
// answered by the test once the editor is done, the edited files read back.
#include "Data/InputList.h"
#include "Data/SelPict.h"
#include "Data/Task/PictTask.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "Settings/ExportTask.h"
#include "support/TestHelpers.h"
#include "support/TestProgramState.h"

#include <QCryptographicHash>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <map>

using SelConst::TSelPictState;
using QLib4GraphicUtils::TBitmap32;

namespace {

// A file that cannot be opened gives an empty array, while a file without contents still has a
// hash. WaitForEditor relies on this to keep waiting while a file cannot be read.
QByteArray FileHash(const QString& AName)
{
    QFile f(AName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QRgb CenterPixel(const TSelPict& APict)
{
    TBitmap32 b;
    APict.ReadPict(b);
    // An empty bitmap gives 0, which Near takes for black because it compares only red, green and
    // blue.
    return b.Empty() ? 0 : b.Image().pixel(b.Width() / 2, b.Height() / 2);
}

::testing::AssertionResult Near(QRgb AActual, int AR, int AG, int AB, int ATolerance)
{
    if (std::abs(qRed(AActual) - AR) <= ATolerance && std::abs(qGreen(AActual) - AG) <= ATolerance &&
        std::abs(qBlue(AActual) - AB) <= ATolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << qRed(AActual) << ", " << qGreen(AActual) << ", "
                                         << qBlue(AActual) << "), expected (" << AR << ", " << AG << ", " << AB << ")";
}

// The picture as the views show it, corrections and tone applied.
TBitmap32 View(TSelPict& APict, int AWidth, int AHeight)
{
    QLib4GraphicBitmapCache::TQLBitmapItem view(APict.ID());
    // The view item fetches the picture's stored data through this callback. It holds a reference
    // to APict, which outlives the local view.
    view.SetOnLoadFromStream([&APict](int32_t, TStream* AStream, QLib4GraphicBitmapCache::TQLLoadResult& AResult) {
        APict.ReadPict(AStream);
        AResult = QLib4GraphicBitmapCache::lrOK;
    });
    view.SetBoundsRect(QLib4GraphicUtils::TRect{0, 0, AWidth, AHeight});
    APict.SetBitmapItemData(&view);
    view.SetShowSelection(false);
    view.SetTransformMode(QLib4GraphicBitmapCache::tmFinish);
    view.Execute();
    return view.Bitmap();
}

// Returns the largest difference in a single colour channel over all pixels, from 0 to 255.
// Bitmaps of different size give 256, which no pair of pixels can reach, so an upper bound in a
// test fails on them too.
int WorstDifference(const TBitmap32& A, const TBitmap32& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return 256;
    int worst = 0;
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x) {
            const QRgb a = A.Image().pixel(x, y), b = B.Image().pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    return worst;
}

// Flat patches on the JPEG's 16-pixel blocks, so that the file's own coding
// adds no more than rounding.
void WritePatches(TSelPict& APict)
{
    TBitmap32 b(96, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            // Patches are numbered 0 to 23, six in a row and four rows. Patch 0 is (20, 230, 0)
            // and patch 23 is (227, 46, 97), as 23 * 71 = 1633 leaves 97 modulo 256. Red and green
            // stay within 0 to 255 without a modulo. The pixel (8, 8) used by
            // CorrectedExportMatchesTheView lies in the middle of patch 0.
            const int patch = (y / 16) * 6 + x / 16;
            b.Image().setPixel(x, y, qRgb(20 + patch * 9, 230 - patch * 8, (patch * 71) % 256));
        }
    APict.WriteToQBPFile(b);
}

// Gives each test its own project, template and exchange folder, and keeps a record of the run.
// Run fills Events in the order the task reports its steps, Waits with the messages shown, Edited
// with the paths handed to the editor and Exported with the hash of each file before editing. The
// records are not cleared between runs, so a second Run in one test adds to them.
class ExportFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QLNode::RegisterClasses();
        QSCommon::RegisterClasses();
        Pose::RegisterClasses();
        SelPict::RegisterClasses();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        State.Data = Dir.path() + QStringLiteral("/Data/");
        State.Select = Dir.path() + QStringLiteral("/Select/");
        State.Rendering.ViewSize = 48;
        State.Rendering.PreviewSize = 16;
        QDir().mkpath(State.Data);
        QDir().mkpath(State.Select);
        // A folder name that a shell would take apart.
        Out = Dir.path() + QStringLiteral("/Aus gabe \"x\" $(touch pwned)/");
        QDir().mkpath(Out);
        Project.Init();
        Template.SetOutputFolder(Out);
        Template.SetSelectionMode(smCurrent);
    }
    TSelPict* AddPict(QRgb AColor, int AWidth = 64, int AHeight = 48)
    {
        TSelPict* p = Project.AddSelPict();
        p->SetState(TSelPictState::sp_Project);
        TBitmap32 b(AWidth, AHeight);
        b.Clear(0xFF000000u | AColor);
        p->WriteToQBPFile(b);
        // The export takes only pictures with this flag under the template's smCurrent.
        // RefusesInvalidTemplateAndEmptyChoice clears it to leave nothing to export.
        p->SetTempSelected(true);
        return p;
    }
    bool UseMogrify()
    {
        const QString mogrify = QStandardPaths::findExecutable(QStringLiteral("mogrify"));
        if (mogrify.isEmpty())
            return false;
        Template.SetExecuteCommand(mogrify);
        // mogrify overwrites the file in place, and -negate turns each channel value v into 255 -
        // v, so the tests can work out the edited colours. The marker is replaced by the file
        // names, whatever its upper and lower case.
        Template.SetExecuteParameter(QStringLiteral("-negate %DATEINAME%"));
        return true;
    }
    // Runs the export; every wait step is answered once the editor has
    // changed every file it was started on (or by AOnWait, when given).
    TTaskResult Run(TExportTask& ATask, const std::function<void(TQLCustomTask*)>& AOnWait = {})
    {
        // The handler refers to AOnWait, which may be a temporary that ends with the call to Run.
        // A task must therefore not be executed again without another Run.
        ATask.SetOnProgress([&](TQLCustomTask* Sender, TProgressMode AMode, const QString&, bool&) {
            if (AMode == pmCustom)
                if (auto* e = dynamic_cast<TExportPictTask*>(Sender)) {
                    // This hash is the unedited state that WaitForEditor compares with, so it has
                    // to be taken before the editor starts on the file.
                    Exported[e->GetExportFileName()] = FileHash(e->GetExportFileName());
                    Events << QStringLiteral("export ") + QFileInfo(e->GetExportFileName()).fileName();
                }
            if (AMode == pmStarted) {
                if (auto* x = dynamic_cast<TExecuteTask*>(Sender)) {
                    QStringList names;
                    // Only arguments that begin with the exchange folder count as files; options
                    // such as -negate are passed over. A name broken up at its spaces or quotes
                    // would not be recognised here, and the start event would lack it.
                    for (const QString& a : x->Arguments())
                        if (a.startsWith(Out)) {
                            Edited << a;
                            names << QFileInfo(a).fileName();
                        }
                    Events << QStringLiteral("start ") + names.join(QLatin1Char(','));
                }
                if (auto* r = dynamic_cast<TImportPictTask*>(Sender))
                    Events << QStringLiteral("read ") + QFileInfo(r->GetExportFileName()).fileName();
            }
            if (AMode == pmMessage && dynamic_cast<TQLProgressMessageTask*>(Sender)) {
                Waits << static_cast<TQLProgressMessageTask*>(Sender)->Msg();
                Events << QStringLiteral("wait");
                if (AOnWait)
                    AOnWait(Sender);
                else
                    WaitForEditor();
            }
        });
        return ATask.Execute();
    }
    // Polls each file handed to the editor until its hash differs from the exported one and equals
    // that of the poll before. The first condition shows that the edit has begun, the second that
    // writing has settled for 50 ms. After 400 polls, about 20 seconds, it gives up on a file
    // without reporting a failure, and the colour checks of the test then show the missing edit.
    void WaitForEditor()
    {
        for (const QString& name : Edited) {
            QByteArray last;
            for (int i = 0; i < 400; ++i) {
                const QByteArray now = FileHash(name);
                if (!now.isEmpty() && now != Exported[name] && now == last)
                    break;
                last = now;
                QThread::msleep(50);
            }
        }
    }
    // entryList sorts by name unless told otherwise, so the tests can compare the result with a
    // fixed list.
    QStringList JpegsInOut() const { return QDir(Out).entryList({QStringLiteral("*.jpg")}, QDir::Files); }

    // Declared first and so destroyed last: the folder is removed only after the project and the
    // program state that point into it are gone.
    QTemporaryDir Dir;
    FxTest::TTestProgramState State;
    TSelPictList Project;
    TExportTemplate Template;
    // Ends with a slash, because file names are appended to it directly and Run recognises the
    // editor's files by this prefix.
    QString Out;
    std::map<QString, QByteArray> Exported;
    QStringList Edited;
    QStringList Events;
    QStringList Waits;
};

}   // namespace

// The parameter text is split into arguments before the names go in, so spaces, quotes and shell
// characters in a name cannot split it. A marker that stands alone becomes one argument for each
// file, quotes in the parameter hold words together and are dropped, and without a marker no file
// name is passed at all.
TEST(ExportArguments, FileNamesStayWholeArguments)
{
    const QString odd = QStringLiteral("/tmp/a b/\"q\" $(rm -rf x);`y`/0001.jpg");
    struct Case {
        QString Parameter;
        QStringList Files;
        QStringList Expected;
    } cases[] = {
        {QStringLiteral("-negate %Dateiname%"), {odd}, {QStringLiteral("-negate"), odd}},
        {QStringLiteral("%DATEINAME%"), {QStringLiteral("/a/1.jpg")}, {QStringLiteral("/a/1.jpg")}},
        {QStringLiteral("-x %dateiname% -y"), {QStringLiteral("/a 1.jpg"), QStringLiteral("/b.jpg")},
         {QStringLiteral("-x"), QStringLiteral("/a 1.jpg"), QStringLiteral("/b.jpg"), QStringLiteral("-y")}},
        // Inside a longer argument the names are put in place, still one argument.
        {QStringLiteral("--file=%Dateiname%"), {QStringLiteral("/a b.jpg")}, {QStringLiteral("--file=/a b.jpg")}},
        // A name that holds the marker is not replaced again.
        {QStringLiteral("\"in %Dateiname%\""), {QStringLiteral("/%Dateiname%.jpg")},
         {QStringLiteral("in /%Dateiname%.jpg")}},
        {QStringLiteral("-q"), {odd}, {QStringLiteral("-q")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportTask::ExecuteArguments(c.Parameter, c.Files), c.Expected) << c.Parameter.toStdString();
}

TEST(ExportTexts, WaitMarkupEscapesTheNames)
{
    const QString text = ExportTask::TextOne(QStringLiteral("/x/<B>&.jpg"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Bearbeiten Sie nun bitte das Bild \"/x/&lt;B&gt;&amp;.jpg\",<BR>")));
    // The comparison is exact to the character, including the two spaces before the first size and
    // the space after the second "size=".
    EXPECT_EQ(ExportTask::WaitMessage(QStringLiteral("T"), QStringLiteral("x")),
              QStringLiteral("<FONT color=\"#004080\"  size=\"11\" face=\"Tahoma\"><B><U>T</U></B></FONT><BR><BR>"
                             "<FONT color=\"#000000\"  size= \"9\" face=\"Tahoma\">x</FONT>"));
}

TEST_F(ExportFixture, RefusesInvalidTemplateAndEmptyChoice)
{
    AddPict(qRgb(10, 20, 30))->SetTempSelected(false);
    // The text is checked inside and the exception thrown on, so that EXPECT_THROW still sees its
    // type. The refusal comes from the constructor, before any step has run.
    EXPECT_THROW(
        {
            try {
                TExportTask t(&Project, &Template);
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Es sind keine Bilder zum Exportieren ausgewählt."));
                throw;
            }
        },
        Exception);
    Template.SetOutputFolder(Dir.path() + QStringLiteral("/fehlt/"));
    EXPECT_THROW(TExportTask(&Project, &Template), Exception);
}

TEST_F(ExportFixture, PostAllEditsBothFilesInOneRun)
{
    if (!UseMogrify())
        GTEST_SKIP() << "needs mogrify (imagemagick, installed by scripts/install-deps.sh)";
    Template.SetExecuteMode(emPostAll);
    TSelPict* a = AddPict(qRgb(200, 100, 50));
    TSelPict* b = AddPict(qRgb(20, 60, 240));
    // Somebody else's file in the exchange folder.
    QFile foreign(Out + QStringLiteral("notiz.txt"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("bleibt");
    foreign.close();

    TExportTask task(&Project, &Template);
    EXPECT_EQ(task.Name(), QStringLiteral("2 Bilder exportieren"));
    EXPECT_EQ(Run(task), trOK) << task.ErrorMsg().toStdString();
    // In emPostAll all files are exported first, one editor start gets both names, and a single
    // wait stands before the first read.
    EXPECT_EQ(Events, (QStringList{"export 0001.jpg", "export 0002.jpg", "start 0001.jpg,0002.jpg", "wait",
                                   "read 0001.jpg", "read 0002.jpg"}));
    ASSERT_EQ(Waits.size(), 1);
    EXPECT_TRUE(Waits[0].contains(QStringLiteral("Bearbeiten Sie nun die Bilder mit dem gestarteten Programm.")));
    // Negated, (200, 100, 50) becomes (55, 155, 205) and (20, 60, 240) becomes (235, 195, 15). The
    // tolerance of 6 allows for the losses of two JPEG codings.
    EXPECT_TRUE(Near(CenterPixel(*a), 55, 155, 205, 6));
    EXPECT_TRUE(Near(CenterPixel(*b), 235, 195, 15, 6));
    // The exported files are removed once read back, but only those: the foreign file in the same
    // folder stays.
    EXPECT_TRUE(JpegsInOut().isEmpty());
    EXPECT_TRUE(QFile::exists(Out + QStringLiteral("notiz.txt")));
}

TEST_F(ExportFixture, EachTimeEditsOnePictureAfterTheOther)
{
    if (!UseMogrify())
        GTEST_SKIP() << "needs mogrify (imagemagick, installed by scripts/install-deps.sh)";
    Template.SetExecuteMode(emEachTime);
    TSelPict* p[3] = {AddPict(qRgb(200, 200, 200)), AddPict(qRgb(100, 100, 100)), AddPict(qRgb(0, 0, 0))};
    TExportTask task(&Project, &Template);
    EXPECT_EQ(task.Name(), QStringLiteral("Bilder exportieren"));
    QStringList groups;
    for (int i = 0; i < task.Count(); ++i)
        groups << task.Items(i)->Name();
    EXPECT_EQ(groups, (QStringList{"vorbereiten", "Bild 3 bereitstellen", "Bild 4 bereitstellen"}));

    EXPECT_EQ(Run(task), trOK) << task.ErrorMsg().toStdString();
    // The pictures overlap so that the next file is ready when the editor is done with the current
    // one. 0002 is exported before the first wait, and 0003 right after the editor starts on 0002.
    // Reading back 0001 comes only after that, so a finished picture is read while the
    // photographer already works on the next. The last one has no successor and is read straight
    // after its wait.
    EXPECT_EQ(Events, (QStringList{"export 0001.jpg", "start 0001.jpg", "export 0002.jpg",
                                   "wait", "start 0002.jpg", "export 0003.jpg", "read 0001.jpg",
                                   "wait", "start 0003.jpg", "read 0002.jpg",
                                   "wait", "read 0003.jpg"}));
    ASSERT_EQ(Waits.size(), 3);
    EXPECT_TRUE(Waits[2].contains(QStringLiteral("<B><U>Bild 3 bearbeiten</U></B>")));
    // The folder name holds quotes, so the message must contain it in escaped form. Waits counts
    // from 0, which makes this the third message.
    EXPECT_TRUE(Waits[2].contains(QStringLiteral("das Bild \"") + Out.toHtmlEscaped() + QStringLiteral("0003.jpg\"")));
    EXPECT_TRUE(Near(CenterPixel(*p[0]), 55, 55, 55, 6));
    EXPECT_TRUE(Near(CenterPixel(*p[1]), 155, 155, 155, 6));
    EXPECT_TRUE(Near(CenterPixel(*p[2]), 255, 255, 255, 6));
}

TEST_F(ExportFixture, FailingReadBackKeepsTheEditedFiles)
{
    Template.SetExecuteMode(emNone);
    TSelPict* a = AddPict(qRgb(200, 100, 50));
    TSelPict* b = AddPict(qRgb(20, 60, 240));
    // Entry 0 as stored before the run. Comparing the bytes afterwards shows that the failed read
    // back left the second picture untouched.
    const QByteArray before = QSCommon::ReadQBPEntry(b->GetFileName(), 0);
    TExportTask task(&Project, &Template);
    // The photographer edits the first picture and empties the second.
    const TTaskResult r = Run(task, [&](TQLCustomTask*) {
        TBitmap32 edited(64, 48);
        edited.Clear(0xFF102030u);
        TMemoryStream s;
        QLib4GraphicLibJPEG::WriteJPEG(edited, &s, 95);
        s.SaveToFile(Out + QStringLiteral("0001.jpg"));
        // The file still exists but has no bytes, which is what the error message with "leer"
        // reports.
        QFile(Out + QStringLiteral("0002.jpg")).resize(0);
    });
    EXPECT_EQ(r, trError);
    EXPECT_TRUE(task.ErrorMsg().contains(QStringLiteral("leer"))) << task.ErrorMsg().toStdString();
    ASSERT_EQ(Waits.size(), 1);
    EXPECT_TRUE(Waits[0].contains(QStringLiteral("mit einem Programm Ihrer Wahl")));
    // The first picture was read back before the second one failed, and it keeps its edit. The
    // tolerance can be smaller here, as the test writes the JPEG itself at quality 95.
    EXPECT_TRUE(Near(CenterPixel(*a), 0x10, 0x20, 0x30, 4));
    EXPECT_EQ(QSCommon::ReadQBPEntry(b->GetFileName(), 0), before);
    // Both files remain after an error, even the one already read back, so no edited work is lost
    // with them.
    EXPECT_EQ(JpegsInOut(), (QStringList{"0001.jpg", "0002.jpg"}));
}

TEST_F(ExportFixture, ThePhotographersFilesUnderTheExportNamesAreKeptUnlessAllowed)
{
    Template.SetExecuteMode(emNone);
    AddPict(qRgb(200, 100, 50));
    AddPict(qRgb(20, 60, 240));
    QFile own(Out + QStringLiteral("0001.jpg"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("meins");
    own.close();
    const QByteArray mine = FileHash(own.fileName());

    TExportTask refused(&Project, &Template);
    // The names in the way are known before Execute, so a caller can ask the photographer first
    // and then call SetOverwrite.
    EXPECT_EQ(refused.ExistingFiles(), QStringList{own.fileName()});
    EXPECT_EQ(Run(refused), trError);
    EXPECT_TRUE(Waits.isEmpty());
    EXPECT_EQ(FileHash(own.fileName()), mine);
    // 0002.jpg is missing as well: a refused run leaves none of its own files behind, although
    // that name was free.
    EXPECT_EQ(JpegsInOut(), QStringList{"0001.jpg"});

    // With the photographer's yes both are written, read back and removed.
    TExportTask allowed(&Project, &Template);
    allowed.SetOverwrite(true);
    // In emNone no editor gets any files, so Edited stays empty and WaitForEditor returns at once.
    // The files are read back as they were exported.
    EXPECT_EQ(Run(allowed), trOK) << allowed.ErrorMsg().toStdString();
    EXPECT_EQ(Waits.size(), 1);
    EXPECT_TRUE(JpegsInOut().isEmpty());
}

TEST_F(ExportFixture, ExportedFileCarriesTheWorkingSpace)
{
    FX_REQUIRE_TOOL("exiftool");
    FX_REQUIRE_TOOL("djpeg");
    TQLICCProfile adobe;
    adobe.Make_AdobeRGB1998();
    Project.SetWorkingColorSpace(&adobe);
    TSelPict* p = AddPict(qRgb(90, 120, 150), 80, 60);
    p->Clipping()->SetSize(0.5);
    TExportPictTask task(nullptr, p, Out, false, true);
    ASSERT_EQ(task.Execute(), trOK) << task.ErrorMsg().toStdString();
    const QString file = Out + QStringLiteral("0001.jpg");
    EXPECT_EQ(task.DstFileSize(), QFileInfo(file).size());

    QByteArray out;
    // With -s3 exiftool prints the bare value without a tag name, so the output is just the
    // profile's description.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-ICC_Profile:ProfileDescription"), file}, &out), 0);
    EXPECT_TRUE(out.contains("Adobe")) << out.toStdString();
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), file}, &out), 0);
    // Half the frame of an 80 x 60 picture, as P6 header then pixels.
    QList<QByteArray> header = out.left(32).split('\n');
    // The header has "P6", the width and height, and the highest value on lines of their own, all
    // within the first 32 bytes. The pixel bytes after them may contain line breaks too, hence at
    // least three parts and not exactly three.
    ASSERT_GE(header.size(), 3);
    const QList<QByteArray> size = header[1].split(' ');
    ASSERT_EQ(size.size(), 2);
    // The expected size is calculated from the frame's own ratio instead of being written down as
    // 40 x 30, since the frame need not have the picture's shape.
    const QLib4GraphicUtils::TRect clip = QLib4GraphicTask::CalcClipRect(80, 60, 1.0 / p->Clipping()->CurrentRatio(), 0.5, 0, 0);
    EXPECT_EQ(size[0].toInt(), clip.Width());
    EXPECT_EQ(size[1].toInt(), clip.Height());
}

TEST_F(ExportFixture, CorrectedExportMatchesTheView)
{
    // Flat patches on the JPEG's 16-pixel blocks, so that the file's own
    // coding adds no more than rounding.
    State.Rendering.JpegQuality = 100;
    struct {
        const char* Name;
        TCorrectionValues Values;   // intensity, contrast, saturation, red, green, blue
        TColorMode2 Mode;
    } const cases[] = {
        {"values and curves", {15, 20, -30, 10, 0, -10}, cmColor},
        {"more saturation", {-10, 0, 40, 0, 25, 0}, cmColor},
        {"sepia", {5, 10, 0, 0, 0, 0}, cmSepia},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new picture for each case, so that the curves and values of one case do not carry over
        // into the next.
        TSelPict* p = Project.AddSelPict();
        p->SetState(TSelPictState::sp_Project);
        WritePatches(*p);
        // A frame of the picture's own shape: the whole picture goes out.
        p->Clipping()->SetBasicRatio(64.0 / 96.0);
        p->Correction()->SetValues(c.Values);
        TQLGradation2* curves = p->Correction()->Gradation();
        curves->GetChannel(cMaster)->SetGamma100(-20);
        curves->GetChannel(cGreen)->SetContrast(25);
        p->SetColorMode(c.Mode);
        p->SetSepiaMaster(30);

        TExportPictTask task(nullptr, p, Out, true, true);
        ASSERT_EQ(task.Execute(), trOK) << task.ErrorMsg().toStdString();
        TBitmap32 exported;
        QFile f(task.GetExportFileName());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        TMemoryStream stream(f.readAll());
        QLib4GraphicLibJPEG::ReadJPEG(&stream, exported, 0);

        const TBitmap32 shown = View(*p, 96, 64);
        // The view is made at the picture's own 96 x 64, so no scaling enters the comparison and
        // the sizes match. One step in a channel is left for the rounding of the JPEG at quality
        // 100.
        EXPECT_LE(WorstDifference(exported, shown), 1);
        // The corrections did change the picture.
        EXPECT_NE(shown.Image().pixel(8, 8) & 0xFFFFFFu, qRgb(20, 230, 0) & 0xFFFFFFu);
    }
}

TEST_F(ExportFixture, ReadBackKeepsTheLookOfATonedPose)
{
    State.Rendering.JpegQuality = 100;
    Template.SetPrepareCorrection(true);
    for (const TColorMode2 mode : {cmGrayscale, cmSepia}) {
        SCOPED_TRACE(int(mode));
        // A new list for each mode keeps the first mode's picture and pose out of the second
        // export.
        TInputList list;
        list.Init();
        TPose* pose = list.StandardPoseList()->Add(QStringLiteral("Einzel"), false);
        pose->SetColorMode(mode);
        pose->SetSepiaMaster(30);
        pose->SetSepiaRed(10);
        TSelPict* p = list.AddSelPict();
        p->SetState(TSelPictState::sp_Input);
        WritePatches(*p);
        p->SetPose(pose);
        ASSERT_EQ(p->Pose(), pose);
        p->Clipping()->SetBasicRatio(64.0 / 96.0);
        p->Correction()->SetValues({15, 10, 0, 5, 0, 0});
        p->SetTempSelected(true);
        // Taken before the export as the look to keep. If the correction or the tone were applied
        // a second time to the picture read back, the view afterwards would differ from this one.
        const TBitmap32 before = View(*p, 96, 64);

        // The editor leaves the file as it is.
        TExportTask task(&list, &Template);
        // The empty answer stands for an editor that saves nothing. Both modes use the same
        // exchange folder, so the first run has to remove its file: the second would be refused
        // over an existing name.
        ASSERT_EQ(Run(task, [](TQLCustomTask*) {}), trOK) << task.ErrorMsg().toStdString();
        EXPECT_EQ(p->Pose(), pose);
        EXPECT_LE(WorstDifference(before, View(*p, 96, 64)), 1);
    }
}
