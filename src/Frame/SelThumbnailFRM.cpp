/*
 * Turns the input list into a grid of thumbnails and gives commands on the marked ones. A refill
 * copies IDs and texts from the list into the model; painting goes the other way, from a row's ID
 * through the page to the picture and its pixmap. Rows, model and menu entries hold IDs, not
 * pointers, and each use looks the picture or pose up again. Commands that change something ask
 * for the refill or the button step through Upd, and the owner is told through optional callbacks.
 * The pixmap cache and the model belong together: a refill clears the one before it resets the
 * other.
 */
#include "Frame/SelThumbnailFRM.h"
#include "DLG/CommonDataDLG.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Frame/SelAssign.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/ScreenCursor.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include <QAction>
#include <QCoreApplication>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using AppExceptionHandler::Guarded;
using SelConst::TSelImportState;
using SelConst::TViewState;
using namespace SelThumbnailFRM;

namespace {
// Dereferences the global without a test, so the page may be used only while the application
// object exists.
TFotavexApplication& Appl()
{
    return *FotavexAppl;
}

QToolButton* ToolButton(QToolBar* ABar, const char* AName, const QString& ACaption, QStyle::StandardPixmap AIcon,
                        const QString& AHint = QString())
{
    auto* b = new QToolButton(ABar);
    b->setObjectName(QString::fromLatin1(AName));
    b->setText(ACaption);
    b->setIcon(ABar->style()->standardIcon(AIcon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click must not take the focus: keys keep going to the widget that had them.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    if (!AHint.isEmpty())
        b->setToolTip(AHint);
    ABar->addWidget(b);
    return b;
}

using ScreenCursor::TWaitCursor;

// A discarded picture shows only that word, whatever group and pose it still carries. Otherwise
// group "4b" and pose "Portrait" give "4b, Portrait".
QString ThumbText(const TSelPict* APict)
{
    if (APict->Cancel())
        return QStringLiteral("Verwerfen");
    return APict->Group() + QStringLiteral(", ") + APict->PoseName();
}
}

namespace SelThumbnailFRM {
// The pointer leads into the list node. It stays good while other entries come and go, but not
// past the entry's own eviction or a Clear, so callers use it at once and do not keep it.
const QPixmap* TThumbCache::Find(int32_t AID)
{
    const auto it = FIndex.find(AID);
    if (it == FIndex.end())
        return nullptr;
    // Splicing relinks the node without copying the pixmap, and list iterators survive it, so the
    // iterator in FIndex needs no update.
    FOrder.splice(FOrder.begin(), FOrder, it->second);
    return &it->second->second;
}

// An ID already held gets its pixmap replaced in place and moves to the front. A second node for
// it would leave FIndex pointing at only one of the two.
void TThumbCache::Put(int32_t AID, const QPixmap& APixmap)
{
    if (const auto it = FIndex.find(AID); it != FIndex.end()) {
        it->second->second = APixmap;
        FOrder.splice(FOrder.begin(), FOrder, it->second);
        return;
    }
    FOrder.emplace_front(AID, APixmap);
    FIndex[AID] = FOrder.begin();
    // The new entry is at the front and the victim is taken from the back: with a capacity of 50,
    // the 51st entry pushes out the one unused for longest.
    while (int(FIndex.size()) > FCapacity) {
        // The index goes first, since the ID is read from the node that pop_back destroys.
        FIndex.erase(FOrder.back().first);
        FOrder.pop_back();
    }
}

// Both containers go together, as the index holds iterators into the list. Pointers handed out by
// Find are dead afterwards.
void TThumbCache::Clear()
{
    FIndex.clear();
    FOrder.clear();
}
}

// ---------------------------------------------------------------- model and delegate

TSelThumbModel::TSelThumbModel(TfrmSelThumbnail* APage)
    : QAbstractListModel(APage)
    , FPage(APage)
{
}

int TSelThumbModel::rowCount(const QModelIndex& AParent) const
{
    // A flat list: rows hang only from the invalid root index, and a row has no children.
    return AParent.isValid() ? 0 : int(FIDs.size());
}

QVariant TSelThumbModel::data(const QModelIndex& AIndex, int ARole) const
{
    // FIDs is indexed without a check below, so this test is what keeps an index from before a
    // shorter refill out of it.
    if (!AIndex.isValid() || AIndex.row() >= int(FIDs.size()))
        return QVariant();
    switch (ARole) {
    case Qt::DisplayRole: return FTexts.value(AIndex.row());
    case IDRole: return FIDs[size_t(AIndex.row())];
    default: return QVariant();
    }
}

// IDs and texts run parallel by row and must have the same length. The reset makes attached views
// drop their indexes and selection, so the marks are gone after every refill.
void TSelThumbModel::Reset(std::vector<int32_t> AIDs, QStringList ATexts)
{
    beginResetModel();
    FIDs = std::move(AIDs);
    FTexts = std::move(ATexts);
    endResetModel();
}

TSelThumbDelegate::TSelThumbDelegate(TfrmSelThumbnail* APage)
    : QStyledItemDelegate(APage)
    , FPage(APage)
{
}

QSize TSelThumbDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The same size for every row, which the view's setUniformItemSizes relies on.
    return {ThumbWidth, ThumbHeight};
}

void TSelThumbDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    // Painting runs inside the view's paint event: a failure is shown, and
    // the rest of the view still paints.
    Guarded([&] {
        // The cell is cut from fixed sizes, not from the option's rectangle: 131 x 200 splits into
        // a picture area of 131 x 184 and a text strip of 16 below it.
        const QRect cell(AOption.rect.topLeft(), QSize(ThumbWidth, ThumbHeight));
        const QRect pict(cell.topLeft(), TfrmSelThumbnail::PictSize());
        const QRect text(cell.left(), pict.bottom() + 1, ThumbWidth, BottomGap);
        APainter->fillRect(pict, ThumbColor);
        if (const QPixmap* thumb = FPage->Thumbnail(AIndex.data(TSelThumbModel::IDRole).toInt())) {
            // Centres the thumbnail in its area: one of 123 x 184 starts 4 pixels from the left
            // and 0 from the top.
            const QSize s = thumb->size();
            APainter->drawPixmap(pict.left() + (pict.width() - s.width()) / 2,
                                 pict.top() + (pict.height() - s.height()) / 2, *thumb);
        }
        APainter->fillRect(text, TextColor);
        // Font, pen and clip are put back afterwards; a clip left standing would cut off the
        // selection frame and the next cells.
        APainter->save();
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(BottomGap - 3);
        APainter->setFont(font);
        APainter->setPen(Qt::black);
        APainter->setClipRect(text);
        APainter->drawText(text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           AIndex.data(Qt::DisplayRole).toString());
        APainter->restore();
        if (AOption.state & QStyle::State_Selected) {
            APainter->save();
            QPen pen(AOption.palette.color(QPalette::Highlight), 3);
            pen.setJoinStyle(Qt::MiterJoin);
            APainter->setPen(pen);
            APainter->setBrush(Qt::NoBrush);
            // The frame stays inside the cell: the outline runs from column 1 to 129, and the pen
            // of 3 covers 0 to 130, just the 131 columns.
            APainter->drawRect(cell.adjusted(1, 1, -2, -2));
            APainter->restore();
        }
    });
}

