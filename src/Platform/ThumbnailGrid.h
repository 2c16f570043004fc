#pragma once
// A grid of picture thumbnails on a scroll area: the selection's thumbnail
// page, the group and pose views of the check page, the reference pictures.
//
// How a window uses it:
//   auto* v = new TThumbnailGrid(this);
//   v->SetThumbSize(131, 200);  v->SetBottomGap(16);
//   v->SetLoader([root](int32_t AID) { return PreviewOf(root, AID); });  // worker thread!
//   v->Clear();
//   for (pict : picts) { int i = v->AddCell(pict->ID()); v->SetBottomText(i, {"#0007", grey}); }
//   v->OnSelectionChanged = [this] { ... v->SelectedIndices() ... };
//   v->OnPaintCell = [](QPainter& p, int i, const TThumbnailGrid::TPaintInfo& c) { overlay };
// For a drag of its own the window installs an event filter on viewport()
// and uses IndexAt, CellRect, SetSelected; SetMouseSelect(false) leaves the
// mouse entirely to it.
//
// Layout: cells of ThumbWidth x ThumbHeight; VertBorder above every row and
// HorzBorder left of every column, so row r starts at
// VertBorder + r * (ThumbHeight + VertBorder) in content coordinates. The
// picture fills the cell less BottomGap at its foot, where the bottom text
// goes; the info text sits at the cell's top. With SetColumns(n) every row
// has n cells (a grid with empty cells, image ID -1); with 0 the cells flow
// by the viewport's width.
//
// Pictures: a cell names an image ID; the loader turns it into a picture on a
// worker thread, only for cells that are on screen, at most two at a time,
// newest need first. The loader must be safe to call from another thread and
// must not wait for the main thread. Its result is scaled down on the worker
// to fit the picture area and kept in a small LRU cache (CacheSize, at least
// what the viewport shows); a failing loader leaves the cell empty and its
// error goes once to AppExceptionHandler. Invalidate(ID) or ClearCache() after
// a picture changed. Image ID -1 never reaches the loader.
//
// Selection: a click selects the cell alone, Ctrl+click toggles it,
// Shift+click selects the range from the last clicked cell, a drag from the
// empty area selects what the band touches (all with MultiSelect; without it
// a click selects one). The keyboard is not used: keys go on to the parent.
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TThumbnailGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    using TLoader = std::function<QImage(int32_t AImageID)>;

    // A text band of a cell; an empty Text shows no band (a single blank
    // shows an empty coloured band).
    struct TCellText {
        QString Text;
        QColor Background = QColor(240, 240, 240);
        QColor Color = Qt::black;
    };
    struct TPaintInfo {
        QRect CellRect;    // viewport coordinates
        QRect ImageRect;   // the picture area of the cell
        int32_t ImageID = -1;
        bool Selected = false;
        bool Loaded = false;   // the picture is drawn
    };

    explicit TThumbnailGrid(QWidget* AParent = nullptr);
    ~TThumbnailGrid() override;

    void SetLoader(TLoader ALoader);

    // Look.
    void SetThumbSize(int AWidth, int AHeight);
    int ThumbWidth() const { return FThumbWidth; }
    int ThumbHeight() const { return FThumbHeight; }
    void SetBottomGap(int AGap);
    int BottomGap() const { return FBottomGap; }
    void SetBorders(int AHorz, int AVert);
    int HorzBorder() const { return FHorzBorder; }
    int VertBorder() const { return FVertBorder; }
    void SetBackgroundColor(const QColor& AColor);
    void SetThumbBackground(const QColor& AColor);
    void SetSelectionColor(const QColor& AColor);
    void SetTextFont(const QFont& AFont);   // Tahoma 16 px by default
    // 0: cells flow by width; n: n cells per row.
    void SetColumns(int AColumns);
    void SetCacheSize(int ACount);          // 50 by default

    // Behaviour.
    void SetMultiSelect(bool AValue);
    void SetMouseSelect(bool AValue);       // false: clicks do not select
    void SetWheelScroll(bool AValue);       // false: the wheel goes to the parent

    // Cells.
    void Clear();
    int AddCell(int32_t AImageID);
    int Count() const { return int(FCells.size()); }
    int32_t ImageID(int AIndex) const;
    void SetImageID(int AIndex, int32_t AImageID);
    void SetBottomText(int AIndex, const TCellText& AText);
    void SetInfoText(int AIndex, const TCellText& AText);
    TCellText BottomText(int AIndex) const;
    TCellText InfoText(int AIndex) const;
    int Row(int AIndex) const;
    int Col(int AIndex) const;
    int ColumnCount() const;   // cells per row as laid out now

    // Hit test in viewport coordinates: the cell under the point, -1 for
    // the borders and the empty area.
    int IndexAt(const QPoint& AViewportPos) const;
    // In viewport coordinates.
    QRect CellRect(int AIndex) const;

    // Scroll position in pixels (the content's top left shown).
    int ViewX() const;
    int ViewY() const;
    void SetViewX(int AValue);
    void SetViewY(int AValue);
    int MaxViewX() const;
    int MaxViewY() const;
    // Scrolls so that the cell is fully visible.
    void EnsureVisible(int AIndex);

    bool IsSelected(int AIndex) const;
    void SetSelected(int AIndex, bool ASelected);
    std::vector<int> SelectedIndices() const;
    void ClearSelection();
    void SelectAll();

    // Forgets cached pictures (all, or those of one image ID) and loads them
    // again when shown.
    void ClearCache();
    void Invalidate(int32_t AImageID);
    bool IsCached(int32_t AImageID) const;
    // Loads still running or waiting (for tests and benchmarks).
    int PendingLoads() const;

    std::function<void()> OnSelectionChanged;
    std::function<void()> OnScrolled;
    std::function<void(int AIndex)> OnDoubleClick;
    // After the cell was drawn: captions and overlays of the window.
    std::function<void(QPainter& APainter, int AIndex, const TPaintInfo& AInfo)> OnPaintCell;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    struct TCell {
        int32_t ImageID = -1;
        bool Selected = false;
        TCellText Bottom;
        TCellText Info;
    };
    struct TCache;
    QRect ContentRect(int AIndex) const;   // content coordinates
    QRect ImageArea(const QRect& ACell) const;
    QSize ContentSize() const;
    void UpdateScrollBars();
    void SelectionChanged();
    void RequestVisible();
    void PumpLoads();
    void Loaded(uint64_t AEpoch, int32_t AID, const QImage& AImage, const QString& AError);
    void RepaintID(int32_t AID);

    std::vector<TCell> FCells;
    std::unique_ptr<TCache> FCache;
    TLoader FLoader;
    int FThumbWidth = 131;
    int FThumbHeight = 200;
    int FBottomGap = 16;
    int FHorzBorder = 4;
    int FVertBorder = 4;
    int FColumns = 0;
    int FCacheSize = 50;
    QColor FBackground = QColor(217, 214, 207);
    QColor FThumbBackground = QColor(192, 187, 175);
    QColor FSelectionColor = QColor(0, 0, 128);
    QFont FTextFont;
    bool FMultiSelect = true;
    bool FMouseSelect = true;
    bool FWheelScroll = true;
    int FAnchor = -1;
    int FPressIndex = -1;   // pressed selected cell, selected alone on release
    bool FBanding = false;
    QPoint FBandStart;   // content coordinates
    QRect FBand;         // content coordinates
    std::vector<bool> FBandBase;
};
