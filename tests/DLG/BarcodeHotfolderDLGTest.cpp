// The hot folder on the demo data folder with the real application object:
// camera files dropped into the watched folder are imported one by one into
// the selection, archived under free names in the watching's archive folder,
// and leave the hot folder only once they are safe elsewhere; a file that
// cannot be imported or deleted stays, reported once.
#include "DLG/BarcodeHotfolderDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/ErrorListDLG.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"
#include "support/CameraSamples.h"
#include "support/CardImages.h"
#include "support/DemoFolder.h"
#include "support/TestHelpers.h"
#include <QApplication>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {
// Gives each test its own demo folder, application and dialog. A test writes the hot folder and
// archive paths into the user settings, calls Execute to begin a watching, drops files and then
// lets the event loop run, because the dialog works from a timer in this same thread. SetUp
// creates the hot folder but not the archive folder; a test that wants an archive makes it first,
// as a missing one means importing without archiving.
class Hotfolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        FX_REQUIRE_CAMERA_SAMPLES();
        // An ASSERT inside a helper leaves only that helper, so the wrapper is needed to stop
        // SetUp as well. The demo folder has to be in place before the application object is built
        // on it.
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        // Both paths end in a slash, so file names can be appended directly.
        Hot = Root.filePath(QStringLiteral("Hotfolder/"));
        Archive = Root.filePath(QStringLiteral("Archiv/"));
        ASSERT_TRUE(QDir().mkpath(Hot));
        List = Appl->InputList();
        // No project is open: every new selection takes the default poses.
        TPoseList poses;
        poses.Add(QStringLiteral("Portrait"), false);
        poses.Add(QStringLiteral("Gruppe"), false);
        // Written before any selection is made, because a new selection reads its poses from here.
        poses.WriteToFile(Appl->UserDataPath() + QLatin1String(InputList::DefaultPoseListFileName), 4096);
        Dlg = std::make_unique<TdlgBarcodeHotfolder>();
        // Counts the dialog's notifications; the first test expects one for each imported file.
        Dlg->OnUpdateHotfolder = [this] { ++Updates; };
        // The files here are whole when they appear, and written once;
        // tests of a camera's pauses or of a tool's second write set the
        // times they need.
        Dlg->SettleMs = 300;
        Dlg->RewriteMs = 300;
    }
    void TearDown() override
    {
        // The dialog goes before the application whose selection and settings it works with.
        Dlg.reset();
        FxTest::LeaveDemoFolder(Appl);
    }
    void Drop(const QString& AName)
    {
        // The trailing "~" keeps the unfinished copy outside the *.jpg patterns until the rename.
        // QFile::rename does not replace an existing file, so a name can be dropped again only
        // after the earlier file has left the folder.
        ASSERT_TRUE(QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), Hot + AName + u'~'));
        // Whole at once, as a camera program renames a finished file.
        ASSERT_TRUE(QFile::rename(Hot + AName + u'~', Hot + AName));
    }
    // Lets the timer work until the hot folder holds no picture.
    bool WaitEmpty()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Both conditions are needed: a picture's file can be gone while the pass that removed
            // it is still running, and the green state tells that the dialog is idle again. After
            // 60 seconds without both, the wait fails.
            if (QDir(Hot).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files).isEmpty()
                && Dlg->StateColor() == QColor(Qt::green)) {
                // The newcomer is shown right after the pass.
                QTest::qWait(20);
                return true;
            }
        }
        return false;
    }
    QStringList Archived() const
    {
        // Lists the folder of the current watching, not Archive itself, since Execute makes a new
        // one below it each time. In name order a blank sorts before a dot, so "IMG_0001 (1).JPG"
        // comes before "IMG_0001.JPG".
        return QDir(Dlg->Archiv()).entryList(QDir::Files, QDir::Name);
    }

    // Members are destroyed in reverse order, so the temporary folder, declared first, is removed
    // last.
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    std::unique_ptr<TdlgBarcodeHotfolder> Dlg;
    // Borrowed from Appl and not to be used once TearDown has let the application go.
    TInputList* List = nullptr;
    QString Hot, Archive;
    int Updates = 0;
    // Collects the error messages shown during a test. A test that expects one reads it here and
    // clears the list, so that the final check for an empty list still catches unexpected ones.
    DlgTest::TShownErrors Errors;
};
}   // namespace

