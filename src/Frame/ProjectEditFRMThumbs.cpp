// Check page: thumbnails of groups and poses, dragging pictures between persons and poses.
//
// Thumbnails are rendered on the grid's worker threads from a private copy
// of each picture's values taken on the main thread when the view is
// filled, so a worker never reads a picture the photographer is changing;
// a copy whose values differ from the last one drops the cached thumbnail.
#include "Frame/ProjectEditFRM.h"

#include "DLG/CheckProductStateDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "Data/ProgramState.h"
#include "Data/Project.h"
#include "Data/QSTreeList.h"
#include "Data/SelPict.h"
#include "Frame/PictDragObject.h"
#include "Frame/QSTreeView.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/ThumbnailGrid.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include "Settings/FotavexApplication.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {
using QLib4GraphicUtils::RGBColor;
using QLib4GraphicUtils::TRect;

// Width in pixels of the strip along each side of a thumbnail view in which ThumbDragOver switches
// on automatic scrolling.
constexpr int KDragEdge = 100;
// Pixels scrolled per tick of tDragMove. With its interval of 100 ms that makes 32 * 10 = about
// 320 pixels a second.
constexpr int KDragStep = 32;

// Gives the project's picture behind a person node. Null comes back for a missing project or
// object, for a node of another level such as a pose, and for a person without a ProdValue, so
// callers can pass list entries unchecked but must test the result.
TSelPict* PictOfObject(TProject* AProject, const TDataObject* AObject)
{
    if (!AProject || !AObject || AObject->MetaID() != QSMeta::LevelPerson)
        return nullptr;
    const TPictValue* v = AObject->GetPictByID(QSMeta::ProdValue);
    return v ? AProject->GetSelPictByID(v->PID()) : nullptr;
}

// Null for a drag that does not carry a TPictDragObject, for instance files dragged in from
// another program. The drag and drop handlers use that to tell our drags from foreign ones.
TPictDragObject* DragOf(const QMimeData* AMime)
{
    return dynamic_cast<TPictDragObject*>(TQLBitmapDragObject::FromMimeData(AMime));
}

// A drag of ours entering a view keeps it as its target even over a place
// that takes nothing, so that the moves that follow (and the scrolling) still
// come here; each move then says whether a drop would be taken.
void AnswerDragMove(QDragMoveEvent* AEvent, bool AAccept)
{
    if (AAccept || (AEvent->type() == QEvent::DragEnter && DragOf(AEvent->mimeData())))
        AEvent->acceptProposedAction();
    else
        AEvent->ignore();
}

// A press that has not yet moved past the platform's drag distance is still
// a click.
bool WithinDragDistance(const QPoint& APos, const QPoint& APressPos)
{
    // The straight distance counts and the limit itself is still a click: with a drag distance of
    // 10, a move by (6, 8) is exactly 10 and stays a click, while (8, 8) is about 11.3 and starts
    // a drag.
    const QPoint d = APos - APressPos;
    return std::hypot(double(d.x()), double(d.y())) <= QApplication::startDragDistance();
}

// Unlike AnswerDragMove this makes no exception for our own drags: by the time of the drop the
// answer must say whether the view dealt with it.
void AnswerDrop(QDropEvent* AEvent, bool ATaken)
{
    if (ATaken)
        AEvent->acceptProposedAction();
    else
        AEvent->ignore();
}

TDataObject* TreeObjectAt(TQSTreeView* ATree, const QPoint& APos)
{
    const QModelIndex index = ATree->indexAt(APos);
    // The hit may lie in any column of a row, but the data object is looked up on the node in
    // column 0, so the index is moved there first. An empty area gives an invalid index and so
    // null.
    QStandardItem* node = index.isValid() ? ATree->Model()->itemFromIndex(index.siblingAtColumn(0)) : nullptr;
    return node ? QSTreeList::NodeDataObject(node) : nullptr;
}

bool OnlineShopCards(const TProject* AProject)
{
    return AProject && AProject->OrderKind() == TOrderKind::okOnlineShopKennwortkarte;
}

// What the thumbnail of a picture depends on, to see whether a cached one
// is still right.
QByteArray Fingerprint(const TSelPict* APict)
{
    // The bytes are only compared within the running program, so the raw memory of the doubles
    // will do. Each int32_t correction value fits a double exactly, so a change by 1 is always
    // noticed. The file name goes last. Anything new that alters how a thumbnail looks has to be
    // added here, or Put keeps treating the old entry as current.
    QByteArray b;
    auto add = [&b](double AValue) { b.append(reinterpret_cast<const char*>(&AValue), sizeof AValue); };
    add(APict->Angle90());
    add(APict->AngleOffset());
    add(APict->Clipping()->Size());
    add(APict->Clipping()->dx());
    add(APict->Clipping()->dy());
    add(APict->Clipping()->RatioFlip());
    add(APict->Clipping()->BasicRatio());
    add(APict->ColorMode());
    add(APict->SepiaMaster());
    add(APict->SepiaRed());
    add(APict->SepiaGreen());
    add(APict->SepiaBlue());
    add(APict->IsQRCode());
    add(APict->Width());
    add(APict->Height());
    for (int32_t v : APict->Correction()->Values())
        add(v);
    b.append(APict->GetFileName().toUtf8());
    return b;
}
}   // namespace

// The pictures the views may ask for, keyed by picture ID; written on the
// main thread, read by the grids' workers.
struct TfrmProjectEdit::TThumbSource {
    // What a worker needs to draw one thumbnail. An entry is filled completely before it goes into
    // Entries and is replaced there, not edited, when the picture changes.
    struct TEntry {
        std::unique_ptr<TSelPict> Copy;
        QString FileName;
        bool IsQRCode = false;
        bool Bands = false;
        double Ratio = 1;
    };
    // Guards Entries only. It is held just long enough to swap or fetch a pointer, so the main
    // thread does not wait for a rendering to end.
    QMutex Lock;
    // Shared ownership lets a worker finish with the entry it fetched even if Put replaces it in
    // the map meanwhile.
    std::unordered_map<int32_t, std::shared_ptr<const TEntry>> Entries;
    // The fingerprint that belongs to each stored entry. Put is the only place that touches it,
    // which is why it needs no lock; calling Put from a worker would break that.
    std::unordered_map<int32_t, QByteArray> Prints;   // main thread only

    // True when the picture's thumbnail must be made anew.
    bool Put(const TSelPict* APict, double ARatio)
    {
        // Runs on the main thread, since it reads the live picture. An unchanged fingerprint
        // leaves the old entry in place and saves copying the picture on every refill of a view.
        QByteArray print = Fingerprint(APict);
        auto it = Prints.find(APict->ID());
        if (it != Prints.end() && it->second == print)
            return false;
        auto e = std::make_shared<TEntry>();
        e->Copy = std::make_unique<TSelPict>();
        e->Copy->Assign(APict);
        e->FileName = APict->GetFileName();
        e->IsQRCode = APict->IsQRCode();
        // Angle90 counts in hundredths of a degree, so 9000 and 27000 are the quarter turns that
        // swap width and height.
        const bool turned = APict->Angle90() == 9000 || APict->Angle90() == 27000;
        // Each != flips the orientation once. A 3000 x 2000 picture is wide (true); turned by 9000
        // it becomes upright (true != true is false); if RatioFlip is set as well, it counts as
        // landscape again (false != true is true).
        const bool landscape = ((APict->Width() > APict->Height()) != turned) != APict->Clipping()->RatioFlip();
        e->Bands = landscape && APict->AngleOffset() != 0;
        e->Ratio = ARatio;
        // A picture seen for the first time returns false although its entry is new: there is no
        // earlier thumbnail to drop. The value has to be taken before the next line, because
        // inserting into the map can invalidate the iterator.
        const bool changed = it != Prints.end();
        Prints[APict->ID()] = std::move(print);
        // The entry is built without the lock and published only when complete, so a worker finds
        // either the old one or the finished new one.
        QMutexLocker lock(&Lock);
        Entries[APict->ID()] = std::move(e);
        return changed;
    }

