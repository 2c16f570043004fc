// The thumbnail page inside the real main window, on camera pictures brought
// in by the real background import: what each thumbnail says, the pose menu
// on marked thumbnails (cards and discarded pictures left alone, groups
// kept), the refill keeping the scroll position, the buttons, and the LRU of
// decoded thumbnails.
#include "App/Main_Select.h"
#include "DLG/CommonDataDLG.h"
#include "DLG/DialogTestUtil.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Frame/SelAssign.h"
#include "Frame/SelThumbnailFRM.h"
#include "Frame/SelectFRM.h"
#include "Frame/SelectFixture.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using SelConst::TSelImportState;
using SelConst::TSelPictState;
using SelConst::TViewState;
using namespace SelThumbnailFRM;

namespace {
using SelectTest::WaitFor;

// Each test gets a fresh main window with this page in it, an empty new project and a list in the
// selecting state. The helpers are meant to run in a fixed order: AddPictures, then ImportAll,
// then ShowThumbnails, after which Mark and MenuItem act on the page. Rows of the model and
// indexes of the list are used interchangeably, so row 3 stands for GetSelPict(3).
class SelThumbnailPage : public SelectTest::TMainWindowPage<TfrmSelThumbnail, TViewState::vs_SelThumbnail> {
protected:
    void SetUp() override
    {
        TMainWindowPage::SetUp();
        // A failed assertion in the base SetUp returns from that function alone and this one would
        // carry on, so the project is not touched unless the window really came up.
        if (!SetUpDone())
            return;
        Appl->Project()->New();
        // The list is told the number of the project just created, so New() has to come first.
        List->NewProject(Appl->Project()->Nr());
    }
    void AddPictures(int ACount)
    {
        // As in SetUp, a fatal failure inside the base call does not stop this method; without the
        // check the state would be switched on a half-filled list.
        TMainWindowPage::AddPictures(ACount);
        if (HasFatalFailure())
            return;
        List->SetState(SelConst::TInputState::is_Select);
    }
    // Until every thumbnail can be drawn, not only until the import ends.
    bool ImportAll()
    {
        // An import that is already running is left to finish instead of being started a second
        // time.
        if (!List->ImportSelPictInProcess())
            List->StartImportSelPict();
        return WaitFor(
            [&] {
                // One picture that is not ready is enough to keep waiting. When all are ready the
                // import itself must also have ended, so neither condition alone ends the wait.
                for (int i = 0; i < List->PictCount(); ++i)
                    if (List->GetSelPict(i)->SelImportState() != TSelImportState::sisReady)
                        return false;
                return !List->ImportSelPictInProcess();
            },
            120000);
    }
    // The way the photographer comes here: the selection page's button.
    void ShowThumbnails()
    {
        // The button lives on the selection page, so that page is brought up first and pending
        // events are handled before the click. The assertions here need a void function and end
        // just this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        Form->SetViewState(TViewState::vs_Input);
        QApplication::processEvents();
        auto* select = dynamic_cast<TfrmSelect*>(Form->Page(TViewState::vs_Input));
        ASSERT_NE(select, nullptr);
        ASSERT_TRUE(select->bViewThumb->isEnabled());
        QTest::mouseClick(select->bViewThumb, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(Form->ViewState(), TViewState::vs_SelThumbnail);
    }
    void Mark(std::initializer_list<int> ARows)
    {
        QItemSelectionModel* sel = Page->imvSelectThumb->selectionModel();
        // The old selection goes first because Select adds to what is marked. Mark({}) therefore
        // leaves nothing marked, and Mark({0, 1, 2, 3}) ends with exactly those four rows.
        sel->clearSelection();
        for (int row : ARows)
            sel->select(Page->Model()->index(row), QItemSelectionModel::Select);
    }
    QAction* MenuItem(const QString& ACaption)
    {
        // The menu is filled for the current selection at this moment, so Mark has to be called
        // before. A caption that is not offered gives nullptr, which the tests assert against
        // before triggering.
        Page->PopupMenu1Popup();
        for (QAction* a : Page->PopupMenu1->actions())
            if (a->text() == ACaption)
                return a;
        return nullptr;
    }
    QString TextAt(int ARow) { return Page->Model()->index(ARow).data(Qt::DisplayRole).toString(); }
};
}

// Five pictures cover the cases: 0 already has a group and pose, 1 is discarded, 2 is a card, 3
// has nothing yet, and 4 stays unmarked.
TEST_F(SelThumbnailPage, PoseMenuAssignsMarkedPicturesExceptCardsAndDiscarded)
{
    AddPictures(5);
    ASSERT_TRUE(ImportAll());
    TPoseList* poses = List->PoseList();
    ASSERT_NE(poses, nullptr);
    TPose* portrait = poses->Add(QStringLiteral("Portrait"), false);
    TPose* gruppe = poses->Add(QStringLiteral("Gruppe"), false);
    List->GroupList()->Add(QStringLiteral("Klasse 1a"));
    List->GroupList()->Add(QStringLiteral("Klasse 2b"));
    // The current group differs on purpose from the group of picture 0. Were they the same,
    // keeping a group and taking the current one would give the same path.
    List->SetGroupIndex(List->GroupList()->IndexOf(QStringLiteral("Klasse 2b")));
    int16_t cls = 0, val = 0;
    // Fills cls and val by reference. Picture 3 is later expected to carry the same two values
    // although it gets the other pose.
    SelAssign::GetAssignIDs(portrait, Appl->Project(), cls, val);
    TSelPict* p0 = List->GetSelPict(0);
    p0->SetAssignInstruction(portrait, cls, val,
                             SelAssign::BuildAssignPath(List, portrait, QStringLiteral("Klasse 1a"), cls));
    List->GetSelPict(1)->SetCancel(true);
    List->GetSelPict(2)->SetBarcodeState(TBarcodeState::bcsBarcode);
    ASSERT_NO_FATAL_FAILURE(ShowThumbnails());
    ASSERT_EQ(Form->ViewState(), TViewState::vs_SelThumbnail);
    ASSERT_TRUE(Page->isVisible());
    ASSERT_EQ(Page->Model()->rowCount(), 5);
    EXPECT_EQ(TextAt(0), QStringLiteral("Klasse 1a, Portrait"));
    EXPECT_EQ(TextAt(1), QStringLiteral("Verwerfen"));
    // Group and pose are joined by a comma and a space even when both are missing, so an
    // unassigned picture shows the bare separator.
    EXPECT_EQ(TextAt(3), QStringLiteral(", "));

    // Nothing marked: no menu.
    Mark({});
    Page->PopupMenu1Popup();
    EXPECT_TRUE(Page->PopupMenu1->actions().isEmpty());

    Mark({0, 1, 2, 3});
    Page->PopupMenu1Popup();
    QStringList captions;
    for (QAction* a : Page->PopupMenu1->actions())
        captions << a->text();
    // One entry for each pose of the list, compared with Count() so that the check does not depend
    // on how many poses there are.
    EXPECT_EQ(captions.size(), poses->Count());
    EXPECT_TRUE(captions.contains(QStringLiteral("Portrait")) && captions.contains(QStringLiteral("Gruppe")));
    QAction* item = MenuItem(QStringLiteral("Gruppe"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    QApplication::processEvents();

    // The picture keeps its group; one without takes the current group.
    EXPECT_EQ(p0->Pose(), gruppe);
    EXPECT_EQ(p0->AssignPath(), QStringLiteral("/Klasse 1a/Gruppe//"));
    EXPECT_EQ(p0->PoseName(), QStringLiteral("Gruppe"));
    EXPECT_EQ(List->GetSelPict(3)->Pose(), gruppe);
    EXPECT_EQ(List->GetSelPict(3)->AssignPath(), QStringLiteral("/Klasse 2b/Gruppe//"));
    EXPECT_EQ(List->GetSelPict(3)->AssignClassID(), cls);
    EXPECT_EQ(List->GetSelPict(3)->AssignValueID(), val);
    EXPECT_TRUE(List->GetSelPict(1)->Cancel()) << "a discarded picture stays discarded";
    EXPECT_EQ(List->GetSelPict(2)->Pose(), nullptr) << "a card gets no pose";
    EXPECT_EQ(List->GetSelPict(4)->Pose(), nullptr) << "not marked";
    // The refill shows it.
    EXPECT_EQ(TextAt(0), QStringLiteral("Klasse 1a, Gruppe"));
    EXPECT_EQ(TextAt(3), QStringLiteral("Klasse 2b, Gruppe"));
    EXPECT_EQ(TextAt(1), QStringLiteral("Verwerfen"));

    // Decoded thumbnails are shown on their cell background.
    QApplication::processEvents();
    // Grabbing paints the viewport at once. Format_RGB32 makes every pixel opaque, so its value
    // can be compared directly with QColor::rgb().
    const QImage shot = Page->imvSelectThumb->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Row 4 was never marked, so no selection colouring can affect the pixels examined below.
    const QRect cell = Page->imvSelectThumb->visualRect(Page->Model()->index(4));
    ASSERT_TRUE(cell.isValid());
    EXPECT_EQ(cell.size(), QSize(ThumbWidth, ThumbHeight));
    QSet<QRgb> colours;
    // The loop stops above the bottom gap, so the caption strip adds nothing to the colour count.
    for (int y = cell.top(); y < cell.top() + ThumbHeight - BottomGap; ++y)
        for (int x = cell.left(); x < cell.left() + ThumbWidth; ++x)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 100) << "the camera picture is drawn, not an empty cell";
    // QRect::bottom() is the last row inside the cell, so this samples the third row from the
    // bottom and the second column from the right.
    EXPECT_EQ(shot.pixel(cell.left() + ThumbWidth - 2, cell.bottom() - 2), TextColor.rgb()) << "the text strip";
    EXPECT_TRUE(Page->ThumbCache().Contains(List->GetSelPict(4)->ID()));
    Mark({3});
    EXPECT_TRUE(DlgTest::Screenshot(Form.get(), QStringLiteral("SelThumbnail")));
}

TEST_F(SelThumbnailPage, ButtonsReturnSwitchFullScreenAndFollowLabCorrection)
{
    AddPictures(1);
    ASSERT_TRUE(ImportAll());
    ASSERT_NO_FATAL_FAILURE(ShowThumbnails());
    EXPECT_EQ(Page->bViewSelect->text(), QStringLiteral("Zurück"));
    EXPECT_EQ(Page->bViewSelect->toolTip(), QStringLiteral("Zurück zur Bildauswahl"));
    EXPECT_EQ(Page->bGrunddaten->text(), QStringLiteral("Grundeinstellung"));
    EXPECT_TRUE(Page->bGrunddaten->isVisible());

    Appl->Project()->SetLabCorrection(true);
    // The page is told explicitly about the changed project flag; the button's visibility is
    // checked after this call.
    Page->UpdateProjectData();
    EXPECT_FALSE(Page->bGrunddaten->isVisible()) << "the lab corrects: no base setting";
    Appl->Project()->SetLabCorrection(false);
    Page->UpdateProjectData();
    EXPECT_TRUE(Page->bGrunddaten->isVisible());

    // "Grundeinstellung" edits the base correction of the whole list,
    // without a preview picture.
    bool opened = false;
    // The click further down does not return while the modal dialog is open, so the code that
    // inspects and closes it must be queued beforehand. It may run before the dialog is up, hence
    // the polling for up to five seconds.
    QTimer::singleShot(0, [&] {
        QElapsedTimer t;
        t.start();
        while (!qobject_cast<TdlgCommonData*>(QApplication::activeModalWidget()) && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        auto* dlg = qobject_cast<TdlgCommonData*>(QApplication::activeModalWidget());
        // Without a dialog the flag stays false, and the expectation after the click reports it.
        if (!dlg)
            return;
        opened = true;
        EXPECT_EQ(dlg->InputList(), List);
        EXPECT_EQ(dlg->PreviewID(), -1);
        EXPECT_EQ(dlg->BitmapCache(), nullptr);
        // Closing the dialog ends its modal loop and lets the click return; otherwise the test
        // would hang here.
        dlg->reject();
    });
    QTest::mouseClick(Page->bGrunddaten, Qt::LeftButton);
    EXPECT_TRUE(opened) << "the base-settings dialog came";

    QTest::mouseClick(Page->bFullScreen, Qt::LeftButton);
    EXPECT_TRUE(Appl->Fullscreen());
    EXPECT_TRUE(Page->bFullScreen->isChecked());
    QTest::mouseClick(Page->bFullScreen, Qt::LeftButton);
    EXPECT_FALSE(Appl->Fullscreen());
    EXPECT_FALSE(Page->bFullScreen->isChecked());

    // Keys are the main window's business here.
    int key = Qt::Key_1;
    // The key is passed as a variable so that a change by the handler would show; it must come
    // back as it went in.
    Page->DoKeyDown(Page, key, Qt::NoModifier);
    EXPECT_EQ(key, int(Qt::Key_1));

    QTest::mouseClick(Page->bViewSelect, Qt::LeftButton);
    EXPECT_EQ(Form->ViewState(), TViewState::vs_Input);
    EXPECT_TRUE(Form->Page(TViewState::vs_Input)->PageWidget()->isVisible());
    EXPECT_FALSE(Page->isVisible());
}

TEST_F(SelThumbnailPage, RefillKeepsScrollPositionAndDecodesOnlyWhatIsShown)
{
    AddPictures(60);
    ASSERT_TRUE(ImportAll());
    // The menu offers the poses of the list, so one must exist before the last picture can be
    // assigned.
    List->PoseList()->Add(QStringLiteral("Portrait"), false);
    ASSERT_NO_FATAL_FAILURE(ShowThumbnails());
    ASSERT_EQ(Page->Model()->rowCount(), 60);
    QApplication::processEvents();
    // The cache count serves as the measure of how many thumbnails were decoded by the first
    // painting.
    const int shown = Page->ThumbCache().Count();
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 60) << "only the visible thumbnails are decoded";

    QScrollBar* bar = Page->imvSelectThumb->verticalScrollBar();
    // Without a scroll range the final position check would pass trivially.
    ASSERT_GT(bar->maximum(), 0);
    const int bottom = bar->maximum();
    bar->setValue(bottom);
    (void)Page->imvSelectThumb->viewport()->grab();
    // Scrolling to the end decodes further thumbnails, yet the count may not exceed the cache
    // limit, while the last picture, just painted, must be present.
    EXPECT_LE(Page->ThumbCache().Count(), CacheSize);
    EXPECT_TRUE(Page->ThumbCache().Contains(List->GetSelPict(59)->ID()));

    Mark({59});
    QAction* item = MenuItem(QStringLiteral("Portrait"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    QApplication::processEvents();
    EXPECT_EQ(List->GetSelPict(59)->PoseName(), QStringLiteral("Portrait"));
    // Compared with the value set before the assignment; a view that jumped back to the top would
    // give 0.
    EXPECT_EQ(bar->value(), bottom) << "the refill keeps the place";
}

TEST_F(SelThumbnailPage, APictureNotImportedYetShowsOnceTheImportBringsIt)
{
    AddPictures(3);
    // Straight to the page: nothing has started the import yet.
    Form->SetViewState(TViewState::vs_SelThumbnail);
    QApplication::processEvents();
    ASSERT_EQ(Page->Model()->rowCount(), 3);
    (void)Page->imvSelectThumb->viewport()->grab();
    // The rows exist but their pictures cannot be drawn yet. An empty entry stored for one of them
    // would count here and could hide the real thumbnail later.
    EXPECT_EQ(Page->ThumbCache().Count(), 0) << "nothing decoded, nothing kept empty";
    EXPECT_TRUE(Page->tRetryThumbs->isActive());

    ASSERT_TRUE(ImportAll());
    // The test neither scrolls nor grabs after the import, so the page has to fill the cache by
    // itself.
    EXPECT_TRUE(WaitFor([&] { return Page->ThumbCache().Count() == 3; }, 10000))
        << "the waiting thumbnails are asked again";
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Page->Thumbnail(List->GetSelPict(i)->ID()), nullptr) << i;
}

TEST(SelThumbCache, DropsTheLeastRecentlyUsed)
{
    // With room for three, the order from newest to oldest is 3, 2, 1 after the loop. Find(1)
    // makes it 1, 3, 2, so adding 4 pushes out 2 and leaves 4, 1, 3.
    TThumbCache cache(3);
    QPixmap p(2, 2);
    for (int id : {1, 2, 3})
        cache.Put(id, p);
    ASSERT_NE(cache.Find(1), nullptr);   // 1 is now the most recent
    cache.Put(4, p);                     // drops 2
    EXPECT_FALSE(cache.Contains(2));
    cache.Put(3, QPixmap(5, 5));         // a second Put refreshes, no growth
    // Putting 3 again gives 3, 4, 1 with the count unchanged. The width of 5 instead of 2 then
    // proves that the stored pixmap was replaced too.
    EXPECT_EQ(cache.Count(), 3);
    ASSERT_NE(cache.Find(3), nullptr);
    EXPECT_EQ(cache.Find(3)->width(), 5);
    cache.Put(5, p);                     // drops 1 (4 and 3 are newer)
    EXPECT_FALSE(cache.Contains(1));
    EXPECT_TRUE(cache.Contains(3) && cache.Contains(4) && cache.Contains(5));
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Find(5), nullptr);
}
