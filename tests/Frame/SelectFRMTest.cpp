// The selection page inside the real main window, on the application's own
// input list with camera pictures brought in by the real background import:
// the cache's reference window around the current picture, which view shows
// what for each list size and view mode, the view layout, the group caption,
// the wait for a picture the import has not reached, a failed picture, the
// crop frame dragged in the centre view and the tool bars of an empty list.
#include "App/Main_Select.h"
#include "DLG/DialogTestUtil.h"
#include "Data/Clipping.h"
#include "Data/InputList.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Frame/SelectFRM.h"
#include "Frame/SelectFixture.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace QLib4GraphicBitmapCache;
using QLib4GraphicUtils::TRect;
using SelBitmapViewFRM::ReferencePictID;
using SelConst::TSelImportState;
using SelConst::TSelPictState;
namespace SV = SelBitmapViewFRM;

namespace {
using SelectTest::WaitFor;

// Adds a picture of what a view has painted, so tests can check its pixels as well as its state.
// The main window, the list and the import helpers come from the base fixture.
class SelectPage : public SelectTest::TSelectPageTest {
protected:
    // Renders only the paint area pbPict, not the labels and buttons around it. The conversion to
    // RGB32 gives opaque pixels that compare directly with qRgb values.
    QImage Grab(TSelBitmapViewFrame* AView)
    {
        return AView->pbPict->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};
}

// The current picture holds 5 references, the next one 4, the previous one 3, the one two ahead 2
// and the one two back 1. Places beyond either end of the list are dropped and their weight is not
// given to another picture.
TEST_F(SelectPage, TheCurrentPictureHoldsAWeightedWindowOfCacheReferences)
{
    AddPictures(8);
    ASSERT_TRUE(ImportAll());
    ShowPage();
    struct TCase {
        int Index;
        // Expected count by list index. RefCount also gives 0 for a picture without a cache item,
        // so a zero here does not tell "no item" from "item without references".
        std::array<int32_t, 8> Refs;
    };
    // For current picture 3 the window covers 1 to 5 with 1, 3, 5, 4, 2. At 0 only the forward
    // half 5, 4, 2 is left, at 7 only the backward half 1, 3, 5, and at 6 just the place two ahead
    // is missing.
    const TCase cases[] = {
        {3, {0, 1, 3, 5, 4, 2, 0, 0}},
        {0, {5, 4, 2, 0, 0, 0, 0, 0}},
        {7, {0, 0, 0, 0, 0, 1, 3, 5}},
        {6, {0, 0, 0, 0, 1, 3, 5, 4}},
    };
    // The cases run on one page without a reset, so they also check that the old window is
    // released. Going from 3 to 0, picture 3 must fall from 5 to 0 and picture 2 go from 3 to 2.
    for (const TCase& c : cases) {
        Page->SetSelIndex(c.Index);
        EXPECT_EQ(List->CurrentIndex(), c.Index);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(RefCount(i), c.Refs[size_t(i)]) << "current " << c.Index << ", picture " << i;
    }
    // The same index again moves nothing.
    Page->SetSelIndex(6);
    // Taking the window a second time without releasing the first would give 10 and 8 here.
    EXPECT_EQ(RefCount(6), 5);
    EXPECT_EQ(RefCount(7), 4);
    // None: the cache is emptied.
    Page->SetSelIndex(-1);
    EXPECT_EQ(Page->BitmapCache()->Count(), 0);
    EXPECT_EQ(List->CurrentIndex(), -1);
}

TEST_F(SelectPage, EachViewShowsItsPlaceForEveryListSizeAndViewMode)
{
    struct TCase {
        int Count;
        int Index;
        ::TViewMode Mode;
        // Two enums share the name TViewMode: the global one says how many views the page shows,
        // the one in SV says what a single view displays.
        SV::TViewMode Left, Centre, Right;
        int LeftPict, RightPict;   // list index shown, -1 none
    };
    // Counts must not fall from row to row, because the loop only adds pictures. A missing
    // neighbour gives vmFirst on the left or vmLast on the right, while a view the mode does not
    // use gets vmNone.
    const TCase cases[] = {
        {1, 0, ::TViewMode::vmThree, SV::vmFirst, SV::vmPict, SV::vmLast, -1, -1},
        {1, 0, ::TViewMode::vmTwo, SV::vmNone, SV::vmPict, SV::vmLast, -1, -1},
        {1, 0, ::TViewMode::vmOne, SV::vmNone, SV::vmPict, SV::vmNone, -1, -1},
        {2, 0, ::TViewMode::vmThree, SV::vmFirst, SV::vmPict, SV::vmPict, -1, 1},
        {2, 1, ::TViewMode::vmTwo, SV::vmNone, SV::vmPict, SV::vmLast, -1, -1},
        {5, 2, ::TViewMode::vmThree, SV::vmPict, SV::vmPict, SV::vmPict, 1, 3},
        {5, 4, ::TViewMode::vmThree, SV::vmPict, SV::vmPict, SV::vmLast, 3, -1},
        {5, 2, ::TViewMode::vmOne, SV::vmNone, SV::vmPict, SV::vmNone, -1, -1},
    };
    int added = 0;
    for (const TCase& c : cases) {
        // Only the difference is added: the counts 1, 1, 1, 2, 2, 5, 5, 5 lead to additions of 1,
        // 1 and 3 pictures, each imported before the page is looked at.
        if (c.Count > added) {
            AddPictures(c.Count - added);
            ASSERT_TRUE(ImportAll());
            added = c.Count;
        }
        // Mode and index are set on the list, not on the page, so the page has to take both over
        // when it is shown.
        List->SetViewMode(c.Mode);
        List->SetCurrentIndex(c.Index);
        ShowPage();
        const auto& views = Page->BitmapViewFrames();
        EXPECT_EQ(Page->SelIndex(), c.Index);
        EXPECT_EQ(views[0]->ViewMode(), c.Left) << c.Count << "/" << int(c.Mode);
        EXPECT_EQ(views[1]->ViewMode(), c.Centre) << c.Count << "/" << int(c.Mode);
        EXPECT_EQ(views[2]->ViewMode(), c.Right) << c.Count << "/" << int(c.Mode);
        // A view without a picture reports -1, whether it marks an end of the list or is unused.
        EXPECT_EQ(views[0]->ID(), c.LeftPict < 0 ? -1 : List->GetSelPict(c.LeftPict)->ID());
        EXPECT_EQ(views[1]->ID(), List->GetSelPict(c.Index)->ID());
        EXPECT_EQ(views[2]->ID(), c.RightPict < 0 ? -1 : List->GetSelPict(c.RightPict)->ID());
        // With two views the left one goes, so the pair is the current picture and the next. The
        // right one is hidden only in the single view.
        EXPECT_EQ(views[0]->isVisible(), c.Mode == ::TViewMode::vmThree);
        EXPECT_EQ(views[2]->isVisible(), c.Mode != ::TViewMode::vmOne);
        // The caption counts from one: index 2 of 5 reads "3 von 5".
        EXPECT_EQ(Page->bIndex->text(), QStringLiteral("%1 von %2").arg(c.Index + 1).arg(c.Count));
        EXPECT_TRUE(Page->pMain->isVisible());
    }

    // The reference picture takes the left place.
    List->SetViewReference(true);
    // The last row left five pictures, index 2 and the single view, so the left view takes the
    // reference even in a mode where it showed nothing before.
    ShowPage();
    EXPECT_EQ(Page->BitmapViewFrames()[0]->ViewMode(), SV::vmReference);
    EXPECT_EQ(Page->BitmapViewFrames()[0]->ID(), ReferencePictID);
    // The reference has a cache item under its own fixed ID even though none has been chosen yet,
    // as the button's text shows.
    ASSERT_NE(Page->BitmapCache()->GetBitmapItem(ReferencePictID), nullptr);
    EXPECT_EQ(Page->BitmapViewFrames()[0]->bOpenReferenceDLG->text(),
              QStringLiteral("Bitte wählen Sie ein Referenzbild aus ..."));
    List->SetViewReference(false);

    // Two views on an odd width: both half of it, the right one from the middle.
    List->SetViewMode(::TViewMode::vmTwo);
    ShowPage();
    // 801 / 2 gives 400 in whole pixels, so the views cover 0 to 399 and 400 to 799 and one column
    // at the right edge stays free.
    Page->pMain->resize(801, Page->pMain->height());
    EXPECT_EQ(Page->frmCenterBitmapView->geometry().left(), 0);
    EXPECT_EQ(Page->frmCenterBitmapView->width(), 400);
    EXPECT_EQ(Page->frmRightBitmapView->geometry().left(), 400);
    EXPECT_EQ(Page->frmRightBitmapView->width(), 400);
    // The cache must follow the view's new width, as its pictures are made for that size.
    const TRect b = Page->frmCenterBitmapView->BoundsRect();
    EXPECT_EQ(Page->BitmapCache()->BoundsRect().Width(), b.Width());
}

TEST_F(SelectPage, AnEmptyListHidesThePictures)
{
    ShowPage();
    EXPECT_FALSE(Page->pMain->isVisible());
    EXPECT_FALSE(Page->pBottom->isVisible());
    EXPECT_EQ(Page->bIndex->text(), QStringLiteral("-----"));
    EXPECT_EQ(Page->SelIndex(), -1);
    for (QToolButton* b : {Page->bSelectInsert, Page->bSelectAbort, Page->bViewOne, Page->bRotateLeft, Page->bDuplicate,
                           Page->bCopy, Page->bPaste, Page->bFirst, Page->bNext, Page->bIndex})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QToolButton* b : {Page->bViewOne, Page->bViewTwo, Page->bViewThree})
        EXPECT_FALSE(b->isChecked());
    // A handled button follows the list.
    int clicks = 0;
    // Its own handler would open the add dialog.
    QObject::disconnect(Page->bSelectOpen, &QAbstractButton::clicked, nullptr, nullptr);
    // Registers a handler for the button; the click counter shows later that it is really called.
    Page->OnClick(Page->bSelectOpen, [&] { ++clicks; });
    Page->UpdateMain();
    EXPECT_TRUE(Page->bSelectOpen->isEnabled());
    // A disabled button emits no click, so the count of 1 also depends on UpdateMain having
    // enabled it with an empty list.
    QTest::mouseClick(Page->bSelectOpen, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SelectPage, GroupCaptionAndPoseTabs)
{
    AddPictures(1);
    ASSERT_TRUE(ImportAll());
    List->PoseList()->Add(QStringLiteral("Portrait"), false);
    List->PoseList()->Add(QStringLiteral("Gruppe"), false);
    List->GroupList()->Add(QStringLiteral("A&B"));
    List->SetGroupIndex(List->GroupList()->IndexOf(QStringLiteral("A&B")));
    ShowPage();
    // The ampersand is doubled because Qt reads a single one in a button text as the mark of a
    // shortcut letter.
    EXPECT_EQ(Page->bGroup->text(), QStringLiteral("aktuelle Gruppe: A&&B ..."));
    List->SetGroupIndex(-1);
    Page->UpdateProjectData();
    EXPECT_EQ(Page->bGroup->text(), QStringLiteral("Gruppen Liste: "));

    // The discard tab comes first and the two poses added above follow, so three is the least
    // there can be.
    ASSERT_GE(Page->tcPose->count(), 3);
    EXPECT_EQ(Page->tcPose->tabText(0), QStringLiteral("Verwerfen"));
    EXPECT_EQ(Page->tcPose->tabTextColor(0), QColor(255, 0, 0));
    int portrait = -1;
    // Starts at 1, since tab 0 is no pose. The place is looked up instead of assumed, and -1
    // remains if the name is not there, which stops the test below.
    for (int i = 1; i < Page->tcPose->count(); ++i)
        if (Page->tcPose->tabText(i) == QStringLiteral("Portrait"))
            portrait = i;
    ASSERT_GT(portrait, 0);
    // Pose colours count from 0 without the discard tab, hence tab index minus one.
    EXPECT_EQ(Page->tcPose->tabTextColor(portrait), SV::PoseColor(portrait - 1));
    // The tab carries its pose as a pointer stored in a quintptr. Reading it with another type
    // would give 0.
    EXPECT_NE(reinterpret_cast<TPose*>(Page->tcPose->tabData(portrait).value<quintptr>()), nullptr);
}

TEST_F(SelectPage, APictureNotImportedYetWaitsThenShowsAndAFailedOneSaysWhy)
{
    // Of the four files, the one at index 2 holds plain text, for the failed picture at the end.
    AddPictures(4, 2);
    ASSERT_EQ(List->GetSelPict(0)->SelImportState(), TSelImportState::sisNone);
    // The page makes the first picture current before it starts the
    // import: the cache is told to wait, and the view says so.
    Form->SetViewState(TViewState::vs_Input);
    TSelBitmapViewFrame* centre = Page->frmCenterBitmapView;
    const int32_t first = List->GetSelPict(0)->ID();
    // No events have run since the page was switched, which is why ShowPage is not used here: it
    // would run them and could let the import timer fire before the waiting state is seen.
    TQLBitmapItem* item = Page->BitmapCache()->GetBitmapItem(first);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->State(), isWait);
    EXPECT_TRUE(Page->tImportSelPict->isActive()) << "the import is asked to bring it first";
    {
        const QImage waiting = Grab(centre);
        int grey = 0;
        // Counts only pixels of exactly this grey in the strip where the text stands; blended
        // letter edges do not count, so the limit is low.
        for (int y = 15; y < 80; ++y)
            for (int x = 0; x < 200; ++x)
                grey += waiting.pixel(x, y) == qRgb(128, 128, 128);
        EXPECT_GT(grey, 50) << "\"Bild 0001\" and \"Bitte warten ...\"";
    }