    // Runs on a grid's worker thread through the loader set in SetupThumbnails. It must stick to
    // the entry and must not reach for the page, the project or the live picture. An unknown ID
    // gives a null image.
    QImage Render(int32_t AID)
    {
        std::shared_ptr<const TEntry> e;
        {
            QMutexLocker lock(&Lock);
            auto it = Entries.find(AID);
            if (it == Entries.end())
                return QImage();
            // Copying the shared pointer keeps the entry alive after the lock is released, so the
            // slow loading and drawing below happen outside it.
            e = it->second;
        }
        QLib4GraphicBitmapCache::TQLBitmapItem item(0);
        item.SetTransformMode(QLib4GraphicBitmapCache::tmFinish);
        // The loader lambda takes its own copy of the name, so it does not depend on the entry.
        const QString file = e->FileName;
        item.SetOnLoadFromStream([file](int32_t, TStream* AStream, QLib4GraphicBitmapCache::TQLLoadResult& AResult) {
            const QByteArray bytes = QSCommon::ReadQBPEntry(file, 2);
            if (!bytes.isEmpty())
                AStream->WriteBytes(bytes);
            AResult = QLib4GraphicBitmapCache::lrOK;
        });
        item.SetBoundsRect(TRect{0, 0, 130, 180});
        // The picture's settings are handed to the item before Execute, which does the work with
        // them.
        e->Copy->SetBitmapItemData(&item);
        try {
            item.Execute();
        } catch (...) {
            // Deleted while its thumbnail was waiting: nothing to show, nothing to report.
            if (!QFileInfo::exists(file))
                return QImage();
            // With the file still there the failure has another cause, so it goes on to the caller
            // instead of turning into a blank thumbnail.
            throw;
        }
        // Converted to a plain RGB format so that the painter below can draw on it. A null image
        // is returned before that, since a painter cannot be opened on one.
        QImage image = item.Bitmap().Image().convertToFormat(QImage::Format_RGB888);
        if (image.isNull())
            return image;
        QPainter painter(&image);
        if (e->IsQRCode) {
            painter.save();
            QFont font = painter.font();
            font.setBold(true);
            // Scales the lettering with the thumbnail: 180 pixels of height give a font of 30
            // pixels. The lower limit of 1 covers images under 6 pixels high, for which the
            // division gives 0, a size Qt does not take.
            font.setPixelSize(std::max(1, image.height() / 6));
            painter.setFont(font);
            painter.setPen(QColor(0, 0, 0x80));
            // Moves the origin near the lower left corner first and then turns it, so the text at
            // (0, 0) climbs steeply from there. In the opposite order the shift itself would be
            // turned too.
            painter.translate(-5, image.height() - 25);
            painter.rotate(-60.0);
            painter.drawText(0, 0, QStringLiteral("QR-Code"));
            painter.restore();
        }
        if (e->Bands) {
            // A freely turned landscape picture shows its crop's height only.
            const int w = image.width();
            const int h = image.height();
            // The crop height is the image width times Ratio, and what is left is split between
            // top and bottom. With w = 130, h = 100 and Ratio = 0.7 the crop is 91 high and each
            // band (100 - 91) / 2 = 4 pixels. If the crop is as high as the image or higher, band
            // is 0 or negative and nothing is painted.
            const int band = (h - int(std::nearbyint(w * e->Ratio))) / 2;
            if (band > 0) {
                painter.fillRect(0, 0, w, band, QColor(215, 215, 215));
                painter.fillRect(0, h - band, w, band, QColor(215, 215, 215));
            }
        }
        return image;
    }
};

// Routes the events of the views, the pose-name column and the tree's
// viewport to the page, each through the guard.
class TProjectEditThumbFilter : public QObject {
public:
    // Keeps a plain pointer to the page, which owns the filter. TeardownThumbnails takes the
    // filter off the widgets before the page goes.
    explicit TProjectEditThumbFilter(TfrmProjectEdit* APage) : FPage(APage) {}
    // The mouse and drag events of a scroll area arrive at its viewport, so that is what is
    // compared for the grids and the tree. Returning true stops the event there; false lets the
    // widget handle it as usual, which the grids need for their own selecting.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        bool handled = false;
        AppExceptionHandler::Guarded([&] {
            if (AWatched == FPage->imvGroupThumb->viewport())
                handled = FPage->ThumbViewEvent(FPage->imvGroupThumb, AEvent);
            else if (AWatched == FPage->imvPoseThumb->viewport())
                handled = FPage->ThumbViewEvent(FPage->imvPoseThumb, AEvent);
            else if (AWatched == FPage->pbGroupPoseName)
                handled = FPage->PoseNameEvent(AEvent);
            else if (AWatched == FPage->tlProject->viewport())
                handled = FPage->TreeViewportEvent(AEvent);
        });
        return handled;
    }

private:
    TfrmProjectEdit* FPage;
};

// ------------------------------------------------------------------ setup

