/*
 * Shows a scrolling grid of thumbnails whose pictures are read on pool threads and cached by image
 * ID. Painting draws what is cached and lists the missing IDs in Wanted; PumpLoads then hands them
 * to the pool, and Loaded takes each result back on the grid's thread, stores it and repaints the
 * cells that show it. The jobs work on copies and leave the cache alone, so it needs no lock. An
 * epoch and a generation stamp expose results that went stale on the way. Mouse handling keeps the
 * selection in the cells themselves.
 */
#include "ThumbnailGrid.h"
#include "AppExceptionHandler.h"
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <algorithm>
#include <list>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace {
// Two decoders keep the screen filling while scrolling without taking the
// machine from the import that may run beside.
constexpr int MaxLoads = 2;

// The stamp of one load, taken when it starts; its result is accepted when both numbers are still
// current.
struct TJobKey {
    uint64_t Epoch = 0;
    uint64_t Gen = 0;
};
}   // namespace

// Order and Images hold the same IDs, and each entry knows its place in Order, so moving or
// removing one takes no search through the list. A change to one must be made to the other as
// well.
struct TThumbnailGrid::TCache {
    std::list<int32_t> Order;   // most recently shown first
    struct TEntry {
        QImage Image;
        std::list<int32_t>::iterator Pos;
    };
    std::unordered_map<int32_t, TEntry> Images;
    // At most one load per ID. ClearCache and Invalidate leave the entry alone; Loaded removes it.
    std::unordered_map<int32_t, TJobKey> InFlight;
    // Raised by Invalidate and kept by ClearCache; an ID not yet in the map starts at 0.
    std::unordered_map<int32_t, uint64_t> Gen;
    // IDs whose loader threw. They are not tried again until Invalidate or ClearCache; otherwise
    // each repaint would start the load and report the error anew.
    std::unordered_set<int32_t> Failed;
    std::vector<int32_t> Wanted;   // in the order the screen needs them
    uint64_t Epoch = 0;
    // The number of cells the last paint found on screen; Loaded uses it to size the cache.
    int Visible = 0;
    QThreadPool Pool;

    TCache() { Pool.setMaxThreadCount(MaxLoads); }

    void Touch(int32_t AID)
    {
        auto It = Images.find(AID);
        // splice moves the list node itself, so the stored iterator stays valid.
        if (It != Images.end())
            Order.splice(Order.begin(), Order, It->second.Pos);
    }
    void Put(int32_t AID, const QImage& AImage)
    {
        auto It = Images.find(AID);
        // A known ID just gets the new picture; a second node in Order would have no entry of its
        // own.
        if (It != Images.end()) {
            It->second.Image = AImage;
            Touch(AID);
            return;
        }
        Order.push_front(AID);
        Images.emplace(AID, TEntry{AImage, Order.begin()});
    }
    void Drop(int32_t AID)
    {
        auto It = Images.find(AID);
        if (It == Images.end())
            return;
        // The list node goes first, because its iterator is stored in the entry erased next.
        Order.erase(It->second.Pos);
        Images.erase(It);
    }
    void Trim(int ACapacity)
    {
        // Removes from the back, the pictures not shown for the longest time.
        while (int(Images.size()) > ACapacity && !Order.empty())
            Drop(Order.back());
    }
};

TThumbnailGrid::TThumbnailGrid(QWidget* AParent)
    : QAbstractScrollArea(AParent)
    , FCache(std::make_unique<TCache>())
{
    FTextFont = QFont(QStringLiteral("Tahoma"));
    FTextFont.setPixelSize(16);
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent fills the whole viewport, so Qt need not clear it beforehand.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    UpdateScrollBars();
}

TThumbnailGrid::~TThumbnailGrid()
{
    // Loads that have not started are dropped; running ones finish before
    // the grid is gone (their results then die with the grid's events).
    FCache->Pool.clear();
    // The jobs hold a plain this pointer, so the grid has to outlast them.
    FCache->Pool.waitForDone();
}