TEST_F(Hotfolder, ImportsArchivesAndEmptiesTheFolder)
{
    ASSERT_TRUE(QDir().mkpath(Archive));
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(Archive);
    Dlg->Execute();
    ASSERT_TRUE(Dlg->isVisible());
    EXPECT_TRUE(Dlg->Archiv().startsWith(Archive));
    EXPECT_TRUE(QDir(Dlg->Archiv()).exists()) << "a fresh archive folder for this watching";
    // The poses of the new selection (the lab's fixed ones lead), then "none".
    QStringList expected;
    for (int i = 0; i < List->PoseList()->Count(); ++i)
        expected << List->PoseList()->GetPose(i)->Name();
    ASSERT_TRUE(expected.contains(QStringLiteral("Gruppe")));
    expected << QStringLiteral("Keine Pose ausgewählt");
    QStringList choices;
    for (int i = 0; i < Dlg->ComboBox1->count(); ++i)
        choices << Dlg->ComboBox1->itemText(i);
    EXPECT_EQ(choices, expected);
    // Nothing is selected at first, not even the "none" entry; in both states DefaultPose is null.
    EXPECT_EQ(Dlg->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(Dlg->DefaultPose(), nullptr);

    // Two files together, with "Gruppe" chosen.
    Dlg->ComboBox1->setCurrentIndex(Dlg->ComboBox1->findText(QStringLiteral("Gruppe")));
    ASSERT_NE(Dlg->DefaultPose(), nullptr);
    EXPECT_EQ(Dlg->DefaultPose()->Name(), QStringLiteral("Gruppe"));
    // No events are processed between the two drops, so the dialog finds both files together. They
    // come in by name, and the last one imported becomes the current picture, index 1.
    Drop(QStringLiteral("IMG_0001.JPG"));
    Drop(QStringLiteral("IMG_0002.JPG"));
    EXPECT_TRUE(DlgTest::Screenshot(Dlg.get(), QStringLiteral("dlgBarcodeHotfolder")));
    ASSERT_TRUE(WaitEmpty());
    ASSERT_EQ(List->PictCount(), 2);
    EXPECT_TRUE(List->GetSelPict(0)->OriginalFileName().endsWith(QStringLiteral("IMG_0001.JPG")));
    EXPECT_TRUE(List->GetSelPict(1)->OriginalFileName().endsWith(QStringLiteral("IMG_0002.JPG")));
    EXPECT_EQ(List->CurrentIndex(), 1);
    EXPECT_EQ(Updates, 2);

    // The same names again: archived with counters.
    Dlg->ComboBox1->setCurrentIndex(Dlg->ComboBox1->findText(QStringLiteral("Keine Pose ausgewählt")));
    EXPECT_EQ(Dlg->DefaultPose(), nullptr);
    Drop(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(WaitEmpty());
    Drop(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(WaitEmpty());
    // IMG_0001.JPG was dropped three times in this watching: the first copy keeps its name, the
    // later ones get (1) and (2).
    EXPECT_EQ(Archived(), (QStringList{"IMG_0001 (1).JPG", "IMG_0001 (2).JPG", "IMG_0001.JPG", "IMG_0002.JPG"}));
    ASSERT_EQ(List->PictCount(), 4);

    // The pose list changes: the choice stays while its pose is there.
    List->PoseList()->Add(QString::fromUtf8("Ganzkörper"), false);
    Dlg->ComboBox1->setCurrentIndex(Dlg->ComboBox1->findText(QStringLiteral("Gruppe")));
    // The combo box is filled anew from the pose list. The added pose must not shift the choice,
    // and the count is one higher than the pose list because of the "none" entry.
    Dlg->ResetPoseList();
    EXPECT_EQ(Dlg->ComboBox1->currentText(), QStringLiteral("Gruppe"));
    EXPECT_EQ(Dlg->ComboBox1->count(), List->PoseList()->Count() + 1);

    // Closed, it takes nothing.
    QTest::mouseClick(Dlg->bClose, Qt::LeftButton);
    EXPECT_FALSE(Dlg->isVisible());
    EXPECT_FALSE(Dlg->Timer1->isActive());
    Drop(QStringLiteral("IMG_0003.JPG"));
    // Several timer ticks would fit into this time, so a window that still watched would have
    // taken the file.
    QTest::qWait(300);
    EXPECT_TRUE(QFile::exists(Hot + QStringLiteral("IMG_0003.JPG")));
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(Hotfolder, WithoutArchiveThePicturesAreImportedAndDeleted)
{
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    // This folder is not there. The dialog then runs with an empty archive path and must not
    // create the folder on its own, which is checked after the import.
    Appl->SettingUserData()->SetBarcodeArchiv(Root.filePath(QStringLiteral("fehlt")));
    Dlg->Execute();
    EXPECT_TRUE(Dlg->Archiv().isEmpty());
    Drop(QStringLiteral("IMG_0007.JPG"));
    ASSERT_TRUE(WaitEmpty());
    EXPECT_EQ(List->PictCount(), 1);
    EXPECT_FALSE(QDir(Root.filePath(QStringLiteral("fehlt"))).exists());
    // The main window hides the program's window, not another one.
    dlgBarcodeHotfolder()->show();
    HideBarcodeHotfolder();
    EXPECT_FALSE(dlgBarcodeHotfolder()->isVisible());
    EXPECT_TRUE(Dlg->isVisible());
    EXPECT_TRUE(Errors.Shown.empty());
}

namespace {
bool WaitFor(const std::function<bool()>& ADone, int AMs = 60000)
{
    // Processes events so that the dialog's timers run while the test waits. The condition is
    // asked once more after the loop, so it is evaluated repeatedly and must be free of side
    // effects; one that becomes true just at the time limit still counts.
    QElapsedTimer t;
    t.start();
    while (!ADone() && t.elapsed() < AMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ADone();
}

// Closes every error list the hot folder shows and counts them.
class TErrorListCloser {
public:
    TErrorListCloser()
    {
        // A modal list runs an event loop of its own, in which this timer still fires, so the list
        // can be closed from here although the code that opened it is blocked. The cast leaves
        // other modal windows alone.
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            if (auto* w = qobject_cast<TdlgErrorList*>(QApplication::activeModalWidget())) {
                ++Shown;
                Lines << w->Lines();
                w->reject();
            }
        });
        FPoll.start(10);
    }
    int Shown = 0;
    QStringList Lines;

private:
    // A member, so its connection ends with the closer and the lambda's captured pointer cannot
    // outlive the object.
    QTimer FPoll;
};
}   // namespace

TEST_F(Hotfolder, AFileLeavesTheFolderOnlyOnceItIsSafeElsewhere)
{
    for (const bool withArchive : {false, true}) {
        SCOPED_TRACE(withArchive ? "with archive" : "without archive");
        TErrorListCloser closer;
        // Only "mit/" is created below; "ohne/" stays missing, which is what turns archiving off
        // in the first round.
        const QString archive = Root.filePath(withArchive ? QStringLiteral("mit/") : QStringLiteral("ohne/"));
        if (withArchive) {
            ASSERT_TRUE(QDir().mkpath(archive));
        }
        Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
        Appl->SettingUserData()->SetBarcodeArchiv(archive);
        Dlg->Execute();
        const int before = List->PictCount();
        const QString badName = Hot + QStringLiteral("IMG_0001.JPG");
        {
            QFile bad(badName);
            ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
            bad.write("kein Bild, nur Text");
        }
        Drop(QStringLiteral("IMG_0002.JPG"));
        // Both are taken (the bad one, without an end marker, once it held
        // still): the good one goes, the bad one stays untouched and is
        // neither archived nor taken again while it is as it was.
        ASSERT_TRUE(WaitFor([&] { return !QFile::exists(Hot + QStringLiteral("IMG_0002.JPG")); }));
        // The bad file may be reported through the error list or as a single message, so both are
        // counted; together they must come to one.
        ASSERT_TRUE(WaitFor([&] { return closer.Shown + Errors.Shown.size() > 0; }));
        // Long enough for further ticks, in which a file that was not remembered would be taken
        // and reported again.
        QTest::qWait(500);
        EXPECT_TRUE(QFile::exists(badName));
        const size_t reported = Errors.Shown.size();
        EXPECT_EQ(closer.Shown + int(reported), 1) << "reported once";
        Errors.Shown.clear();
        EXPECT_EQ(List->PictCount(), before + 1);
        // The dialog remembers the refused file by its full path. That memory holds while the file
        // is unchanged, which is why the picture written under the same name below is accepted.
        EXPECT_TRUE(Dlg->GivenUp().contains(badName));
        if (withArchive) {
            EXPECT_EQ(Archived(), (QStringList{"IMG_0002.JPG"}));
        }
        // Changed, it is taken again: now a picture, it goes.
        QFile::remove(badName);
        Drop(QStringLiteral("IMG_0001.JPG"));
        ASSERT_TRUE(WaitEmpty());
        EXPECT_EQ(List->PictCount(), before + 2);
        if (withArchive) {
            // The archive belongs to this watching alone. The refused text file never reached it,
            // so the picture is stored as IMG_0001.JPG without a counter.
            EXPECT_EQ(Archived(), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));
        }
        // Ends the watching, so that the next round's Execute starts a new one with the other
        // archive setting.
        Dlg->hide();
    }
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(Hotfolder, AFileTheCameraStillWritesIsTakenOnlyWhole)
{
    QFile sample(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray whole = sample.readAll();
    qsizetype cut = whole.size() / 2;
    // FF D9 is the JPEG end marker. The cut moves on until the first part does not end with it;
    // otherwise the half file could pass for a finished picture and the test would check the wrong
    // case.
    while (whole.mid(cut - 2, 2) == QByteArrayLiteral("\xFF\xD9"))
        ++cut;
    // However long half a picture holds still, it is not taken.
    Dlg->SettleMs = 300;
    for (const bool withArchive : {false, true}) {
        SCOPED_TRACE(withArchive ? "with archive" : "without archive");
        const QString archive = Root.filePath(withArchive ? QStringLiteral("mit/") : QStringLiteral("ohne/"));
        if (withArchive) {
            ASSERT_TRUE(QDir().mkpath(archive));
        }
        Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
        Appl->SettingUserData()->SetBarcodeArchiv(archive);
        Dlg->Execute();
        const int before = List->PictCount();
        const QString name = Hot + QStringLiteral("IMG_0001.JPG");
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(whole.left(cut)), cut);
        // Pushes the bytes out of Qt's buffer so that the dialog sees them. The file stays open,
        // as with a camera that has paused.
        ASSERT_TRUE(file.flush());
        QTest::qWait(800);   // eight ticks; the camera pauses
        EXPECT_TRUE(QFile::exists(name));
        EXPECT_EQ(List->PictCount(), before) << "half a picture was imported";
        // Waiting for the rest is not a refusal: a file put on the given-up list here would be
        // skipped although it only needs more bytes.
        EXPECT_TRUE(Dlg->GivenUp().isEmpty());
        ASSERT_EQ(file.write(whole.mid(cut)), whole.size() - cut);
        file.close();
        ASSERT_TRUE(WaitEmpty());
        ASSERT_EQ(List->PictCount(), before + 1);
        EXPECT_FALSE(List->GetSelPict(before)->Error());
        if (withArchive) {
            QFile copy(Dlg->Archiv() + QStringLiteral("IMG_0001.JPG"));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            // Compared inside EXPECT_TRUE, so that a failure does not print the bytes of a whole
            // photo.
            EXPECT_TRUE(copy.readAll() == whole) << "the archive holds the whole file";
        }
        Dlg->hide();
    }
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(Hotfolder, AnArchiveThatCannotBeWrittenKeepsTheFileAndSaysWhy)
{
    ASSERT_TRUE(QDir().mkpath(Archive));
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(Archive);
    Dlg->Execute();
    // Kept, since this exact folder is named in the message and is created again further down.
    const QString folder = Dlg->Archiv();
    // The archive disk is gone.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    Drop(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(WaitFor([&] { return !Errors.Shown.empty(); }));
    QTest::qWait(400);
    ASSERT_EQ(Errors.Shown.size(), 1u) << "said once, not on every tick";
    EXPECT_EQ(QString::fromStdString(Errors.Shown[0]),
              QStringLiteral("In das Archiv \"%1\" kann nicht geschrieben werden: Der Ordner ist nicht vorhanden.")
                  .arg(folder));
    EXPECT_TRUE(QFile::exists(Hot + QStringLiteral("IMG_0001.JPG")));
    // The archive folder is checked before the import, so a missing one stops the file before it
    // reaches the selection.
    EXPECT_EQ(List->PictCount(), 0) << "nothing is imported that the archive cannot keep";
    Errors.Shown.clear();

    // Back again: the file goes its way; names with "%" stay as they are.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Execute is not called again: the running watching must notice by itself that the archive is
    // back and take the waiting file.
    ASSERT_TRUE(WaitEmpty());
    for (int i = 0; i < 2; ++i) {
        // A "%1" in a file name would be swallowed if the name were used as a pattern for
        // QString::arg when the message or the counter is put together. The second copy must
        // therefore be called "A%1 (1).JPG".
        Drop(QStringLiteral("A%1.JPG"));
        ASSERT_TRUE(WaitEmpty());
    }
    EXPECT_EQ(Archived(), (QStringList{"A%1 (1).JPG", "A%1.JPG", "IMG_0001.JPG"}));
    EXPECT_EQ(List->PictCount(), 3);
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(Hotfolder, TheTitleAndTheTextsReadWhole)
{
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    Dlg->Execute();
    QTest::qWait(100);
    ASSERT_TRUE(Dlg->isVisible());
    EXPECT_TRUE(DlgTest::Screenshot(Dlg.get(), QStringLiteral("Hotfolder")));
    // The window manager draws the title Qt hands it, the program's name
    // added; on X that is the window's _NET_WM_NAME.
    const QString Shown = BarcodeHotfolder::ShownTitle(Dlg->windowTitle());
    EXPECT_EQ(Shown, QStringLiteral("Hotfolder \u2014 ") + QGuiApplication::applicationDisplayName());
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QByteArray Out;
        // xprop reports what the window manager is really given. If the tool cannot be run, this
        // check is left out and the computed title alone counts.
        if (FxTest::RunTool(QStringLiteral("xprop"),
                            {QStringLiteral("-id"), QString::number(Dlg->winId()), QStringLiteral("_NET_WM_NAME")},
                            &Out) == 0) {
            EXPECT_TRUE(QString::fromUtf8(Out).contains(QLatin1Char('"') + Shown + QLatin1Char('"')))
                << Out.constData();
        }
    }
    // Whole in a title bar's bold, larger font, beside the frame's edges and
    // three buttons that a window manager may draw all the same.
    const QFontMetrics Title(BarcodeHotfolder::TitleFont());
    EXPECT_GE(Title.horizontalAdvance(Shown), QFontMetrics(QApplication::font()).horizontalAdvance(Shown));
    // Each of the three buttons is allowed the title's height plus 10 pixels. With a height of 20,
    // for example, 90 pixels have to remain beside the text.
    EXPECT_LE(Title.horizontalAdvance(Shown) + 3 * (Title.height() + 10), Dlg->width());
    EXPECT_GE(Dlg->width(), 224);
    // Inside, every text stands whole in its control.
    for (QWidget* W : {static_cast<QWidget*>(Dlg->cxLabel1), static_cast<QWidget*>(Dlg->cxLabel2),
                       static_cast<QWidget*>(Dlg->bClose)}) {
        // The text is read as a Qt property, so labels and button can go through the same loop
        // whatever their classes are.
        const QString Text = W->property("text").toString();
        EXPECT_TRUE(Dlg->rect().contains(W->geometry())) << Text.toStdString();
        EXPECT_LE(QFontMetrics(W->font()).horizontalAdvance(Text), W->width()) << Text.toStdString();
    }
    EXPECT_TRUE(Dlg->rect().contains(Dlg->ComboBox1->geometry()));
    Dlg->hide();
}

TEST_F(Hotfolder, TheWindowLeavesTheKeysToThePage)
{
    // Stands in for the main window's page: it has the keyboard before the hot folder window opens
    // and must still have it afterwards.
    QWidget page;
    page.resize(400, 300);
    page.show();
    page.activateWindow();
    page.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    Dlg->Execute();
    // Activation arrives through events, so a window that grabbed the focus would show it only
    // after some time in the event loop.
    QTest::qWait(200);
    ASSERT_TRUE(Dlg->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &page);
    EXPECT_FALSE(Dlg->isActiveWindow());
    Dlg->hide();
}

TEST_F(Hotfolder, DeletingIsTriedTwentyTimesThenTheFileIsSkippedAndReported)
{
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(Root.filePath(QStringLiteral("fehlt")));
    Dlg->DeleteRetryMs = 5;
    int tries = 0;
    // Takes the place of the real deletion; false means the file could not be removed. With 5
    // milliseconds between tries the twenty attempts are over quickly.
    Dlg->OnRemoveFile = [&](const QString&) {
        ++tries;
        return false;
    };
    Dlg->Execute();
    Drop(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(WaitFor([&] { return !Errors.Shown.empty(); }));
    QTest::qWait(400);
    EXPECT_EQ(tries, 20);
    ASSERT_EQ(Errors.Shown.size(), 1u) << "reported once, not on every tick";
    EXPECT_NE(Errors.Shown[0].find("kann nicht aus dem Hotfolder gelöscht werden"), std::string::npos);
    // The file is still in the hot folder after the last try, yet later ticks must not import it a
    // second time.
    EXPECT_EQ(List->PictCount(), 1) << "imported once";
    EXPECT_TRUE(Dlg->isVisible()) << "watching goes on";

    // Hidden during a try: the pass ends there, and a file that lands then
    // waits for the next watching.
    Dlg->OnRemoveFile = [&](const QString&) {
        ++tries;
        Dlg->hide();
        // Dropped from inside the callback, so the file appears while the pass is still running. A
        // pass that carried on after the window was hidden would pick it up.
        Drop(QStringLiteral("IMG_0003.JPG"));
        return false;
    };
    tries = 0;
    Drop(QStringLiteral("IMG_0002.JPG"));
    ASSERT_TRUE(WaitFor([&] { return !Dlg->isVisible(); }));
    QTest::qWait(300);
    // One try instead of twenty: hiding the window breaks off the retries as well.
    EXPECT_EQ(tries, 1);
    // IMG_0001 and IMG_0002 are in, as a picture is imported before its deletion is tried.
    // IMG_0003 is not.
    EXPECT_EQ(List->PictCount(), 2);
    EXPECT_TRUE(QFile::exists(Hot + QStringLiteral("IMG_0003.JPG")));
}

TEST_F(Hotfolder, ACardLinksThePicturesOfLaterFiles)
{
    FX_REQUIRE_TOOL("zint");
    FX_REQUIRE_TOOL("convert");
    // A project with a single person in a single group, so the ID and group found on the pictures
    // can have come only from the card.
    const auto xml = XMLFXBarcodeProjectV2::GetFXBarcodeProject(XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(
        QStringLiteral("<FXBarcodeProject><PrjID>12345678</PrjID><GroupList><Group><Bezeichnung>Klasse 1a</Bezeichnung>"
                       "<PersonList><Person><PerID>123456780001</PerID><Name>Eins</Name></Person></PersonList>"
                       "</Group></GroupList></FXBarcodeProject>")));
    Appl->Project()->SetBarcodeProject(&xml);
    FxTest::TCardMaker m;
    // The code on the card contains the person's ID, 123456780001, directly after the leading A.
    const QString card = m.Photo({m.Zint(QStringLiteral("A1234567800017A"), 2, QStringLiteral("c.png"))}, {},
                                 QStringLiteral("card.jpg"));
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    Dlg->Execute();
    // One file after the other, each in a pass of its own.
    ASSERT_TRUE(QFile::copy(card, Hot + QStringLiteral("IMG_0001.JPG~")));
    ASSERT_TRUE(QFile::rename(Hot + QStringLiteral("IMG_0001.JPG~"), Hot + QStringLiteral("IMG_0001.JPG")));
    ASSERT_TRUE(WaitEmpty());
    // These photos show no card. They take over the person from the last card read, which has to
    // survive from one pass to the next, so the card must be imported completely before they are
    // dropped.
    for (const char* name : {"IMG_0002.JPG", "IMG_0003.JPG"}) {
        Drop(QString::fromLatin1(name));
        ASSERT_TRUE(WaitEmpty());
    }
    ASSERT_EQ(List->PictCount(), 3);
    // The card's own picture is marked as the barcode itself, the following ones as linked to it.
    EXPECT_EQ(List->GetSelPict(0)->BarcodeState(), TBarcodeState::bcsBarcode);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(List->GetSelPict(i)->BarcodeState(), TBarcodeState::bcsLink) << i;
        EXPECT_EQ(List->GetSelPict(i)->BarcodeID(), QStringLiteral("123456780001")) << i;
        EXPECT_EQ(List->GetSelPict(i)->Group(), QStringLiteral("Klasse 1a")) << i;
    }
    // The dialog keeps the ID after the last picture, ready for further files.
    EXPECT_EQ(Dlg->LastBarcodeID(), QStringLiteral("123456780001"));
    EXPECT_TRUE(Errors.Shown.empty());
}

namespace {
QByteArray Sample()
{
    QFile sample(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    // A file that cannot be read gives empty bytes.
    return sample.open(QIODevice::ReadOnly) ? sample.readAll() : QByteArray();
}

// The segments before the first scan: AVisit(marker, offset of the marker).
void ForEachSegment(const QByteArray& AJpeg, const std::function<void(uchar, qsizetype, qsizetype)>& AVisit)
{
    // Starts behind the two bytes of the start marker. A segment is FF, the marker and a two-byte
    // length, high byte first, which counts itself but not the marker. With length bytes 00 10,
    // that is 16, a segment at offset 2 is followed by one at 2 + 2 + 16 = 20. The four bytes read
    // in each step must lie within the data. The visitor's third argument is this length.
    for (qsizetype pos = 2; pos + 4 <= AJpeg.size() && uchar(AJpeg[pos]) == 0xFF;) {
        const uchar marker = uchar(AJpeg[pos + 1]);
        const qsizetype length = (qsizetype(uchar(AJpeg[pos + 2])) << 8) | uchar(AJpeg[pos + 3]);
        AVisit(marker, pos, length);
        // Behind the scan header comes compressed data without segment lengths, so the walk cannot
        // go on from here.
        if (marker == 0xDA)
            return;
        pos += 2 + length;
    }
}
}   // namespace

TEST_F(Hotfolder, AFileTheCameraStillWritesIsWaitedForNotReported)
{
    const QByteArray whole = Sample();
    // Right after the end marker of the Exif thumbnail.
    qsizetype thumbnail = 0;
    ForEachSegment(whole, [&](uchar AMarker, qsizetype APos, qsizetype ALength) {
        if (AMarker == 0xE1 && thumbnail == 0) {
            // Exif data sits in an E1 segment, and its thumbnail is a small JPEG with an end
            // marker of its own. The last byte of the segment is at APos + 2 + ALength - 1, so the
            // search starts one before it, where a two-byte marker just fits. A hit before the
            // segment, or none at all (-1), is rejected by the comparison with APos.
            const qsizetype end = whole.lastIndexOf(QByteArrayLiteral("\xFF\xD9"), APos + 2 + ALength - 2);
            if (end > APos)
                thumbnail = end + 2;
        }
    });
    ASSERT_GT(thumbnail, 0) << "the sample has an Exif thumbnail";
    qsizetype half = whole.size() / 2;
    while (whole.mid(half - 2, 2) == QByteArrayLiteral("\xFF\xD9"))
        ++half;
    // In the first case the data ends with a genuine end marker, but the thumbnail's and not the
    // picture's, so looking at the last two bytes is not enough to call the file complete.
    const struct {
        const char* Name;
        qsizetype Cut;
    } cases[] = {{"the first piece ends with the thumbnail", thumbnail},
                 {"the camera pauses longer than the settling time", half}};
    Dlg->SettleMs = 200;
    TErrorListCloser closer;
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    Dlg->Execute();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = List->PictCount();
        const QString name = Hot + QStringLiteral("IMG_0001.JPG");
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(whole.left(c.Cut)), c.Cut);
        ASSERT_TRUE(file.flush());
        // Five times the settling time of 200 milliseconds: holding still must not be taken for
        // being finished.
        QTest::qWait(1000);
        EXPECT_TRUE(QFile::exists(name));
        EXPECT_EQ(List->PictCount(), before) << "half a picture was imported";
        EXPECT_EQ(closer.Shown, 0) << closer.Lines.join(u'\n').toStdString();
        EXPECT_TRUE(Errors.Shown.empty());
        ASSERT_EQ(file.write(whole.mid(c.Cut)), whole.size() - c.Cut);
        file.close();
        ASSERT_TRUE(WaitEmpty());
        ASSERT_EQ(List->PictCount(), before + 1) << "imported once";
        EXPECT_FALSE(List->GetSelPict(before)->Error());
    }
    EXPECT_EQ(closer.Shown, 0) << closer.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(Hotfolder, AFileIsImportedOnceAndAFailureIsTriedAgainLater)
{
    // The archive copy fails (a dangling link holds the name): the picture
    // is in, the file stays; the next watching only archives it.
    ASSERT_TRUE(QDir().mkpath(Archive));
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(Archive);
    Dlg->Execute();
    const QString link = Dlg->Archiv() + QStringLiteral("IMG_0001.JPG");
    // The link points into a folder that does not exist. QFile::exists follows links and reports
    // nothing there, although the name is taken, so the trouble only appears when the copy is
    // made.
    ASSERT_TRUE(QFile::link(Root.filePath(QStringLiteral("fehlt/IMG_0001.JPG")), link));
    Drop(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(WaitFor([&] { return !Errors.Shown.empty(); }));
    QTest::qWait(300);
    ASSERT_EQ(Errors.Shown.size(), 1u);
    EXPECT_NE(Errors.Shown[0].find("In das Archiv"), std::string::npos) << Errors.Shown[0];
    EXPECT_EQ(List->PictCount(), 1);
    EXPECT_TRUE(QFile::exists(Hot + QStringLiteral("IMG_0001.JPG")));
    ASSERT_TRUE(QFile::remove(link));
    Errors.Shown.clear();
    Dlg->hide();
    // The new watching has to know that this file is already in the selection. It may only archive
    // and delete it, so the count stays at 1.
    Dlg->Execute();
    ASSERT_TRUE(WaitEmpty());
    EXPECT_EQ(List->PictCount(), 1) << "the file was imported again";
    EXPECT_TRUE(QFileInfo(Dlg->Archiv() + QStringLiteral("IMG_0001.JPG")).isFile());
    EXPECT_TRUE(Errors.Shown.empty());
    Dlg->hide();

    // Read badly once (here: a header the decoder refuses), then as it is,
    // with the same size and time: it is taken again without a change.
    const QByteArray good = Sample();
    QByteArray bad = good;
    // C0 and C2 open the frame header of baseline and progressive JPEGs. Two marker bytes and two
    // length bytes precede the sample precision, hence the offset 4. Changing one byte keeps the
    // file's size, so the repaired version cannot be told apart by it.
    ForEachSegment(good, [&](uchar AMarker, qsizetype APos, qsizetype) {
        if (AMarker == 0xC0 || AMarker == 0xC2)
            bad[APos + 4] = 3;   // sample precision
    });
    ASSERT_NE(bad, good);
    const QString name = Hot + QStringLiteral("IMG_0002.JPG");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bad), bad.size());
    }
    // Noted before the repair, to be put back afterwards.
    const QDateTime time = QFileInfo(name).lastModified();
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    Dlg->RetryMs = 500;
    TErrorListCloser closer;
    Dlg->Execute();
    ASSERT_TRUE(WaitFor([&] { return closer.Shown + int(Errors.Shown.size()) > 0; }));
    {
        QFile f(name);
        // ReadWrite does not truncate, so the file keeps its size throughout while the good bytes
        // replace the bad ones.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(good), good.size());
        f.close();
        // Opened again for the time alone: the data was written out by the close before, so no
        // later write can move the modification time once it is set.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(QFileInfo(name).lastModified(), time);
    // With size and time as before, nothing about the file looks new. It comes in because a failed
    // file is tried again after RetryMs, here half a second.
    ASSERT_TRUE(WaitEmpty());
    EXPECT_EQ(List->PictCount(), 2);
    EXPECT_FALSE(List->GetSelPict(1)->Error());
    EXPECT_EQ(closer.Shown + int(Errors.Shown.size()), 1) << "reported once";
}

TEST_F(Hotfolder, DataAfterTheMainPictureIsWaitedForAndArchivedWhole)
{
    // As a camera writes: the main picture, a pause, then a second, larger
    // preview after the main picture's end marker.
    const QByteArray main = Sample();
    // The tail has start and end markers of its own, so the main picture's end marker is neither
    // the last one nor the end of the file.
    const QByteArray tail = main + main;
    Dlg->SettleMs = 3000;
    ASSERT_TRUE(QDir().mkpath(Archive));
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(Archive);
    Dlg->Execute();
    const QString name = Hot + QStringLiteral("IMG_0001.JPG");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(main), main.size());
    ASSERT_TRUE(file.flush());
    // Half the settling time of 3000 milliseconds. What has been written is already a complete
    // picture, but its writer still holds it open, so it has to stay.
    QTest::qWait(1500);
    EXPECT_TRUE(QFile::exists(name)) << "the camera's file went before its end";
    EXPECT_EQ(List->PictCount(), 0);
    ASSERT_EQ(file.write(tail), tail.size());
    file.close();
    ASSERT_TRUE(WaitEmpty());
    EXPECT_EQ(List->PictCount(), 1);
    QFile copy(Dlg->Archiv() + QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray archived = copy.readAll();
    // The size is compared first because it gives a readable number when bytes are missing.
    EXPECT_EQ(archived.size(), main.size() + tail.size());
    EXPECT_TRUE(archived == main + tail) << "the archive holds every byte of the camera's file";
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(Hotfolder, AFileCutWhileItIsCheckedIsStillBeingWritten)
{
    // A scan that never ends within the file: the check reads all of it.
    const QString name = Root.filePath(QStringLiteral("gross.jpg"));
    // 256 << 20 is 268435456 bytes, enough to keep the check reading for a while.
    constexpr qint64 big = qint64(256) << 20;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A start marker followed directly by a scan header. The resize below fills the rest
            // with zeros, so there is no end marker to be found anywhere.
            f.write(QByteArrayLiteral("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00"));
            ASSERT_TRUE(f.resize(big));
        }
        std::atomic<bool> started{false};
        std::thread cutter([&] {
            while (!started)
                std::this_thread::yield();
            // The waits are 2, 5, 8 and 11 milliseconds over the four rounds, so the cut falls at
            // different points of the reading.
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + 3 * round));
            QFile f(name);
            (void)f.resize(4096);
        });
        // Released right before the check, so that the cutter's delay does not include the time
        // its thread needs to start.
        started = true;
        const auto state = TdlgBarcodeHotfolder::JpegState(name);
        cutter.join();
        // The file has no end marker before or after the cut, so "begun" is the answer wherever
        // the cut falls. Losing its end during the reading must neither crash the check nor turn
        // into another state.
        EXPECT_EQ(state, TdlgBarcodeHotfolder::TJpegState::jsBegun);
    }
}