void TfrmProjectEdit::SetupThumbnails()
{
    // Source and filter have to exist before makeView runs, because each view takes a share of the
    // source and installs the filter.
    FThumbSource = std::make_shared<TThumbSource>();
    FThumbFilter = std::make_unique<TProjectEditThumbFilter>(this);
    // The placeholders give way to the views.
    delete lGroupInfo;
    lGroupInfo = nullptr;
    delete lPoseInfo;
    lPoseInfo = nullptr;

    auto makeView = [this](QWidget* AParent, const QString& AName) {
        auto* v = new TThumbnailGrid(AParent);
        v->setObjectName(AName);
        v->SetThumbSize(131, 200);
        v->SetBottomGap(16);
        v->SetBackgroundColor(QColor(217, 214, 207));
        v->SetThumbBackground(QColor(192, 187, 175));
        v->SetSelectionColor(QColor(0, 0, 128));
        v->SetMultiSelect(true);
        v->SetCacheSize(50);
        v->setFrameShape(QFrame::NoFrame);
        // The loader holds a share of the source instead of the page, so a worker that is still
        // rendering does not need the page to be alive.
        std::shared_ptr<TThumbSource> source = FThumbSource;
        v->SetLoader([source](int32_t AID) { return source->Render(AID); });
        v->setAcceptDrops(true);
        v->viewport()->setAcceptDrops(true);
        v->viewport()->installEventFilter(FThumbFilter.get());
        v->setContextMenuPolicy(Qt::DefaultContextMenu);
        // The view is captured by value: v is a local of makeView and is gone when the double
        // click comes.
        v->OnDoubleClick = [this, v](int AIndex) {
            AppExceptionHandler::Guarded([&] { ThumbDoubleClick(v, AIndex); });
        };
        return v;
    };

    // The casts here and for tsPoseData are unchecked, so both tabs must keep a QVBoxLayout as
    // their layout.
    auto* groupLayout = static_cast<QVBoxLayout*>(tsGroupData->layout());
    groupLayout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    pbGroupPoseName = new QWidget(tsGroupData);
    pbGroupPoseName->setObjectName(QStringLiteral("pbGroupPoseName"));
    pbGroupPoseName->setFixedWidth(32);
    pbGroupPoseName->setAcceptDrops(true);
    // Without tracking, moves would arrive only while a button is down, and PoseNameEvent could
    // not change the cursor on hovering.
    pbGroupPoseName->setMouseTracking(true);
    // Qt no longer clears the background before a paint event, so PaintPoseNames has to fill the
    // whole column itself, which it does before anything else.
    pbGroupPoseName->setAttribute(Qt::WA_OpaquePaintEvent);
    pbGroupPoseName->installEventFilter(FThumbFilter.get());
    imvGroupThumb = makeView(tsGroupData, QStringLiteral("imvGroupThumb"));
    // The group grid's rows belong to the poses: the wheel stays with the
    // page, the scroll bars move it.
    imvGroupThumb->SetWheelScroll(false);
    // The names are painted at offsets taken from the grid's ViewY, so each scroll of the grid has
    // to repaint the column or the names would no longer stand beside their rows.
    imvGroupThumb->OnScrolled = [this] { pbGroupPoseName->update(); };
    row->addWidget(pbGroupPoseName);
    row->addWidget(imvGroupThumb, 1);
    groupLayout->addLayout(row, 1);

    auto* poseLayout = static_cast<QVBoxLayout*>(tsPoseData->layout());
    poseLayout->setContentsMargins(0, 0, 0, 0);
    imvPoseThumb = makeView(tsPoseData, QStringLiteral("imvPoseThumb"));
    imvPoseThumb->SetWheelScroll(true);
    poseLayout->addWidget(imvPoseThumb, 1);

    pmThumbnail = new QMenu(this);
    pmThumbnail->setObjectName(QStringLiteral("pmThumbnail"));
    mDuplizieren = pmThumbnail->addAction(QStringLiteral("Bild Duplizieren"));
    mDuplizieren->setObjectName(QStringLiteral("mDuplizieren"));
    mLoeschen = pmThumbnail->addAction(QStringLiteral("Löschen"));
    mLoeschen->setObjectName(QStringLiteral("mLoeschen"));
    connect(mDuplizieren, &QAction::triggered, this, [this] { AppExceptionHandler::Guarded([this] { DuplicateThumb(); }); });
    connect(mLoeschen, &QAction::triggered, this, [this] { AppExceptionHandler::Guarded([this] { DeleteThumbs(); }); });

    tDragMove = new QTimer(this);
    tDragMove->setObjectName(QStringLiteral("tDragMove"));
    // The timer is only set up here. ThumbDragOver starts it when a drag comes near an edge; it
    // runs until the drag leaves that strip, leaves the view or ends.
    tDragMove->setInterval(100);
    connect(tDragMove, &QTimer::timeout, this, [this] { AppExceptionHandler::Guarded([this] { DragMoveTimer(); }); });

    tlProject->setAcceptDrops(true);
    tlProject->viewport()->setAcceptDrops(true);
    tlProject->viewport()->installEventFilter(FThumbFilter.get());

    // The default way to run a drag. Whoever replaces it must be finished with the drag object on
    // return, because the callers keep it on their stack.
    OnExecuteDrag = [](TPictDragObject& ADrag) { ADrag.Execute(Qt::MoveAction); };
}

// To be called while the child widgets and FThumbFilter still exist. The null checks cover views,
// column and timer that were not created; tlProject is expected to be there.
void TfrmProjectEdit::TeardownThumbnails()
{
    // Scrolling and double clicks while the children go must not reach a
    // page that is half gone.
    for (TThumbnailGrid* v : {imvGroupThumb, imvPoseThumb}) {
        if (!v)
            continue;
        v->OnScrolled = nullptr;
        v->OnDoubleClick = nullptr;
        v->OnSelectionChanged = nullptr;
        v->viewport()->removeEventFilter(FThumbFilter.get());
    }
    if (pbGroupPoseName)
        pbGroupPoseName->removeEventFilter(FThumbFilter.get());
    tlProject->viewport()->removeEventFilter(FThumbFilter.get());
    if (tDragMove)
        tDragMove->stop();
}

// ------------------------------------------------------------------ filling

void TfrmProjectEdit::FillThumbs(TThumbnailGrid* AView, const std::vector<std::vector<TDataObject*>>& ARows)
{
    TProject* p = Project();
    // Shorter rows are padded to the longest one, so that each pose starts on a new grid row.
    // Poses with 3 and 1 pictures give cols = 3 and six cells, the last two of them empty.
    size_t cols = 0;
    for (const auto& r : ARows)
        cols = std::max(cols, r.size());
    const bool showBarcode = p && (OnlineShopCards(p) || p->IsBarcodePrj());
    const double ratio = ProgramState().RenderingData().Ratio;
    AView->Clear();
    for (const auto& r : ARows) {
        for (size_t c = 0; c < cols; ++c) {
            TDataObject* o = c < r.size() ? r[c] : nullptr;
            const TPictValue* v = o ? o->GetPictByID(QSMeta::ProdValue) : nullptr;
            const int32_t id = v ? v->PID() : -1;
            // Cells are added strictly row by row, and -1 stands for a cell without a picture.
            // ThumbObject, GetDragInsertData and the hover cursor test for that value.
            const int i = AView->AddCell(o ? id : -1);
            if (!o)
                continue;
            TSelPict* pict = p ? p->GetSelPictByID(id) : nullptr;
            // Put stores the current values for the workers, and only a changed picture loses its
            // cached thumbnail; the rest of the view refills without rendering again.
            if (pict && FThumbSource->Put(pict, ratio))
                AView->Invalidate(id);
            // At least four digits: ID 42 shows as #0042, ID 12345 as #12345.
            AView->SetBottomText(i, {QString::asprintf("#%.4d", id), QColor(240, 240, 240), Qt::black});
            if (showBarcode) {
                // In card orders and barcode projects a picture without a barcode gets a blank on
                // red, so that the gap catches the eye; otherwise the line is left out altogether.
                if (pict && !pict->BarcodeID().isEmpty())
                    AView->SetInfoText(i, {pict->BarcodeID(), QColor(240, 240, 240), Qt::black});
                else
                    AView->SetInfoText(i, {QStringLiteral(" "), Qt::red, Qt::black});
            }
        }
    }
}