void TThumbnailGrid::SetLoader(TLoader ALoader)
{
    FLoader = std::move(ALoader);
    // Raises the epoch too, so pictures still being read by the previous loader are not stored.
    ClearCache();
}

void TThumbnailGrid::SetThumbSize(int AWidth, int AHeight)
{
    // The lower limit keeps the divisors in ColumnCount, IndexAt and paintEvent above zero.
    FThumbWidth = std::max(8, AWidth);
    FThumbHeight = std::max(8, AHeight);
    ClearCache();
    UpdateScrollBars();
}

void TThumbnailGrid::SetBottomGap(int AGap)
{
    // The limit keeps ImageArea from a negative height: a thumb 100 high allows a gap up to 96. It
    // uses the present thumb height, so the size is best set first.
    FBottomGap = std::clamp(AGap, 0, FThumbHeight - 4);
    // Cached pictures were scaled to the old image area.
    ClearCache();
}

void TThumbnailGrid::SetBorders(int AHorz, int AVert)
{
    FHorzBorder = std::max(0, AHorz);
    FVertBorder = std::max(0, AVert);
    UpdateScrollBars();
}

void TThumbnailGrid::SetBackgroundColor(const QColor& AColor)
{
    FBackground = AColor;
    viewport()->update();
}

void TThumbnailGrid::SetThumbBackground(const QColor& AColor)
{
    FThumbBackground = AColor;
    viewport()->update();
}

void TThumbnailGrid::SetSelectionColor(const QColor& AColor)
{
    FSelectionColor = AColor;
    viewport()->update();
}

void TThumbnailGrid::SetTextFont(const QFont& AFont)
{
    FTextFont = AFont;
    viewport()->update();
}

void TThumbnailGrid::SetColumns(int AColumns)
{
    // 0 lets ColumnCount fit the columns to the viewport width.
    FColumns = std::max(0, AColumns);
    UpdateScrollBars();
}

void TThumbnailGrid::SetCacheSize(int ACount)
{
    // A smaller size takes effect when the next picture is stored, because Trim runs there.
    FCacheSize = std::max(1, ACount);
}

void TThumbnailGrid::SetMultiSelect(bool AValue)
{
    FMultiSelect = AValue;
}

void TThumbnailGrid::SetMouseSelect(bool AValue)
{
    FMouseSelect = AValue;
}

void TThumbnailGrid::SetWheelScroll(bool AValue)
{
    FWheelScroll = AValue;
}

void TThumbnailGrid::Clear()
{
    const bool HadSelection = std::any_of(FCells.begin(), FCells.end(), [](const TCell& C) { return C.Selected; });
    FCells.clear();
    // The anchor and a running band refer to the old cells. The pictures stay cached, so cells
    // added later with the same IDs need no new load.
    FAnchor = -1;
    FBanding = false;
    FCache->Wanted.clear();
    UpdateScrollBars();
    if (HadSelection)
        SelectionChanged();
}

int TThumbnailGrid::AddCell(int32_t AImageID)
{
    TCell C;
    C.ImageID = AImageID;
    FCells.push_back(C);
    UpdateScrollBars();
    return int(FCells.size()) - 1;
}

int32_t TThumbnailGrid::ImageID(int AIndex) const
{
    // -1 is also the ID that paintEvent treats as a cell without a picture.
    return AIndex >= 0 && AIndex < Count() ? FCells[size_t(AIndex)].ImageID : -1;
}

void TThumbnailGrid::SetImageID(int AIndex, int32_t AImageID)
{
    if (AIndex >= 0 && AIndex < Count()) {
        FCells[size_t(AIndex)].ImageID = AImageID;
        // The repaint is enough to fetch the picture, since paintEvent lists a missing ID.
        viewport()->update(CellRect(AIndex));
    }
}