    // The import runs in the background: the page stays responsive, and
    // the picture shows once it is there.
    ASSERT_TRUE(WaitFor([&] {
        // The item is fetched anew on each round, so the test never relies on a pointer taken
        // before the import changed the cache.
        item = Page->BitmapCache()->GetBitmapItem(first);
        return item && item->State() == isOK;
    })) << (item ? BitmapItemStateName(item->State()).toStdString() : "none");
    // The first picture is ready before the rest of the list, and the failed one checked below
    // needs the import to have ended.
    ASSERT_TRUE(WaitFor([&] { return !List->ImportSelPictInProcess(); }));
    QApplication::processEvents();
    QImage img = Grab(centre);
    const TRect p = centre->GetPictRect();
    EXPECT_GT(p.Width(), 100);
    EXPECT_NE(img.pixel((p.Left + p.Right) / 2, (p.Top + p.Bottom) / 2 + 40), qRgb(229, 229, 229));
    EXPECT_EQ(centre->lFileName->text(), QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(centre->Panel2->palette().color(QPalette::Window), QColor(0, 0, 128));
    DlgTest::Screenshot(Form.get(), QStringLiteral("SelectPage"));

    // The picture the decoder refused: its error in red instead.
    Page->SetSelIndex(2);
    QApplication::processEvents();
    item = Page->BitmapCache()->GetBitmapItem(List->GetSelPict(2)->ID());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->State(), isError);
    EXPECT_TRUE(List->GetSelPict(2)->Error() || List->GetSelPict(2)->SelImportState() == TSelImportState::sisError);
    img = Grab(centre);
    int red = 0;
    // Looks for strongly red pixels across the whole width of the text rows; the thresholds let
    // softened letter edges count too.
    for (int y = 55; y < 90; ++y)
        for (int x = 0; x < img.width(); ++x)
            red += qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) < 80;
    EXPECT_GT(red, 10);
}

