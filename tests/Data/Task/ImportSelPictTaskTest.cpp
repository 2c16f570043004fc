// The import of one picture: real camera files with Exif orientations and
// colour spaces set by exiftool, profiles embedded by ImageMagick, the three
// container entries read back by djpeg, colours against transicc, and the
// retries and log lines of failing steps.
#include "Data/Task/ImportSelPictTask.h"

#include "Data/InputList.h"
#include "Data/QSCommon.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"
#include "QLib/QLib5/Common/QLib5Register.h"
#include "QLib/QLib4/Graphic/GraphicTestUtil.h"
#include "support/CardImages.h"
#include "support/TestHelpers.h"
#include "support/TestProgramState.h"
#include "support/ImportClasses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <array>
#include <atomic>
#include <gtest/gtest.h>

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

using namespace ImportSelPictTask;
using SelConst::TSelPictState;

namespace {

// Imports single pictures with TImportSelPictTask and compares the outcome with what outside tools
// make of the same file. A test prepares a file with Copy and ExifTool, enters it with Add and
// passes it to Run, which executes the task and then publishes the result to the picture. Entry
// and LogLines read the container and the log back from disk. Rendering is shared through the
// fixture, so a changed limit holds for all later calls of Run in that test. The profiles in the
// folder below serve the colour test.
const QString ColordDir = QStringLiteral("/usr/share/color/icc/colord/");

class ImportTaskFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FxTest::RegisterImportClasses();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        State.Select = Dir.filePath(QStringLiteral("Select/"));
        QDir().mkpath(State.Select);
        // The limit applies to the shorter side, as do the view and preview sizes.
        Rendering.maxPictSize = 300;
        Rendering.ViewSize = 200;
        Rendering.PreviewSize = 50;
        // SetUp does not create UserData/Log, so the tests that expect log lines also need the
        // import to create these folders.
        LogFile = Dir.filePath(QStringLiteral("UserData/Log/ImportLog_test.txt"));
        List.Init();
    }
    // An older file of that name is removed first because QFile::copy refuses to overwrite. The
    // copy inherits the permissions of its source, so write access is set for samples installed
    // read-only.
    QString Copy(const QString& ASource, const QString& AName)
    {
        const QString to = Dir.filePath(AName);
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(ASource, to));
        QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return to;
    }
    QString Sample(const QString& AName) { return Copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), AName); }
    // With -n the tags are given as raw numbers, such as Orientation=6, and -overwrite_original
    // leaves no backup file behind. A failing ASSERT leaves only this helper; the calling test
    // goes on.
    void ExifTool(const QString& AFile, const QStringList& ATags)
    {
        QStringList args{QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n")};
        args << ATags << AFile;
        ASSERT_EQ(FxTest::RunTool(QStringLiteral("exiftool"), args), 0);
    }
    TSelPict* Add(const QString& AFile)
    {
        TSelPict* p = List.AddSelPict();
        p->SetState(TSelPictState::sp_Input);
        p->SetOriginalFileName(AFile);
        return p;
    }
    // The task keeps its results until PublishTo writes them to the picture, so the size and
    // barcode checks depend on that call. It is made after a failure too. The default of three
    // tries without a pause keeps failing imports quick.
    TTaskResult Run(TSelPict* APict, TImportProject AProject = {}, TImportRetry ARetry = {3, 0})
    {
        TImportSelPictTask task(APict, LogFile, AProject, Rendering);
        task.SetRetry(ARetry);
        const TTaskResult r = task.Execute();
        Error = task.ErrorMsg();
        task.PublishTo(*APict);
        return r;
    }
    // One container entry decoded by djpeg.
    QLib4GraphicUtils::TBitmap32 Entry(const TSelPict* APict, int AEntry)
    {
        const QString jpg = Dir.filePath(QStringLiteral("entry.jpg"));
        QFile f(jpg);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QSCommon::ReadQBPEntry(APict->GetFileName(), AEntry));
        // Closed before djpeg starts, so that no bytes are left in the buffer of QFile.
        f.close();
        QByteArray out;
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), jpg}, &out), 0);
        GraphicTest::TPnm pnm;
        EXPECT_TRUE(GraphicTest::ParsePnm(out, pnm));
        return GraphicTest::PnmToBitmap(pnm);
    }
    QStringList LogLines() const
    {
        QFile f(LogFile);
        // A missing log counts as an empty one, so tests can expect no lines whether or not a file
        // was created.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList r;
        for (const QByteArray& l : f.readAll().split('\n'))
            if (!l.trimmed().isEmpty())
                r << QString::fromLatin1(l.trimmed()).section(u' ', 1);   // without the time stamp
        return r;
    }

    QTemporaryDir Dir;
    FxTest::TTestProgramState State;
    TRenderingRec Rendering;
    QString LogFile;
    QString Error;
    TInputList List;
};

