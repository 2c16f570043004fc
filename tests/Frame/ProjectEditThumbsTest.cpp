// The thumbnails of the check page and every drag on it: the group grid of
// poses and its pose-name column, the pose view, where a point of a view
// inserts, drops by mouse and by drop events onto the views, the tree and
// the pose-name column, the card check of password-card jobs, the drag
// image, automatic scrolling and the thumbnail menu.
#include "Frame/PictDragObject.h"
#include "Frame/ProjectEditFixture.h"
#include "Platform/ThumbnailGrid.h"
#include "support/DemoFolder.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolButton>

using namespace ProjectEditTest;

namespace {
// The person's ValuePict entry holds only an ID; the project turns that ID into the picture. The
// person must have such an entry, as the lookup result is used unchecked.
TSelPict* PictOf(TProject* AProject, TDataObject* APerson)
{
    return AProject->GetSelPictByID(APerson->GetPictByID(ValuePict)->PID());
}

int32_t PID(TDataObject* APerson)
{
    return APerson->GetPictByID(ValuePict)->PID();
}

// Copies the child pointers in order, so that one comparison covers membership, order and
// duplicates. The objects still belong to the tree.
std::vector<TDataObject*> Children(TDataObject* AObject)
{
    std::vector<TDataObject*> c;
    for (int i = 0; i < AObject->Count(); ++i)
        c.push_back(AObject->GetItems(i));
    return c;
}

// Sends a whole drop (enter, move, drop) to ATarget; true when accepted.
bool SendDrop(QWidget* ATarget, const QPoint& APos, const TQLBitmapDragObject& ADrag)
{
    // Owned here because the three events hold only the raw pointer; it has to outlive the last of
    // them.
    std::unique_ptr<QMimeData> mime(ADrag.CreateMimeData());
    QDragEnterEvent enter(APos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // The enter has to go first: QApplication passes the following move and drop on to the widget
    // that accepted it.
    QApplication::sendEvent(ATarget, &enter);
    QDragMoveEvent move(APos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ATarget, &move);
    QDropEvent drop(QPointF(APos), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ATarget, &drop);
    // A QDropEvent starts out ignored, so this is true only when a handler accepted the drop
    // itself.
    return drop.isAccepted();
}

// Answers every message box that comes with AResult and keeps its text.
class TBoxAnswerer {
public:
    explicit TBoxAnswerer(int AResult)
    {
        // A modal box runs its own event loop and blocks the test inside the call that opened it.
        // The timer still fires in that nested loop, so a poll every 10 ms can close the box from
        // within.
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this, AResult] {
            // With no modal widget, or one of another class, the cast gives null and the tick does
            // nothing.
            if (auto* box = qobject_cast<TdlgMessage*>(QApplication::activeModalWidget())) {
                // Read before done(), which closes the box. Each answered box adds one entry, so
                // the list also shows how many boxes came.
                Texts << box->Text();
                box->done(AResult);
            }
        });
        FTimer.start();
    }
    QStringList Texts;

private:
    QTimer FTimer;
};

// A move has no button that caused it, hence Qt::NoButton; the held left button goes into the
// button state, which is what tells a drag from plain hovering.
void MoveHeld(QWidget* AWidget, const QPoint& APos, Qt::KeyboardModifiers AMods = Qt::NoModifier)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(APos), QPointF(AWidget->mapToGlobal(APos)), Qt::NoButton,
                  Qt::LeftButton, AMods);
    QApplication::sendEvent(AWidget, &e);
}