void TThumbnailGrid::SetBottomText(int AIndex, const TCellText& AText)
{
    if (AIndex >= 0 && AIndex < Count()) {
        FCells[size_t(AIndex)].Bottom = AText;
        viewport()->update(CellRect(AIndex));
    }
}

void TThumbnailGrid::SetInfoText(int AIndex, const TCellText& AText)
{
    if (AIndex >= 0 && AIndex < Count()) {
        FCells[size_t(AIndex)].Info = AText;
        viewport()->update(CellRect(AIndex));
    }
}

TThumbnailGrid::TCellText TThumbnailGrid::BottomText(int AIndex) const
{
    return AIndex >= 0 && AIndex < Count() ? FCells[size_t(AIndex)].Bottom : TCellText();
}

TThumbnailGrid::TCellText TThumbnailGrid::InfoText(int AIndex) const
{
    return AIndex >= 0 && AIndex < Count() ? FCells[size_t(AIndex)].Info : TCellText();
}

int TThumbnailGrid::ColumnCount() const
{
    if (FColumns > 0)
        return FColumns;
    // A border stands before the first column and after each one: 500 pixels with thumbs 100 wide
    // and borders of 10 give 490 / 110 = 4 columns. A narrower viewport still gets one.
    return std::max(1, (viewport()->width() - FHorzBorder) / (FThumbWidth + FHorzBorder));
}

int TThumbnailGrid::Row(int AIndex) const
{
    // Depends on the present column count, so with automatic columns the row of a cell can change
    // on resize.
    return AIndex >= 0 ? AIndex / ColumnCount() : -1;
}

int TThumbnailGrid::Col(int AIndex) const
{
    return AIndex >= 0 ? AIndex % ColumnCount() : -1;
}

// The cell's place in the unscrolled content. With 4 columns, thumbs of 100 x 80 and borders of
// 10, cell 5 is row 1, column 1 and starts at (120, 100).
QRect TThumbnailGrid::ContentRect(int AIndex) const
{
    const int Cols = ColumnCount();
    const int R = AIndex / Cols;
    const int C = AIndex % Cols;
    return QRect(FHorzBorder + C * (FThumbWidth + FHorzBorder), FVertBorder + R * (FThumbHeight + FVertBorder),
                 FThumbWidth, FThumbHeight);
}

QRect TThumbnailGrid::CellRect(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        return QRect();
    // Content position less the scroll offset gives viewport coordinates.
    return ContentRect(AIndex).translated(-ViewX(), -ViewY());
}

QRect TThumbnailGrid::ImageArea(const QRect& ACell) const
{
    return ACell.adjusted(2, 2, -2, -2 - FBottomGap);
}

QSize TThumbnailGrid::ContentSize() const
{
    const int Cols = ColumnCount();
    // Rounds up, so 10 cells in 4 columns make (10 + 3) / 4 = 3 rows.
    const int Rows = Count() == 0 ? 0 : (Count() + Cols - 1) / Cols;
    // A fixed column count takes its full width even when few cells exist; automatic columns count
    // just those in use.
    const int UsedCols = FColumns > 0 ? Cols : std::min(Cols, Count());
    return QSize(FHorzBorder + UsedCols * (FThumbWidth + FHorzBorder), FVertBorder + Rows * (FThumbHeight + FVertBorder));
}

int TThumbnailGrid::IndexAt(const QPoint& AViewportPos) const
{
    const int X = AViewportPos.x() + ViewX() - FHorzBorder;
    const int Y = AViewportPos.y() + ViewY() - FVertBorder;
    if (X < 0 || Y < 0)
        return -1;
    const int C = X / (FThumbWidth + FHorzBorder);
    const int R = Y / (FThumbHeight + FVertBorder);
    // Each step is a thumb followed by a border, so a remainder past the thumb lies in the gap:
    // with thumbs 100 wide and borders of 10, X = 105 hits no cell.
    if (X % (FThumbWidth + FHorzBorder) >= FThumbWidth || Y % (FThumbHeight + FVertBorder) >= FThumbHeight)
        return -1;
    const int Cols = ColumnCount();
    // Without this, a point right of the last column would give the index of a cell in the next
    // row.
    if (C >= Cols)
        return -1;
    const int I = R * Cols + C;
    return I < Count() ? I : -1;
}