// The loop makes the checks one statement that takes a semicolon. Tests that need zint or transicc
// ask for them separately.
#define FX_REQUIRE_IMPORT_TOOLS()     \
    do {                              \
        FX_REQUIRE_CAMERA_SAMPLES();         \
        FX_REQUIRE_TOOL("exiftool");  \
        FX_REQUIRE_TOOL("djpeg");     \
        FX_REQUIRE_TOOL("convert");   \
    } while (0)

}   // namespace

TEST_F(ImportTaskFixture, OrientationsGiveUprightLimitedPicturesWithViewAndPreview)
{
    FX_REQUIRE_IMPORT_TOOLS();
    // sample1.jpg is 500 x 375: limited to 400 x 300, view 267 x 200, preview 67 x 50.
    struct {
        int Orientation;
        const char* Auto;   // what ImageMagick turns for it
        // For 6 and 8 the sides swap: 500 x 375 is turned to 375 x 500 and limited to 300 x 400.
        int W, H;
    } const cases[] = {{1, "0", 400, 300}, {3, "180", 400, 300}, {6, "90", 300, 400}, {8, "270", 300, 400}};
    for (const auto& c : cases) {
        const QString file = Sample(QStringLiteral("o%1.jpg").arg(c.Orientation));
        ExifTool(file, {QStringLiteral("-Orientation=%1").arg(c.Orientation)});
        TSelPict* p = Add(file);
        ASSERT_EQ(Run(p), trOK) << c.Orientation << " " << Error.toStdString();
        EXPECT_EQ(p->Width(), c.W);
        EXPECT_EQ(p->Height(), c.H);
        const auto full = Entry(p, 0);
        const auto view = Entry(p, 1);
        const auto preview = Entry(p, 2);
        EXPECT_EQ(full.Width(), c.W);
        EXPECT_EQ(full.Height(), c.H);
        EXPECT_EQ(std::min(view.Width(), view.Height()), 200);
        // 500 x 200 / 375 is 266.67, rounded to 267; for the preview 66.67 becomes 67. Taking the
        // minimum and maximum makes the check independent of the orientation, which is compared
        // separately below.
        EXPECT_EQ(std::max(view.Width(), view.Height()), 267);
        EXPECT_EQ(std::min(preview.Width(), preview.Height()), 50);
        EXPECT_EQ(std::max(preview.Width(), preview.Height()), 67);
        EXPECT_EQ(view.Width() > view.Height(), c.W > c.H);

        // Turned the right way: close to ImageMagick's own upright copy.
        const QString ref = Dir.filePath(QStringLiteral("ref.ppm"));
        // Made from the untagged source name with an explicit angle, so the reference does not
        // depend on how convert reads the orientation. The exclamation mark forces the exact size.
        ASSERT_EQ(FxTest::RunTool(QStringLiteral("convert"),
                                  {FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), QStringLiteral("-rotate"),
                                   QLatin1String(c.Auto), QStringLiteral("-resize"),
                                   QStringLiteral("%1x%2!").arg(c.W).arg(c.H), ref}),
                  0);
        GraphicTest::TPnm pnm;
        ASSERT_TRUE(GraphicTest::ParsePnm(FxTest::ReadFile(ref), pnm));
        // Orientations 1 and 3 give the same size, as do 6 and 8, so only this comparison notices
        // a turn in the wrong direction. It asks for similarity because scaling and JPEG coding
        // differ between the two programs.
        EXPECT_GT(GraphicTest::Psnr(full, GraphicTest::PnmToBitmap(pnm)), 28.0) << c.Orientation;
    }
    // Successful imports write nothing to the log.
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(ImportTaskFixture, SizeLimitBoundaryAndUntouchedPixelsWhenProfilesMatch)
{
    FX_REQUIRE_IMPORT_TOOLS();
    const QString file = Sample(QStringLiteral("plain.jpg"));
    ExifTool(file, {QStringLiteral("-ExifIFD:ColorSpace=1")});   // the sample says Adobe RGB
    struct {
        int Max;
        int W, H;
    } const cases[] = {{375, 500, 375}, {374, 499, 374}};
    for (const auto& c : cases) {
        Rendering.maxPictSize = c.Max;
        TSelPict* p = Add(file);
        ASSERT_EQ(Run(p), trOK) << Error.toStdString();
        EXPECT_EQ(p->Width(), c.W);
        EXPECT_EQ(p->Height(), c.H);
    }
    // No turn, no limit, sRGB into sRGB: the stored picture is the camera
    // picture decoded and encoded again, bit for bit.
    Rendering.maxPictSize = 2000;
    TSelPict* p = Add(file);
    ASSERT_EQ(Run(p), trOK);
    TMemoryStream source;
    source.LoadFromFile(file);
    source.SetPosition(0);
    QLib4GraphicUtils::TBitmap32 decoded;
    QLib4GraphicLibJPEG::ReadJPEG(&source, decoded);
    TMemoryStream again;
    // The quality has to be the one the import uses, or the bytes would differ even with identical
    // pixels.
    QLib4GraphicLibJPEG::WriteJPEG(decoded, &again, Rendering.JpegQuality);
    EXPECT_EQ(QSCommon::ReadQBPEntry(p->GetFileName(), 0), again.Bytes());
}