// Grid row r stands for pose r of the group, and ThumbObject, GetDragInsertData and PaintPoseNames
// rely on that. A pose without pictures therefore still gets a row of empty cells as long as some
// other pose has a picture. When the tree shows something other than a group, the call does
// nothing.
void TfrmProjectEdit::updGroupThumbs()
{
    if (!FCurDataObject || FCurDataObject->MetaID() != QSMeta::LevelGruppe)
        return;
    // The refill replaces the cells, so the scroll position is set aside and put back only once
    // the new rows are in; the user stays where they were after a move or a deletion.
    const int vx = imvGroupThumb->ViewX();
    const int vy = imvGroupThumb->ViewY();
    imvGroupThumb->SetViewX(0);
    imvGroupThumb->SetViewY(0);
    std::vector<std::vector<TDataObject*>> rows;
    size_t cols = 0;
    for (int r = 0; r < FCurDataObject->Count(); ++r) {
        TDataObject* pose = FCurDataObject->GetItems(r);
        std::vector<TDataObject*> row;
        for (int c = 0; c < pose->Count(); ++c)
            row.push_back(pose->GetItems(c));
        cols = std::max(cols, row.size());
        rows.push_back(std::move(row));
    }
    // At least 1, because a column count of 0 makes the cells flow by width, the mode
    // updPoseThumbs asks for.
    imvGroupThumb->SetColumns(std::max<int>(1, int(cols)));
    if (cols == 0)
        rows.clear();   // no picture at all: no empty cells either
    FillThumbs(imvGroupThumb, rows);
    imvGroupThumb->SetViewX(vx);
    imvGroupThumb->SetViewY(vy);
    pbGroupPoseName->update();
}

void TfrmProjectEdit::updPoseThumbs()
{
    if (!FCurDataObject || FCurDataObject->MetaID() != QSMeta::LevelPose)
        return;
    const int vx = imvPoseThumb->ViewX();
    const int vy = imvPoseThumb->ViewY();
    std::vector<TDataObject*> row;
    for (int c = 0; c < FCurDataObject->Count(); ++c) {
        TDataObject* o = FCurDataObject->GetItems(c);
        // Persons without a picture are left out, so a cell's index need not match the child's
        // index in the pose. Look the object up by picture ID, as ThumbObject does.
        if (o->GetPictByID(QSMeta::ProdValue))
            row.push_back(o);
    }
    imvPoseThumb->SetColumns(0);
    // Cells flow by width: one "row" of the fill is the whole pose.
    FillThumbs(imvPoseThumb, {row});
    imvPoseThumb->SetViewX(vx);
    imvPoseThumb->SetViewY(vy);
}

// Requests a refill of just the given view. The update it asks for checks the level of
// FCurDataObject itself, so a request that no longer fits is harmless.
void TfrmProjectEdit::RequestThumbsOf(TThumbnailGrid* AView)
{
    if (AView == imvGroupThumb)
        Upd(&TfrmProjectEdit::updGroupThumbs);
    else if (AView == imvPoseThumb)
        Upd(&TfrmProjectEdit::updPoseThumbs);
}

// Null while another tab is in front; the scroll timer and the menu actions then do nothing.
TThumbnailGrid* TfrmProjectEdit::ActiveThumbView() const
{
    if (pcObjectData->currentWidget() == tsGroupData)
        return imvGroupThumb;
    if (pcObjectData->currentWidget() == tsPoseData)
        return imvPoseThumb;
    return nullptr;
}

// Translates a grid cell into its person node. In a group the grid row picks the pose, then the
// picture ID picks the child. Null comes back for an index outside the grid, an empty cell or a
// row beyond the last pose, so -1 from IndexAt can be passed in directly.
TDataObject* TfrmProjectEdit::ThumbObject(TThumbnailGrid* AView, int AIndex) const
{
    if (AIndex < 0 || AIndex >= AView->Count() || !FCurDataObject)
        return nullptr;
    const int32_t id = AView->ImageID(AIndex);
    if (id == -1)
        return nullptr;
    TDataObject* pose = FCurDataObject;
    if (FCurDataObject->MetaID() == QSMeta::LevelGruppe) {
        const int r = AView->Row(AIndex);
        if (r < 0 || r >= FCurDataObject->Count())
            return nullptr;
        pose = FCurDataObject->GetItems(r);
    }
    return pose->FindChild(id);
}

void TfrmProjectEdit::PaintPoseNames()
{
    QPainter painter(pbGroupPoseName);
    const QRect all = pbGroupPoseName->rect();
    painter.fillRect(all, QColor(217, 214, 207));
    if (!FCurDataObject || FCurDataObject->MetaID() != QSMeta::LevelGruppe)
        return;
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(16);
    font.setBold(true);
    painter.setFont(font);
    const int th = imvGroupThumb->ThumbHeight();
    const int vb = imvGroupThumb->VertBorder();
    const int viewY = imvGroupThumb->ViewY();
    const int w = pbGroupPoseName->width();
    for (int r = 0; r < FCurDataObject->Count(); ++r) {
        // The same layout as the grid's rows: one border on top, then a thumbnail height and a
        // border per row. With th = 200, vb = 10 and viewY = 50, row 1 starts at 10 - 50 + 210 =
        // 170.
        const int top = vb - viewY + r * (th + vb);
        const QRect rect(0, top, w, th);
        // Rows scrolled out of sight are skipped, as a large group can have many more poses than
        // fit the column.
        if (!rect.intersects(all))
            continue;
        QLib4GraphicUtils::FillGradientRect(painter, RGBColor(237, 234, 231), RGBColor(180, 174, 160), 16,
                                            TRect{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}, true);
        const TDataValue* name = FCurDataObject->GetItems(r)->GetValueByID(QSMeta::ValueName);
        painter.save();
        painter.setClipRect(rect);
        // Upward text, centred on the row's middle, starting 4 pixels in.
        painter.translate(4, top + th / 2);
        painter.rotate(-90);
        painter.setPen(QColor(0, 0, 128));
        // After the turn by -90 degrees the x axis points up the screen and y to the right. The
        // text box therefore runs from -th/2 to th/2 along the row and has the column's width as
        // its height.
        painter.drawText(QRect(-th / 2, 0, th, w - 4), Qt::AlignHCenter | Qt::AlignTop, name ? name->Data() : QString());
        painter.restore();
        painter.setPen(Qt::black);
        painter.drawLine(0, top, w - 1, top);
        painter.drawLine(0, top + th - 1, w - 1, top + th - 1);
    }
}

// ------------------------------------------------------------------ insert data

