// The correction dialogs on the application's own input list: camera
// pictures imported in the background, previewed through a bitmap cache of
// the test as the selection page holds one. What OK writes into the pose,
// the list and the picture, that Cancel writes nothing, how the preview
// follows the pages, and the help-line page over the program's help lines.
#include "DLG/CommonDataDLG.h"
#include "DLG/CustomCorrectionDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/PictDataDLG.h"
#include "DLG/PoseDataDLG.h"
#include "Data/HelpLine.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Frame/ColorModeFRM.h"
#include "Frame/CorrectionFRM.h"
#include "Frame/HelpLineFRM.h"
#include "Frame/RotateFRM.h"
#include "Frame/ToneCurveFRM.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Common/QLSlider.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "QLib/RTL/RtlStreams.h"
#include "Settings/FotavexApplication.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace QLib4GraphicBitmapCache;
using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {
constexpr int KPictures = 3;

// Sends ANotches wheel notches to the middle of AWidget. Qt counts 120 units per notch, so 5
// notches arrive as an angle delta of 600 and a negative count turns the other way. sendEvent
// delivers synchronously, so a caller can measure the effect on the next line.
void Wheel(QWidget* AWidget, int ANotches)
{
    const QPointF pos(AWidget->width() / 2.0, AWidget->height() / 2.0);
    QWheelEvent e(pos, AWidget->mapToGlobal(pos), QPoint(), QPoint(0, 120 * ANotches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(AWidget, &e);
}

void Click(QAbstractButton* AButton)
{
    // A radio button reacts only over its indicator and label, and a layout may stretch it far
    // beyond both. The centre could then miss, so the click lands 8 pixels from the left edge.
    const QPoint at = qobject_cast<QRadioButton*>(AButton) ? QPoint(8, AButton->height() / 2) : AButton->rect().center();
    QTest::mouseClick(AButton, Qt::LeftButton, Qt::NoModifier, at);
}

// Averages the grey value over the whole bitmap, giving 0 for black and 255 for white. A null
// image gives -1, which no real picture can reach, so a missing view does not pass for a black
// one.
double MeanBrightness(const QLib4GraphicUtils::TBitmap32& ABitmap)
{
    const QImage& img = ABitmap.Image();
    if (img.isNull())
        return -1;
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += qGray(img.pixel(x, y));
    // The cast of the width makes the product a double, so a large picture cannot overflow int.
    return sum / (double(img.width()) * img.height());
}

// Snapshot of an object in its stored form. Comparing two of them covers every value that
// WriteToStream writes without naming the fields, which is how the Cancel tests prove that nothing
// changed.
QByteArray StreamOf(const QLClasses::TQLObject* AObject)
{
    TMemoryStream s;
    AObject->WriteToStream(&s);
    return s.Bytes();
}

using DlgTest::RunDialog;

// Names of the tabs a user can see, in bar order. A hidden page keeps its place in the bar, so the
// page indexes 0 to 4 used in the tests do not shift when pages drop out.
std::vector<QString> VisibleTabs(TdlgPageDialog& ADialog)
{
    std::vector<QString> tabs;
    QTabBar* bar = ADialog.AdvPageControl1->TabBar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i))
            tabs.push_back(bar->tabText(i));
    return tabs;
}

class CorrectionDialogs : public ::testing::Test {
protected:
    // Builds the state each test starts from: a running application in a demo folder, two poses
    // and three imported pictures. An ASSERT that fails in here ends the set-up, and GoogleTest
    // then skips the test body.
    void SetUp() override
    {
        FX_REQUIRE_CAMERA_SAMPLES();
        // A fatal failure inside a called function only leaves that function; the wrapper makes it
        // end SetUp too.
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        List = Appl->InputList();
        ASSERT_GT(Appl->HelpLineCount(), 1);
        Portrait = List->PoseList()->Add(QStringLiteral("Portrait"), false);
        Group = List->PoseList()->Add(QStringLiteral("Gruppe"), false);
        QDir().mkpath(Root.filePath(QStringLiteral("Kamera")));
        for (int i = 0; i < KPictures; ++i) {
            // The number is padded with zeros to four places: i = 0 gives IMG_0001.JPG.
            const QString name = Root.filePath(QStringLiteral("Kamera/IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0')));
            ASSERT_TRUE(QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), name));
            TSelPict* p = List->AddSelPict();
            p->SetState(TSelPictState::sp_Input);
            p->SetOriginalFileName(name);
        }
        // The import reports its end through the event loop, so the loop below has to keep
        // processing events; merely sleeping would never see the flag. After 60 seconds it gives
        // up and the ASSERT behind it fails.
        bool ended = false;
        List->OnImportSelPictEnd = [&ended](TInputList*) { ended = true; };
        List->StartImportSelPict();
        QElapsedTimer t;
        t.start();
        while (!ended && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The handler refers to the local flag, so it must be gone before SetUp returns and the
        // flag with it.
        List->OnImportSelPictEnd = nullptr;
        ASSERT_TRUE(ended);
        // The end of the import says nothing about the single pictures, so each one is asked for
        // its state. The index in the message names the one that failed.
        for (int i = 0; i < KPictures; ++i)
            ASSERT_EQ(List->GetSelPict(i)->SelImportState(), TSelImportState::sisReady) << i;
        // Pictures 0 and 1 are portraits, 2 the group picture.
        List->GetSelPict(0)->SetPose(Portrait);
        List->GetSelPict(1)->SetPose(Portrait);
        List->GetSelPict(2)->SetPose(Group);

        // The page's cache: a picture's view bytes, asked for by id.
        Cache.SetBoundsRect(QLib4GraphicUtils::Rect(0, 0, 320, 240));
        // The result starts as an error and turns to lrOK only after a view was written. An id
        // without a picture, or a picture not yet imported, therefore ends as a failed load
        // instead of an empty bitmap.
        Cache.SetOnLoadFromStream([this](int32_t AID, TStream* AStream, TQLLoadResult& AResult) {
            TSelPict* p = List->GetSelPictByID(AID);
            AResult = lrError;
            if (p && p->SelImportState() == TSelImportState::sisReady) {
                p->ReadView(AStream);
                AResult = lrOK;
            }
        });
        // Counts finished renderings. Tests compare the count before and after an action to tell
        // whether the preview was rendered again, even where the image would look the same.
        Cache.SetOnTerminate([this](int32_t, const QLib4GraphicUtils::TBitmap32&) { ++Rendered; });
    }
    void TearDown() override { FxTest::LeaveDemoFolder(Appl); }

    // The centre view of picture AIndex, rendered with its own values.
    TQLBitmapItem* View(int AIndex)
    {
        // The reference is taken before the item is fetched and is not given back here, so after
        // one call the item has a count of 1 that stands for the selection page. The picture's
        // values must be in the item before Update, since Update renders with them.
        TSelPict* p = List->GetSelPict(AIndex);
        Cache.AddRef(p->ID());
        TQLBitmapItem* item = Cache.GetBitmapItem(p->ID());
        p->SetBitmapItemData(item);
        Cache.Update();
        EXPECT_EQ(item->State(), isOK) << item->ErrorMsg().toStdString();
        return item;
    }

    // Declared first and so destroyed last: the folder still exists while the members below are
    // taken down.
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    // List and the two poses are borrowed from the application and must not be deleted or used
    // once Appl has ended.
    TInputList* List = nullptr;
    TPose* Portrait = nullptr;
    TPose* Group = nullptr;
    TQLBitmapCache Cache{4};
    int Rendered = 0;
    // Built together with the fixture, before SetUp runs, so errors during the import are
    // collected as well. Its destructor puts the previous handler back, so one test's collector
    // never receives the errors of the next.
    DlgTest::TShownErrors Errors;
};
}   // namespace

// The base setting and the correction page are added and the sum is held within -100 to 100. A
// page that does not take part adds nothing, whatever its controls say.
TEST_F(CorrectionDialogs, PreviewAddsThePagesThatTakePartToTheBaseSetting)
{
    TQLBitmapItem* item = View(0);
    struct TCase {
        const char* Name;
        int32_t BaseSaturation, PageSaturation, PageIntensity;
        bool CorrectionTakesPart;
        int32_t Saturation100, Intensity100;
    };
    // 80 + 50 = 130 is cut to 100 and -70 - 40 = -110 to -100. In the last case the page's 50 and
    // 15 are ignored, which leaves the base saturation of 10 and an intensity of 0.
    const TCase cases[] = {
        {"base 80 + page 50", 80, 50, 0, true, 100, 0},
        {"base -70 + page -40", -70, -40, 0, true, -100, 0},
        {"page values", 0, 20, 15, true, 20, 15},
        {"page not taking part", 10, 50, 15, false, 10, 0},
    };
    // One dialog serves all the cases, so each round sets the base, the visibility and both page
    // values anew; anything left out would carry over from the round before.
    TdlgCustomCorrection d;
    for (const TCase& c : cases) {
        TCorrection base;
        base.Init();
        base.SetSaturation(c.BaseSaturation);
        d.SetGrundeinst(&base);
        // Colour mode and tone curve stay out, so the sums come from the correction page alone and
        // the colour space has to remain csColor.
        d.frmColorMode1->SetCanVisible(false);
        d.frmToneCurve1->SetCanVisible(false);
        d.frmCorrection1->SetCanVisible(c.CorrectionTakesPart);
        d.frmCorrection1->Gradation()->SetSaturation(c.PageSaturation);
        d.frmCorrection1->Gradation()->GetChannel(cMaster)->SetIntensity(c.PageIntensity);
        d.ApplyToBitmapItem(item);
        EXPECT_EQ(item->Saturation100(), c.Saturation100) << c.Name;
        EXPECT_EQ(item->Intensity100(QLib4GraphicUtils::ctMaster), c.Intensity100) << c.Name;
        EXPECT_EQ(item->ColorSpace(), QLib4GraphicUtils::csColor) << c.Name;
    }

    // No preview picture: the pages work, nothing is rendered or created.
    const int count = Cache.Count();
    const int rendered = Rendered;
    TdlgPoseData pose;
    pose.SetPose(Portrait);
    pose.SetBitmapCache(&Cache);
    pose.SetPreviewID(-1);
    // The callback leaves the dialog open, so RunDialog cancels it. What counts is that moving a
    // control without a preview neither throws nor adds a cache item.
    RunDialog(pose, [&] { Wheel(pose.frmCorrection1->tbIntensity, 3); });
    EXPECT_EQ(Cache.Count(), count);
    EXPECT_EQ(Rendered, rendered);
    EXPECT_TRUE(Errors.Shown.empty());
}

// Values are measured while the dialog is open and judged after it has closed. The correction page
// updates the preview with the wheel, the tone curve only when the knob is let go.
TEST_F(CorrectionDialogs, PoseDialogPreviewsWhileTheControlsMove)
{
    TQLBitmapItem* item = View(0);
    const double before = MeanBrightness(item->Bitmap());
    const QByteArray poseBefore = StreamOf(Portrait);
    TdlgPoseData d;
    TCorrection base;
    base.Init();
    d.SetGrundeinst(&base);
    d.SetPose(Portrait);
    d.SetBitmapCache(&Cache);
    d.SetPreviewID(List->GetSelPict(0)->ID());
    double afterWheel = -1, duringDrag = -1, afterRelease = -1;
    bool histogramOfTheItem = false;
    int32_t heldRefs = 0;
    // Two references are expected while the dialog runs, one from View and one of its own.
    // Afterwards the count must be back at 1, or the item would stay held for good.
    EXPECT_FALSE(RunDialog(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Pose bearbeiten: \"Portrait\""));
        EXPECT_EQ(d.AdvPageControl1->ActivePageIndex(), 1);   // "Korrektur"
        heldRefs = item->RefCount();
        EXPECT_TRUE(DlgTest::Screenshot(&d, QStringLiteral("dlgPoseData")));
        Wheel(d.frmCorrection1->tbIntensity, 5);
        afterWheel = MeanBrightness(item->Bitmap());
        // Takes the five notches back. The drag below is compared with the brightness at the
        // start, so a leftover change would spoil both later measurements.
        Click(d.frmCorrection1->bReset);

        // Tonwert: curve and fields follow the knob, the preview its release.
        d.AdvPageControl1->SetActivePageIndex(2);
        // Compares addresses: the page has to show the item's own histogram, not a copy with equal
        // contents.
        histogramOfTheItem = d.frmToneCurve1->Histogram() == &item->PreHisto();
        EXPECT_TRUE(DlgTest::Screenshot(&d, QStringLiteral("dlgPoseData_Tonwert")));
        TQLSlider* s = d.frmToneCurve1->RLSlider1;
        const QPoint from = s->ButtonRect(0).center();
        const int rendered = Rendered;
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, from);
        // Ten moves take the knob from 0 to 36 pixels; the release adds the last step to 40.
        // Several small moves give the page every chance to render too early, which the unchanged
        // count then rules out.
        for (int x = from.x(); x < from.x() + 40; x += 4)
            QTest::mouseMove(s, QPoint(x, from.y()));
        duringDrag = MeanBrightness(item->Bitmap());
        EXPECT_EQ(Rendered, rendered);
        // The field no longer reads 0 although the button is still down, so the numbers follow the
        // knob before the preview does.
        EXPECT_NE(d.frmToneCurve1->eGradMin->text(), QStringLiteral("0"));
        QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(from.x() + 40, from.y()));
        afterRelease = MeanBrightness(item->Bitmap());
        EXPECT_GT(Rendered, rendered);

        for (int page : {0, 3, 4}) {
            d.AdvPageControl1->SetActivePageIndex(page);
            // Indexed by page number. Entries 1 and 2 are empty because those pages had their
            // screenshots taken above and the loop leaves them out.
            const char* names[] = {"dlgPoseData_Farbmodus", "", "", "dlgPoseData_Hilfslinien", "dlgPoseData_Drehen"};
            EXPECT_TRUE(DlgTest::Screenshot(&d, QLatin1String(names[page])));
        }
        QTest::mouseClick(d.bCancel, Qt::LeftButton);
    }));
    EXPECT_GT(afterWheel, before + 1.0) << "five notches on Helligkeit brighten the view at once";
    EXPECT_TRUE(histogramOfTheItem);
    EXPECT_NEAR(duringDrag, before, 0.01);
    EXPECT_LT(afterRelease, before - 1.0) << "a higher black point darkens the view";
    EXPECT_EQ(heldRefs, 2) << "the dialog holds the item it previews";
    EXPECT_EQ(item->RefCount(), 1);
    EXPECT_EQ(StreamOf(Portrait), poseBefore) << "Cancel changes nothing";
    EXPECT_TRUE(Errors.Shown.empty());
}