// Gives the tests a fixed grid of three rows and two columns: cells 0 and 1 are A and B, cell 2 is
// C, cell 3 is the unused rest of C's row, and cells 4 and 5 are the row of the empty pose. Cell
// numbers in the tests follow row * 2 + column while the fullest pose has two pictures.
class ThumbsPage : public ProjectEditPage {
protected:
    void SetUp() override
    {
        ProjectEditPage::SetUp();
        // A failed ASSERT or a skip in the base SetUp leaves only that function, so it has to be
        // checked here before its data is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Group 0: "Portrait" a, b; "Gruppe" c; "Leer" empty.
        TDataObject* g = Group(0);
        TDataObject* pose1 = g->Add();
        SetName(pose1, QStringLiteral("Gruppe"));
        AddPerson(pose1, QStringLiteral("samples/f3-exif.jpg"));
        SetName(g->Add(), QStringLiteral("Leer"));
        // B shows another picture than A, so that the drag image tells them apart.
        TCreateSelPictTask task(nullptr, FxTest::CameraSampleDir() + QStringLiteral("samples/f1-exif.jpg"), P);
        task.Execute();
        ASSERT_NE(task.SelPict(), nullptr);
        // Only the ID in B's entry changes; B stays the same object in the same place.
        Pose(0)->GetItems(1)->GetPictByID(ValuePict)->SetPID(task.SelPict()->ID());
        // The data was changed behind the page's back, so the page is rebuilt from it and pending
        // events run before a test looks at it.
        Page->UpdateMain();
        QCoreApplication::processEvents();
        // Held as pointers, because a moved person stays the same object while its index and pose
        // change.
        A = Pose(0)->GetItems(0);
        B = Pose(0)->GetItems(1);
        C = Pose(1)->GetItems(0);
    }
    // Looks the pose up by index on each call. After a reorder Pose(0) is another object, so tests
    // that follow one pose keep its pointer first.
    TDataObject* Pose(int AIndex) const { return Group(0)->GetItems(AIndex); }
    TThumbnailGrid* View() const { return Page->imvGroupThumb; }
    // A point in the left or right half of a cell.
    QPoint In(int AIndex, bool ARight = false) const
    {
        // Ten pixels in from the side edge at mid height, clearly on one side of the middle that
        // decides between before and after. The rectangle is fetched per call, since the layout
        // changes when pictures move.
        const QRect r = View()->CellRect(AIndex);
        return QPoint(ARight ? r.right() - 10 : r.left() + 10, r.center().y());
    }
    void ShowGroup()
    {
        Focus(Group(0));
        // Checked here so that a wrong tab shows up at once and not later as odd cell contents.
        ASSERT_EQ(Page->pcObjectData->currentWidget(), Page->tsGroupData);
    }
    bool WaitLoaded(TThumbnailGrid* AView)
    {
        // Loads start when the view paints: wait for the pictures, not only for no load.
        return WaitFor(
            [AView] {
                // Cells with the ID -1 are empty and have no picture to wait for, so they are left
                // out.
                for (int i = 0; i < AView->Count(); ++i)
                    if (AView->ImageID(i) != -1 && !AView->IsCached(AView->ImageID(i)))
                        return false;
                return AView->PendingLoads() == 0;
            },
            20000);
    }
    // A drop of the objects' drag onto a cell of the group view.
    bool DropOnCell(const std::vector<TDataObject*>& AList, int AIndex, bool ARight)
    {
        // Builds the drag by hand and drops it at once, without mouse events or OnExecuteDrag.
        TPictDragObject drag(View(), P, AList, {}, 0, 0);
        return SendDrop(View()->viewport(), In(AIndex, ARight), drag);
    }
    TDataObject* A = nullptr;
    TDataObject* B = nullptr;
    TDataObject* C = nullptr;
};
}   // namespace

TEST_F(ThumbsPage, GroupGridHoldsARowPerPoseWithNumbersAndCardIDs)
{
    ShowGroup();
    TThumbnailGrid* v = View();
    // Three poses times two columns. The fullest pose sets the column count, and shorter rows are
    // filled up with -1.
    ASSERT_EQ(v->Count(), 6);
    EXPECT_EQ(v->ColumnCount(), 2);
    const int32_t cells[] = {PID(A), PID(B), PID(C), -1, -1, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v->ImageID(i), cells[i]) << i;
    // The format pads the ID to at least four digits: 7 would read #0007.
    EXPECT_EQ(v->BottomText(0).Text, QString::asprintf("#%.4d", PID(A)));
    EXPECT_EQ(v->BottomText(0).Background, QColor(240, 240, 240));
    EXPECT_TRUE(v->BottomText(3).Text.isEmpty());
    EXPECT_TRUE(v->InfoText(0).Text.isEmpty());   // no card job: no card IDs
    // The texts are there at once, but the pictures load later; the cache check and the screenshot
    // need them.
    ASSERT_TRUE(WaitLoaded(v));
    EXPECT_TRUE(v->IsCached(PID(A)));
    EXPECT_TRUE(DlgTest::Screenshot(Page.get(), QStringLiteral("ProjectEdit_Group")));

    // A password-card job shows each picture's card ID, a blank on red without one.
    P->SetOrderKind(TOrderKind::okOnlineShopKennwortkarte);
    // Only A gets an ID, so that B shows the case of a missing one.
    PictOf(P, A)->SetBarcodeID(QStringLiteral("K-0815"));
    // The order kind and the ID were set directly in the data. Leaving the group and focusing it
    // again fills the view anew.
    Focus(P->Data());
    Focus(Group(0));
    EXPECT_EQ(v->InfoText(0).Text, QStringLiteral("K-0815"));
    // One blank and not an empty text: the empty text is what a job without cards gives, as
    // checked above.
    EXPECT_EQ(v->InfoText(1).Text, QStringLiteral(" "));
    EXPECT_EQ(v->InfoText(1).Background, QColor(Qt::red));

    // The pose view: the pose's pictures in order, flowing by the width.
    Focus(Pose(0));
    ASSERT_EQ(Page->pcObjectData->currentWidget(), Page->tsPoseData);
    ASSERT_EQ(Page->imvPoseThumb->Count(), 2);
    EXPECT_EQ(Page->imvPoseThumb->ImageID(1), PID(B));
    ASSERT_TRUE(WaitLoaded(Page->imvPoseThumb));
    EXPECT_TRUE(DlgTest::Screenshot(Page.get(), QStringLiteral("ProjectEdit_Pose")));
}

