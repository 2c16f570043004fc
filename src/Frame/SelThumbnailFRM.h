#pragma once
// The thumbnails of the selection ("Übersicht"): every picture of the input
// list in list order, its group and pose beneath it, several marked by
// dragging a rubber band, and a pose given to all marked ones at once from
// the context menu.
//
// The page keeps no picture list: each refill takes the list's IDs and
// texts afresh, and a thumbnail is decoded only when the view paints it.
// The decoded ones live in an LRU of 50, already scaled to the cell, so that
// scrolling over them only copies pixmaps. A picture the import has not
// brought yet is drawn empty and asked again on the next paint.
#include "Frame/MainPageIntf.h"
#include "QLib/QLib4/Common/QLUpdateOwner.h"
#include <QAbstractListModel>
#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QStyledItemDelegate>
#include <QWidget>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

class QListView;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class TInputList;
class TPose;

namespace SelThumbnailFRM {
inline constexpr int ThumbWidth = 131;
inline constexpr int ThumbHeight = 200;
inline constexpr int BottomGap = 16;
inline constexpr int ThumbSpacing = 6;
inline constexpr int CacheSize = 50;
inline const QColor ViewColor(217, 214, 207);
inline const QColor ThumbColor(192, 187, 175);
inline const QColor TextColor(240, 240, 240);

// The decoded thumbnails by picture ID, the least recently used dropped
// first once more than the capacity are held.
class TThumbCache {
public:
    explicit TThumbCache(int ACapacity)
        : FCapacity(ACapacity)
    {
    }
    // Null when not held; a hit becomes the most recent.
    const QPixmap* Find(int32_t AID);
    void Put(int32_t AID, const QPixmap& APixmap);
    void Clear();
    int Count() const { return int(FIndex.size()); }
    bool Contains(int32_t AID) const { return FIndex.count(AID) != 0; }

private:
    using TEntry = std::pair<int32_t, QPixmap>;
    int FCapacity;
    std::list<TEntry> FOrder;   // most recent first
    std::unordered_map<int32_t, std::list<TEntry>::iterator> FIndex;
};
}

class TfrmSelThumbnail;

// One row per thumbnail: the picture's ID and its text; the picture itself
// is fetched by the page when a row is painted.
class TSelThumbModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int IDRole = Qt::UserRole + 1;
    explicit TSelThumbModel(TfrmSelThumbnail* APage);
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    void Reset(std::vector<int32_t> AIDs, QStringList ATexts);
    int32_t IDAt(int ARow) const { return ARow >= 0 && ARow < int(FIDs.size()) ? FIDs[size_t(ARow)] : -1; }

private:
    TfrmSelThumbnail* FPage;
    std::vector<int32_t> FIDs;
    QStringList FTexts;
};

class TSelThumbDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TSelThumbDelegate(TfrmSelThumbnail* APage);
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

private:
    TfrmSelThumbnail* FPage;
};

class TfrmSelThumbnail : public QWidget, public TMainPage, public TQLUpdateOwner<TfrmSelThumbnail> {
    Q_OBJECT
public:
    explicit TfrmSelThumbnail(QWidget* AParent = nullptr);
    ~TfrmSelThumbnail() override;

    // --- TMainPage
    QWidget* PageWidget() override { return this; }
    void UpdateMain() override;
    void UpdateProjectData() override;
    void DoKeyDown(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift) override;

    TInputList* InputList() const;

    // --- refresh steps, in run order
    void updRequestThumbs();
    void updThumbs();
    void updThumbButtons();

    // The picture of thumbnail AID as the view shows it; null when there is
    // none (yet).
    QImage imvSelectThumbImageIDRequest(int32_t AID);
    // The decoded thumbnail of AID, scaled into the cell; null until the
    // picture can be read.
    const QPixmap* Thumbnail(int32_t AID);
    void PopupMenu1Popup();
    // Gives every marked thumbnail's picture the pose APose.
    void AssignThumbPose(TPose* APose);
    void bGrunddatenClick();
    void bViewSelectClick();
    void bFullScreenClick();

    // The marked thumbnails' rows, ascending.
    QList<int> MarkedRows() const;
    TSelThumbModel* Model() const { return FModel; }
    SelThumbnailFRM::TThumbCache& ThumbCache() { return FThumbCache; }
    // The cell's picture area.
    static QSize PictSize() { return {SelThumbnailFRM::ThumbWidth, SelThumbnailFRM::ThumbHeight - SelThumbnailFRM::BottomGap}; }

    // --- components
    QToolBar* tbProjectMain = nullptr;
    QToolButton* bViewSelect = nullptr;
    QToolButton* bGrunddaten = nullptr;
    QToolButton* bFullScreen = nullptr;
    QListView* imvSelectThumb = nullptr;
    QMenu* PopupMenu1 = nullptr;
    // Repaints while thumbnails wait for the import.
    QTimer* tRetryThumbs = nullptr;

private:
    TSelThumbModel* FModel = nullptr;
    SelThumbnailFRM::TThumbCache FThumbCache{SelThumbnailFRM::CacheSize};
};