TfrmProjectEdit::TDragInsertData TfrmProjectEdit::GetDragInsertData(TThumbnailGrid* AView, int X, int Y,
                                                                   bool ADrop) const
{
    // The starting values mean that nothing was hit. Callers go by Parent (is this a place to drop
    // at all) and DataObject (insert before it, or append to Parent if null).
    TDragInsertData d;
    if (!AView || !FCurDataObject)
        return d;
    d.ThumbIndex = AView->IndexAt(QPoint(X, Y));
    // A second try one border further left makes the gap to the right of a thumbnail belong to it.
    // Dropping there lands in the right half of that cell and so inserts behind the picture.
    if (d.ThumbIndex < 0)
        d.ThumbIndex = AView->IndexAt(QPoint(X - AView->HorzBorder(), Y));
    const bool group = FCurDataObject->MetaID() == QSMeta::LevelGruppe;
    if (d.ThumbIndex < 0) {
        // In a pose the free area is a valid target and means appending. In a group it leaves
        // Parent null, because no row says which pose is meant.
        if (FCurDataObject->MetaID() == QSMeta::LevelPose)
            d.Parent = FCurDataObject;
        return d;
    }
    d.Row = AView->Row(d.ThumbIndex);
    d.Col = AView->Col(d.ThumbIndex);
    d.Parent = FCurDataObject;
    // In a group the row decides the pose, so a drop can move pictures from one pose to another.
    if (group)
        d.Parent = d.Row < FCurDataObject->Count() ? FCurDataObject->GetItems(d.Row) : nullptr;
    const QRect cell = AView->CellRect(d.ThumbIndex);
    // The pointer's offset from the middle of the thumbnail, which StartThumbDrag passes on to the
    // drag object. 20 pixels into a thumbnail 131 wide gives 20 - 65 = -45.
    d.XCenterOff = X - cell.left() - AView->ThumbWidth() / 2;
    d.YCenterOff = Y - cell.top() - AView->ThumbHeight() / 2;
    d.PictID = AView->ImageID(d.ThumbIndex);
    // An empty cell at the end of a shorter row still returns its pose as Parent but no
    // DataObject, so a drop there appends to that pose.
    if (d.PictID == -1 || !d.Parent)
        return d;
    TProject* p = Project();
    d.Pict = p ? p->GetPictByID(d.PictID) : nullptr;
    d.DataObject = d.Parent->FindChild(d.PictID);
    if (ADrop) {
        if (d.DataObject && X - cell.left() > AView->ThumbWidth() / 2) {
            // The right half inserts after the thumbnail.
            d.DataObject = d.DataObject->Next();
            const TPictValue* v = d.DataObject ? d.DataObject->GetPictByID(QSMeta::ProdValue) : nullptr;
            d.PictID = v ? v->PID() : -1;
            d.Pict = v && p ? p->GetPictByID(d.PictID) : nullptr;
        }
        return d;
    }
    // FSelectedThumbIDs holds cell indices, not picture IDs. ThumbObject may return null for some
    // of them, so the list can contain nulls; StartThumbDrag filters them out.
    for (int i : FSelectedThumbIDs)
        d.SelectList.push_back(ThumbObject(AView, i));
    // With nothing selected, the thumbnail under the pointer is dragged alone.
    if (FSelectedThumbIDs.empty() && d.DataObject)
        d.SelectList.push_back(d.DataObject);
    return d;
}

// ------------------------------------------------------------------ drags

void TfrmProjectEdit::NoteDragSources(const std::vector<TDataObject*>& AList)
{
    // Must run before the objects are moved, since ParentObject() then names the new parent. Each
    // parent is noted once, so updMovedNodes rebuilds its rows only once even if ten pictures came
    // from it.
    FDragSrcParents.clear();
    for (TDataObject* o : AList) {
        TDataObject* parent = o ? o->ParentObject() : nullptr;
        if (parent && std::find(FDragSrcParents.begin(), FDragSrcParents.end(), parent) == FDragSrcParents.end())
            FDragSrcParents.push_back(parent);
    }
}

// Passed as the callback to each TPictDragObject made here. It forgets the parents noted for
// updMovedNodes and stops the scrolling, so the next drag starts with a clean state.
void TfrmProjectEdit::EndDrag()
{
    FDragSrcParents.clear();
    FDragDstParent = nullptr;
    if (tDragMove)
        tDragMove->stop();
    FDragMoveTyp = TDragMoveTyp::dmNone;
}

void TfrmProjectEdit::RunDrag(TPictDragObject& ADrag)
{
    if (OnExecuteDrag)
        OnExecuteDrag(ADrag);
    else
        ADrag.Execute(Qt::MoveAction);
}

// Expects FSelectedThumbIDs to be filled already, as GetDragInsertData builds the list from it. A
// position that hits no picture starts no drag.
void TfrmProjectEdit::StartThumbDrag(TThumbnailGrid* AView, const QPoint& APos)
{
    const TDragInsertData d = GetDragInsertData(AView, APos.x(), APos.y(), false);
    if (!d.DataObject)
        return;
    std::vector<TDataObject*> list;
    for (TDataObject* o : d.SelectList)
        if (o)
            list.push_back(o);
    TPictDragObject drag(AView, Project(), list, [this](TQLBitmapDragObject*, QObject*, int, int) { EndDrag(); },
                         d.XCenterOff, d.YCenterOff);
    RunDrag(drag);
}

bool TfrmProjectEdit::ThumbViewEvent(TThumbnailGrid* AView, QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(AEvent);
        const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // Only a plain left press arms a drag. With Shift, Ctrl or Alt the press belongs to the
        // grid's selecting.
        if (e->button() == Qt::LeftButton && e->buttons() == Qt::LeftButton && mods == Qt::NoModifier) {
            FMouseDownPos = e->position().toPoint();
            FPrepareStartDrag = true;
        }
        // False in any case, so that the grid still sees the press and updates its selection.
        return false;
    }
    case QEvent::MouseButtonRelease:
        FPrepareStartDrag = false;
        return false;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(AEvent);
        const QPoint pos = e->position().toPoint();
        const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (FPrepareStartDrag && e->buttons() == Qt::LeftButton && mods == Qt::NoModifier) {
            // Small moves are kept from the grid while it is still open whether this becomes a
            // drag.
            if (WithinDragDistance(pos, FMouseDownPos))
                return true;
            // Cleared before the drag runs, so that moves arriving during or after it do not start
            // a second one.
            FPrepareStartDrag = false;
            const int under = AView->IndexAt(pos);
            // Dragging an unselected thumbnail selects it first, so the list read on the next line
            // contains the picture being pulled.
            if (under >= 0 && !AView->IsSelected(under))
                AView->SetSelected(under, true);
            FSelectedThumbIDs = AView->SelectedIndices();
            StartThumbDrag(AView, pos);
            // The list is only valid for this one drag; left behind, its indices could stand for
            // other pictures after the next refill.
            FSelectedThumbIDs.clear();
            return true;
        }
        const int under = AView->IndexAt(pos);
        if (under >= 0 && AView->ImageID(under) != -1)
            AView->viewport()->setCursor(Qt::PointingHandCursor);
        else
            AView->viewport()->unsetCursor();
        return false;
    }
    case QEvent::ContextMenu: {
        auto* e = static_cast<QContextMenuEvent*>(AEvent);
        // popup returns at once and the chosen action runs later, so the view and the position are
        // remembered for DuplicateThumb and DeleteThumbs. The position is in viewport coordinates,
        // as IndexAt expects.
        FMenuView = AView;
        FMenuPos = e->pos();
        pmThumbnail->popup(e->globalPos());
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A QDragEnterEvent is a QDragMoveEvent in Qt, so one cast serves both cases.
        auto* e = static_cast<QDragMoveEvent*>(AEvent);
        AnswerDragMove(e, ThumbDragOver(AView, e->position().toPoint(), e->mimeData()));
        return true;
    }
    case QEvent::DragLeave:
        // A drag that leaves the view must not go on scrolling it.
        FDragMoveTyp = TDragMoveTyp::dmNone;
        tDragMove->stop();
        return false;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(AEvent);
        AnswerDrop(e, ThumbDragDrop(AView, e->position().toPoint(), e->mimeData()));
        return true;
    }
    default:
        return false;
    }
}