TEST_F(ThumbsPage, InsertDataOfAPoint)
{
    ShowGroup();
    TThumbnailGrid* v = View();
    // A strip 20 pixels wide along the right edge of the viewport, beyond the two columns.
    const QRect empty = v->viewport()->rect().adjusted(v->viewport()->width() - 20, 0, 0, 0);
    struct {
        const char* Name;
        QPoint At;
        // True asks where a drop at the point would insert; false asks what a drag begun there
        // would pick up.
        bool Drop;
        // For a drop, the object to insert before; null means append to Parent. The right half of
        // cell 0 gives B, because after A is before B, while the right half of cell 1 has no
        // successor and gives null.
        TDataObject* DataObject;
        // The pose that receives the drop. Null here means that the point is no target at all.
        TDataObject* Parent;
        int32_t PictID;
    } cases[] = {
        {"left half of the first goes first", In(0), true, A, Pose(0), PID(A)},
        {"right half of the first goes after it", In(0, true), true, B, Pose(0), PID(B)},
        {"right half of the last appends", In(1, true), true, nullptr, Pose(0), -1},
        {"an empty cell appends to its row's pose", In(3), true, nullptr, Pose(1), -1},
        {"an empty row is the empty pose", In(5, true), true, nullptr, Pose(2), -1},
        {"no thumbnail in a group is no target", empty.center(), true, nullptr, nullptr, -1},
        {"a drag from the right half carries the thumbnail", In(1, true), false, B, Pose(0), PID(B)},
    };
    for (const auto& c : cases) {
        const auto d = Page->GetDragInsertData(v, c.At.x(), c.At.y(), c.Drop);
        EXPECT_EQ(d.DataObject, c.DataObject) << c.Name;
        EXPECT_EQ(d.Parent, c.Parent) << c.Name;
        EXPECT_EQ(d.PictID, c.PictID) << c.Name;
    }
    // The same point that appends when dropped on: for the start of a drag it yields the thumbnail
    // under it, B in row 0, column 1.
    const auto start = Page->GetDragInsertData(v, In(1, true).x(), In(1, true).y(), false);
    EXPECT_EQ(start.SelectList, std::vector<TDataObject*>{B});
    EXPECT_EQ(start.Row, 0);
    EXPECT_EQ(start.Col, 1);
    // The distance of the pointer from the middle of the thumbnail, negative in the left half.
    // With a thumbnail 130 wide, a point 120 into the cell gives 120 - 65 = 55.
    EXPECT_EQ(start.XCenterOff, In(1, true).x() - v->CellRect(1).left() - v->ThumbWidth() / 2);

    // In the pose view the empty area appends to the pose.
    Focus(Pose(0));
    const QPoint far = Page->imvPoseThumb->viewport()->rect().bottomRight() - QPoint(5, 5);
    const auto d = Page->GetDragInsertData(Page->imvPoseThumb, far.x(), far.y(), true);
    // No thumbnail is hit, yet there is a parent: the view shows a single pose, so its empty area
    // is unambiguous, unlike that of the group grid.
    EXPECT_EQ(d.ThumbIndex, -1);
    EXPECT_EQ(d.Parent, Pose(0));
}