// ---------------------------------------------------------------- creation

TfrmSelThumbnail::TfrmSelThumbnail(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("frmSelThumbnail1"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    tbProjectMain = new QToolBar(QStringLiteral("Übersicht"), this);
    tbProjectMain->setObjectName(QStringLiteral("tbProjectMain"));
    tbProjectMain->setIconSize(QSize(20, 20));
    tbProjectMain->setMovable(false);
    bViewSelect = ToolButton(tbProjectMain, "bViewSelect", QStringLiteral("Zurück"), QStyle::SP_ArrowBack,
                             QStringLiteral("Zurück zur Bildauswahl"));
    bGrunddaten = ToolButton(tbProjectMain, "bGrunddaten", QStringLiteral("Grundeinstellung"),
                             QStyle::SP_FileDialogDetailedView);
    bFullScreen = ToolButton(tbProjectMain, "bFullScreen", QStringLiteral("Vollbild"), QStyle::SP_DesktopIcon);
    bFullScreen->setCheckable(true);
    column->addWidget(tbProjectMain);

    FModel = new TSelThumbModel(this);
    imvSelectThumb = new QListView(this);
    imvSelectThumb->setObjectName(QStringLiteral("imvSelectThumb"));
    imvSelectThumb->setViewMode(QListView::IconMode);
    imvSelectThumb->setMovement(QListView::Static);
    imvSelectThumb->setResizeMode(QListView::Adjust);
    imvSelectThumb->setUniformItemSizes(true);
    imvSelectThumb->setSpacing(ThumbSpacing);
    imvSelectThumb->setSelectionMode(QAbstractItemView::ExtendedSelection);
    imvSelectThumb->setSelectionRectVisible(true);
    imvSelectThumb->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // One step of the scroll bar moves a quarter of a cell, 50 pixels.
    imvSelectThumb->verticalScrollBar()->setSingleStep(ThumbHeight / 4);
    imvSelectThumb->setEditTriggers(QAbstractItemView::NoEditTriggers);
    imvSelectThumb->setDragEnabled(false);
    // The mouse scrolls and marks; keys belong to the main window.
    imvSelectThumb->setFocusPolicy(Qt::NoFocus);
    imvSelectThumb->setItemDelegate(new TSelThumbDelegate(this));
    imvSelectThumb->setModel(FModel);
    {
        QPalette pal = imvSelectThumb->palette();
        pal.setColor(QPalette::Base, ViewColor);
        imvSelectThumb->setPalette(pal);
    }
    column->addWidget(imvSelectThumb, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    imvSelectThumb->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(imvSelectThumb, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
        Guarded([&] {
            PopupMenu1Popup();
            // The menu was just filled for the marks of this moment. Nothing marked or no poses
            // leaves it empty, and then it does not open.
            if (!PopupMenu1->isEmpty())
                PopupMenu1->popup(imvSelectThumb->viewport()->mapToGlobal(APos));
        });
    });

    connect(bViewSelect, &QToolButton::clicked, this, [this] { Guarded([this] { bViewSelectClick(); }); });
    connect(bGrunddaten, &QToolButton::clicked, this, [this] { Guarded([this] { bGrunddatenClick(); }); });
    connect(bFullScreen, &QToolButton::clicked, this, [this] { Guarded([this] { bFullScreenClick(); }); });

    // Thumbnail starts this timer when a painted picture is still on its way. The repaint asks
    // again and starts it anew if needed, so the polling ends by itself once no visible cell
    // waits.
    tRetryThumbs = new QTimer(this);
    tRetryThumbs->setObjectName(QStringLiteral("tRetryThumbs"));
    tRetryThumbs->setSingleShot(true);
    tRetryThumbs->setInterval(500);
    connect(tRetryThumbs, &QTimer::timeout, this, [this] { Guarded([this] { imvSelectThumb->viewport()->update(); }); });

    // The order counts: updRequestThumbs asks for updThumbs and therefore stands before it.
    RegisterUpd(&TfrmSelThumbnail::updRequestThumbs, 0);
    RegisterUpd(&TfrmSelThumbnail::updThumbs, 0);
    RegisterUpd(&TfrmSelThumbnail::updThumbButtons, 0);
}

TfrmSelThumbnail::~TfrmSelThumbnail()
{
    // The view may still paint or send a selection change while the tree
    // goes: none of it may reach the half-destroyed page.
    tRetryThumbs->stop();
    imvSelectThumb->disconnect(this);
    PopupMenu1->clear();
    imvSelectThumb->setModel(nullptr);
}

TInputList* TfrmSelThumbnail::InputList() const
{
    return Appl().InputList();
}

// ---------------------------------------------------------------- page interface

void TfrmSelThumbnail::UpdateMain()
{
    // Let the switch to this page show before the refill takes its time; a
    // held key must not come in meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Upd(&TfrmSelThumbnail::updRequestThumbs, &TfrmSelThumbnail::updThumbButtons);
}

void TfrmSelThumbnail::UpdateProjectData()
{
    // Of the refresh steps only this one reads the project; IDs and texts come from the input
    // list, so no refill is needed.
    Upd(&TfrmSelThumbnail::updThumbButtons);
}

// The page has no keys of its own and leaves AKey as it came.
void TfrmSelThumbnail::DoKeyDown(QObject*, int&, Qt::KeyboardModifiers) {}

// ---------------------------------------------------------------- refresh steps

void TfrmSelThumbnail::updRequestThumbs()
{
    Upd(&TfrmSelThumbnail::updThumbs);
}

void TfrmSelThumbnail::updThumbs()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TWaitCursor wait;
    QScrollBar* bar = imvSelectThumb->verticalScrollBar();
    // Kept here because the model reset below would send the view back to the top.
    const int position = bar->value();
    TInputList* list = InputList();
    std::vector<int32_t> ids;
    QStringList texts;
    const int n = list ? list->Count() : 0;
    ids.reserve(size_t(n));
    texts.reserve(n);
    for (int i = 0; i < n; ++i) {
        // The picture pointer is used only inside this turn of the loop; what stays is its ID and
        // text.
        const TSelPict* p = list->GetSelPict(i);
        ids.push_back(p->ID());
        texts << ThumbText(p);
    }
    // Poses turn and crop pictures: what was decoded may be stale.
    FThumbCache.Clear();
    FModel->Reset(std::move(ids), std::move(texts));
    // The new rows are laid out before the old position means anything.
    imvSelectThumb->doItemsLayout();
    // The scroll bar clamps the value: with a list grown shorter, an old position of 3000 and a
    // new maximum of 1200 end at 1200.
    bar->setValue(position);
}