bool TfrmProjectEdit::ThumbDragOver(TThumbnailGrid* AView, const QPoint& APos, const QMimeData* AMime)
{
    const QSize size = AView->viewport()->size();
    // The tests run in order and a later one wins, so the sides go before top and bottom, and
    // right before left. In a view of 600 x 400 the point (50, 380) first gives dmDown and then
    // dmLeft, and scrolls left.
    FDragMoveTyp = TDragMoveTyp::dmNone;
    if (APos.y() < KDragEdge)
        FDragMoveTyp = TDragMoveTyp::dmUp;
    if (APos.y() > size.height() - KDragEdge)
        FDragMoveTyp = TDragMoveTyp::dmDown;
    if (APos.x() < KDragEdge)
        FDragMoveTyp = TDragMoveTyp::dmLeft;
    if (APos.x() > size.width() - KDragEdge)
        FDragMoveTyp = TDragMoveTyp::dmRight;
    if (FDragMoveTyp == TDragMoveTyp::dmNone)
        tDragMove->stop();
    else if (!tDragMove->isActive())
        tDragMove->start();
    const TPictDragObject* drag = DragOf(AMime);
    if (!drag || !drag->SourcePict())
        return false;
    // Asks with ADrop set, so the answer comes from the same place search that ThumbDragDrop uses
    // later.
    return GetDragInsertData(AView, APos.x(), APos.y(), true).Parent != nullptr;
}

// Only card orders are checked here; for other projects the move is allowed at once. ATarget is
// either the pose to append to or the person to insert before. Must be called before the moves, as
// it looks at the neighbours in their present order. On agreement it also changes the barcode IDs
// of the dragged pictures.
bool TfrmProjectEdit::CardCheck(const std::vector<TDataObject*>& AList, TDataObject* ATarget) const
{
    TProject* p = Project();
    if (!OnlineShopCards(p))
        return true;
    std::vector<TSelPict*> picts;
    for (TDataObject* o : AList)
        if (TSelPict* pict = PictOfObject(p, o))
            picts.push_back(pict);
    // One picture that carries a barcode itself stops the whole drag, before any ID is changed.
    for (const TSelPict* pict : picts)
        if (pict->BarcodeState() == TBarcodeState::bcsBarcode) {
            ShowMessageDlg(QStringLiteral("Barcodebilder können nicht verschoben werden."), mtError,
                           MsgDlgButtons({mbOK}));
            return false;
        }
    const TSelPict* reference = nullptr;
    if (ATarget->MetaID() == QSMeta::LevelPose) {
        if (ATarget->Count() == 0)
            return true;
        // The picture that will stand in front of the dragged ones decides the barcode: for a pose
        // its last child, for a person the one before it. An empty pose has none, so the pictures
        // keep their IDs.
        reference = PictOfObject(p, ATarget->GetItems(ATarget->Count() - 1));
    } else {
        // A picture before the first one of a pose would come before its card.
        const TDataObject* before = ATarget->Prev();
        if (!before)
            return false;
        reference = PictOfObject(p, before);
    }
    const QString id = reference ? reference->BarcodeID() : QString();
    bool differs = false;
    // Looks at the whole list first, so the user is asked once for all pictures together, and not
    // at all if every ID already fits.
    for (const TSelPict* pict : picts)
        differs = differs || pict->BarcodeID() != id;
    if (!differs)
        return true;
    if (ShowMessageDlg(QStringLiteral("Die Barcodes von Quell- und Zielobjekt unterscheiden sich.\r\n"
                                      "Bilder können nur verschoben werden, wenn die Barcodes angeglichen werden."),
                       mtConfirmation, MsgDlgButtons({mbOK, mbCancel}))
        != mrOk)
        return false;
    for (TSelPict* pict : picts)
        pict->SetBarcodeID(id);
    return true;
}

bool TfrmProjectEdit::ProductCheck(const std::vector<TDataObject*>& AList, TDataObject* ADst)
{
    TdlgCheckProductState check(this);
    return check.Execute(AList, ADst);
}

// True means that the drop was dealt with, not that something was moved: an empty list or a
// refusal in one of the checks also returns true. False is for foreign drags and places without a
// target.
bool TfrmProjectEdit::ThumbDragDrop(TThumbnailGrid* AView, const QPoint& APos, const QMimeData* AMime)
{
    TPictDragObject* drag = DragOf(AMime);
    if (!drag || !drag->SourcePict())
        return false;
    const TDragInsertData d = GetDragInsertData(AView, APos.x(), APos.y(), true);
    if (!d.Parent)
        return false;
    drag->NoteDrop(AView, APos);
    const std::vector<TDataObject*> list = drag->SelectList();
    if (list.empty())
        return true;
    // Holds the lock until the function returns, so it covers the moves as well as the updates
    // after them.
    TAutoSaveLockGuard lock(FotavexAppl);
    NoteDragSources(list);
    // Together with the source parents this is what updMovedNodes works from; both must be set
    // before it is requested.
    FDragDstParent = d.Parent;
    if (d.DataObject) {
        if (!CardCheck(list, d.DataObject) || !ProductCheck(list, d.DataObject->ParentObject()))
            return true;
        // Inserting each one before the same target keeps their order: A and B dropped on X give
        // A, X and then A, B, X. The target itself may be in the list and is left where it is,
        // since it cannot be inserted before itself.
        for (TDataObject* o : list)
            if (o != d.DataObject)
                o->MoveTo(d.DataObject, TObjectAttachMode::amInsert);
    } else {
        if (!CardCheck(list, d.Parent) || !ProductCheck(list, d.Parent))
            return true;
        for (TDataObject* o : list)
            o->MoveTo(d.Parent, TObjectAttachMode::amAddChild);
    }
    // The selection consists of cell indices, which stand for other pictures once the order has
    // changed.
    AView->ClearSelection();
    BeginUpdate();
    Upd(&TfrmProjectEdit::updMovedNodes, &TfrmProjectEdit::updChanged);
    RequestThumbsOf(AView);
    EndUpdate();
    return true;
}

// ------------------------------------------------------------------ tree

bool TfrmProjectEdit::TreeViewportEvent(QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(AEvent);
        // The tree has a press state of its own, FTreePrepareDrag and FTreePressPos, apart from
        // the one the grids and the pose-name column share.
        FTreePrepareDrag = e->button() == Qt::LeftButton && e->buttons() == Qt::LeftButton;
        FTreePressPos = e->position().toPoint();
        return false;
    }
    case QEvent::MouseButtonRelease:
        FTreePrepareDrag = false;
        return false;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(AEvent);
        if (!FTreePrepareDrag || e->buttons() != Qt::LeftButton)
            return false;
        if (WithinDragDistance(e->position().toPoint(), FTreePressPos))
            return true;
        FTreePrepareDrag = false;
        // Takes the row where the button went down, not the one under the pointer now, which may
        // already be the next row by the time the drag distance is passed.
        TDataObject* o = TreeObjectAt(tlProject, FTreePressPos);
        // The project itself stays where it is.
        if (!o || !o->ParentObject())
            return true;
        TPictDragObject drag(tlProject, Project(), o, [this](TQLBitmapDragObject*, QObject*, int, int) { EndDrag(); });
        RunDrag(drag);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(AEvent);
        AnswerDragMove(e, TreeDragOver(e->position().toPoint(), e->mimeData()));
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(AEvent);
        AnswerDrop(e, TreeDragDrop(e->position().toPoint(), e->mimeData()));
        return true;
    }
    default:
        return false;
    }
}