TEST_F(ThumbsPage, MouseDragMovesAPictureAndRefreshesTreeAndGrid)
{
    ShowGroup();
    TThumbnailGrid* v = View();
    int drags = 0;
    bool accepted = false;
    // The hook receives the finished drag object, and the test makes the drop inside it. The whole
    // drag thus runs within the mouse move that starts it.
    Page->OnExecuteDrag = [&](TPictDragObject& ADrag) {
        ++drags;
        // Right half of C: A goes after it.
        accepted = SendDrop(v->viewport(), In(2, true), ADrag);
        // Reports the outcome to the drag; the state it leaves is checked below with dmNone.
        ADrag.Finished(v, 0, 0, accepted);
    };
    // Ctrl and Shift clicks select and never drag.
    QTest::mousePress(v->viewport(), Qt::LeftButton, Qt::ControlModifier, In(0));
    // Thirty pixels are far beyond the drag distance, so only the modifier can be what prevents
    // the drag.
    MoveHeld(v->viewport(), In(0) + QPoint(30, 0), Qt::ControlModifier);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, Qt::ControlModifier, In(0) + QPoint(30, 0));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ShiftModifier, In(1));
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(v->SelectedIndices(), (std::vector<int>{0, 1}));
    // A plain press on a selected thumbnail drags the whole selection, so B would otherwise go
    // along with A.
    v->ClearSelection();

    // Ten pixels are not yet a drag; eleven are.
    QTest::mousePress(v->viewport(), Qt::LeftButton, Qt::NoModifier, In(0));
    // The distance is measured in a straight line: 6 and 8 give the root of 36 + 64, exactly 10,
    // which is not yet more than 10. Adding both axes would give 14 and start the drag.
    MoveHeld(v->viewport(), In(0) + QPoint(6, 8));
    EXPECT_EQ(drags, 0);
    // Crosses the limit with 11 pixels; the hook has already run when this call returns.
    MoveHeld(v->viewport(), In(0) + QPoint(11, 0));
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, Qt::NoModifier, In(0) + QPoint(11, 0));
    ASSERT_EQ(drags, 1);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(Children(Pose(0)), std::vector<TDataObject*>{B});
    EXPECT_EQ(Children(Pose(1)), (std::vector<TDataObject*>{C, A}));
    EXPECT_EQ(RowText(Pose(1), 1), QStringLiteral("2"));
    QStandardItem* node = QSTreeList::FindTreeListNode(Page->tlProject->List(), Pose(1));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->rowCount(), 2);
    EXPECT_EQ(QSTreeList::NodeDataObject(node->child(1)), A);
    // B moves up to the front of its row and A fills the free cell after C. There are still two
    // columns, now because of the second pose.
    const int32_t cells[] = {PID(B), -1, PID(C), PID(A), -1, -1};
    ASSERT_EQ(v->Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v->ImageID(i), cells[i]) << i;
    EXPECT_EQ(Page->DragMoveTyp(), TfrmProjectEdit::TDragMoveTyp::dmNone);
    // Only that a change was reported counts, not how often.
    EXPECT_GT(Changed, 0);
    // The empty area of the grid takes nothing.
    TPictDragObject again(v, P, {B}, {}, 0, 0);
    // Twenty pixels from the right edge there is no cell, so the drop has neither thumbnail nor
    // pose.
    EXPECT_FALSE(SendDrop(v->viewport(), QPoint(v->viewport()->width() - 20, 20), again));
    EXPECT_EQ(Children(Pose(0)), std::vector<TDataObject*>{B});
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ThumbsPage, ADragFromTwoPosesRebuildsEveryPoseItLeft)
{
    ShowGroup();
    // Every pose's rows are its persons, each once; nothing else stands in the tree.
    auto rowsMatch = [&] {
        for (int i = 0; i < Group(0)->Count(); ++i) {
            TDataObject* pose = Pose(i);
            QStandardItem* node = QSTreeList::FindTreeListNode(Page->tlProject->List(), pose);
            // A missing node counts as a failure and is reported as -1 rows. Equal counts plus the
            // comparison row by row rule out stale, doubled and swapped rows.
            if (!node || node->rowCount() != pose->Count())
                return testing::AssertionFailure() << Name(pose).toStdString() << " shows "
                                                   << (node ? node->rowCount() : -1) << " rows for " << pose->Count();
            for (int r = 0; r < pose->Count(); ++r)
                if (QSTreeList::NodeDataObject(node->child(r)) != pose->GetItems(r))
                    return testing::AssertionFailure() << Name(pose).toStdString() << " row " << r;
        }
        return testing::AssertionSuccess();
    };
    // A of "Portrait" and C of "Gruppe" onto the empty pose "Leer".
    ASSERT_TRUE(DropOnCell({A, C}, 4, false));
    // Both arrive in the order of the drag list, although they come from different poses.
    EXPECT_EQ(Children(Pose(2)), (std::vector<TDataObject*>{A, C}));
    EXPECT_EQ(Pose(1)->Count(), 0);
    EXPECT_TRUE(rowsMatch());

    // Deleting the moved person by its row leaves no row behind that still
    // points at it; the caption refresh afterwards reads live objects only.
    Page->tlProject->expandAll();
    Focus(C);
    // Has to be set up before the click, which does not return until the box is answered.
    AnswerNextBox(mrYes);
    Page->bObjDelete->click();
    // Lets queued work run, so that a late refresh happens before the tree is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(Children(Pose(2)), std::vector<TDataObject*>{A});
    EXPECT_TRUE(rowsMatch());
    EXPECT_EQ(RowText(Pose(2), 1), QStringLiteral("1"));
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ThumbsPage, ThreeDraggedPicturesCascadeTheFirstOnTop)
{
    ShowGroup();
    TThumbnailGrid* v = View();
    QImage image;
    QPoint hot;
    Page->OnExecuteDrag = [&](TPictDragObject& ADrag) {
        // Image and hot spot are copied out here, as the test has the drag object only during this
        // call.
        image = ADrag.GetDragImages();
        hot = ADrag.HotSpot();
        // Ends the drag without a target, so no picture moves and the cells checked below stay as
        // they are.
        ADrag.Finished(nullptr, 0, 0, false);
    };
    for (int i : {0, 1, 2})
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, In(i));
    // Off the middle by different amounts in x and y, so that a mix-up of the axes or a hot spot
    // fixed to the centre would show.
    const QPoint grab = v->CellRect(0).center() + QPoint(5, 7);
    // Pressing a selected thumbnail without a modifier keeps the selection, and all three are
    // dragged.
    QTest::mousePress(v->viewport(), Qt::LeftButton, Qt::NoModifier, grab);
    MoveHeld(v->viewport(), grab + QPoint(0, 20));
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, Qt::NoModifier, grab + QPoint(0, 20));
    ASSERT_FALSE(image.isNull());
    const QImage first = PictOf(P, A)->GetPreviewBitmap({0, 0, 130, 180});
    const QImage second = PictOf(P, B)->GetPreviewBitmap({0, 0, 130, 180});
    const QImage last = PictOf(P, C)->GetPreviewBitmap({0, 0, 130, 180});
    // The second picture lies 10 pixels right of and below the first, so its pixel (5, 5) and the
    // first's (15, 15) share one place in the image. Unless they differ, the check below could not
    // tell which is on top.
    ASSERT_NE(first.pixelColor(15, 15), second.pixelColor(5, 5));
    // Sized by the last, whose preview is taken first.
    EXPECT_EQ(image.size(), QSize(20 + last.width(), 20 + last.height()));
    // The first on top at the top left, the third reaching the bottom right.
    EXPECT_EQ(image.pixelColor(15, 15), first.pixelColor(15, 15));
    // The third is offset by 20, so the image point at width - 2 is the third's own point at its
    // width - 2.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2),
              last.pixelColor(last.width() - 2, last.height() - 2));
    // The top right corner lies right of the first picture and above the other two, so the grey
    // background shows.
    EXPECT_EQ(image.pixelColor(image.width() - 2, 2), QColor(192, 192, 192));
    // Held where the pointer was on the thumbnail when the drag began.
    const QRect cell = v->CellRect(0);
    // The drag begins at the move that crosses the distance, not at the press.
    const QPoint start = grab + QPoint(0, 20);
    // The offset of the pointer from the thumbnail's middle is carried over to the image's middle.
    // Were the cell exactly as large as the thumbnail, that offset would be about (5, 27): 5 and 7
    // from the grab plus 20 from the move.
    EXPECT_EQ(hot, QPoint(image.width() / 2 + start.x() - cell.left() - v->ThumbWidth() / 2,
                          image.height() / 2 + start.y() - cell.top() - v->ThumbHeight() / 2));
    image.save(QStringLiteral(FX_BINARY_DIR "/screenshots/ProjectEdit_DragImage.png"));
}