// The dialog needs a reference of its own. With only the caller's, ReleaseRef would leave the item
// unwanted and the following Update could drop it while the dialog still points to it.
TEST_F(CorrectionDialogs, TheHeldPreviewSurvivesTheCallersCacheUpdates)
{
    TQLBitmapItem* item = View(1);
    const int32_t id = List->GetSelPict(1)->ID();
    TdlgPoseData d;
    d.SetPose(Portrait);
    d.SetBitmapCache(&Cache);
    d.SetPreviewID(id);
    RunDialog(d, [&] {
        // The page moves on while the dialog is open: its own reference
        // goes, other pictures come.
        Cache.ReleaseRef(id);
        for (int32_t other : {9001, 9002, 9003, 9004, 9005})
            Cache.AddRef(other);
        Cache.Update();
        // The same address proves that the item was kept, not dropped and created again. A failed
        // ASSERT leaves only this callback; RunDialog then cancels the dialog.
        ASSERT_EQ(Cache.GetBitmapItem(id), item);
        d.AdvPageControl1->SetActivePageIndex(2);
        EXPECT_EQ(d.frmToneCurve1->Histogram(), &item->PreHisto());
        // repaint draws at once, so the histogram is really read after the cache update and not
        // only pointed to.
        d.frmToneCurve1->pbHistogram->repaint();
        Wheel(d.frmCorrection1->tbContrast, 2);
    });
    EXPECT_LE(item->RefCount(), 0) << "released by the dialog: nobody wants it now";
    EXPECT_TRUE(Errors.Shown.empty());
}