// Two kinds of place will do: a row of the same level as the dragged object, to insert before it,
// or a row one level above, to append as a child. A picture can thus go onto a person or a pose,
// but not onto a group.
bool TfrmProjectEdit::TreeDragOver(const QPoint& APos, const QMimeData* AMime) const
{
    const TPictDragObject* drag = DragOf(AMime);
    const TDataObject* src = drag ? drag->SourceDataObject() : nullptr;
    const TDataObject* d = TreeObjectAt(tlProject, APos);
    if (!src || !d)
        return false;
    return d->MetaID() == src->MetaID() || d->ChildMetaID() == src->MetaID();
}

bool TfrmProjectEdit::TreeDragDrop(const QPoint& APos, const QMimeData* AMime)
{
    // Also ensures that the drag and the target row exist, which is why neither is tested again
    // below.
    if (!TreeDragOver(APos, AMime))
        return false;
    TPictDragObject* drag = DragOf(AMime);
    TDataObject* d = TreeObjectAt(tlProject, APos);
    const std::vector<TDataObject*> list = drag->SelectList();
    drag->NoteDrop(tlProject, APos);
    if (list.empty())
        return true;
    TProject* p = Project();
    TAutoSaveLockGuard lock(FotavexAppl);
    NoteDragSources(list);
    const bool cards = OnlineShopCards(p);
    // The same two cases as in TreeDragOver: equal level inserts before the row, otherwise the row
    // becomes the new parent.
    if (d->MetaID() == list.front()->MetaID()) {
        if (!ProductCheck(list, d->ParentObject()))
            return true;
        const TSelPict* target = PictOfObject(p, d);
        for (TDataObject* o : list) {
            if (o == d)
                continue;
            o->MoveTo(d, TObjectAttachMode::amInsert);
            TSelPict* moved = PictOfObject(p, o);
            // In a card order the moved picture joins the card of the row it was dropped on: it
            // becomes a link with that barcode ID, unless the target has no barcode state. For
            // poses and groups PictOfObject gives null and this is skipped.
            if (cards && moved && target && target->BarcodeState() != TBarcodeState::bcsNone) {
                moved->SetBarcodeState(TBarcodeState::bcsLink);
                moved->SetBarcodeID(target->BarcodeID());
            }
        }
        FDragDstParent = d->ParentObject();
    } else {
        if (!ProductCheck(list, d))
            return true;
        for (TDataObject* o : list) {
            // Read again for each object and before its move, as afterwards the last child would
            // be the object itself. If the pose ends with a picture of card K1 and A and B are
            // dropped, A becomes a link to K1; for B the last child is now A, so B gets K1 as
            // well.
            const TSelPict* last = d->Count() > 0 ? PictOfObject(p, d->GetItems(d->Count() - 1)) : nullptr;
            TSelPict* moved = PictOfObject(p, o);
            if (cards && moved && last && last->BarcodeState() != TBarcodeState::bcsNone) {
                moved->SetBarcodeState(TBarcodeState::bcsLink);
                moved->SetBarcodeID(last->BarcodeID());
            }
            o->MoveTo(d, TObjectAttachMode::amAddChild);
        }
        FDragDstParent = d;
    }
    BeginUpdate();
    Upd(&TfrmProjectEdit::updMovedNodes, &TfrmProjectEdit::updChanged);
    // The new parent's level decides which grid is asked to refill. Both updates return at once if
    // the page currently shows an object of another level.
    if (FDragDstParent->MetaID() == QSMeta::LevelGruppe)
        Upd(&TfrmProjectEdit::updGroupThumbs);
    else if (FDragDstParent->MetaID() == QSMeta::LevelPose)
        Upd(&TfrmProjectEdit::updPoseThumbs);
    EndUpdate();
    return true;
}

void TfrmProjectEdit::updMovedNodes()
{
    // Works from what NoteDragSources and the caller left behind; without source parents or a
    // destination there is nothing to rebuild. DuplicateThumb uses it in the same way without any
    // drag.
    if (FDragSrcParents.empty() || !FDragDstParent)
        return;
    // Remembered first, because removing the rows below takes the focus away from a row among
    // them.
    TDataObject* focused = tlProject->FocusedObject();
    // Each parent that lost a row is rebuilt: a stale row left behind would
    // point at the moved object from a second place.
    std::vector<TDataObject*> parents = FDragSrcParents;
    // Source and destination are often the same, as when pictures are reordered within one pose;
    // the parent must then be rebuilt only once.
    if (std::find(parents.begin(), parents.end(), FDragDstParent) == parents.end())
        parents.push_back(FDragDstParent);
    for (TDataObject* parent : parents) {
        QStandardItem* node = QSTreeList::FindTreeListNode(tlProject->List(), parent);
        if (!node)
            continue;
        node->removeRows(0, node->rowCount());
        for (int i = 0; i < parent->Count(); ++i)
            QSTreeList::AddTreeNodes(parent->GetItems(i), node);
        tlProject->expand(node->index());
        // Walks from the rebuilt node up to the root, so that what the rows above show is brought
        // up to date too.
        for (QStandardItem* a = node; a; a = a->parent())
            QSTreeList::SetTreeNodeData(QSTreeList::NodeDataObject(a), a);
    }
    // A dragged row that had the focus keeps it in its new place.
    if (focused && tlProject->FocusedObject() != focused)
        tlProject->FocusObject(focused);
}

// ------------------------------------------------------------------ pose-name column

bool TfrmProjectEdit::PoseNameEvent(QEvent* AEvent)
{
    // Outside a group the column has no rows: painting and the mouse are still handled, but no
    // drag starts and no drop is taken.
    const bool group = FCurDataObject && FCurDataObject->MetaID() == QSMeta::LevelGruppe;
    const int th = imvGroupThumb->ThumbHeight();
    const int vb = imvGroupThumb->VertBorder();
    switch (AEvent->type()) {
    case QEvent::Paint:
        PaintPoseNames();
        return true;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(AEvent);
        // Shares FPrepareStartDrag and FMouseDownPos with the grids, which works because one mouse
        // press goes to one widget.
        FPrepareStartDrag = e->button() == Qt::LeftButton && e->buttons() == Qt::LeftButton;
        FMouseDownPos = e->position().toPoint();
        return true;
    }
    case QEvent::MouseButtonRelease:
        FPrepareStartDrag = false;
        return true;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(AEvent);
        const QPoint pos = e->position().toPoint();
        if (FPrepareStartDrag && e->buttons() == Qt::LeftButton) {
            if (WithinDragDistance(pos, FMouseDownPos))
                return true;
            FPrepareStartDrag = false;
            // Uses the place of the press, so the pose that was grabbed is dragged even if the
            // pointer has moved on to its neighbour. ViewY turns the widget position into one
            // within the whole scrolled column.
            const int r = (imvGroupThumb->ViewY() + FMouseDownPos.y()) / (th + vb);
            if (!group || r < 0 || r >= FCurDataObject->Count())
                return true;
            TPictDragObject drag(pbGroupPoseName, Project(), FCurDataObject->GetItems(r),
                                 [this](TQLBitmapDragObject*, QObject*, int, int) { EndDrag(); });
            RunDrag(drag);
            return true;
        }
        const int y = pos.y() + imvGroupThumb->ViewY() - vb;
        // The test for y >= 0 is needed because integer division rounds towards zero: -5 / 210 is
        // 0, and the border above the first row would show the hand cursor of row 0.
        const int r = y >= 0 ? y / (vb + th) : -1;
        if (group && r >= 0 && r < FCurDataObject->Count())
            pbGroupPoseName->setCursor(Qt::PointingHandCursor);
        else
            pbGroupPoseName->unsetCursor();
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(AEvent);
        const TPictDragObject* drag = DragOf(e->mimeData());
        const TDataObject* src = drag ? drag->SourceDataObject() : nullptr;
        // Only poses can be reordered here; pictures go to the grid beside it.
        AnswerDragMove(e, group && src && src->MetaID() == QSMeta::LevelPose);
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(AEvent);
        AnswerDrop(e, PoseNameDragDrop(e->position().toPoint(), e->mimeData()));
        return true;
    }
    default:
        return false;
    }
}