TEST_F(SelectPage, DraggingTheCropFrameStoresAManualFrame)
{
    AddPictures(2);
    ASSERT_TRUE(ImportAll());
    List->SetViewMode(::TViewMode::vmThree);
    ShowPage();
    TSelBitmapViewFrame* centre = Page->frmCenterBitmapView;
    TSelPict* pict = List->GetSelPict(0);
    pict->Clipping()->SetSize(0.8);
    // The size was set on the data behind the page's back; this makes the page take it over before
    // the drag starts.
    Page->UpdateProjectData();
    QApplication::processEvents();
    ASSERT_EQ(Page->BitmapCache()->GetBitmapItem(pict->ID())->State(), isOK);
    const TRect p = centre->GetPictRect();
    // Grabs the frame 30 pixels below the middle of the shown picture and pulls it 20 pixels to
    // the right, so only dx has to grow.
    const QPoint c((p.Left + p.Right) / 2, (p.Top + p.Bottom) / 2 + 30);
    QTest::mousePress(centre->pbPict, Qt::LeftButton, {}, c);
    QTest::mouseMove(centre->pbPict, c + QPoint(20, 0));
    QTest::mouseRelease(centre->pbPict, Qt::LeftButton, {}, c + QPoint(20, 0));
    EXPECT_EQ(pict->Clipping()->State(), TClippingState::cs_Manual);
    EXPECT_GT(pict->Clipping()->dx(), 0.0);
    QApplication::processEvents();
    // The button's image is picked by the numeric value of the state, so the order of
    // TClippingState matters to it.
    EXPECT_EQ(centre->bClippingState->property("ImageIndex").toInt(), int(TClippingState::cs_Manual));
    // The keyboard's way keeps the frame in the picture too.
    const double dx = pict->Clipping()->dx();
    // Moves by a share rather than by pixels. A small step left must lower the dx the drag has
    // just stored.
    centre->MoveRect(-0.01, 0);
    EXPECT_LT(pict->Clipping()->dx(), dx);
}