TEST_F(ThumbsPage, CardCheckOfPasswordCardJobs)
{
    P->SetOrderKind(TOrderKind::okOnlineShopKennwortkarte);
    // A is the card of B1 and B is linked to it, so the first pose belongs to one card. C is
    // linked to another ID, which makes it the foreign picture in the cases below.
    PictOf(P, A)->SetBarcodeState(TBarcodeState::bcsBarcode);
    PictOf(P, A)->SetBarcodeID(QStringLiteral("B1"));
    PictOf(P, B)->SetBarcodeState(TBarcodeState::bcsLink);
    PictOf(P, B)->SetBarcodeID(QStringLiteral("B1"));
    PictOf(P, C)->SetBarcodeState(TBarcodeState::bcsLink);
    PictOf(P, C)->SetBarcodeID(QStringLiteral("B2"));
    ShowGroup();
    // The cases build on each other and their order matters. The first three leave the data
    // unchanged, the fourth moves C into the empty pose, and the last starts from there.
    struct {
        const char* Name;
        TDataObject* Dragged;
        int Cell;
        bool Right;
        int Answer;
        QString Box;   // empty: no box
        // The expected children of the three poses after the case.
        std::vector<TDataObject*> Pose0, Pose1, Pose2;
        QString CBarcode;
    } cases[] = {
        {"a card never moves", A, 3, false, mrOk, QStringLiteral("Barcodebilder können nicht verschoben werden."),
         {A, B}, {C}, {}, "B2"},
        {"before the first picture of a pose: refused silently", C, 0, false, mrOk, QString(), {A, B}, {C}, {}, "B2"},
        {"other card, Cancel: nothing moves", C, 1, true, mrCancel,
         QStringLiteral("Die Barcodes von Quell- und Zielobjekt unterscheiden sich.\r\n"
                        "Bilder können nur verschoben werden, wenn die Barcodes angeglichen werden."),
         {A, B}, {C}, {}, "B2"},
        {"an empty pose takes it without asking", C, 4, false, mrOk, QString(), {A, B}, {}, {C}, "B2"},
        {"other card, OK: moved with the card's ID", C, 1, true, mrOk,
         QStringLiteral("Die Barcodes von Quell- und Zielobjekt unterscheiden sich.\r\n"
                        "Bilder können nur verschoben werden, wenn die Barcodes angeglichen werden."),
         {A, B, C}, {}, {}, "B1"},
    };
    for (const auto& c : cases) {
        // Going to the project and back fills the group view from the data that the previous case
        // left.
        Focus(P->Data());
        Focus(Group(0));
        const int cell = c.Cell;
        // Has to exist before the drop, which may open a box. It lives for one case only, so its
        // texts belong to that case.
        TBoxAnswerer answer(c.Answer);
        // True for the refused cases too: accepting the drop does not mean that the picture moved,
        // which is why the children are compared.
        EXPECT_TRUE(DropOnCell({c.Dragged}, cell, c.Right)) << c.Name;
        // Runs pending work while the answerer can still close a box.
        QCoreApplication::processEvents();
        // Compares the whole list, so a missing box, a second one or an unexpected one fails.
        EXPECT_EQ(answer.Texts, c.Box.isEmpty() ? QStringList() : QStringList{c.Box}) << c.Name;
        EXPECT_EQ(Children(Pose(0)), c.Pose0) << c.Name;
        EXPECT_EQ(Children(Pose(1)), c.Pose1) << c.Name;
        EXPECT_EQ(Children(Pose(2)), c.Pose2) << c.Name;
        // C takes over the ID B1 only when the adjustment is confirmed; neither Cancel nor the
        // move to the empty pose changes it.
        EXPECT_EQ(PictOf(P, C)->BarcodeID(), c.CBarcode) << c.Name;
    }
}