int TThumbnailGrid::ViewX() const
{
    return horizontalScrollBar()->value();
}

int TThumbnailGrid::ViewY() const
{
    return verticalScrollBar()->value();
}

void TThumbnailGrid::SetViewX(int AValue)
{
    horizontalScrollBar()->setValue(AValue);
}

void TThumbnailGrid::SetViewY(int AValue)
{
    verticalScrollBar()->setValue(AValue);
}

int TThumbnailGrid::MaxViewX() const
{
    return horizontalScrollBar()->maximum();
}

int TThumbnailGrid::MaxViewY() const
{
    return verticalScrollBar()->maximum();
}

void TThumbnailGrid::EnsureVisible(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    const QRect R = ContentRect(AIndex);
    const QSize V = viewport()->size();
    // Scrolls by the least amount that shows the cell with its border. The + 1 below is there
    // because QRect::bottom() is the last pixel inside: bottom 289, border 10 and a view 200 high
    // give 100, which shows 100 to 299.
    if (R.top() - FVertBorder < ViewY())
        SetViewY(R.top() - FVertBorder);
    else if (R.bottom() + FVertBorder > ViewY() + V.height())
        SetViewY(R.bottom() + FVertBorder - V.height() + 1);
    if (R.left() - FHorzBorder < ViewX())
        SetViewX(R.left() - FHorzBorder);
    else if (R.right() + FHorzBorder > ViewX() + V.width())
        SetViewX(R.right() + FHorzBorder - V.width() + 1);
}

void TThumbnailGrid::UpdateScrollBars()
{
    const QSize C = ContentSize();
    const QSize V = viewport()->size();
    // A bar that appears or goes changes the viewport size, and resizeEvent then comes back here
    // with the new one.
    horizontalScrollBar()->setRange(0, std::max(0, C.width() - V.width()));
    horizontalScrollBar()->setPageStep(std::max(1, V.width()));
    horizontalScrollBar()->setSingleStep(32);
    verticalScrollBar()->setRange(0, std::max(0, C.height() - V.height()));
    verticalScrollBar()->setPageStep(std::max(1, V.height()));
    // Three wheel lines make one row.
    verticalScrollBar()->setSingleStep(std::max(1, (FThumbHeight + FVertBorder) / 3));
    viewport()->update();
}

bool TThumbnailGrid::IsSelected(int AIndex) const
{
    return AIndex >= 0 && AIndex < Count() && FCells[size_t(AIndex)].Selected;
}

void TThumbnailGrid::SetSelected(int AIndex, bool ASelected)
{
    // Setting the state a cell already has does nothing and sends no notice.
    if (AIndex < 0 || AIndex >= Count() || FCells[size_t(AIndex)].Selected == ASelected)
        return;
    // Without multi-select the new cell replaces the earlier selection.
    if (ASelected && !FMultiSelect)
        for (TCell& C : FCells)
            C.Selected = false;
    FCells[size_t(AIndex)].Selected = ASelected;
    SelectionChanged();
}

std::vector<int> TThumbnailGrid::SelectedIndices() const
{
    std::vector<int> R;
    for (int I = 0; I < Count(); ++I)
        if (FCells[size_t(I)].Selected)
            R.push_back(I);
    return R;
}

void TThumbnailGrid::ClearSelection()
{
    bool Changed = false;
    for (TCell& C : FCells) {
        Changed |= C.Selected;
        C.Selected = false;
    }
    if (Changed)
        SelectionChanged();
}