void TfrmSelThumbnail::updThumbButtons()
{
    bFullScreen->setChecked(Appl().Fullscreen());
    TProject* project = Appl().Project();
    // Hidden only for a project with lab correction; with no project at all the button stays.
    bGrunddaten->setVisible(!(project && project->LabCorrection()));
}

// ---------------------------------------------------------------- thumbnails

QImage TfrmSelThumbnail::imvSelectThumbImageIDRequest(int32_t AID)
{
    // -1 is what the model's IDAt gives for a row outside the list.
    if (AID == -1)
        return QImage();
    TSelPict* pict = InputList()->GetSelPictByID(AID);
    if (!pict || pict->SelImportState() != TSelImportState::sisReady)
        return QImage();
    const QSize s = PictSize();
    return pict->GetPreviewBitmap(QLib4GraphicUtils::Rect(0, 0, s.width(), s.height()));
}

const QPixmap* TfrmSelThumbnail::Thumbnail(int32_t AID)
{
    // A held null pixmap is a remembered failure, unlike an ID not held at all: it answers "none"
    // without trying to decode again.
    if (const QPixmap* held = FThumbCache.Find(AID))
        return held->isNull() ? nullptr : held;
    TSelPict* pict = InputList()->GetSelPictByID(AID);
    // Read before the decoding, so that an empty result counts as a failure only for a picture
    // that was ready when it was asked.
    const bool ready = pict && pict->SelImportState() == TSelImportState::sisReady;
    QImage image;
    try {
        image = imvSelectThumbImageIDRequest(AID);
    } catch (const std::exception&) {
        // A damaged container would fail on every paint: it stays empty
        // until the next refill.
        image = QImage();
    }
    if (image.isNull()) {
        // Three cases of no image: a ready picture is remembered as empty, one still importing is
        // asked again by the timer, and a failed or unknown one is neither stored nor waited for.
        if (ready)
            FThumbCache.Put(AID, QPixmap());
        else if (pict && pict->SelImportState() != TSelImportState::sisError && !tRetryThumbs->isActive())
            tRetryThumbs->start();
        return nullptr;
    }
    // Fits into 131 x 184 with the proportions kept: an image of 300 x 200 becomes 131 x 87. One
    // that already has the fitted size skips the resampling.
    const QSize fit = image.size().scaled(PictSize(), Qt::KeepAspectRatio);
    if (image.size() != fit && !fit.isEmpty()) {
        // Scaled once with the cubic filter; scrolling then only copies.
        const QLib4GraphicUtils::TBitmap32 source(image);
        QLib4GraphicUtils::TBitmap32 scaled;
        QLib4GraphicResample::Resample(source, scaled, fit.width(), fit.height(),
                                       QLib4GraphicUtils::TResamplerKind::rkCubic);
        image = scaled.Image();
    }
    FThumbCache.Put(AID, QPixmap::fromImage(image));
    // Looked up again to return the cache's own copy, which outlives this call. It was just put at
    // the front, so it has not been evicted.
    return FThumbCache.Find(AID);
}