// A pose hands its pictures the difference between its new and old values, not the new value
// itself. Pictures of another pose must not move.
TEST_F(CorrectionDialogs, PoseTurnAndOffsetReachItsPictures)
{
    struct TCase {
        const char* Name;
        int32_t StartAngle;
        double StartOffset;
        double PictOffset;
        std::function<void(TdlgPoseData&)> Act;
        int32_t PoseAngle;
        double PoseOffset;
        int32_t PictAngle;   // pictures of the pose, from their start at StartAngle
        double PictOffsetAfter;
    };
    // Angles are in hundredths of a degree. From 9000 to -9000 the pose turns by -18000, so a
    // picture at 9000 comes to -9000, reported as 27000. The offset grows by 2.5 - 1.0 = 1.5,
    // which takes a picture at 1.5 to 3.0 and not to 2.5.
    const TCase cases[] = {
        {"0 to right", 0, 0.0, 0.0, [](TdlgPoseData& d) { Click(d.frmRotate1->RadioItems->button(2)); }, 9000, 0.0,
         9000, 0.0},
        {"9000 to left", 9000, 0.0, 0.0, [](TdlgPoseData& d) { Click(d.frmRotate1->RadioItems->button(1)); }, -9000,
         0.0, 27000, 0.0},
        {"0 to 180", 0, 0.0, 0.0, [](TdlgPoseData& d) { Click(d.frmRotate1->RadioItems->button(3)); }, 18000, 0.0,
         18000, 0.0},
        {"offset 1.0 to 2.5", 0, 1.0, 1.5, [](TdlgPoseData& d) { d.frmRotate1->eAngleOffset->setValue(2.5); }, 0, 2.5,
         0, 3.0},
    };
    for (const TCase& c : cases) {
        // The previous case wrote into the same objects, so the pose and all three pictures are
        // put back first. The group picture gets the same start values, which makes a wrong turn
        // of it visible.
        Portrait->SetAngle90(c.StartAngle);
        Portrait->SetAngleOffset(c.StartOffset);
        for (int i = 0; i < KPictures; ++i) {
            List->GetSelPict(i)->SetAngle90(c.StartAngle);
            List->GetSelPict(i)->SetAngleOffset(c.PictOffset);
        }
        // Read back through the getter, so the later comparison uses the form in which a picture
        // reports its angle.
        const int32_t start = List->GetSelPict(0)->Angle90();
        TdlgPoseData d;
        d.SetPose(Portrait);
        EXPECT_TRUE(RunDialog(d, [&] {
            d.AdvPageControl1->SetActivePageIndex(4);
            c.Act(d);
            QTest::mouseClick(d.bOK, Qt::LeftButton);
        })) << c.Name;
        EXPECT_EQ(Portrait->Angle90(), c.PoseAngle) << c.Name;
        EXPECT_DOUBLE_EQ(Portrait->AngleOffset(), c.PoseOffset) << c.Name;
        for (int i : {0, 1}) {
            EXPECT_EQ(List->GetSelPict(i)->Angle90(), c.PictAngle) << c.Name << " picture " << i;
            // The picture's offset is the result of a sum, hence the small tolerance; the pose's
            // own offset is the value entered.
            EXPECT_NEAR(List->GetSelPict(i)->AngleOffset(), c.PictOffsetAfter, 1e-9) << c.Name << " picture " << i;
        }
        EXPECT_EQ(List->GetSelPict(2)->Angle90(), start) << c.Name << ": the group picture stays";
        EXPECT_NEAR(List->GetSelPict(2)->AngleOffset(), c.PictOffset, 1e-9) << c.Name;
    }
    EXPECT_TRUE(Errors.Shown.empty());
}