TEST_F(ImportTaskFixture, ColourSpaceFromProfileOrExifTagAgainstTransicc)
{
    FX_REQUIRE_IMPORT_TOOLS();
    FX_REQUIRE_TOOL("transicc");
    if (!QFileInfo::exists(ColordDir + QStringLiteral("AdobeRGB1998.icc")))
        GTEST_SKIP() << "needs the profiles of colord-data";
    const QString flat = Dir.filePath(QStringLiteral("flat.jpg"));
    // One even colour at quality 100 keeps the JPEG loss small and lets a single pixel stand for
    // the whole picture.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x64"),
                                                          QStringLiteral("xc:rgb(200,100,50)"), QStringLiteral("-quality"),
                                                          QStringLiteral("100"), flat}),
              0);
    // Asks transicc for the colour 200 100 50 converted between two profiles and takes the three
    // numbers in the last line of its output. Missing numbers become 0, so a failed call shows up
    // as a colour mismatch.
    auto expected = [&](const QString& AIn, const QString& AOut) {
        QByteArray out;
        QProcess proc;
        proc.start(QStringLiteral("transicc"), {QStringLiteral("-i"), AIn, QStringLiteral("-o"), AOut,
                                                QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-n")});
        proc.waitForStarted();
        proc.write("200 100 50\n");
        // Ends the input, so that transicc finishes instead of waiting for another colour.
        proc.closeWriteChannel();
        proc.waitForFinished();
        const QStringList v = QString::fromLatin1(proc.readAllStandardOutput()).trimmed().split(u'\n').last().simplified().split(u' ');
        return std::array<double, 3>{v.value(0).toDouble(), v.value(1).toDouble(), v.value(2).toDouble()};
    };
    auto centre = [&](const TSelPict* APict) {
        const auto b = Entry(APict, 0);
        const uint32_t px = b.Pixel(32, 32);
        // The pixel holds red, green and blue from the higher to the lower bytes: 0xC86432 gives
        // 200, 100 and 50.
        return std::array<int, 3>{int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF)};
    };
    auto near = [](const std::array<int, 3>& A, const std::array<double, 3>& E) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(A[size_t(i)] - E[size_t(i)]) > 3.0)
                return false;
        return true;
    };
    const QString adobe = ColordDir + QStringLiteral("AdobeRGB1998.icc");
    const QString srgb = ColordDir + QStringLiteral("sRGB.icc");
    const auto fromAdobe = expected(adobe, srgb);

    // Exif says Adobe RGB, no profile: converted into the sRGB project.
    const QString tagged = Copy(flat, QStringLiteral("tagged.jpg"));
    ExifTool(tagged, {QStringLiteral("-ExifIFD:ColorSpace=65535")});
    TSelPict* p = Add(tagged);
    ASSERT_EQ(Run(p), trOK);
    EXPECT_TRUE(near(centre(p), fromAdobe));

    // An embedded profile wins over the tag: Adobe RGB file, tag says sRGB.
    const QString embedded = Dir.filePath(QStringLiteral("embedded.jpg"));
    // The flat picture has no profile yet, so convert only attaches this one and leaves the pixel
    // values alone. That is why the same expected colour applies as in the tagged case.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("convert"), {flat, QStringLiteral("-profile"), adobe, embedded}), 0);
    ExifTool(embedded, {QStringLiteral("-ExifIFD:ColorSpace=1")});
    p = Add(embedded);
    ASSERT_EQ(Run(p), trOK);
    EXPECT_TRUE(near(centre(p), fromAdobe));

    // An Adobe RGB working space takes an sRGB file there.
    TImportProject project;
    QFile a(adobe);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    project.WorkingColorSpace = a.readAll();
    // The flat file has neither a profile nor a colour space tag and is treated as sRGB, so the
    // expected conversion runs the other way.
    p = Add(flat);
    ASSERT_EQ(Run(p, project), trOK);
    EXPECT_TRUE(near(centre(p), expected(srgb, adobe)));
}