QList<int> TfrmSelThumbnail::MarkedRows() const
{
    QList<int> rows;
    if (!imvSelectThumb->selectionModel())
        return rows;
    for (const QModelIndex& index : imvSelectThumb->selectionModel()->selectedIndexes())
        rows << index.row();
    // The selection model gives the indexes in no promised order; sorted, the pictures are
    // assigned in list order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ---------------------------------------------------------------- commands

void TfrmSelThumbnail::PopupMenu1Popup()
{
    PopupMenu1->clear();
    if (MarkedRows().isEmpty())
        return;
    TPoseList* poses = InputList()->PoseList();
    if (!poses)
        return;
    for (int i = 0; i < poses->Count(); ++i) {
        TPose* pose = poses->GetPose(i);
        QString caption = pose->Name();
        // A single "&" would become a shortcut mark and vanish: "Anna & Max" is passed on as "Anna
        // && Max".
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = PopupMenu1->addAction(caption);
        // The hot folder reads the poses anew while the menu is open: the
        // entry holds the pose's ID, and a pose gone meanwhile assigns nothing.
        connect(a, &QAction::triggered, this, [this, id = pose->ID()] {
            Guarded([&] {
                TPoseList* current = InputList()->PoseList();
                if (TPose* p = current ? current->GetPoseByID(id) : nullptr)
                    AssignThumbPose(p);
            });
        });
    }
}

void TfrmSelThumbnail::AssignThumbPose(TPose* APose)
{
    TInputList* list = InputList();
    TProject* project = Appl().Project();
    int16_t classID = 0;
    int16_t valueID = 0;
    // Class and value depend on the pose and project alone, so one call serves all marked
    // pictures; the path is built per picture below.
    SelAssign::GetAssignIDs(APose, project, classID, valueID);
    const QList<int> rows = MarkedRows();
    try {
        for (int row : rows) {
            // The thumbnails were made from the list: row and index agree
            // until the next refill, but the ID decides.
            TSelPict* pict = list->GetSelPictByID(FModel->IDAt(row));
            // Pictures gone since the refill, discarded ones and barcode cards are passed over and
            // keep what they have.
            if (!pict || pict->Cancel() || pict->BarcodeState() == TBarcodeState::bcsBarcode)
                continue;
            // As on the selection page: a picture keeps its own group.
            const QString path = SelAssign::BuildAssignPath(list, APose, pict->Group(), classID);
            pict->SetAssignInstruction(APose, classID, valueID, path);
        }
    } catch (...) {
        // Pictures before the failing one already carry the new pose, so the texts are refilled on
        // this way out too. The owner's OnChanged is not called then.
        Upd(&TfrmSelThumbnail::updThumbs);
        throw;
    }
    Upd(&TfrmSelThumbnail::updThumbs);
    if (OnChanged)
        OnChanged(this);
}

void TfrmSelThumbnail::bGrunddatenClick()
{
    TdlgCommonData* dlg = dlgCommonData();
    // Every input of the dialog is set, also those with nothing to give here: no cache, no angle
    // and -1 for no preview picture.
    dlg->SetGrundeinst(nullptr);
    dlg->SetInputList(InputList());
    dlg->SetPreviewAngle90(0);
    dlg->SetBitmapCache(nullptr);
    dlg->SetPreviewID(-1);
    if (dlg->Execute())
        Upd(&TfrmSelThumbnail::updThumbs);
}

void TfrmSelThumbnail::bViewSelectClick()
{
    if (OnChangeView)
        OnChangeView(this, TViewState::vs_Input);
}

void TfrmSelThumbnail::bFullScreenClick()
{
    // The application's state is the master. The checkable button has flipped itself on the click,
    // and updThumbButtons sets it to what the application really says.
    Appl().SetFullscreen(!Appl().Fullscreen());
    Upd(&TfrmSelThumbnail::updThumbButtons);
    if (OnFullscreen)
        OnFullscreen(this);
}