TEST_F(Hotfolder, AnEmptyOrJustBegunFileIsWaitedFor)
{
    const QByteArray whole = Sample();
    const struct {
        const char* Name;
        // No bytes at all, and the two bytes FF D8 with which a JPEG starts: neither holds a
        // segment to judge by.
        QByteArray First;
    } cases[] = {{"empty", QByteArray()}, {"only the start marker", whole.left(2)}};
    Dlg->SettleMs = 200;
    TErrorListCloser closer;
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    Dlg->Execute();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = List->PictCount();
        const QString name = Hot + QStringLiteral("IMG_0001.JPG");
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.First), c.First.size());
        ASSERT_TRUE(file.flush());
        QTest::qWait(1000);
        EXPECT_TRUE(QFile::exists(name));
        EXPECT_EQ(List->PictCount(), before);
        EXPECT_EQ(closer.Shown, 0) << closer.Lines.join(u'\n').toStdString();
        EXPECT_TRUE(Errors.Shown.empty());
        ASSERT_EQ(file.write(whole.mid(c.First.size())), whole.size() - c.First.size());
        file.close();
        ASSERT_TRUE(WaitEmpty());
        ASSERT_EQ(List->PictCount(), before + 1);
        EXPECT_FALSE(List->GetSelPict(before)->Error());
    }
    EXPECT_EQ(closer.Shown, 0) << closer.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(Errors.Shown.empty());

    // Still empty long after: said once, naming the file.
    Dlg->IncompleteMs = 300;
    const QString name = Hot + QStringLiteral("IMG_0002.JPG");
    {
        QFile file(name);
        // Opened and closed without a write, so the file stays empty and no writer holds it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(WaitFor([&] { return !Errors.Shown.empty(); }, 10000));
    QTest::qWait(300);
    ASSERT_EQ(Errors.Shown.size(), 1u);
    EXPECT_EQ(QString::fromStdString(Errors.Shown[0]),
              QStringLiteral("Die Datei \"%1\" ist leer; sie wird eingelesen, sobald sie geschrieben ist.").arg(name));
    EXPECT_TRUE(QFile::exists(name));
    Errors.Shown.clear();
}