TEST_F(ImportTaskFixture, FailingStepsAreRetriedLoggedAndEndTheImport)
{
    FX_REQUIRE_IMPORT_TOOLS();
    const QString empty = Dir.filePath(QStringLiteral("empty.jpg"));
    // Opening for writing creates the file with no bytes; the temporary QFile closes it at the end
    // of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString bmp = Dir.filePath(QStringLiteral("pict.bmp"));
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("convert"), {FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), bmp}), 0);

    struct {
        QString File;
        QString Error;
        // A filled list is the complete log: an empty file is given up at once, without further
        // tries. An empty list means that the lines of the repeated tries are checked one by one
        // below.
        QStringList Log;
    } const cases[] = {
        {empty, QStringLiteral("leere Datei"), {QStringLiteral("File: \"empty.jpg\"; Func: Laden; Msg: leere Datei")}},
        {Dir.filePath(QStringLiteral("missing.jpg")),
         QStringLiteral("Dateigröße ungleich Lesegröße (-1 <> 0)"),
         {}},
        // not decoded: the library's reason, in German and naming the file
        {bmp,
         QStringLiteral("Die Bilddatei \"%1\" ist beschädigt.\r\nDie Datei enthält kein JPEG-Bild.\r\n"
                        "(Not a JPEG file: starts with 0x42 0x4d)")
             .arg(bmp),
         {}},
    };
    for (const auto& c : cases) {
        // Removed for each case, so that the line counts do not include earlier failures.
        QFile::remove(LogFile);
        TSelPict* p = Add(c.File);
        EXPECT_EQ(Run(p), trError) << c.File.toStdString();
        EXPECT_EQ(Error, c.Error);
        EXPECT_FALSE(QFileInfo::exists(p->GetFileName()));
        const QStringList log = LogLines();
        if (!c.Log.isEmpty()) {
            EXPECT_EQ(log, c.Log);
            continue;
        }
        // Three failed tries, then the check's own error, all of one step.
        ASSERT_EQ(log.size(), 4) << log.join(u'\n').toStdString();
        const QString step = c.File.endsWith(QLatin1String(".bmp")) ? QStringLiteral("Dekomprimieren") : QStringLiteral("Laden");
        // Each failed try is logged with its number at the start of the message: for i = 0 the
        // line for missing.jpg begins its Msg part with "1 ". The log names the file without its
        // folder, while the error text may hold the full path.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(log[i].startsWith(QStringLiteral("File: \"%1\"; Func: %2; Msg: %3 ")
                                              .arg(QFileInfo(c.File).fileName(), step)
                                              .arg(i + 1)))
                << log[i].toStdString();
        // The line breaks of the error become spaces, because each log entry takes one line.
        EXPECT_EQ(log[3], QStringLiteral("File: \"%1\"; Func: %2; Msg: %3")
                              .arg(QFileInfo(c.File).fileName(), step, QString(c.Error).replace("\r\n", " ")));
    }
    // Index 3 is the fourth step. Its text is compared letter by letter, as in the list of
    // foreground steps.
    EXPECT_EQ(QString::fromUtf8(StepNames[3]), QStringLiteral("Göße bergrenzen"));

    // A stop between tries ends the picture as terminated, without a log line.
    QFile::remove(LogFile);
    // Set before the task starts and declared before it, so the flag outlives the task that holds
    // its address. Without the stop, the empty file would end in trError with a log line.
    std::atomic<bool> stop{true};
    TImportSelPictTask task(Add(empty), LogFile, {}, Rendering);
    task.SetStopFlag(&stop);
    EXPECT_EQ(task.Execute(), trTerminated);
    EXPECT_TRUE(LogLines().isEmpty());
}