void TThumbnailGrid::SelectAll()
{
    if (!FMultiSelect)
        return;
    bool Changed = false;
    for (TCell& C : FCells) {
        Changed |= !C.Selected;
        C.Selected = true;
    }
    if (Changed)
        SelectionChanged();
}

void TThumbnailGrid::SelectionChanged()
{
    // The callers change the cells first, so the callback already sees the new selection.
    viewport()->update();
    if (OnSelectionChanged)
        AppExceptionHandler::Guarded([&] { OnSelectionChanged(); });
}

void TThumbnailGrid::ClearCache()
{
    // Running loads cannot be stopped; the new epoch makes Loaded discard what they bring.
    ++FCache->Epoch;
    FCache->Images.clear();
    FCache->Order.clear();
    FCache->Failed.clear();
    viewport()->update();
}

void TThumbnailGrid::Invalidate(int32_t AImageID)
{
    // Makes a load of this ID that is under way stale, so an old picture cannot return to the
    // cache after Drop.
    ++FCache->Gen[AImageID];
    FCache->Drop(AImageID);
    FCache->Failed.erase(AImageID);
    RepaintID(AImageID);
}

bool TThumbnailGrid::IsCached(int32_t AImageID) const
{
    // Also true for a null picture, which is stored like any other so that it is not loaded over
    // and over.
    return FCache->Images.count(AImageID) != 0;
}

int TThumbnailGrid::PendingLoads() const
{
    // Wanted is filled by painting, so before the first paint this is 0 although nothing has been
    // loaded.
    return int(FCache->InFlight.size() + FCache->Wanted.size());
}

void TThumbnailGrid::RepaintID(int32_t AID)
{
    const QRect Visible = viewport()->rect();
    // Several cells may show the same ID, so the search does not stop at the first.
    for (int I = 0; I < Count(); ++I)
        if (FCells[size_t(I)].ImageID == AID) {
            const QRect R = CellRect(I);
            if (R.intersects(Visible))
                viewport()->update(R);
        }
}