// Puts the dragged pose in front of the one under the pointer, or at the end of the group when
// dropped below the last row. The pose may come from another group, for instance dragged from the
// tree; its old parent is noted too, so updMovedNodes rebuilds both.
bool TfrmProjectEdit::PoseNameDragDrop(const QPoint& APos, const QMimeData* AMime)
{
    TPictDragObject* drag = DragOf(AMime);
    TDataObject* pose = drag ? drag->SourceDataObject() : nullptr;
    if (!pose || pose->MetaID() != QSMeta::LevelPose || !FCurDataObject
        || FCurDataObject->MetaID() != QSMeta::LevelGruppe)
        return false;
    const int y = imvGroupThumb->ViewY() + APos.y();
    if (y < 0)
        return false;
    // The border above a row counts as part of it. With thumbnails 200 high and a border of 10, y
    // = 215 gives 215 / 210 = 1 and inserts before pose 1, whose own area starts at 220.
    const int r = y / (imvGroupThumb->ThumbHeight() + imvGroupThumb->VertBorder());
    drag->NoteDrop(pbGroupPoseName, APos);
    TAutoSaveLockGuard lock(FotavexAppl);
    NoteDragSources({pose});
    FDragDstParent = FCurDataObject;
    if (r < FCurDataObject->Count()) {
        TDataObject* before = FCurDataObject->GetItems(r);
        // Dropped on its own row, the pose stays put; the updates below then merely redraw the
        // same order.
        if (before != pose)
            pose->MoveTo(before, TObjectAttachMode::amInsert);
    } else {
        pose->MoveTo(FCurDataObject, TObjectAttachMode::amAddChild);
    }
    BeginUpdate();
    Upd({Proc(&TfrmProjectEdit::updMovedNodes), Proc(&TfrmProjectEdit::updGroupThumbs),
         Proc(&TfrmProjectEdit::updChanged)});
    EndUpdate();
    return true;
}

// ------------------------------------------------------------------ automatic scrolling

void TfrmProjectEdit::DragMoveTimer()
{
    // Scrolls the view on the tab in front, since the timer only knows a direction. Each step is
    // held between 0 and the view's maximum, so it stops at the ends without overshooting.
    TThumbnailGrid* v = ActiveThumbView();
    if (!v)
        return;
    switch (FDragMoveTyp) {
    case TDragMoveTyp::dmLeft: v->SetViewX(std::max(0, v->ViewX() - KDragStep)); break;
    case TDragMoveTyp::dmRight: v->SetViewX(std::min(v->MaxViewX(), v->ViewX() + KDragStep)); break;
    case TDragMoveTyp::dmUp: v->SetViewY(std::max(0, v->ViewY() - KDragStep)); break;
    case TDragMoveTyp::dmDown: v->SetViewY(std::min(v->MaxViewY(), v->ViewY() + KDragStep)); break;
    case TDragMoveTyp::dmNone: break;
    }
    // Sideways scrolling does not shift the rows, so only up and down need the names repainted.
    if (FDragMoveTyp == TDragMoveTyp::dmUp || FDragMoveTyp == TDragMoveTyp::dmDown)
        pbGroupPoseName->update();
}

// ------------------------------------------------------------------ mouse and menu

void TfrmProjectEdit::ThumbDoubleClick(TThumbnailGrid* AView, int AIndex)
{
    // Moves the tree's focus to the person behind the thumbnail and gives the tree the keyboard. A
    // double click on an empty cell does nothing.
    if (TDataObject* o = ThumbObject(AView, AIndex)) {
        tlProject->FocusObject(o);
        tlProject->setFocus();
    }
}

void TfrmProjectEdit::DuplicateThumb()
{
    TThumbnailGrid* v = FMenuView;
    TProject* p = Project();
    // The menu may have been opened on a view that is no longer in front; its position would then
    // be looked up among the wrong pictures.
    if (!v || !p || v != ActiveThumbView())
        return;
    TDataObject* o = ThumbObject(v, v->IndexAt(FMenuPos));
    if (!o || o->MetaID() != QSMeta::LevelPerson)
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    QString reason;
    TDataObject* copy = p->Duplicate(o, &reason);
    // Without a copy nothing has to be redrawn. The reason is shown only if Duplicate gave one.
    if (!copy) {
        if (!reason.isEmpty())
            ShowMessageDlg(reason, mtWarning, MsgDlgButtons({mbOK}));
        return;
    }
    // The copy changes the children of one parent, so that parent is noted as both source and
    // destination and updMovedNodes rebuilds it.
    NoteDragSources({o});
    FDragDstParent = o->ParentObject();
    BeginUpdate();
    Upd(&TfrmProjectEdit::updMovedNodes, &TfrmProjectEdit::updChanged);
    RequestThumbsOf(v);
    EndUpdate();
    // No drag object is involved here and so EndDrag is not called; the notes are cleared by hand,
    // after EndUpdate, because updMovedNodes needs them until then.
    FDragSrcParents.clear();
    FDragDstParent = nullptr;
}

void TfrmProjectEdit::DeleteThumbs()
{
    TThumbnailGrid* v = FMenuView;
    if (!v || v != ActiveThumbView())
        return;
    // The objects are collected before anything is deleted, since the cell indices are only valid
    // for the present order.
    std::vector<TDataObject*> list;
    for (int i : v->SelectedIndices())
        if (TDataObject* o = ThumbObject(v, i))
            list.push_back(o);
    // The thumbnail under the menu counts only if nothing is selected at all; a selection made
    // elsewhere in the view takes precedence over it.
    if (v->SelectedIndices().empty())
        if (TDataObject* o = ThumbObject(v, v->IndexAt(FMenuPos)))
            list.push_back(o);
    if (list.empty())
        return;
    if (ShowMessageDlg(QStringLiteral("Möchten Sie die markierten Bilder löschen?"), mtWarning,
                       MsgDlgButtons({mbYes, mbNo}))
        != mrYes)
        return;
    TAutoSaveLockGuard lock(FotavexAppl);
    for (TDataObject* o : list) {
        // The parent is fetched first because it is still needed after DeleteWithPict, to take the
        // node out of its list of children.
        TDataObject* parent = o->ParentObject();
        o->DeleteWithPict();
        parent->Delete(parent->IndexOf(o));
    }
    v->ClearSelection();
    BeginUpdate();
    // Rebuilds the tree as a whole instead of using updMovedNodes, so no source or destination
    // parents have to be noted.
    Upd(&TfrmProjectEdit::updRebuildTree, &TfrmProjectEdit::updChanged);
    Upd(&TfrmProjectEdit::updTreeCaptions);
    RequestThumbsOf(v);
    EndUpdate();
}