TEST_F(ThumbsPage, DragNearTheLeftAndBottomEdgesScrollsLeft)
{
    // Makes seven pictures in the first pose, so that the grid is wider than its viewport.
    for (int i = 0; i < 5; ++i)
        AddPerson(Pose(0), QStringLiteral("sample1.jpg"));
    ShowGroup();
    TThumbnailGrid* v = View();
    // Leaves room for more than two steps of 32 pixels.
    ASSERT_GT(v->MaxViewX(), 64);
    // Starts at the right end, where scrolling left is possible.
    v->SetViewX(v->MaxViewX());
    const int before = v->ViewX();
    TPictDragObject drag(v, P, {B}, {}, 0, 0);
    std::unique_ptr<QMimeData> mime(drag.CreateMimeData());
    // Near the left and the bottom edge at once; the expected direction shows that left takes
    // precedence.
    const QPoint at(50, v->viewport()->height() - 50);
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &enter);
    EXPECT_EQ(Page->DragMoveTyp(), TfrmProjectEdit::TDragMoveTyp::dmLeft);
    // No further event is sent: the scrolling goes on by itself while the pointer rests.
    ASSERT_TRUE(WaitFor([&] { return v->ViewX() <= before - 32; }, 2000));
    const int scrolled = before - v->ViewX();
    // Several steps may have passed before the wait ended, so only a multiple of 32 is required.
    EXPECT_EQ(scrolled % 32, 0);
    EXPECT_EQ(v->ViewY(), 0);
    // The end of the drag stops the scrolling.
    Page->EndDrag();
    const int stopped = v->ViewX();
    // Keeps the event loop running, so that scrolling which had not stopped would move the view.
    QTest::qWait(250);
    EXPECT_EQ(v->ViewX(), stopped);
}