// Starts loads from the front of Wanted until MaxLoads are running. It is called after each paint
// and each result, so the list drains without a loop that waits.
void TThumbnailGrid::PumpLoads()
{
    TCache& C = *FCache;
    if (!FLoader) {
        C.Wanted.clear();
        return;
    }
    const QSize Target = ImageArea(QRect(0, 0, FThumbWidth, FThumbHeight)).size();
    while (int(C.InFlight.size()) < MaxLoads && !C.Wanted.empty()) {
        const int32_t ID = C.Wanted.front();
        C.Wanted.erase(C.Wanted.begin());
        // The list dates from the last paint; the picture may have arrived or failed since then.
        if (C.Images.count(ID) || C.InFlight.count(ID) || C.Failed.count(ID))
            continue;
        const TJobKey Key{C.Epoch, C.Gen[ID]};
        C.InFlight[ID] = Key;
        // The job keeps its own copy, so SetLoader cannot replace the function while it runs. The
        // loader is called on pool threads, up to MaxLoads at once, and must cope with that.
        TLoader Loader = FLoader;
        C.Pool.start([this, Loader, ID, Key, Target] {
            QImage Image;
            QString Error;
            try {
                // A null picture is no error; it is cached and its cell stays without an image.
                Image = Loader(ID);
                // Scaled here, so that painting only copies pixels.
                if (!Image.isNull() && (Image.width() > Target.width() || Image.height() > Target.height()))
                    Image = Image.scaled(Target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            } catch (const std::exception& E) {
                // An exception must not leave a pool thread, so its text travels to Loaded as a
                // string.
                Error = QString::fromUtf8(E.what());
            } catch (...) {
                Error = QStringLiteral("Unbekannter Fehler");
            }
            // The queued call moves the result to the grid's thread, where the cache may be
            // changed.
            QMetaObject::invokeMethod(
                this, [this, ID, Key, Image, Error] { Loaded(Key.Epoch, ID, Image, Error); },
                Qt::QueuedConnection);
        });
    }
}

// Runs once for each finished load. Each way out ends in PumpLoads, because the finished load has
// freed a place.
void TThumbnailGrid::Loaded(uint64_t AEpoch, int32_t AID, const QImage& AImage, const QString& AError)
{
    TCache& C = *FCache;
    auto It = C.InFlight.find(AID);
    uint64_t Gen = 0;
    if (It != C.InFlight.end() && It->second.Epoch == AEpoch) {
        Gen = It->second.Gen;
        C.InFlight.erase(It);
    } else {
        PumpLoads();
        return;
    }
    if (AEpoch != C.Epoch || Gen != C.Gen[AID]) {
        // The picture changed while it was read: read it again when shown.
        RepaintID(AID);
        PumpLoads();
        return;
    }
    if (!AError.isEmpty()) {
        // Marked before the error is reported, so a repaint during the report does not ask for the
        // picture again.
        C.Failed.insert(AID);
        AppExceptionHandler::Handle(std::runtime_error(AError.toStdString()));
    } else {
        C.Put(AID, AImage);
        // The cache holds at least the screen plus two rows: size 20 with 24 visible cells in 6
        // columns gives 36. With less, pictures on screen would push each other out and be loaded
        // again at each repaint.
        C.Trim(std::max(FCacheSize, C.Visible + 2 * ColumnCount()));
        RepaintID(AID);
    }
    PumpLoads();
}

void TThumbnailGrid::paintEvent(QPaintEvent*)
{
    QPainter P(viewport());
    // The whole viewport, not the event's region: Wanted and Visible are rebuilt here and must
    // cover all cells on screen even when a single one is repainted.
    const QRect View = viewport()->rect();
    P.fillRect(View, FBackground);
    TCache& C = *FCache;
    // Starting afresh drops pictures that were scrolled away before their load began.
    C.Wanted.clear();
    int Visible = 0;
    const int Cols = ColumnCount();
    const int Step = FThumbHeight + FVertBorder;
    // With a step of 90, a border of 10 and a scroll position of 250, painting starts at row 240 /
    // 90 = 2. LastRow may lie just below the view; the intersection test skips its cells.
    const int FirstRow = std::max(0, (ViewY() - FVertBorder) / Step);
    const int LastRow = (ViewY() + View.height()) / Step;
    P.setFont(FTextFont);
    const int TextHeight = QFontMetrics(FTextFont).height();
    for (int R = FirstRow; R <= LastRow; ++R)
        for (int Col = 0; Col < Cols; ++Col) {
            const int I = R * Cols + Col;
            if (I >= Count())
                break;
            const QRect Cell = CellRect(I);
            if (!Cell.intersects(View))
                continue;
            ++Visible;
            const TCell& Data = FCells[size_t(I)];
            P.fillRect(Cell, FThumbBackground);
            const QRect Area = ImageArea(Cell);
            TPaintInfo Info;
            Info.CellRect = Cell;
            Info.ImageRect = Area;
            Info.ImageID = Data.ImageID;
            Info.Selected = Data.Selected;
            if (Data.ImageID != -1) {
                auto It = C.Images.find(Data.ImageID);
                if (It != C.Images.end()) {
                    // Keeps visible pictures at the front, away from Trim.
                    C.Touch(Data.ImageID);
                    const QImage& Img = It->second.Image;
                    if (!Img.isNull()) {
                        QSize S = Img.size();
                        // Larger pictures shrink to fit; smaller ones keep their size and are
                        // centred.
                        if (S.width() > Area.width() || S.height() > Area.height())
                            S.scale(Area.size(), Qt::KeepAspectRatio);
                        const QRect Target(Area.left() + (Area.width() - S.width()) / 2,
                                           Area.top() + (Area.height() - S.height()) / 2, S.width(), S.height());
                        P.drawImage(Target, Img);
                        // For a drawn picture OnPaintCell gets its real place; otherwise ImageRect
                        // stays the full area and Loaded stays false.
                        Info.ImageRect = Target;
                        Info.Loaded = true;
                    }
                } else if (!C.InFlight.count(Data.ImageID) && !C.Failed.count(Data.ImageID)
                           && std::find(C.Wanted.begin(), C.Wanted.end(), Data.ImageID) == C.Wanted.end()) {
                    // Listed once and in reading order, so the pictures at the top load first.
                    C.Wanted.push_back(Data.ImageID);
                }
            }
            auto Band = [&](const TCellText& T, const QRect& R) {
                // Without text the background band is left out too.
                if (T.Text.isEmpty())
                    return;
                P.fillRect(R, T.Background);
                P.setPen(T.Color);
                P.save();
                P.setClipRect(R);
                P.drawText(R.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, T.Text);
                P.restore();
            };
            Band(Data.Info, QRect(Cell.left() + 2, Cell.top() + 2, Cell.width() - 4, TextHeight));
            // The band is at least one text line high, so with a smaller gap it covers the lower
            // edge of the picture.
            Band(Data.Bottom, QRect(Cell.left() + 2, Cell.bottom() - 1 - std::max(FBottomGap, TextHeight) + 1,
                                    Cell.width() - 4, std::max(FBottomGap, TextHeight)));
            if (Data.Selected) {
                QPen Pen(FSelectionColor, 3);
                Pen.setJoinStyle(Qt::MiterJoin);
                P.setPen(Pen);
                P.setBrush(Qt::NoBrush);
                // In a cell 100 wide the line runs from 1 to 98, and the pen of 3 covers 0 to 99.
                // The frame thus stays inside CellRect, and repainting that rectangle removes it
                // fully.
                P.drawRect(Cell.adjusted(1, 1, -2, -2));
            }
            if (OnPaintCell) {
                // Keeps pen, clip and other painter changes of the callback from reaching the next
                // cells.
                P.save();
                AppExceptionHandler::Guarded([&] { OnPaintCell(P, I, Info); });
                P.restore();
            }
        }
    if (FBanding) {
        P.setPen(QPen(FSelectionColor, 1, Qt::DashLine));
        P.setBrush(Qt::NoBrush);
        // The band is kept in content coordinates and moved to the view here.
        P.drawRect(FBand.translated(-ViewX(), -ViewY()));
    }
    C.Visible = Visible;
    // Started after the paint so the pool never waits on the painter.
    QMetaObject::invokeMethod(this, [this] { PumpLoads(); }, Qt::QueuedConnection);
}

void TThumbnailGrid::resizeEvent(QResizeEvent* AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    UpdateScrollBars();
}

void TThumbnailGrid::scrollContentsBy(int, int)
{
    // Repaints everything instead of shifting pixels, which also lets paintEvent list the pictures
    // that came into view.
    viewport()->update();
    if (OnScrolled)
        AppExceptionHandler::Guarded([&] { OnScrolled(); });
}

void TThumbnailGrid::mousePressEvent(QMouseEvent* AEvent)
{
    if (!FMouseSelect || AEvent->button() != Qt::LeftButton) {
        AEvent->ignore();
        return;
    }
    const int I = IndexAt(AEvent->position().toPoint());
    const Qt::KeyboardModifiers M = AEvent->modifiers();
    FPressIndex = -1;
    if (I < 0) {
        if (!FMultiSelect)
            return;
        // The selection that the band adds to: the present one with Ctrl, none without.
        // mouseMoveEvent needs it to give cells that leave the band their earlier state.
        FBandBase.assign(FCells.size(), false);
        if (M & Qt::ControlModifier)
            for (size_t K = 0; K < FCells.size(); ++K)
                FBandBase[K] = FCells[K].Selected;
        else
            ClearSelection();
        FBanding = true;
        // Content coordinates keep the start fixed when the grid scrolls during the drag.
        FBandStart = AEvent->position().toPoint() + QPoint(ViewX(), ViewY());
        FBand = QRect(FBandStart, QSize(0, 0));
        return;
    }
    if (FMultiSelect && (M & Qt::ControlModifier)) {
        FCells[size_t(I)].Selected = !FCells[size_t(I)].Selected;
        FAnchor = I;
        SelectionChanged();
    } else if (FMultiSelect && (M & Qt::ShiftModifier) && FAnchor >= 0 && FAnchor < Count()) {
        // The range replaces the selection and the anchor stays: with anchor 3, Shift on 7 selects
        // 3 to 7, and Shift on 1 then selects 1 to 3.
        const int A = std::min(FAnchor, I), B = std::max(FAnchor, I);
        for (int K = 0; K < Count(); ++K)
            FCells[size_t(K)].Selected = K >= A && K <= B;
        SelectionChanged();
    } else if (FCells[size_t(I)].Selected) {
        // A press on a selected cell keeps the others for a drag; the release
        // selects it alone.
        FPressIndex = I;
        FAnchor = I;
    } else {
        for (TCell& C : FCells)
            C.Selected = false;
        FCells[size_t(I)].Selected = true;
        FAnchor = I;
        SelectionChanged();
    }
}

void TThumbnailGrid::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (FPressIndex >= 0 && (AEvent->buttons() & Qt::LeftButton))
        FPressIndex = -1;   // a drag of the window's own, not a click
    if (!FBanding) {
        AEvent->ignore();
        return;
    }
    const QPoint Now = AEvent->position().toPoint() + QPoint(ViewX(), ViewY());
    // A drag to the left or upwards gives a negative size, which normalized() turns round.
    FBand = QRect(FBandStart, Now).normalized();
    bool Changed = false;
    for (int K = 0; K < Count(); ++K) {
        // Worked out anew on each move, so a shrinking band releases cells again.
        const bool S = FBandBase[size_t(K)] || ContentRect(K).intersects(FBand);
        Changed |= S != FCells[size_t(K)].Selected;
        FCells[size_t(K)].Selected = S;
    }
    if (Changed)
        SelectionChanged();
    else
        viewport()->update();
}