// The three dialogs share one set of pages but write to different targets: the pose, the
// correction of the list, and a single picture. Each is run twice, first cancelled and then
// confirmed.
TEST_F(CorrectionDialogs, OKWritesThePagesAndCancelNothing)
{
    TSelPict* pict = List->GetSelPict(2);
    TQLBitmapItem* item = View(2);
    const double before = MeanBrightness(item->Bitmap());
    struct TCase {
        const char* Name;
        std::function<TdlgCustomCorrection*()> Make;
        const QLClasses::TQLObject* Target;
    };
    TdlgPoseData pose;
    pose.SetPose(Portrait);
    TdlgCommonData common;
    common.SetInputList(List);
    TdlgPictData pictDlg;
    pictDlg.SetSelPict(pict);
    // The entries of the three arrays belong together by index; a dialog added to one needs its
    // target and its name in the others.
    TdlgCustomCorrection* dialogs[] = {&pose, &common, &pictDlg};
    const QLClasses::TQLObject* targets[] = {Portrait, List->Correction(), pict};
    const char* names[] = {"dlgPoseData", "dlgCommonData", "dlgPictData"};
    for (int i = 0; i < 3; ++i) {
        TdlgCustomCorrection& d = *dialogs[i];
        d.SetBitmapCache(&Cache);
        d.SetPreviewID(pict->ID());
        // Taken anew for each dialog, so what an earlier OK has written does not count as a
        // change.
        const QByteArray start = StreamOf(targets[i]);
        // Cancel after a change on every page that takes part.
        EXPECT_FALSE(RunDialog(d, [&] {
            Wheel(d.frmCorrection1->tbSaturation, 4);
            // The common data dialog has no colour mode page, so there is nothing to click on
            // there.
            if (d.frmColorMode1->CanVisible())
                Click(d.frmColorMode1->rbColorMode_Grayscale);
            // Changes the curve's data directly instead of through a control, so the tone curve
            // differs from the stored one when the dialog is cancelled.
            d.frmToneCurve1->Gradation()->GetChannel(cBlue)->SetX2(200);
            // Escape has to count as Cancel; the button itself is used in other tests.
            QTest::keyClick(&d, Qt::Key_Escape);
        })) << names[i];
        EXPECT_EQ(StreamOf(targets[i]), start) << names[i] << ": Cancel changes nothing";

        // OK writes them.
        EXPECT_TRUE(RunDialog(d, [&] {
            if (i == 2) {
                EXPECT_EQ(d.windowTitle(), QStringLiteral("Bild bearbeiten: \"%1\"").arg(pict->GetName()));
                EXPECT_TRUE(DlgTest::Screenshot(&d, QLatin1String(names[i])));
            }
            if (i == 1) {
                EXPECT_TRUE(DlgTest::Screenshot(&d, QLatin1String(names[i])));
            }
            // One notch is one unit, so seven notches from 0 give the 7 expected below. The same
            // dialog object was just cancelled, and this run has to start from the stored values
            // again.
            Wheel(d.frmCorrection1->tbIntensity, 7);
            if (d.frmColorMode1->CanVisible())
                Click(d.frmColorMode1->rbColorMode_Sepia);
            QTest::mouseClick(d.bOK, Qt::LeftButton);
        })) << names[i];
    }
    EXPECT_EQ(Portrait->Correction()->Intensity(), 7);
    EXPECT_EQ(Portrait->ColorMode(), cmSepia);
    EXPECT_EQ(List->Correction()->Intensity(), 7);
    EXPECT_EQ(pict->Correction()->Intensity(), 7);
    EXPECT_EQ(pict->ColorMode(), cmSepia);
    // Asked after the dialogs have closed, as the tabs keep the visibility they had. Rotation is
    // missing in both lists, since of the three dialogs it belongs to the pose alone.
    EXPECT_EQ(VisibleTabs(common), (std::vector<QString>{QStringLiteral("Korrektur"), QStringLiteral("Tonwert")}));
    EXPECT_EQ(VisibleTabs(pictDlg), (std::vector<QString>{QStringLiteral("Farbmodus"), QStringLiteral("Korrektur"),
                                                          QStringLiteral("Tonwert"), QStringLiteral("Hilfslinien")}));
    (void)before;
    EXPECT_TRUE(Errors.Shown.empty());
}