TEST_F(ThumbsPage, TreeDragsMovePersonsAndPosesButNeverTheProject)
{
    TDataObject* other = Group(1)->GetItems(0)->GetItems(0);
    Focus(P->Data());
    // Rows under a collapsed parent have no visible rectangle, and the mouse positions are taken
    // from these rectangles.
    Page->tlProject->expandAll();
    QWidget* vp = Page->tlProject->viewport();
    auto rectOf = [&](TDataObject* AObject) {
        return Page->tlProject->visualRect(QSTreeList::FindTreeListNode(Page->tlProject->List(), AObject)->index());
    };
    // Read by the hook through its reference, so it must be set before each dragRow call.
    TDataObject* target = nullptr;
    int drags = 0;
    Page->OnExecuteDrag = [&](TPictDragObject& ADrag) {
        ++drags;
        // Done again right before the target's rectangle is needed, in case its row has been
        // collapsed since.
        Page->tlProject->expandAll();
        const bool ok = SendDrop(vp, rectOf(target).center(), ADrag);
        ADrag.Finished(vp, 0, 0, ok);
    };
    auto dragRow = [&](TDataObject* AObject) {
        const QPoint from = rectOf(AObject).center();
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
        // The pointer may already be over the next row here; the dragged object is the one under
        // the press.
        MoveHeld(vp, from + QPoint(0, 15));
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 15));
    };

    // A person onto a pose: the pose's last child.
    target = Pose(1);
    dragRow(other);
    ASSERT_EQ(drags, 1);
    EXPECT_EQ(Children(Pose(1)), (std::vector<TDataObject*>{C, other}));
    // The source loses the person as well, in the data and in the count shown for its group.
    EXPECT_EQ(Group(1)->GetItems(0)->Count(), 1);
    EXPECT_EQ(RowText(Pose(1), 1), QStringLiteral("2"));
    EXPECT_EQ(RowText(Group(1), 1), QStringLiteral("1"));

    // A pose onto a pose: before it.
    TDataObject* leer = Pose(2);
    target = Pose(0);
    dragRow(leer);
    // Pose(0) is looked up anew and now finds the moved pose.
    EXPECT_EQ(Pose(0), leer);
    QStandardItem* groupNode = QSTreeList::FindTreeListNode(Page->tlProject->List(), Group(0));
    EXPECT_EQ(QSTreeList::NodeDataObject(groupNode->child(0)), leer);

    // A group onto a group: before it.
    TDataObject* second = Group(1);
    target = Group(0);
    dragRow(second);
    EXPECT_EQ(Group(0), second);
    EXPECT_EQ(RowText(Group(0)), QStringLiteral("Gruppe:  Klasse 2"));

    // A person dropped on a group is not accepted.
    TDataObject* portrait = B->ParentObject();
    // Group(0) is by now the group moved to the front, not the one that holds B.
    target = Group(0);
    dragRow(B);
    EXPECT_EQ(B->ParentObject(), portrait);

    // The project row does not start a drag.
    const int before = drags;
    dragRow(P->Data());
    EXPECT_EQ(drags, before);
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ThumbsPage, PoseNameColumnReordersPoses)
{
    ShowGroup();
    // The original order, kept because Pose(i) names other poses after the first drop.
    const std::vector<TDataObject*> poses = Children(Group(0));
    QWidget* column = Page->pbGroupPoseName;
    // The column has the same row height as the grid, so row r begins at r * rowH.
    const int rowH = View()->ThumbHeight() + View()->VertBorder();
    int drags = 0;
    QPoint dropAt;
    Page->OnExecuteDrag = [&](TPictDragObject& ADrag) {
        ++drags;
        EXPECT_EQ(ADrag.HotSpot(), QPoint(0, 0));
        const bool ok = SendDrop(column, dropAt, ADrag);
        ADrag.Finished(column, 0, 0, ok);
    };
    // Row 2 ("Leer") before row 0.
    dropAt = QPoint(10, 20);
    QTest::mousePress(column, Qt::LeftButton, Qt::NoModifier, QPoint(10, 2 * rowH + 40));
    // Twenty pixels down, enough to start the drag that began in row 2.
    MoveHeld(column, QPoint(10, 2 * rowH + 60));
    QTest::mouseRelease(column, Qt::LeftButton, Qt::NoModifier, QPoint(10, 2 * rowH + 60));
    ASSERT_EQ(drags, 1);
    EXPECT_EQ(Children(Group(0)), (std::vector<TDataObject*>{poses[2], poses[0], poses[1]}));
    EXPECT_EQ(View()->ImageID(0), -1);   // the empty pose's row is now the first
    // Cell 2 is row 1, column 0: the first pose has slipped down one row.
    EXPECT_EQ(View()->ImageID(2), PID(A));

    // Past the last row: to the end.
    TPictDragObject drag(column, P, poses[2], {});
    // The bottom of the viewport lies below the third row. The pose just moved to the front goes
    // back to the end.
    EXPECT_TRUE(SendDrop(column, QPoint(10, View()->viewport()->height() - 2), drag));
    EXPECT_EQ(Children(Group(0)).back(), poses[2]);

    // A press below the last pose starts nothing.
    const int before = drags;
    // Three poses fill rows 0 to 2, so 3 * rowH is already the first position below them.
    QTest::mousePress(column, Qt::LeftButton, Qt::NoModifier, QPoint(10, 3 * rowH + 5));
    MoveHeld(column, QPoint(10, 3 * rowH + 25));
    QTest::mouseRelease(column, Qt::LeftButton, Qt::NoModifier, QPoint(10, 3 * rowH + 25));
    EXPECT_EQ(drags, before);
    // Persons are no poses: the column does not take them.
    TPictDragObject person(View(), P, {A}, {}, 0, 0);
    EXPECT_FALSE(SendDrop(column, QPoint(10, 20), person));
}