void TThumbnailGrid::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // The moves have already set the selection, so just the band's outline has to go.
    if (FBanding) {
        FBanding = false;
        viewport()->update();
        return;
    }
    // The cells may have been cleared since the press, hence the check against Count().
    if (FPressIndex >= 0 && FPressIndex < Count()) {
        bool Changed = false;
        for (int K = 0; K < Count(); ++K) {
            const bool S = K == FPressIndex;
            Changed |= S != FCells[size_t(K)].Selected;
            FCells[size_t(K)].Selected = S;
        }
        FPressIndex = -1;
        if (Changed)
            SelectionChanged();
        return;
    }
    AEvent->ignore();
}

void TThumbnailGrid::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // QWidget's own handler would treat this as another press; here the selection stays as the
    // first click left it.
    const int I = IndexAt(AEvent->position().toPoint());
    if (AEvent->button() == Qt::LeftButton && I >= 0 && OnDoubleClick)
        AppExceptionHandler::Guarded([&] { OnDoubleClick(I); });
    else
        AEvent->ignore();
}

void TThumbnailGrid::wheelEvent(QWheelEvent* AEvent)
{
    if (!FWheelScroll) {
        // An ignored event goes on to the parent, which can then scroll instead.
        AEvent->ignore();
        return;
    }
    QAbstractScrollArea::wheelEvent(AEvent);
}

void TThumbnailGrid::keyPressEvent(QKeyEvent* AEvent)
{
    // The base class would scroll on arrow and page keys; ignored, they reach the parent.
    AEvent->ignore();
}