// With lab correction on, the colour pages leave every dialog, and OK must then keep the stored
// colour values as they are.
TEST_F(CorrectionDialogs, LabCorrectionLeavesOnlyHelpLinesAndRotation)
{
    // Set before the dialogs are created and run, since which pages they show depends on it.
    Appl->Project()->SetLabCorrection(true);
    TdlgPoseData pose;
    pose.SetPose(Portrait);
    const QByteArray correction = StreamOf(Portrait->Correction());
    EXPECT_TRUE(RunDialog(pose, [&] {
        EXPECT_EQ(VisibleTabs(pose), (std::vector<QString>{QStringLiteral("Hilfslinien"), QStringLiteral("Drehen")}));
        // The pose dialog normally opens on page 1, which is hidden here. The active page has to
        // move to a visible one.
        EXPECT_TRUE(pose.AdvPageControl1->TabBar()->isTabVisible(pose.AdvPageControl1->ActivePageIndex()));
        EXPECT_TRUE(DlgTest::Screenshot(&pose, QStringLiteral("dlgPoseData_Laborkorrektur")));
        QTest::mouseClick(pose.bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(StreamOf(Portrait->Correction()), correction);

    // The base data: no page, but OK still drops every cached preview.
    for (int i = 0; i < KPictures; ++i)
        List->GetSelPict(i)->SetPreviewBitmap(QImage(4, 4, QImage::Format_RGB32));
    const QByteArray listCorrection = StreamOf(List->Correction());
    TdlgCommonData common;
    common.SetInputList(List);
    EXPECT_TRUE(RunDialog(common, [&] {
        EXPECT_TRUE(VisibleTabs(common).empty());
        QTest::mouseClick(common.bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(StreamOf(List->Correction()), listCorrection);
    for (int i = 0; i < KPictures; ++i) {
        EXPECT_EQ(List->GetSelPict(i)->PreviewBitmap(), nullptr) << i;
    }
    EXPECT_TRUE(Errors.Shown.empty());
}

// The page keeps its choice as a list of names in the order of selection. Reset is available while
// the list differs from the one at the start, bSetNull while it holds any name.
TEST_F(CorrectionDialogs, HelpLinePageListsTheProgramsHelpLines)
{
    const QString first = Appl->GetHelpLine(0)->Name();
    const QString second = Appl->GetHelpLine(1)->Name();
    struct TCase {
        const char* Name;
        QStringList Start;
        std::function<void(TfrmHelpLine&)> Act;
        QStringList After;
        bool Reset, SetNull;
    };
    // Flips the check mark in the model, which notifies the page of the changed item without
    // needing a mouse position.
    auto check = [](TfrmHelpLine& f, int ARow) {
        QStandardItem* item = f.Model()->item(ARow, TfrmHelpLine::colCheck);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    };
    // Checking row 0 with the second line already chosen gives {second, first}: new names go to
    // the end and are not sorted by row. In "back" the reset undoes the added name, so the list
    // equals its start and Reset is disabled again.
    const TCase cases[] = {
        {"none", {}, nullptr, {}, false, false},
        {"one at start", {second}, nullptr, {second}, false, true},
        {"checked", {second}, [&](TfrmHelpLine& f) { check(f, 0); }, {second, first}, true, true},
        {"unchecked", {first, second}, [&](TfrmHelpLine& f) { check(f, 0); }, {second}, true, true},
        {"Standartwerte", {first}, [](TfrmHelpLine& f) { Click(f.bSetNull); }, {}, true, false},
        {"back", {first}, [&](TfrmHelpLine& f) { check(f, 1); Click(f.bReset); }, {first}, false, true},
    };
    for (const TCase& c : cases) {
        TfrmHelpLine f;
        int changes = 0;
        TStringList start(c.Start);
        f.SetHelpLine(&start);
        f.SetOnDataChanged([&](QObject*) { ++changes; });
        f.Init();
        f.resize(560, 300);
        f.show();
        f.Activate();
        ASSERT_EQ(f.Model()->rowCount(), Appl->HelpLineCount()) << c.Name;
        for (int r = 0; r < f.Model()->rowCount(); ++r) {
            EXPECT_EQ(f.Model()->item(r, TfrmHelpLine::colText)->text(), Appl->GetHelpLine(r)->Name());
            EXPECT_EQ(f.Model()->item(r, TfrmHelpLine::colCheck)->checkState() == Qt::Checked,
                      c.Start.contains(Appl->GetHelpLine(r)->Name()));
        }
        if (c.Act)
            c.Act(f);
        EXPECT_EQ(f.HelpLine()->ToQStringList(), c.After) << c.Name;
        EXPECT_EQ(f.bReset->isEnabled(), c.Reset) << c.Name;
        EXPECT_EQ(f.bSetNull->isEnabled(), c.SetNull) << c.Name;
        // Only "one at start" has one name and no action, so the screenshot and the pixel check
        // run once.
        if (c.Start.size() == 1 && !c.Act) {
            EXPECT_TRUE(DlgTest::Screenshot(&f, QStringLiteral("frmHelpLine")));
            // The preview cell shows the drawn line.
            const QRect cell = f.cxTreeList1->visualRect(f.Model()->index(0, TfrmHelpLine::colPreview));
            const QImage img = f.cxTreeList1->viewport()->grab(cell).toImage();
            int drawn = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    drawn += img.pixelColor(x, y) != QColor(250, 249, 248);
            EXPECT_GT(drawn, 10);
        }
    }
}

// The six numbers differ in size and alternate in sign, so a swapped field or a lost minus shows
// up. Intensity and contrast go to the master channel, the next three to the gamma of red, green
// and blue, the last to saturation.
TEST(CorrectionConversion, SixValuesBothWays)
{
    TCorrection c;
    c.Init();
    c.SetValues(TCorrectionValues{11, -12, 13, -14, 15, -16});
    TQLGradation2 g;
    g.Init();
    // Set beforehand because the conversion covers the six values only; the colour mode already in
    // the gradation has to survive it.
    g.SetColorMode(cmSepia);
    CorrectionToGradation(&c, &g);
    EXPECT_EQ(g.GetChannel(cMaster)->Intensity(), 11);
    EXPECT_EQ(g.GetChannel(cMaster)->Contrast(), -12);
    EXPECT_EQ(g.GetChannel(cRed)->Gamma100(), 13);
    EXPECT_EQ(g.GetChannel(cGreen)->Gamma100(), -14);
    EXPECT_EQ(g.GetChannel(cBlue)->Gamma100(), 15);
    EXPECT_EQ(g.Saturation(), -16);
    EXPECT_EQ(g.ColorMode(), cmSepia);
    TCorrection back;
    back.Init();
    GradationToCorrection(&g, &back);
    EXPECT_EQ(back.Values(), c.Values());
}

// Makes changes on three pages in one run. Turn and offset matter most, because with OK they would
// reach the pictures of the pose as well.
TEST_F(CorrectionDialogs, PoseCancelAfterTurnAndHelpLinesLeavesPoseAndPictures)
{
    std::vector<QByteArray> before;
    // Five snapshots in a fixed order: the pose, the correction of the list and the three
    // pictures. The vectors compare element by element, so a change in any of them fails the test.
    auto streams = [&] {
        std::vector<QByteArray> s{StreamOf(Portrait), StreamOf(List->Correction())};
        for (int i = 0; i < KPictures; ++i)
            s.push_back(StreamOf(List->GetSelPict(i)));
        return s;
    };
    before = streams();
    // The shared form is used here instead of a local one, so it must not be deleted by the test.
    TdlgPoseData* d = dlgPoseData();
    ASSERT_EQ(d, dlgPoseData()) << "one form for the program";
    d->SetPose(Portrait);
    d->SetBitmapCache(&Cache);
    d->SetPreviewID(List->GetSelPict(0)->ID());
    View(0);
    EXPECT_FALSE(RunDialog(*d, [&] {
        d->AdvPageControl1->SetActivePageIndex(4);
        Click(d->frmRotate1->RadioItems->button(2));
        d->frmRotate1->eAngleOffset->setValue(1.5);
        d->AdvPageControl1->SetActivePageIndex(3);
        QStandardItem* item = d->frmHelpLine1->Model()->item(0, TfrmHelpLine::colCheck);
        item->setCheckState(Qt::Checked);
        // The help-line page is in front at this point; the wheel event goes straight to the
        // control on the correction page, which need not be visible for it.
        Wheel(d->frmCorrection1->tbIntensity, 3);
        QTest::mouseClick(d->bCancel, Qt::LeftButton);
    }));
    EXPECT_EQ(streams(), before) << "Cancel turns no picture and changes no pose";
    EXPECT_TRUE(Errors.Shown.empty());
}