TEST_F(ThumbsPage, MenuDuplicatesAndDeletesAndDoubleClickFocusesTheTree)
{
    ShowGroup();
    TThumbnailGrid* v = View();
    // Opening the menu at a point settles which cell its actions work on. The menu is then hidden
    // and the test triggers the actions itself.
    auto menuAt = [&](const QPoint& APos) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, APos, v->viewport()->mapToGlobal(APos));
        QApplication::sendEvent(v->viewport(), &e);
        Page->pmThumbnail->hide();
    };
    EXPECT_EQ(Page->mDuplizieren->text(), QStringLiteral("Bild Duplizieren"));
    EXPECT_EQ(Page->mLoeschen->text(), QStringLiteral("Löschen"));

    menuAt(In(2));
    Page->mDuplizieren->trigger();
    // Has to stop the test on failure, since the next line reads the second child.
    ASSERT_EQ(Pose(1)->Count(), 2);
    TDataObject* copy = Pose(1)->GetItems(1);
    // The copy has a picture of its own with a new ID, not a second reference to C's.
    EXPECT_NE(PID(copy), PID(C));
    EXPECT_NE(P->GetSelPictByID(PID(copy)), nullptr);
    EXPECT_EQ(v->ImageID(3), PID(copy));
    EXPECT_EQ(RowText(Pose(1), 1), QStringLiteral("2"));
    // An empty cell duplicates nothing.
    menuAt(In(5));
    Page->mDuplizieren->trigger();
    EXPECT_EQ(Pose(1)->Count(), 2);

    // Delete: the selected thumbnails after Yes, nothing after No.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, In(0));
    // Selects the copy in cell 3 in addition to A in cell 0.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, In(3));
    {
        // The block ends this answerer, so it cannot answer the box of the second attempt with No.
        TBoxAnswerer no(mrNo);
        menuAt(In(1));
        Page->mLoeschen->trigger();
        EXPECT_EQ(no.Texts, QStringList{QStringLiteral("Möchten Sie die markierten Bilder löschen?")});
    }
    EXPECT_EQ(Pose(0)->Count(), 2);
    {
        TBoxAnswerer yes(mrYes);
        // Opened on B, which is not selected: the deletion goes by the selection and not by the
        // cell under the menu, so B stays.
        menuAt(In(1));
        Page->mLoeschen->trigger();
    }
    EXPECT_EQ(Children(Pose(0)), std::vector<TDataObject*>{B});
    EXPECT_EQ(Children(Pose(1)), std::vector<TDataObject*>{C});
    EXPECT_EQ(RowText(Pose(0), 1), QStringLiteral("1"));
    EXPECT_EQ(v->ImageID(0), PID(B));

    // A double click shows the picture of the thumbnail.
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, In(1));
    // Each filled pose now has one picture, so the grid is down to one column and cell 1 is C in
    // the second row. The wait allows for a focus change that comes through the event loop.
    ASSERT_TRUE(WaitFor([&] { return Page->CurDataObject() == C; }));
    EXPECT_EQ(Page->pcObjectData->currentWidget(), Page->tsPictData);
    EXPECT_TRUE(Errors.Shown.empty());
}

TEST_F(ThumbsPage, ADragFindsItsObjectsAgainAndForgetsDeletedOnes)
{
    ShowGroup();
    TPictDragObject empty(View(), P, {}, {}, 0, 0);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.GetDragImages().isNull());
    EXPECT_FALSE(SendDrop(View()->viewport(), In(3), empty));

    // B comes first in the list and is therefore the source of the drag.
    TPictDragObject drag(View(), P, {B, A}, {}, 0, 0);
    EXPECT_EQ(drag.SourcePict(), PictOf(P, B));
    // While the drag runs the first dragged picture is deleted.
    TDataObject* pose = B->ParentObject();
    // The parent was fetched beforehand, so B need not be asked for it once its deletion has
    // begun.
    B->DeleteWithPict();
    pose->Delete(pose->IndexOf(B));
    EXPECT_EQ(drag.SelectList(), std::vector<TDataObject*>{A});
    // The source becomes null and does not pass to A, the next in the list.
    EXPECT_EQ(drag.SourceDataObject(), nullptr);
    EXPECT_EQ(drag.SourcePict(), nullptr);
    // The deletion went straight to the data, so the page has to be rebuilt before the grid is
    // used again.
    Page->UpdateMain();
    ShowGroup();
    // Refused although A is still in the list: without its source object the drag is no longer
    // taken.
    EXPECT_FALSE(SendDrop(View()->viewport(), In(3), drag));
    EXPECT_EQ(Children(Pose(0)), std::vector<TDataObject*>{A});
    EXPECT_TRUE(Errors.Shown.empty());
}