namespace {
// The fixed part (up to the first placeholder) of every message of libjpeg's
// own table.
QStringList LibJpegMessages()
{
    jpeg_error_mgr Mgr;
    // Fills in the message table and its last index; no decoder has to be created for that.
    jpeg_std_error(&Mgr);
    QStringList Texts;
    // Entry 0 is skipped, as libjpeg keeps it for unknown message codes.
    for (int i = 1; i <= Mgr.last_jpeg_message; ++i)
        if (const char* T = Mgr.jpeg_message_table[i]) {
            // The text is cut at the first percent sign, because the values filled in there differ
            // from file to file: "starts with 0x42 0x4d" is searched for only as far as "starts
            // with 0x".
            const QString Fixed = QString::fromLatin1(T).section(u'%', 0, 0).trimmed();
            // Very short pieces could turn up in the German text or the path by chance.
            if (Fixed.size() >= 4)
                Texts << Fixed;
        }
    return Texts;
}
}

TEST_F(ImportTaskFixture, ADamagedCameraFileIsReportedInGermanNamingTheFile)
{
    FX_REQUIRE_CAMERA_SAMPLES();
    const QByteArray Whole = FxTest::ReadFile(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    // The file is closed when F goes out of scope, so the bytes are on disk before the returned
    // path is used.
    const auto Write = [&](const QString& AName, const QByteArray& ABytes) {
        const QString File = Dir.filePath(AName);
        QFile F(File);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(ABytes);
        return File;
    };
    QByteArray Marker = Whole;
    // an end marker in the middle of the entropy data
    Marker[Marker.size() / 2] = char(0xFF);
    // 0xFF 0xD9 is the JPEG marker for the end of the image. The file keeps its full length, so
    // the damage shows only while decoding.
    Marker[Marker.size() / 2 + 1] = char(0xD9);
    // Half a file breaks off within the picture data, while 400 bytes hold little more than the
    // beginning of the headers.
    QStringList Files{Write(QStringLiteral("halb.jpg"), Whole.left(Whole.size() / 2)),
                      Write(QStringLiteral("kopf.jpg"), Whole.left(400)),
                      Write(QStringLiteral("marke.jpg"), Marker)};
    const QStringList Corrupt = FxTest::CorruptCameraSamples();
    if (!Corrupt.isEmpty())
        Files << Copy(Corrupt.first(), QStringLiteral("kamera.jpg"));
    const QStringList Library = LibJpegMessages();
    // With an empty table the search below would pass without comparing anything.
    ASSERT_GT(Library.size(), 50);

    // the background import and the foreground one of the hot folder
    for (const bool Foreground : {false, true})
        for (const QString& File : Files) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(File).arg(Foreground).toStdString());
            TSelPict* P = Add(File);
            TImportSelPictTask Task(P, LogFile, {}, Rendering);
            Task.SetRetry({2, 0});
            Task.SetForeground(Foreground);
            // The foreground round also accepts bitmaps, and a damaged JPEG still has to give the
            // same first line there.
            Task.SetTakesBitmapFiles(Foreground);
            ASSERT_EQ(Task.Execute(), trError);
            const QString Shown = Task.ErrorMsg();
            EXPECT_TRUE(Shown.startsWith(QStringLiteral("Die Bilddatei \"%1\" ist beschädigt.\r\n").arg(File)))
                << Shown.toStdString();
            // the library's words only follow, in brackets
            for (const QString& Text : Library) {
                const qsizetype At = Shown.indexOf(Text);
                if (At >= 0) {
                    // A library text may appear only directly after an opening bracket. The test
                    // for At > 0 comes first because a match at the very start has no character
                    // before it.
                    EXPECT_TRUE(At > 0 && Shown[At - 1] == u'(') << Text.toStdString() << " in " << Shown.toStdString();
                }
            }
        }
}