TEST_F(SelectPage, APictureChangeUnderADragEndsItWithoutWritingEither)
{
    AddPictures(3);
    ASSERT_TRUE(ImportAll());
    List->SetViewMode(::TViewMode::vmThree);
    ShowPage();
    TSelBitmapViewFrame* centre = Page->frmCenterBitmapView;
    // All three get the same size so that one set of starting values serves for both pictures
    // compared at the end.
    for (int i = 0; i < 3; ++i)
        List->GetSelPict(i)->Clipping()->SetSize(0.8);
    Page->UpdateProjectData();
    QApplication::processEvents();
    TSelPict* first = List->GetSelPict(0);
    TSelPict* next = List->GetSelPict(1);
    ASSERT_EQ(Page->BitmapCache()->GetBitmapItem(first->ID())->State(), isOK);
    const int32_t shownBefore = Page->BitmapCache()->GetBitmapItem(first->ID())->DXpx();
    const TClippingState stateBefore = next->Clipping()->State();
    // Both pictures must start alike and not be manual. Otherwise a frame written by the drag, to
    // either one, could go unnoticed.
    ASSERT_EQ(first->Clipping()->State(), stateBefore);
    ASSERT_NE(stateBefore, TClippingState::cs_Manual);
    const double dxBefore = first->Clipping()->dx();
    const double dyBefore = first->Clipping()->dy();
    ASSERT_DOUBLE_EQ(next->Clipping()->dx(), dxBefore);
    const TRect p = centre->GetPictRect();
    const QPoint c((p.Left + p.Right) / 2, (p.Top + p.Bottom) / 2 + 30);
    QTest::mousePress(centre->pbPict, Qt::LeftButton, {}, c);
    // The drag is now under way on the first picture, with nothing released yet.
    QTest::mouseMove(centre->pbPict, c + QPoint(20, 0));
    // A key (or a hot-folder file) moves on while the button is held.
    Page->SetSelIndex(1);
    QApplication::processEvents();
    ASSERT_EQ(centre->ID(), next->ID());
    // The button still counts as held, but the view now shows the second picture. A drag that
    // lived on would write its offset into the wrong picture here or on release.
    QTest::mouseMove(centre->pbPict, c + QPoint(40, 0));
    QTest::mouseRelease(centre->pbPict, Qt::LeftButton, {}, c + QPoint(40, 0));
    QApplication::processEvents();
    // Neither the picture the drag began on nor the one that replaced it may have changed state or
    // offset.
    for (TSelPict* pict : {first, next}) {
        SCOPED_TRACE(pict->ID());
        EXPECT_EQ(pict->Clipping()->State(), stateBefore);
        EXPECT_DOUBLE_EQ(pict->Clipping()->dx(), dxBefore);
        EXPECT_DOUBLE_EQ(pict->Clipping()->dy(), dyBefore);
    }
    // The first picture's item shows its own frame again.
    if (TQLBitmapItem* item = Page->BitmapCache()->GetBitmapItem(first->ID())) {
        // The preview width must be back at its value from before the drag. The check is skipped
        // if the cache no longer holds the item.
        EXPECT_EQ(item->DXpx(), shownBefore);
    }
}
