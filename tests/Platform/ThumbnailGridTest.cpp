// The thumbnail grid: cell layout and hit test, selection by mouse, and the
// pictures read lazily on a worker thread for the cells on screen only,
// kept in a small LRU, with a failing loader reported once.
#include "Platform/ThumbnailGrid.h"
#include "DLG/DialogTestUtil.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QPainter>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

namespace {
// Cells of 100 x 120 with 10 pixels between them: a row every 130 pixels.
struct TFixture {
    TThumbnailGrid Grid;
    QMutex Lock;
    std::vector<int32_t> Loaded;
    bool OffMainThread = true;
    std::set<int32_t> Failing;
    explicit TFixture(int ACells = 7, int AColumns = 3)
    {
        Grid.SetThumbSize(100, 120);
        Grid.SetBottomGap(16);
        Grid.SetBorders(10, 10);
        Grid.SetColumns(AColumns);
        Grid.resize(400, 300);
        for (int I = 0; I < ACells; ++I)
            Grid.AddCell(I == 1 ? -1 : 100 + I);
    }
    void UseLoader()
    {
        QThread* Main = QThread::currentThread();
        Grid.SetLoader([this, Main](int32_t AID) {
            QMutexLocker L(&Lock);
            Loaded.push_back(AID);
            if (QThread::currentThread() == Main)
                OffMainThread = false;
            if (Failing.count(AID))
                throw std::runtime_error("Vorschau fehlt");
            QImage Img(300, 400, QImage::Format_RGB32);
            Img.fill(QColor::fromHsv((AID * 37) % 360, 200, 220));
            return Img;
        });
    }
    // Paints and waits until every load the screen asked for has arrived.
    void Settle()
    {
        QElapsedTimer T;
        T.start();
        do {
            Grid.viewport()->repaint();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while ((Grid.PendingLoads() > 0) && T.elapsed() < 10000);
        Grid.viewport()->repaint();
        QCoreApplication::processEvents();
    }
    std::set<int32_t> LoadedSet()
    {
        QMutexLocker L(&Lock);
        return {Loaded.begin(), Loaded.end()};
    }
    QPoint Centre(int AIndex) const { return Grid.CellRect(AIndex).center(); }
    void Click(int AIndex, Qt::KeyboardModifiers AMods = {})
    {
        QTest::mouseClick(Grid.viewport(), Qt::LeftButton, AMods, Centre(AIndex));
    }
};
}   // namespace

TEST(ThumbnailGrid, LayoutAndHitTest)
{
    TFixture F;
    F.Grid.show();
    struct {
        QPoint At;
        int Index;
    } Cases[] = {
        {{10, 10}, 0},     {{109, 129}, 0},  {{110, 50}, -1},  {{5, 5}, -1},   // the border is no cell
        {{125, 145}, 4},   {{325, 20}, 2},   {{345, 20}, -1},                 // past the third column
        {{15, 275}, 6},    {{130, 275}, -1},                                   // past the last cell
    };
    for (const auto& C : Cases)
        EXPECT_EQ(F.Grid.IndexAt(C.At), C.Index) << C.At.x() << "," << C.At.y();
    EXPECT_EQ(F.Grid.CellRect(5), QRect(230, 140, 100, 120));
    EXPECT_EQ(F.Grid.Row(5), 1);
    EXPECT_EQ(F.Grid.Col(5), 2);
    // Scrolled: viewport points move with the content.
    F.Grid.SetViewY(60);
    EXPECT_EQ(F.Grid.ViewY(), 60);
    EXPECT_EQ(F.Grid.IndexAt({15, 275 - 60}), 6);
    EXPECT_EQ(F.Grid.MaxViewY(), 10 + 3 * 130 - F.Grid.viewport()->height());

    // Without a column count the cells flow by the width.
    TFixture Flow(7, 0);
    Flow.Grid.resize(250, 300);
    Flow.Grid.show();
    EXPECT_EQ(Flow.Grid.ColumnCount(), (Flow.Grid.viewport()->width() - 10) / 110);
}

TEST(ThumbnailGrid, SelectionByMouse)
{
    TFixture F;
    int Changes = 0;
    F.Grid.OnSelectionChanged = [&] { ++Changes; };
    F.Grid.show();
    using V = std::vector<int>;
    F.Click(2);
    EXPECT_EQ(F.Grid.SelectedIndices(), V{2});
    F.Click(4, Qt::ControlModifier);
    EXPECT_EQ(F.Grid.SelectedIndices(), (V{2, 4}));
    F.Click(6, Qt::ShiftModifier);   // from the last clicked cell
    EXPECT_EQ(F.Grid.SelectedIndices(), (V{4, 5, 6}));
    F.Click(5, Qt::ControlModifier);
    EXPECT_EQ(F.Grid.SelectedIndices(), (V{4, 6}));
    // Pressing a selected cell keeps the others for a drag; the release
    // without a move selects it alone.
    QTest::mousePress(F.Grid.viewport(), Qt::LeftButton, {}, F.Centre(4));
    EXPECT_EQ(F.Grid.SelectedIndices(), (V{4, 6}));
    QTest::mouseRelease(F.Grid.viewport(), Qt::LeftButton, {}, F.Centre(4));
    EXPECT_EQ(F.Grid.SelectedIndices(), V{4});
    // A band from the empty area.
    QTest::mousePress(F.Grid.viewport(), Qt::LeftButton, {}, {5, 5});
    EXPECT_TRUE(F.Grid.SelectedIndices().empty());
    QMouseEvent Move(QEvent::MouseMove, QPointF(125, 145), F.Grid.viewport()->mapToGlobal(QPointF(125, 145)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(F.Grid.viewport(), &Move);
    QTest::mouseRelease(F.Grid.viewport(), Qt::LeftButton, {}, {125, 145});
    EXPECT_EQ(F.Grid.SelectedIndices(), (V{0, 1, 3, 4}));
    EXPECT_GT(Changes, 5);

    int DoubleClicked = -1;
    F.Grid.OnDoubleClick = [&](int I) { DoubleClicked = I; };
    QTest::mouseDClick(F.Grid.viewport(), Qt::LeftButton, {}, F.Centre(3));
    EXPECT_EQ(DoubleClicked, 3);

    // Without multi-selection modifiers select one; without mouse selection
    // clicks leave the selection to the window.
    F.Grid.SetMultiSelect(false);
    F.Click(0, Qt::ControlModifier);
    EXPECT_EQ(F.Grid.SelectedIndices(), V{0});
    F.Grid.SetMouseSelect(false);
    F.Click(5);
    EXPECT_EQ(F.Grid.SelectedIndices(), V{0});
}

TEST(ThumbnailGrid, LoadsOnlyWhatIsShownOffTheMainThread)
{
    TFixture F(60, 3);
    F.UseLoader();
    F.Grid.SetCacheSize(4);
    std::set<int> Painted;
    F.Grid.OnPaintCell = [&](QPainter& P, int I, const TThumbnailGrid::TPaintInfo& AInfo) {
        if (AInfo.Loaded)
            Painted.insert(I);
        P.drawText(AInfo.ImageRect, Qt::AlignCenter, QString::number(I));
    };
    F.Grid.SetBottomText(0, {QStringLiteral("#0100")});
    F.Grid.show();
    F.Settle();
    // Two rows and a bit are on screen: cells 0..8, cell 1 is empty (-1).
    const std::set<int32_t> FirstScreen{100, 102, 103, 104, 105, 106, 107, 108};
    EXPECT_EQ(F.LoadedSet(), FirstScreen);
    EXPECT_TRUE(F.OffMainThread);
    EXPECT_TRUE(Painted.count(0) && Painted.count(8));
    EXPECT_FALSE(Painted.count(1)) << "an empty cell has no picture";
    DlgTest::Screenshot(&F.Grid, QStringLiteral("ThumbnailGrid"));

    // Far down: the new cells load, the first ones leave the small cache
    // (which still holds at least what the screen shows).
    F.Grid.SetViewY(F.Grid.MaxViewY());
    F.Settle();
    EXPECT_TRUE(F.LoadedSet().count(159));
    EXPECT_FALSE(F.Grid.IsCached(100));
    EXPECT_TRUE(F.Grid.IsCached(159));

    // Back up: read again; an invalidated picture is read again as well.
    F.Grid.SetViewY(0);
    F.Settle();
    EXPECT_TRUE(F.Grid.IsCached(100));
    const size_t Before = F.Loaded.size();
    F.Grid.Invalidate(104);
    EXPECT_FALSE(F.Grid.IsCached(104));
    F.Settle();
    EXPECT_TRUE(F.Grid.IsCached(104));
    EXPECT_EQ(F.Loaded.size(), Before + 1);
}

TEST(ThumbnailGrid, AFailingLoaderIsReportedOnceAndLeavesTheCellEmpty)
{
    DlgTest::TShownErrors Errors;
    TFixture F;
    F.UseLoader();
    F.Failing = {103};
    F.Grid.show();
    F.Settle();
    F.Grid.viewport()->repaint();
    F.Settle();
    ASSERT_EQ(Errors.Shown.size(), 1u);
    EXPECT_EQ(Errors.Shown[0], "Vorschau fehlt");
    EXPECT_FALSE(F.Grid.IsCached(103));
    EXPECT_TRUE(F.Grid.IsCached(104));
    EXPECT_EQ(std::count(F.Loaded.begin(), F.Loaded.end(), 103), 1);
}