TEST_F(ImportTaskFixture, ACardStaysAsTheCameraSawItAndGivesItsCode)
{
    FX_REQUIRE_IMPORT_TOOLS();
    FX_REQUIRE_TOOL("zint");
    FxTest::TCardMaker m;
    const QString photo = m.Photo({m.Zint(QStringLiteral("A1234567800017A"), 2, QStringLiteral("c.png"))}, {},
                                  QStringLiteral("card.jpg"));
    const QString file = Copy(photo, QStringLiteral("card.jpg"));
    // This tag would normally turn the picture by 90 degrees, so an unturned result shows that the
    // card was recognised.
    ExifTool(file, {QStringLiteral("-Orientation=6")});
    // High enough to keep the photograph at its full size, so that the bars are not scaled down.
    Rendering.maxPictSize = 2000;
    TImportProject project;
    project.Card.HasBarcodeProject = true;
    // These are the first eight digits of the printed code; with the next four they form the
    // expected BarcodeID.
    project.Card.PrjID = QStringLiteral("12345678");
    TSelPict* card = Add(file);
    ASSERT_EQ(Run(card, project), trOK) << Error.toStdString();
    EXPECT_EQ(card->BarcodeState(), TBarcodeState::bcsBarcode);
    EXPECT_EQ(card->BarcodeID(), QStringLiteral("123456780001"));
    EXPECT_GT(card->Width(), card->Height());   // not turned

    // The same picture in a project without cards is turned upright.
    TSelPict* plain = Add(file);
    // Run gets a default project here, so no card is looked for and the orientation tag takes
    // effect on the same file.
    ASSERT_EQ(Run(plain), trOK);
    EXPECT_EQ(plain->BarcodeState(), TBarcodeState::bcsNone);
    EXPECT_LT(plain->Width(), plain->Height());
}