TEST_F(Hotfolder, AFileItsWriterLetGoIsTakenWithoutWaitingForItToHoldStill)
{
    // However long the settling time, a file whose writer closed it or
    // renamed it into the folder is whole; one still open, or written again
    // after it was closed, waits until it held still.
    const QByteArray whole = Sample();
    qsizetype half = whole.size() / 2;
    while (whole.mid(half - 2, 2) == QByteArrayLiteral("\xFF\xD9"))
        ++half;
    // Ten minutes, far beyond the 60 seconds WaitEmpty allows. A file that is taken here was taken
    // because its writer let go, not because it held still.
    Dlg->SettleMs = 600000;
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    Dlg->Execute();
    // The file is closed when the lambda's QFile goes out of scope, and this closing is the event
    // the test is about.
    const auto write = [&](const QString& AName, const QByteArray& ABytes, QIODevice::OpenMode AMode) {
        QFile f(Hot + AName);
        EXPECT_TRUE(f.open(AMode));
        EXPECT_EQ(f.write(ABytes), ABytes.size());
    };
    const struct {
        const char* Name;
        std::function<void()> Land;
    } taken[] = {
        {"renamed into the folder", [&] { Drop(QStringLiteral("IMG_0001.JPG")); }},
        {"written and closed", [&] { write(QStringLiteral("IMG_0002.JPG"), whole, QIODevice::WriteOnly); }},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.Name);
        const int before = List->PictCount();
        c.Land();
        ASSERT_TRUE(WaitEmpty());
        EXPECT_EQ(List->PictCount(), before + 1);
    }

    // Still open, and closed half written then written again.
    QFile open(Hot + QStringLiteral("IMG_0003.JPG"));
    // Complete in content but kept open to the end of the test, so the dialog hears of no closing
    // for this file.
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    ASSERT_EQ(open.write(whole), whole.size());
    ASSERT_TRUE(open.flush());
    // Closed after its first half, which is no whole picture. The append below completes it, but a
    // file that was written again has lost the benefit of being taken at its closing.
    write(QStringLiteral("IMG_0004.JPG"), whole.left(half), QIODevice::WriteOnly);
    QTest::qWait(300);
    write(QStringLiteral("IMG_0004.JPG"), whole.mid(half), QIODevice::Append);
    QTest::qWait(1000);
    // Still the two from the table: both new files are whole by now and wait only for the settling
    // time.
    EXPECT_EQ(List->PictCount(), 2);
    EXPECT_TRUE(QFile::exists(Hot + QStringLiteral("IMG_0003.JPG")));
    EXPECT_TRUE(QFile::exists(Hot + QStringLiteral("IMG_0004.JPG")));
    // Shortened while the watching runs. Both files have held still for longer than this, so they
    // now come in, the open one included.
    Dlg->SettleMs = 300;
    ASSERT_TRUE(WaitEmpty());
    ASSERT_EQ(List->PictCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(List->GetSelPict(i)->Error()) << i;
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(Hotfolder, AShotItsToolWritesAgainRightAfterIsOnePictureOfItsLastVersion)
{
    // A camera program that writes the shot, then its own edit of it: over
    // the first by a rename, or into the same file.
    const QByteArray first = Sample();
    // The edit is 320 pixels wide, so the picture's width later tells which version the selection
    // holds.
    QImage edited(320, 240, QImage::Format_RGB32);
    edited.fill(Qt::darkCyan);
    const QString editedFile = Root.filePath(QStringLiteral("bearbeitet.jpg"));
    ASSERT_TRUE(edited.save(editedFile, "JPG"));
    QFile e(editedFile);
    ASSERT_TRUE(e.open(QIODevice::ReadOnly));
    const QByteArray second = e.readAll();
    Dlg->RewriteMs = 1500;
    ASSERT_TRUE(QDir().mkpath(Archive));
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(Archive);
    Dlg->Execute();
    const auto renameOver = [&](const QString& AName, const QByteArray& ABytes) {
        QFile f(Hot + AName + u'~');
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(ABytes), ABytes.size());
        f.close();
        // The system's rename replaces an existing target in one step, which QFile::rename refuses
        // to do. Its names are plain bytes, hence encodeName.
        ASSERT_TRUE(::rename(QFile::encodeName(Hot + AName + u'~').constData(), QFile::encodeName(Hot + AName).constData()) == 0);
    };
    const auto inPlace = [&](const QString& AName, const QByteArray& ABytes) {
        QFile f(Hot + AName);
        // Truncating empties the file for a moment, so the dialog may meet it empty, partly
        // written or whole.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(ABytes), ABytes.size());
    };
    const struct {
        const char* Name;
        int AfterMs;
        // The two short delays let the second version arrive within RewriteMs of the first, before
        // or after its import. The 1000 milliseconds are counted from the import itself and still
        // lie within the 1500 set above.
        bool InPlace;
    } cases[] = {{"renamed over at once", 150, false}, {"renamed over a second later", 1000, false},
                 {"written again in place", 150, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Pads the counter to four digits, so the rounds use IMG_0001.JPG to IMG_0003.JPG and do
        // not meet each other's files in the archive.
        const QString name = QStringLiteral("IMG_%1.JPG").arg(++n, 4, 10, QChar(u'0'));
        const int before = List->PictCount();
        ASSERT_NO_FATAL_FAILURE(renameOver(name, first));
        if (c.AfterMs >= 1000) {
            // The first version is in before the second is written.
            ASSERT_TRUE(WaitFor([&] { return List->PictCount() == before + 1; }));
        }
        QTest::qWait(c.AfterMs);
        if (c.InPlace) {
            ASSERT_NO_FATAL_FAILURE(inPlace(name, second));
        } else {
            ASSERT_NO_FATAL_FAILURE(renameOver(name, second));
        }
        ASSERT_TRUE(WaitEmpty());
        // A second version must replace the picture already in the selection. Had it been taken as
        // a new file, the count would be two higher.
        ASSERT_EQ(List->PictCount(), before + 1) << "one shot, one picture";
        EXPECT_EQ(List->GetSelPict(before)->Width(), 320) << "the picture holds the last version";
        EXPECT_FALSE(List->GetSelPict(before)->Error());
        QFile copy(Dlg->Archiv() + name);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_TRUE(copy.readAll() == second) << "the archive holds the last version";
    }
    // No name carries a counter: the last version took the place of an archived first one instead
    // of being stored beside it.
    EXPECT_EQ(Archived(), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}));
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(Hotfolder, AHotFolderRemovedAndMadeAgainIsWatchedAgain)
{
    // Files are taken here only on the kernel's word that their writer let
    // go: however long the settling time, the new folder is watched.
    Dlg->SettleMs = 600000;
    Appl->SettingUserData()->SetBarcodeHotfolder(Hot);
    Appl->SettingUserData()->SetBarcodeArchiv(QString());
    Dlg->Execute();
    const QString away = Root.filePath(QStringLiteral("weg"));
    const struct {
        const char* Name;
        // After a deletion the watched folder is gone; after a move it lives on under another
        // name. A watch that stayed with the moved folder would hear nothing from the new one at
        // the old path.
        std::function<bool()> Remove;
    } cases[] = {{"deleted", [&] { return QDir(Hot).removeRecursively(); }},
                 {"moved away", [&] { return QDir().rename(Hot, away); }}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = List->PictCount();
        ASSERT_TRUE(c.Remove());
        // Gives the dialog time to notice that the folder is missing before one appears under the
        // same path again.
        QTest::qWait(300);
        ASSERT_TRUE(QDir().mkpath(Hot));
        // The new folder must be watched before the file lands, because the renaming into it is
        // the event by which the file is taken.
        QTest::qWait(300);
        Drop(QStringLiteral("IMG_%1.JPG").arg(++n, 4, 10, QChar(u'0')));
        ASSERT_TRUE(WaitEmpty());
        EXPECT_EQ(List->PictCount(), before + 1);
    }
    EXPECT_TRUE(Errors.Shown.empty());
}
