/*
 * Drives the selection page: FSelIndex, one place in the input list, decides what the three views
 * show and which pictures the cache holds ready. SetSelIndex moves that place; it swaps the cache
 * references and asks for refresh steps, which run in their registered order and hand the new IDs,
 * layout and button states on. The cache calls back for picture data, overlays and finished
 * pictures, and answers from the list by ID; a picture not imported yet is put off until the
 * import reports it. Data flows from picture to cache item, except when a frame was moved in a
 * view, where it flows back. UpdateHotfolder also logs its page turns, so that input given just
 * before a turn still finds the picture it was meant for.
 */
#include "Frame/SelectFRM.h"
#include "DLG/ErrorListDLG.h"
#include "DLG/ImageListsDM.h"
#include "Data/Correction.h"
#include "Data/HelpLine.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Data/Task/InputListImport.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/InputTime.h"
#include "Platform/UserSettingsFile.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

using AppExceptionHandler::Guarded;
using BitmapViewFRM::CacheUpdate;
using QLib4GraphicBitmapCache::TQLLoadResult;
using QLib4GraphicUtils::TRect;
using SelBitmapViewFRM::ReferencePictID;
using SelConst::TSelImportState;

namespace {
// Must not be reached without the application object, which is why the destructor tests
// FotavexAppl before it asks for the input list.
TFotavexApplication& Appl()
{
    return *FotavexAppl;
}

// Set on a button once OnClick gave it a handler.
constexpr const char* KHandled = "fxHandled";

// SaveToolBars and RestoreToolBars meet under this key and name; a change to either loses the
// arrangement stored so far.
const QString KToolBarKey = QStringLiteral("ToolBars/Select");
const QString KToolBarName = QStringLiteral("Main");

QToolButton* ToolButton(QToolBar* ABar, const char* AName, const QString& ACaption, QStyle::StandardPixmap AIcon,
                        const QString& AHint = QString())
{
    auto* b = new QToolButton(ABar);
    b->setObjectName(QString::fromLatin1(AName));
    b->setText(ACaption);
    b->setIcon(ABar->style()->standardIcon(AIcon));
    // A button without a caption shows its icon alone and leaves no empty room for text.
    b->setToolButtonStyle(ACaption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    if (!AHint.isEmpty())
        b->setToolTip(AHint);
    ABar->addWidget(b);
    return b;
}

// The correction bars ask for their usual 200 pixels, yet give way to a
// smaller minimum on a small screen, where the bottom bar would otherwise
// hold the main window wider than the screen.
class TBottomTrackBar : public TQLTrackBar {
public:
    using TQLTrackBar::TQLTrackBar;
    QSize sizeHint() const override { return QSize(200, 22); }
};

QToolBar* ToolBar(QMainWindow* AOwner, const char* AName, const QString& ATitle)
{
    auto* bar = new QToolBar(ATitle, AOwner);
    // The name is more than a label: QMainWindow's saveState and restoreState recognise a bar by
    // it.
    bar->setObjectName(QString::fromLatin1(AName));
    bar->setIconSize(QSize(20, 20));
    bar->setMovable(false);
    // Bars stand in the order of these calls, the same order in which ArrangeToolBars adds up
    // their widths.
    AOwner->addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

QPushButton* PushButton(QWidget* AParent, const char* AName, const QString& ACaption, const QString& AHint = QString())
{
    auto* b = new QPushButton(ACaption, AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setFocusPolicy(Qt::NoFocus);
    if (!AHint.isEmpty())
        b->setToolTip(AHint);
    return b;
}

// The key caps of the pose tabs: "1" .. "9" for the first nine poses, "Esc"
// for discarding (image 10).
QIcon PoseKeyIcon(int AImage)
{
    // Drawn once at the first call and kept for the rest of the run; later calls only wrap the
    // image in an icon.
    static const QList<QImage> keys = [] {
        QList<QImage> list;
        // Image i carries the digit (i + 1) % 10: image 0 shows "1", image 8 shows "9" and image 9
        // shows "0". Image 10 is "Esc", in a smaller font to fit the cap.
        for (int i = 0; i <= 10; ++i) {
            QImage image(18, 16, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QColor(110, 110, 110));
            p.setBrush(QColor(245, 245, 245));
            p.drawRoundedRect(QRectF(0.5, 0.5, 17, 15), 3, 3);
            QFont f = p.font();
            f.setPixelSize(i == 10 ? 8 : 11);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(QRect(0, 0, 18, 16), Qt::AlignCenter,
                       i == 10 ? QStringLiteral("Esc") : QString::number((i + 1) % 10));
            p.end();
            list << image;
        }
        return list;
    }();
    // A number outside 0 to 10 gives an empty icon, not an error.
    return AImage >= 0 && AImage < keys.size() ? QIcon(QPixmap::fromImage(keys[AImage])) : QIcon();
}
}

// ---------------------------------------------------------------- creation

TfrmSelect::TfrmSelect(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("frmSelect"));
    // The page takes the keyboard itself; its buttons and tabs refuse the focus, so a click on
    // them does not draw the keys away.
    setFocusPolicy(Qt::StrongFocus);

    // 1. the cache
    FBitmapCache = std::make_unique<TQLBitmapCache>(10);
    FBitmapCache->SetICCTransform(Appl().sRGBtoMonitorTransform());
    FBitmapCache->SetSelectAlpha(128);
    FBitmapCache->SetSelectColor(0);
    // The cache's handlers capture the page without a guard. That holds because the page owns the
    // cache, which therefore cannot outlive it.
    FBitmapCache->SetOnLoadFromStream([this](int32_t AID, TStream* AStream, TQLLoadResult& AResult) {
        BitmapCacheLoadFromStream(AID, AStream, AResult);
    });
    FBitmapCache->SetOnIDDrawCustom(
        [this](int32_t AID, QPainter& ACanvas, const TRect& ARect, double AAngleOffset) {
            BitmapCacheDrawCustom(AID, ACanvas, ARect, AAngleOffset);
        });
    FBitmapCache->SetOnTerminate([this](int32_t AID, const QLib4GraphicUtils::TBitmap32&) { BitmapCacheTerminate(AID); });
    FBitmapCache->SetOnInitBitmapItem([this](int32_t AID, TQLBitmapItem* AItem) { BitmapCacheInitBitmapItem(AID, AItem); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pSelectMainBar = new QMainWindow(this);
    // A main window makes itself a window of its own: this one is a part
    // of the page.
    pSelectMainBar->setWindowFlags(Qt::Widget);
    pSelectMainBar->setObjectName(QStringLiteral("pSelectMainBar"));
    pSelectMainBar->setContextMenuPolicy(Qt::NoContextMenu);
    column->addWidget(pSelectMainBar);
    // A main window starts hidden even as a child.
    pSelectMainBar->setVisible(true);
    BuildToolBars();
    // Installed only after the bars are built, as a resize arriving here leads to ArrangeToolBars,
    // which walks all four of them.
    pSelectMainBar->installEventFilter(this);

    auto* body = new QWidget(pSelectMainBar);
    body->setObjectName(QStringLiteral("pBody"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    pSelectMainBar->setCentralWidget(body);

    pMain = new QWidget(body);
    pMain->setObjectName(QStringLiteral("pMain"));
    pMain->setAutoFillBackground(true);
    {
        QPalette pal = pMain->palette();
        pal.setColor(QPalette::Window, QColor(229, 229, 229));
        pMain->setPalette(pal);
    }
    // The views in pMain are placed by hand, not by a layout, so a resize of it has to be caught
    // and turned into updLayout.
    pMain->installEventFilter(this);
    bodyLayout->addWidget(pMain, 1);

    // 2., 3. the views
    frmLeftBitmapView = new TSelBitmapViewFrame(pMain);
    frmLeftBitmapView->setObjectName(QStringLiteral("frmLeftBitmapView"));
    frmCenterBitmapView = new TSelBitmapViewFrame(pMain);
    frmCenterBitmapView->setObjectName(QStringLiteral("frmCenterBitmapView"));
    frmRightBitmapView = new TSelBitmapViewFrame(pMain);
    frmRightBitmapView->setObjectName(QStringLiteral("frmRightBitmapView"));
    // Always left, centre, right; loops over this array treat the three alike.
    FBitmapViewFrames = {frmLeftBitmapView, frmCenterBitmapView, frmRightBitmapView};
    {
        // The highlight colour sets the centre strip apart, as its picture is the one at
        // FSelIndex.
        QPalette pal = frmCenterBitmapView->Panel2->palette();
        pal.setColor(QPalette::Window, palette().color(QPalette::Highlight));
        frmCenterBitmapView->Panel2->setPalette(pal);
    }
    for (TSelBitmapViewFrame* view : FBitmapViewFrames) {
        view->SetBitmapCache(FBitmapCache.get());
        view->SetColorBackGround(QColor(229, 229, 229));
        view->SetColorShadowFrom(QColor(64, 64, 64));
        view->SetColorShadowTo(QColor(192, 192, 192));
        view->SetColorInfo(QColor(224, 222, 215));
        view->SetShadowWidth(3);
        view->SetBorder(4);
        view->OnChangeSelect = [this](TQLBitmapItem* AItem) { ViewChangeSelect(AItem); };
        view->OnChangeRetusche = [this](QObject*) { ViewChangeRetusche(); };
        view->OnChangeInfo = [this](QObject*) { ViewChangeInfo(); };
        // Lets a view ask which picture it showed at a given time, so that late input goes to that
        // one and not to its successor.
        view->OnIDShownAt = [this, view](qint64 ATime) { return ViewIDShownAt(view, ATime); };
        view->SetInputList(InputList());
        view->SetProject(Project());
    }
    frmLeftBitmapView->SetMouseMode(BitmapViewFRM::mmForward);
    frmCenterBitmapView->SetMouseMode(BitmapViewFRM::mmSelect);
    frmRightBitmapView->SetMouseMode(BitmapViewFRM::mmForward);

    BuildBottom();
    bodyLayout->addWidget(pBottom);

    tImportSelPict = new QTimer(this);
    tImportSelPict->setObjectName(QStringLiteral("tImportSelPict"));
    // Each request for a picture not imported yet starts the 250 ms anew. Leafing quickly
    // therefore reorders the import once, for the place where the leafing stops.
    tImportSelPict->setInterval(250);
    tImportSelPict->setSingleShot(true);
    connect(tImportSelPict, &QTimer::timeout, this, [this] { Guarded([this] { tImportSelPictTimer(); }); });

    // 4. the input list's events
    TInputList* list = InputList();
    // The import delivers these from its own loop: nothing may travel back.
    list->OnChange = [this](TSelPict* APict) { Guarded([&] { InputListChange(APict); }); };
    list->OnImportSelPictProgress = [this](TSelPict* APict) { Guarded([&] { ImportSelPictProgress(APict); }); };
    list->OnImportSelPictEnd = [this](TInputList*) { Guarded([this] { ImportSelPictEnd(); }); };

    // 5. the refresh steps, each feeding only later ones
    RegisterUpd(&TfrmSelect::updPage, 0);
    RegisterUpd(&TfrmSelect::updViewVisibility, 0);
    RegisterUpd(&TfrmSelect::updViewIDs, 0);
    RegisterUpd(&TfrmSelect::updLayout, 0);
    RegisterUpd(&TfrmSelect::updChanged, 0);
    RegisterUpd(&TfrmSelect::updPoseTabs, 0);
    RegisterUpd(&TfrmSelect::updGroupCaption, 0);
    RegisterUpd(&TfrmSelect::updCurrentItem, 0);
    RegisterUpd(&TfrmSelect::updViewInfo, 0);
    RegisterUpd(&TfrmSelect::updAllItems, 0);
    RegisterUpd(&TfrmSelect::updEndViews, 0);
    RegisterUpd(&TfrmSelect::updCorrection, 0);
    RegisterUpd(&TfrmSelect::updToolbars, 0);

    // 6.
    FSelIndex = -1;

    // 7. movable tool bars, where the photographer may arrange them
    pmToolBars = new QMenu(this);
    pmToolBars->setObjectName(QStringLiteral("pmToolBars"));
    // Read once and held, so that ArrangeToolBars and the save in the destructor follow the same
    // choice as this constructor, even if the setting changes meanwhile.
    FToolBarCustomizing = Appl().EnabledSelectViewToolBarCustomizing();
    if (FToolBarCustomizing) {
        // The main bar is left out: it stays fixed and gets no menu entry, so opening, inserting
        // and aborting cannot be hidden here.
        for (QToolBar* bar : {tbSelectView, tbSelectCommand, tbSelectNavigation}) {
            bar->setMovable(true);
            QAction* a = bar->toggleViewAction();
            a->setText(bar->windowTitle());
            pmToolBars->addAction(a);
        }
        pSelectMainBar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(pSelectMainBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
            Guarded([&] { pmToolBars->popup(pSelectMainBar->mapToGlobal(APos)); });
        });
        // Comes after all bars are added and named, since the stored state is matched to bars that
        // exist.
        RestoreToolBars();
    }

    // 8. the commands
    SetupAddCommands();
    SetupPoseCommands();
    SetupKeyCommands();

    // Both stay hidden until updPage finds at least one picture.
    pMain->hide();
    pBottom->hide();
}

TfrmSelect::~TfrmSelect()
{
    // The input list outlives the page: nothing of it may call back here.
    if (FotavexAppl)
        if (TInputList* list = InputList()) {
            list->OnChange = nullptr;
            list->OnImportSelPictProgress = nullptr;
            list->OnImportSelPictEnd = nullptr;
        }
    // Saved while the bars still stand; the flag is the one the constructor restored them by.
    if (FToolBarCustomizing)
        SaveToolBars();
    // Without this, resizes during the teardown would still run the page's eventFilter.
    pMain->removeEventFilter(this);
    pSelectMainBar->removeEventFilter(this);
    tImportSelPict->stop();
    // The views go with the widget tree after the cache: they must not
    // reach it while they do.
    for (TSelBitmapViewFrame* view : FBitmapViewFrames) {
        view->OnChangeSelect = nullptr;
        view->OnChangeRetusche = nullptr;
        view->OnChangeInfo = nullptr;
        view->OnIDShownAt = nullptr;
        view->OnInsert = nullptr;
        view->SetBitmapCache(nullptr);
        view->SetInputList(nullptr);
    }
}

// Only creates the buttons and their empty menus. A button's command comes later through OnClick,
// and until then SetActionEnabled keeps it disabled.
void TfrmSelect::BuildToolBars()
{
    tbSelectMain = ToolBar(pSelectMainBar, "tbSelectMain", QStringLiteral("Auswahl"));
    bSelectOpen = ToolButton(tbSelectMain, "bSelectOpen", QStringLiteral("Bilder hinzufügen"), QStyle::SP_DialogOpenButton);
    bSelectInsert =
        ToolButton(tbSelectMain, "bSelectInsert", QStringLiteral("Bilder einbinden"), QStyle::SP_DialogApplyButton);
    bSelectAbort =
        ToolButton(tbSelectMain, "bSelectAbort", QStringLiteral("Auswahl abbrechen"), QStyle::SP_DialogCancelButton);

    tbSelectView = ToolBar(pSelectMainBar, "tbSelectView", QStringLiteral("Ansicht"));
    bViewReference = ToolButton(tbSelectView, "bViewReference", QStringLiteral("Referenzbild"), QStyle::SP_FileDialogInfoView,
                                QStringLiteral("Referenzbild ein/ausblenden. (F5)"));
    bViewReference->setCheckable(true);
    bViewOne = ToolButton(tbSelectView, "bViewOne", QString(), QStyle::SP_TitleBarMaxButton,
                          QStringLiteral("Ein Bild Ansicht"));
    bViewTwo = ToolButton(tbSelectView, "bViewTwo", QString(), QStyle::SP_TitleBarNormalButton,
                          QStringLiteral("Zwei Bild Ansicht"));
    bViewThree = ToolButton(tbSelectView, "bViewThree", QString(), QStyle::SP_FileDialogListView,
                            QStringLiteral("Drei Bild Ansicht"));
    auto* views = new QButtonGroup(this);
    views->setExclusive(false);   // all up while the list is empty
    for (QToolButton* b : {bViewOne, bViewTwo, bViewThree}) {
        b->setCheckable(true);
        views->addButton(b);
    }
    bFullScreen = ToolButton(tbSelectView, "bFullScreen", QStringLiteral("Vollbild"), QStyle::SP_DesktopIcon);
    bFullScreen->setCheckable(true);
    bViewThumb = ToolButton(tbSelectView, "bViewThumb", QString(), QStyle::SP_FileDialogContentsView,
                            QStringLiteral("Alle Bilder als Übersicht darstellen."));

    tbSelectCommand = ToolBar(pSelectMainBar, "tbSelectCommand", QStringLiteral("Befehle"));
    pmRotateLeft = new QMenu(this);
    pmRotateLeft->setObjectName(QStringLiteral("pmRotateLeft"));
    pmRotateRight = new QMenu(this);
    pmRotateRight->setObjectName(QStringLiteral("pmRotateRight"));
    bRotateLeft = ToolButton(tbSelectCommand, "bRotateLeft", QString(), QStyle::SP_BrowserReload);
    bRotateLeft->setMenu(pmRotateLeft);
    // A click on the button runs its command, and only the arrow beside it opens the menu.
    bRotateLeft->setPopupMode(QToolButton::MenuButtonPopup);
    bRotateRight = ToolButton(tbSelectCommand, "bRotateRight", QString(), QStyle::SP_BrowserReload);
    bRotateRight->setMenu(pmRotateRight);
    bRotateRight->setPopupMode(QToolButton::MenuButtonPopup);
    bDuplicate = ToolButton(tbSelectCommand, "bDuplicate", QString(), QStyle::SP_FileLinkIcon);
    bCopy = ToolButton(tbSelectCommand, "bCopy", QString(), QStyle::SP_DialogSaveButton);
    bPaste = ToolButton(tbSelectCommand, "bPaste", QString(), QStyle::SP_DialogOpenButton);
    bExtern = ToolButton(tbSelectCommand, "bExtern", QStringLiteral("Extern bearbeiten"), QStyle::SP_ComputerIcon);
    bRatioFlip = ToolButton(tbSelectCommand, "bRatioFlip", QString(), QStyle::SP_ArrowDown);

    tbSelectNavigation = ToolBar(pSelectMainBar, "tbSelectNavigation", QStringLiteral("Navigation"));
    pmJump = new QMenu(this);
    pmJump->setObjectName(QStringLiteral("pmJump"));
    pmJumpBackward = new QMenu(this);
    pmJumpBackward->setObjectName(QStringLiteral("pmJumpBackward"));
    pmJumpVorward = new QMenu(this);
    pmJumpVorward->setObjectName(QStringLiteral("pmJumpVorward"));
    bFirst = ToolButton(tbSelectNavigation, "bFirst", QString(), QStyle::SP_MediaSkipBackward);
    bPrev = ToolButton(tbSelectNavigation, "bPrev", QString(), QStyle::SP_MediaSeekBackward);
    bIndex = ToolButton(tbSelectNavigation, "bIndex", QStringLiteral("-----"), QStyle::SP_FileDialogDetailedView);
    bIndex->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bIndex->setMenu(pmJump);
    // The button has no command of its own: a click anywhere on it opens the jump menu.
    bIndex->setPopupMode(QToolButton::InstantPopup);
    // Keeps the bar from changing its width with every short text, from "-----" to "1 von 12".
    bIndex->setMinimumWidth(90);
    bNext = ToolButton(tbSelectNavigation, "bNext", QString(), QStyle::SP_MediaSeekForward);
    bLast = ToolButton(tbSelectNavigation, "bLast", QString(), QStyle::SP_MediaSkipForward);
    bJumpBackward = ToolButton(tbSelectNavigation, "bJumpBackward", QStringLiteral("Zurück"), QStyle::SP_ArrowBack);
    bJumpBackward->setMenu(pmJumpBackward);
    bJumpBackward->setPopupMode(QToolButton::MenuButtonPopup);
    bJumpVorward = ToolButton(tbSelectNavigation, "bJumpVorward", QStringLiteral("Vorwärts"), QStyle::SP_ArrowForward);
    bJumpVorward->setMenu(pmJumpVorward);
    bJumpVorward->setPopupMode(QToolButton::MenuButtonPopup);
}

void TfrmSelect::BuildBottom()
{
    pBottom = new QWidget(pMain->parentWidget());
    pBottom->setObjectName(QStringLiteral("pBottom"));
    // Room for the three rows of correction bars: 3 x 22 plus 2 gaps of 1 and margins of 2 and 2
    // make 72. updPage lowers the height when these bars are not shown.
    pBottom->setFixedHeight(76);
    auto* row = new QHBoxLayout(pBottom);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(6);

    pPose = new QWidget(pBottom);
    pPose->setObjectName(QStringLiteral("pPose"));
    auto* poseColumn = new QVBoxLayout(pPose);
    poseColumn->setContentsMargins(0, 0, 0, 0);
    poseColumn->setSpacing(2);
    Panel6 = new QWidget(pPose);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto* buttons = new QHBoxLayout(Panel6);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    bPosenliste = PushButton(Panel6, "bPosenliste", QStringLiteral("Posenliste..."));
    // The group's name is the photographer's: the caption gives way to the
    // window.
    bGroup = new TElidedButton(QStringLiteral("Gruppen Liste: "), Panel6);
    bGroup->setObjectName(QStringLiteral("bGroup"));
    bGroup->setFocusPolicy(Qt::NoFocus);
    bGrundeinstellung = PushButton(Panel6, "bGrundeinstellung", QStringLiteral("Grundeinstellung..."));
    bCorrectClear = PushButton(Panel6, "bCorrectClear", QStringLiteral("Alles auf Null setzen"));
    buttons->addWidget(bPosenliste);
    buttons->addWidget(bGroup);
    // The stretch keeps the two correction buttons at the right edge, 4
    // pixels apart.
    buttons->addStretch(1);
    buttons->addWidget(bGrundeinstellung);
    buttons->addWidget(bCorrectClear);
    poseColumn->addWidget(Panel6);

    Panel1 = new QWidget(pPose);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* tabs = new QHBoxLayout(Panel1);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(2);
    AdvToolBar3 = new QToolBar(Panel1);
    AdvToolBar3->setObjectName(QStringLiteral("AdvToolBar3"));
    AdvToolBar3->setIconSize(QSize(16, 16));
    AdvToolBarButton9 = ToolButton(AdvToolBar3, "AdvToolBarButton9", QString(), QStyle::SP_BrowserReload);
    AdvToolBarButton10 = ToolButton(AdvToolBar3, "AdvToolBarButton10", QString(), QStyle::SP_BrowserReload);
    tabs->addWidget(AdvToolBar3);
    tcPose = new QTabBar(Panel1);
    tcPose->setObjectName(QStringLiteral("tcPose"));
    tcPose->setFocusPolicy(Qt::NoFocus);
    tcPose->setDrawBase(false);
    tcPose->setExpanding(false);
    tcPose->setUsesScrollButtons(true);
    // The tabs scroll: their whole width is no claim on the bottom bar.
    tcPose->setSizePolicy(QSizePolicy::Ignored, tcPose->sizePolicy().verticalPolicy());
    // A tab only assigns; none stays marked as chosen.
    tcPose->setStyleSheet(QStringLiteral("QTabBar::tab:selected { background: palette(button); }"));
    tabs->addWidget(tcPose, 1);
    poseColumn->addWidget(Panel1);
    row->addWidget(pPose, 1);

    pDataColor = new QWidget(pBottom);
    pDataColor->setObjectName(QStringLiteral("pDataColor"));
    auto* grid = new QGridLayout(pDataColor);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    // One row of the table below. Bar is the address of the member that receives the new track
    // bar; the label goes into Column and the bar into Column + 1, so the two groups fill columns
    // 0 to 3.
    struct TBar {
        TQLTrackBar** Bar;
        const char* Name;
        QString Caption;
        int Tag;
        int Delta;
        int Row, Column;
        QColor Left, Right;
    };
    const TBar bars[] = {
        {&tbIntensity, "tbIntensity", QStringLiteral("Helligkeit"), 11, 5, 0, 0, QColor(110, 110, 110), Qt::white},
        {&tbContrast, "tbContrast", QStringLiteral("Kontrast"), 12, 1, 1, 0, QColor(128, 128, 128), Qt::white},
        {&tbSaturation, "tbSaturation", QStringLiteral("Sättigung"), 13, 1, 2, 0, QColor(128, 128, 128),
         QColor(255, 128, 0)},
        {&tbRed, "tbRed", QStringLiteral("Rot"), 21, 1, 0, 2, Qt::cyan, Qt::red},
        {&tbGreen, "tbGreen", QStringLiteral("Grün"), 22, 1, 1, 2, Qt::magenta, Qt::green},
        {&tbBlue, "tbBlue", QStringLiteral("Blau"), 23, 1, 2, 2, Qt::yellow, Qt::blue},
    };
    for (const TBar& b : bars) {
        auto* label = new QLabel(b.Caption, pDataColor);
        auto* bar = new TBottomTrackBar(pDataColor);
        bar->setObjectName(QString::fromLatin1(b.Name));
        bar->setProperty("Tag", b.Tag);
        bar->SetMin(-100);
        bar->SetMax(100);
        // A starting step only: updCorrection sets the application's step for each bar at every
        // refresh.
        bar->SetDelta(b.Delta);
        bar->SetButtonWidth(32);
        bar->SetColorLeft(b.Left);
        bar->SetColorRight(b.Right);
        bar->setFixedHeight(22);
        *b.Bar = bar;
        grid->addWidget(label, b.Row, b.Column);
        grid->addWidget(bar, b.Row, b.Column + 1);
    }
    bHoldSave = PushButton(pDataColor, "bHoldSave", QStringLiteral("Hold"),
                           QStringLiteral("Aktuelle Korrekturwerte merken\r\nStrg + Enter"));
    bHoldAdd = PushButton(pDataColor, "bHoldAdd", QStringLiteral("+"),
                          QStringLiteral("um gemerkte Werte erhöhen\r\nStrg + Num \"+\""));
    bHoldSub = PushButton(pDataColor, "bHoldSub", QStringLiteral("-"),
                          QStringLiteral("um gemerkte Werte erniedrigen\r\nStrg + Num \"-\""));
    for (QPushButton* b : {bHoldSave, bHoldAdd, bHoldSub})
        b->setFixedSize(44, 22);
    // The bar sets its own minimum to its two buttons; the value between
    // them needs its room as well.
    const int barMin = 2 * 32 + pDataColor->fontMetrics().horizontalAdvance(QStringLiteral("-100 %")) + 12;
    grid->setColumnMinimumWidth(1, barMin);
    grid->setColumnMinimumWidth(3, barMin);
    grid->addWidget(bHoldSave, 0, 4);
    grid->addWidget(bHoldAdd, 1, 4);
    grid->addWidget(bHoldSub, 2, 4);
    row->addWidget(pDataColor);

    pmPose = new QMenu(this);
    pmPose->setObjectName(QStringLiteral("pmPose"));
}

// --------------------------------------------------------------- interface

TInputList* TfrmSelect::InputList() const
{
    // Asked from the application on every call, not stored, so a replaced list is picked up at
    // once. The views hold their own pointer, set in the constructor.
    return Appl().InputList();
}

TProject* TfrmSelect::Project() const
{
    return Appl().Project();
}

int32_t TfrmSelect::SelCount() const
{
    return InputList()->PictCount();
}

// An index outside the list gives -1, so callers may ask for neighbours such as FSelIndex - 1
// without testing for the ends.
int32_t TfrmSelect::IndexToID(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= SelCount())
        return -1;
    return InputList()->GetSelPict(AIndex)->ID();
}

// Walks the list from its end, so the cost grows with the number of pictures. -1 means the ID is
// not, or no longer, in the list.
int32_t TfrmSelect::IDToIndex(int32_t AID) const
{
    for (int32_t i = SelCount() - 1; i >= 0; --i)
        if (InputList()->GetSelPict(i)->ID() == AID)
            return i;
    return -1;
}

void TfrmSelect::UpdateMain()
{
    TInputList* list = InputList();
    const int32_t n = SelCount();
    if (n > 0) {
        // A stored index outside the list (a list cut short) shows its end.
        const int32_t current = std::clamp(list->CurrentIndex(), int32_t(0), n - 1);
        // SetSelIndex compares too; what counts is that an unchanged place keeps its cache
        // references and costs nothing.
        if (current != FSelIndex)
            SetSelIndex(current);
        // The reference picture is held by one reference of its own, apart from the five around
        // the current place. The test for an existing item keeps repeated refreshes from adding
        // more.
        if (list->ViewReference() && !FBitmapCache->GetBitmapItem(ReferencePictID))
            CacheUpdate(FBitmapCache.get(), [this] { FBitmapCache->AddRef(ReferencePictID, 1); });
        // A run that is going on already keeps its queue.
        if (!list->ImportSelPictInProcess())
            list->StartImportSelPict();
    } else {
        // SetSelIndex returns at once when the place is -1 already, so the cache is cleared here
        // in its own right. That also drops the reference picture, which the next refresh with
        // pictures takes up again.
        SetSelIndex(-1);
        FBitmapCache->Clear();
    }
    Upd(&TfrmSelect::updPage, &TfrmSelect::updToolbars);
}

void TfrmSelect::UpdateProjectData()
{
    // The views keep the project as a plain pointer, so the new one must be in place before the
    // steps below make them read it.
    for (TSelBitmapViewFrame* view : FBitmapViewFrames)
        view->SetProject(Project());
    // updAllItems is asked for as well, so that every picture held in the cache gets its item data
    // set again under the new project.
    Upd(&TfrmSelect::updPage, &TfrmSelect::updAllItems, &TfrmSelect::updCorrection, &TfrmSelect::updToolbars);
}

void TfrmSelect::UpdateHotfolder()
{
    // Taken before the place moves; it becomes the From of the turn recorded below.
    const int32_t from = SelID();
    Upd(&TfrmSelect::updPage, &TfrmSelect::updPoseTabs, &TfrmSelect::updToolbars, &TfrmSelect::updChanged);
    SetSelIndex(InputList()->CurrentIndex());
    // Released only now, when SetSelIndex has taken the references of the new place. The other way
    // round, the prepared picture could be dropped just before it is shown.
    if (FHotfolderPictID != -1) {
        const int32_t id = std::exchange(FHotfolderPictID, -1);
        FBitmapCache->ReleaseRef(id, 1);
    }
    // Drawn now, not at the next turn of the loop: a key typed from the
    // moment the newcomer is on screen was typed on it.
    for (TSelBitmapViewFrame* view : FBitmapViewFrames)
        if (view->isVisible())
            view->pbPict->repaint();
    const int32_t to = SelID();
    if (from == to || to == -1)
        return;
    // A chain of turns only: after a step of the photographer's own the
    // earlier ones say nothing.
    if (!FTurns.empty() && FTurns.back().To != from)
        FTurns.clear();
    // Eight turns are kept at most and the oldest goes first; input older than that is credited to
    // the earliest picture still recorded.
    if (FTurns.size() >= 8)
        FTurns.erase(FTurns.begin());
    // The turn is the moment the centre view had drawn the newcomer (it may
    // have done so before its repaint above, while the page moved to it),
    // not the end of this refresh.
    TSelBitmapViewFrame* centre = frmCenterBitmapView;
    const bool drawn = centre->isVisible() && centre->ShownID() == to;
    // If the centre view is hidden or still shows another picture, the present moment stands in
    // for the time of drawing.
    FTurns.push_back({drawn ? centre->ShownSince() : InputTime::Now(), from, to});
}

int32_t TfrmSelect::ViewIDShownAt(const TSelBitmapViewFrame* AView, qint64 ATime) const
{
    // Nothing to translate when no turn lies between, or when the view shows counters or the
    // reference picture, which do not move with the page.
    const int32_t shown = PictShownAt(ATime);
    if (shown == SelID() || AView->ViewMode() != SelBitmapViewFRM::vmPict)
        return AView->ID();
    // The views stand around the picture shown then as they stand now.
    const int32_t offset = AView == frmLeftBitmapView ? -1 : AView == frmRightBitmapView ? 1 : 0;
    // If index 11 was current then and 12 is now, the right view showed 11 + 1 = 12 at that time,
    // although it shows 13 now. Beyond an end the result is -1.
    const int32_t index = IDToIndex(shown);
    return index == -1 ? AView->ID() : IndexToID(index + offset);
}

int32_t TfrmSelect::PictShownAt(qint64 ATime) const
{
    const int32_t current = SelID();
    // The log speaks only for the current picture: a negative time, no turns, or a last turn that
    // does not end here all mean that the current picture is the answer.
    if (ATime < 0 || FTurns.empty() || FTurns.back().To != current)
        return current;
    int32_t shown = current;
    // Walks back over every turn later than the input. With 10 to 11 at 500 and 11 to 12 at 800,
    // time 900 gives 12, 600 gives 11 and 400 gives 10; input at exactly 800 counts as after the
    // turn.
    for (auto turn = FTurns.rbegin(); turn != FTurns.rend() && ATime < turn->Time; ++turn)
        shown = turn->From;
    // A picture taken out of the list since then cannot be acted on, so the current one stands in.
    return IDToIndex(shown) != -1 ? shown : current;
}

// Holds one picture ahead of its turn so that it is computed before the page moves to it. Only one
// is held at a time; a new one replaces it, and UpdateHotfolder gives the reference back.
void TfrmSelect::PrepareHotfolderPict(int32_t AID)
{
    if (AID == FHotfolderPictID || AID == -1)
        return;
    // Release and new reference fall into one cache update, without a turn of the event loop
    // between them.
    CacheWork(
        [&] {
            if (FHotfolderPictID != -1)
                FBitmapCache->ReleaseRef(FHotfolderPictID, 1);
            FHotfolderPictID = AID;
            FBitmapCache->AddRef(AID, 1);
        },
        false);
}

void TfrmSelect::RereadHotfolderPict(int32_t AID)
{
    TSelPict* pict = InputList()->GetSelPictByID(AID);
    if (!pict)
        return;
    // Emptying the item and giving it the picture's data again form one cache update, so nothing
    // is computed from the half-done state. A picture the cache does not hold only refreshes
    // strips and counters.
    CacheWork([&] {
        if (TQLBitmapItem* item = FBitmapCache->GetBitmapItem(AID)) {
            item->Clear();
            pict->SetBitmapItemData(item);
        }
    });
    Upd(&TfrmSelect::updViewInfo, &TfrmSelect::updEndViews);
}

void TfrmSelect::SetSelIndex(int32_t AValue)
{
    if (AValue == FSelIndex)
        return;
    // The views get one turn to show the new place before the cache
    // computes; no key may come in then and start another step inside this one.
    CacheWork(
        [&] {
            // The references are found through FSelIndex, so the old ones have to go before the
            // index changes and the new ones come after it.
            if (FSelIndex != -1)
                ReleaseCacheRef();
            FSelIndex = AValue;
            // The list remembers the place as well; UpdateMain and UpdateHotfolder read it back
            // from there.
            InputList()->SetCurrentIndex(AValue);
            if (AValue == -1)
                FBitmapCache->Clear();
            else
                AddCacheRef();
            Upd(&TfrmSelect::updViewIDs, &TfrmSelect::updCorrection, &TfrmSelect::updToolbars);
        },
        true);
}

// Runs AWork between the cache's BeginUpdate and EndUpdate and keeps the two paired on every way
// out. With AProcessEvents, paint and timer events get a turn before the update ends.
void TfrmSelect::CacheWork(const std::function<void()>& AWork, bool AProcessEvents)
{
    // The events handled below may delete the page. The guarded pointer tells, and the plain cache
    // pointer is touched afterwards only while the page lives.
    QPointer<TfrmSelect> self(this);
    TQLBitmapCache* cache = FBitmapCache.get();
    cache->BeginUpdate();
    try {
        AWork();
        if (AProcessEvents)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } catch (...) {
        // An error from ending the update is swallowed here, so that the first error, the one that
        // explains the failure, reaches the caller.
        if (self)
            try {
                cache->EndUpdate();
            } catch (...) {
            }
        throw;
    }
    // The page may have gone during the events' turn, and its cache with it.
    if (self)
        cache->EndUpdate();
}

// References the current place and two on either side; offset -2 takes weight 0, offset 0 takes
// weight 2. At index 0 the two places before it do not exist and are skipped. Not to be called
// with FSelIndex at -1: offsets 1 and 2 would then reference the first two pictures.
void TfrmSelect::AddCacheRef()
{
    for (int off = -2; off <= 2; ++off) {
        const int32_t id = IndexToID(FSelIndex + off);
        if (id != -1)
            FBitmapCache->AddRef(id, SelectFRM::CacheRefWeights[size_t(off + 2)]);
    }
}

// The mirror of AddCacheRef. The counts come out even only if FSelIndex and the list around it are
// the same as when the references were taken.
void TfrmSelect::ReleaseCacheRef()
{
    for (int off = -2; off <= 2; ++off) {
        const int32_t id = IndexToID(FSelIndex + off);
        if (id != -1)
            FBitmapCache->ReleaseRef(id, SelectFRM::CacheRefWeights[size_t(off + 2)]);
    }
}

void TfrmSelect::PictToItem(TSelPict* APict)
{
    if (!APict)
        return;
    // A picture without a cache item needs nothing here: it gets its data in
    // BitmapCacheInitBitmapItem when the cache makes one.
    if (TQLBitmapItem* item = FBitmapCache->GetBitmapItem(APict->ID()))
        CacheUpdate(FBitmapCache.get(), [&] { APict->SetBitmapItemData(item); });
}

void TfrmSelect::RepaintView(TSelBitmapViewFrame* AView)
{
    AView->UpdateMain();
}

// ----------------------------------------------------------------- refresh

void TfrmSelect::updPage()
{
    // With no pictures no further step is asked for, so the views and bars behind the hidden
    // panels keep their last state.
    if (SelCount() < 1) {
        pMain->hide();
        pBottom->hide();
        return;
    }
    pMain->show();
    pBottom->show();
    // With lab correction updCorrection hides the correction bars, and the lower height is enough
    // for the two rows on the left.
    pBottom->setFixedHeight(Project()->LabCorrection() ? 51 : 76);
    Upd(&TfrmSelect::updViewVisibility, &TfrmSelect::updPoseTabs, &TfrmSelect::updGroupCaption,
        &TfrmSelect::updCorrection);
}

void TfrmSelect::updViewVisibility()
{
    switch (InputList()->ViewMode()) {
    case TViewMode::vmOne:
        frmLeftBitmapView->hide();
        frmRightBitmapView->hide();
        break;
    // Two views are the current picture and the next one, not the one before.
    case TViewMode::vmTwo:
        frmLeftBitmapView->hide();
        frmRightBitmapView->show();
        break;
    case TViewMode::vmThree:
        frmLeftBitmapView->show();
        frmRightBitmapView->show();
        break;
    }
    frmCenterBitmapView->show();
    Upd(&TfrmSelect::updViewIDs);
}

void TfrmSelect::updViewIDs()
{
    using namespace SelBitmapViewFRM;
    // The using directive above brings in a second TViewMode; the leading :: picks the input
    // list's one, two or three views.
    const ::TViewMode mode = InputList()->ViewMode();
    const bool leftShown = mode == ::TViewMode::vmThree;
    const bool rightShown = mode != ::TViewMode::vmOne;
    BeginUpdate();
    try {
        // In this order: a hidden view shows nothing, the reference picture displaces the left
        // neighbour, and only then does the place decide. At index 0 there is no neighbour and the
        // opening counters appear.
        SelBitmapViewFRM::TViewMode left = vmNone;
        if (!leftShown)
            left = vmNone;
        else if (InputList()->ViewReference())
            left = vmReference;
        else if (FSelIndex == -1)
            left = vmNone;
        else
            left = FSelIndex > 0 ? vmPict : vmFirst;
        frmLeftBitmapView->SetViewMode(left);
        // Only a picture and the reference have an ID; counters and an empty view get -1, so no
        // old picture stays attached to them.
        frmLeftBitmapView->SetID(left == vmPict ? IndexToID(FSelIndex - 1) : left == vmReference ? ReferencePictID : -1);

        frmCenterBitmapView->SetViewMode(FSelIndex != -1 ? vmPict : vmNone);
        frmCenterBitmapView->SetID(FSelIndex != -1 ? IndexToID(FSelIndex) : -1);

        // With 5 pictures, index 3 shows picture 4 on the right, while index 4 is the last and
        // shows the closing counters.
        SelBitmapViewFRM::TViewMode right = vmNone;
        if (!rightShown || FSelIndex == -1)
            right = vmNone;
        else if (FSelIndex < SelCount() - 1)
            right = vmPict;
        else
            right = vmLast;
        frmRightBitmapView->SetViewMode(right);
        frmRightBitmapView->SetID(right == vmPict ? IndexToID(FSelIndex + 1) : -1);
        // The strips name the new pictures.
        Upd(&TfrmSelect::updLayout, &TfrmSelect::updViewInfo);
    } catch (...) {
        // The page's update must be closed on this way out too, or the steps asked for later would
        // stay held back.
        EndUpdate();
        throw;
    }
    EndUpdate();
    // A picture computed already sends no end of computing: every view
    // shows its new place now.
    for (TSelBitmapViewFrame* view : FBitmapViewFrames)
        RepaintView(view);
}

void TfrmSelect::updLayout()
{
    CacheUpdate(FBitmapCache.get(), [this] {
        // Whole-number widths: 1000 pixels give three views of 333, and the last column of pixels
        // stays free. Hidden views are not placed.
        const int W = pMain->width();
        const int H = pMain->height();
        switch (InputList()->ViewMode()) {
        case TViewMode::vmOne:
            frmCenterBitmapView->setGeometry(0, 0, W, H);
            break;
        case TViewMode::vmTwo: {
            const int w = W / 2;
            frmCenterBitmapView->setGeometry(0, 0, w, H);
            frmRightBitmapView->setGeometry(w, 0, w, H);
            break;
        }
        case TViewMode::vmThree: {
            const int w = W / 3;
            frmLeftBitmapView->setGeometry(0, 0, w, H);
            frmCenterBitmapView->setGeometry(w, 0, w, H);
            frmRightBitmapView->setGeometry(2 * w, 0, w, H);
            break;
        }
        }
        // The picture box's size counts, even before the view is shown.
        frmCenterBitmapView->layout()->activate();
        // Outer layout first, then the inner one. Without both, BoundsRect would still give the
        // size from before the new geometry.
        frmCenterBitmapView->pPict->layout()->activate();
        const TRect b = frmCenterBitmapView->BoundsRect();
        // One size serves the whole cache, taken from the centre view, as the views shown are
        // equally large. At least 1 x 1, so a collapsed window does not hand over an empty area.
        FBitmapCache->SetBoundsRect(TRect{0, 0, std::max(1, b.Width()), std::max(1, b.Height())});
    });
}

void TfrmSelect::updChanged()
{
    if (OnChanged)
        OnChanged(this);
}

void TfrmSelect::updPoseTabs()
{
    // Rebuilt from nothing each time, removing from the end so that the remaining indexes stay
    // valid.
    while (tcPose->count() > 0)
        tcPose->removeTab(tcPose->count() - 1);
    tcPose->addTab(PoseKeyIcon(10), QStringLiteral("Verwerfen"));
    // Tabs carry pose IDs, never pointers: every new selection and every file
    // of the hot folder reads the pose list anew.
    tcPose->setTabData(0, QVariant(int32_t(0)));
    tcPose->setTabTextColor(0, QColor(255, 0, 0));
    if (TPoseList* poses = InputList()->PoseList())
        for (int i = 0; i < poses->Count(); ++i) {
            // An inactive pose gets no tab and uses up no key; the poses behind it move forward.
            TPose* pose = poses->GetPose(i);
            if (!pose->Active())
                continue;
            // The count before adding is the new tab's index. The first active pose becomes tab 1
            // with key "1", the ninth tab 9 with key "9"; from tab 10 on there is no key cap.
            // Colours follow the same count.
            const int tab = tcPose->count();
            tcPose->addTab(tab <= 9 ? PoseKeyIcon(tab - 1) : QIcon(), pose->Name());
            tcPose->setTabData(tab, QVariant(pose->ID()));
            tcPose->setTabTextColor(tab, SelBitmapViewFRM::PoseColor(tab - 1));
        }
}

void TfrmSelect::updGroupCaption()
{
    const TStringList* groups = InputList()->GroupList();
    const int32_t index = InputList()->GroupIndex();
    // An index outside the group list means that no group is chosen, and the general caption below
    // is shown.
    if (groups->Count() > 0 && index >= 0 && index < groups->Count()) {
        QString name = groups->Strings(index);
        // The button would take a single "&" as its shortcut mark.
        name.replace(QStringLiteral("&"), QStringLiteral("&&"));
        // Short of room, the name stays readable before the words around it:
        // "Klasse 4b" and "Klasse 10c" must still read apart.
        bGroup->SetCaption(QStringLiteral("aktuelle Gruppe: "), name, QStringLiteral(" ..."));
        return;
    }
    bGroup->setText(QStringLiteral("Gruppen Liste: "));
}

void TfrmSelect::updCurrentItem()
{
    if (FSelIndex >= 0 && FSelIndex < SelCount())
        PictToItem(InputList()->GetSelPict(FSelIndex));
}

void TfrmSelect::updViewInfo()
{
    for (TSelBitmapViewFrame* view : FBitmapViewFrames)
        view->UpdateInfo();
}

void TfrmSelect::updAllItems()
{
    CacheUpdate(FBitmapCache.get(), [this] {
        for (int i = 0; i < FBitmapCache->Count(); ++i) {
            TQLBitmapItem* item = FBitmapCache->GetItem(i);
            // The reference picture is passed over here, as the list has no picture under its ID.
            if (TSelPict* pict = InputList()->GetSelPictByID(item->ID()))
                pict->SetBitmapItemData(item);
        }
    });
}

void TfrmSelect::updEndViews()
{
    // Only views that show counters are repainted; the counting happens in their painting, so a
    // repaint is all the update they need.
    if (frmLeftBitmapView->ViewMode() == SelBitmapViewFRM::vmFirst)
        RepaintView(frmLeftBitmapView);
    if (frmRightBitmapView->ViewMode() == SelBitmapViewFRM::vmLast)
        RepaintView(frmRightBitmapView);
}

void TfrmSelect::updCorrection()
{
    if (FSelIndex == -1 || FSelIndex >= SelCount())
        return;
    // With lab correction the photographer sets no values: the bars go, and their values are left
    // untouched until they are shown again.
    const bool own = !Project()->LabCorrection();
    pDataColor->setVisible(own);
    if (!own)
        return;
    const TCorrection* c = InputList()->GetSelPict(FSelIndex)->Correction();
    const std::pair<TQLTrackBar*, TCorrectionTyp> bars[] = {
        {tbIntensity, TCorrectionTyp::ct_Intensity}, {tbContrast, TCorrectionTyp::ct_Contrast},
        {tbSaturation, TCorrectionTyp::ct_Saturation}, {tbRed, TCorrectionTyp::ct_Red},
        {tbGreen, TCorrectionTyp::ct_Green},           {tbBlue, TCorrectionTyp::ct_Blue}};
    for (const auto& [bar, typ] : bars) {
        bar->SetValue(c->GetValue(typ));
        bar->SetDelta(Appl().GetCorrectionDelta(typ));
    }
}

void TfrmSelect::SetActionEnabled(QAbstractButton* AButton, bool AEnabled)
{
    // A button stays grey, whatever the state allows, until OnClick has given it a handler, so no
    // click on it goes nowhere.
    AButton->setEnabled(AEnabled && AButton->property(KHandled).toBool());
}

// Call it once per button: each call adds another connection, and the handler would run more than
// once. The button itself becomes usable at the next updToolbars.
void TfrmSelect::OnClick(QAbstractButton* AButton, std::function<void()> AHandler)
{
    AButton->setProperty(KHandled, true);
    // A click read after the page turned was given on the picture before.
    InputTime::StampInput(AButton);
    connect(AButton, &QAbstractButton::clicked, this, [AHandler = std::move(AHandler)] { Guarded(AHandler); });
}

void TfrmSelect::updToolbars()
{
    const int32_t n = SelCount();
    TInputList* list = InputList();
    SetActionEnabled(bSelectOpen, true);
    SetActionEnabled(bFullScreen, true);
    SetActionEnabled(bViewThumb, n >= 1);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{bSelectInsert, bSelectAbort, bViewReference, bViewOne,
                                                                      bViewTwo, bViewThree, bRotateLeft, bRotateRight,
                                                                      bDuplicate, bCopy, bExtern})
        SetActionEnabled(b, n >= 1);
    // The index button reads the place; its menu comes with the jumps.
    bIndex->setEnabled(n >= 1);
    // Looks at the clipboard at the time of this refresh; the pointer may be null and is tested
    // before use.
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    SetActionEnabled(bPaste, n >= 1 && clip && clip->hasImage());
    // Backward needs a picture before this one and forward one after it. With a single picture
    // index 0 is both ends, and all four buttons are off.
    SetActionEnabled(bFirst, n >= 1 && FSelIndex >= 1);
    SetActionEnabled(bPrev, n >= 1 && FSelIndex >= 1);
    SetActionEnabled(bNext, n >= 1 && FSelIndex < n - 1);
    SetActionEnabled(bLast, n >= 1 && FSelIndex < n - 1);
    SetActionEnabled(bJumpBackward, list->BackwardHistoryCount() > 0);
    SetActionEnabled(bJumpVorward, list->VorwardHistoryCount() > 0);
    bFullScreen->setChecked(Appl().Fullscreen());
    bViewReference->setChecked(list->ViewReference());
    // The view buttons are not exclusive by themselves, so all three are set here; with an empty
    // list none is down.
    bViewOne->setChecked(n > 0 && list->ViewMode() == TViewMode::vmOne);
    bViewTwo->setChecked(n > 0 && list->ViewMode() == TViewMode::vmTwo);
    bViewThree->setChecked(n > 0 && list->ViewMode() == TViewMode::vmThree);
    const bool ownCorrection = !Project()->LabCorrection();
    bGrundeinstellung->setVisible(ownCorrection);
    bCorrectClear->setVisible(ownCorrection);
    // Counted from 1 for the reader: index 0 of 12 pictures reads "1 von 12".
    bIndex->setText(n < 1 ? QStringLiteral("-----") : QStringLiteral("%1 von %2").arg(FSelIndex + 1).arg(n));
    // Last, because the new texts and states above can change how wide the bars want to be.
    ArrangeToolBars();
}

void TfrmSelect::ArrangeToolBars()
{
    // Bars the photographer arranges stay where they were put.
    if (FToolBarCustomizing)
        return;
    // On a small screen the bars take a second row rather than hide the
    // navigation behind their overflow arrows.
    const int room = pSelectMainBar->width();
    int used = 0;
    for (QToolBar* bar : {tbSelectMain, tbSelectView, tbSelectCommand, tbSelectNavigation}) {
        const int width = bar->sizeHint().width();
        // With room for 1000 and bars of 300, 300, 300 and 250, the fourth would reach 1150 and
        // starts a new row, where the count goes on from 250. The first bar of a row never wraps,
        // however wide it is.
        const bool wrap = used > 0 && used + width > room;
        // Breaks are touched only where they differ from what is wanted. This runs on every
        // resize, and moving them anyway would lay the window out again each time.
        if (wrap != pSelectMainBar->toolBarBreak(bar)) {
            if (wrap)
                pSelectMainBar->insertToolBarBreak(bar);
            else
                pSelectMainBar->removeToolBarBreak(bar);
        }
        used = (wrap ? 0 : used) + width;
    }
}

// ---------------------------------------------------------- cache handlers

void TfrmSelect::BitmapCacheLoadFromStream(int32_t AID, TStream* AStream, TQLLoadResult& AResult)
{
    // The reference picture is not in the input list: its bytes come straight from its file.
    if (AID == ReferencePictID) {
        const QString ref = InputList()->RefFileName();
        QFile f(ref);
        if (!ref.isEmpty() && QFileInfo(ref).isFile() && f.open(QIODevice::ReadOnly)) {
            while (!f.atEnd()) {
                // Copied in blocks of 1 MiB. An empty block before the end means that reading
                // failed, and the loop leaves, as atEnd alone might never become true.
                const QByteArray block = f.read(1 << 20);
                if (block.isEmpty())
                    break;
                AStream->WriteBytes(block);
            }
            AResult = QLib4GraphicBitmapCache::lrOK;
        } else {
            // No file, or none that opens: the stream is emptied and AResult stays as the cache
            // passed it in.
            AStream->SetSize(0);
        }
        return;
    }
    TSelPict* pict = InputList()->GetSelPictByID(AID);
    if (!pict) {
        AResult = QLib4GraphicBitmapCache::lrError;
        return;
    }
    switch (pict->SelImportState()) {
    case TSelImportState::sisNone:
        // Nobody has begun this picture yet. The timer brings it forward in the import, and the
        // cache is told to wait instead of taking it for an error.
        tImportSelPict->start();
        AResult = QLib4GraphicBitmapCache::lrWait;
        break;
    case TSelImportState::sisInProcess:
        AResult = QLib4GraphicBitmapCache::lrWait;
        break;
    case TSelImportState::sisReady:
        pict->ReadView(AStream);
        AResult = QLib4GraphicBitmapCache::lrOK;
        break;
    case TSelImportState::sisError:
        AResult = QLib4GraphicBitmapCache::lrError;
        break;
    }
}

void TfrmSelect::tImportSelPictTimer()
{
    tImportSelPict->stop();
    // Goes by the place at the moment the timer runs out, not by the picture that started it,
    // which may be left behind already.
    InputList()->PreferImportSelPict(FSelIndex);
}

void TfrmSelect::BitmapCacheDrawCustom(int32_t AID, QPainter& ACanvas, const TRect& ARect, double AAngleOffset)
{
    // The reference picture is shown plain, without frame, help lines or rotation mark.
    if (AID == ReferencePictID)
        return;
    TSelPict* pict = InputList()->GetSelPictByID(AID);
    if (!pict)
        return;
    BitmapViewFRM::DrawRotateIndicator(ACanvas, AAngleOffset);
    BitmapViewFRM::DrawPictFrame(ACanvas, ARect);
    // The list's help lines come first and the pose's after them, so the pose's are painted on
    // top. A name the application does not know is passed over.
    QStringList names;
    const TStringList* listLines = InputList()->ActiveHelpLines();
    for (int i = 0; i < listLines->Count(); ++i)
        names << listLines->Strings(i);
    if (TPose* pose = pict->Pose())
        for (int i = 0; i < pose->ActiveHelpLines()->Count(); ++i)
            names << pose->ActiveHelpLines()->Strings(i);
    for (const QString& name : names)
        if (THelpLine* line = Appl().GetHelpLineByName(name))
            line->Paint(&ACanvas, ARect.ToQRect());
}

void TfrmSelect::BitmapCacheTerminate(int32_t AID)
{
    // Only the left view ever shows the reference picture.
    if (AID == ReferencePictID) {
        RepaintView(frmLeftBitmapView);
        return;
    }
    const int32_t i = IDToIndex(AID);
    if (i == -1)
        return;
    // The cache also computes the pictures two places away; they are on no view, and their
    // completion repaints nothing.
    if (i == FSelIndex - 1)
        RepaintView(frmLeftBitmapView);
    else if (i == FSelIndex)
        RepaintView(frmCenterBitmapView);
    else if (i == FSelIndex + 1)
        RepaintView(frmRightBitmapView);
}

void TfrmSelect::BitmapCacheInitBitmapItem(int32_t AID, TQLBitmapItem* AItem)
{
    // The reference has no picture in the list to take data from and keeps the item as the cache
    // made it.
    if (AID == ReferencePictID)
        return;
    if (TSelPict* pict = InputList()->GetSelPictByID(AID))
        pict->SetBitmapItemData(AItem);
}

// ------------------------------------------------------ view and list events

void TfrmSelect::ViewChangeSelect(TQLBitmapItem* AItem)
{
    // The frame belongs to the picture it was moved on, which may have left
    // the centre since (a key given before the hot folder turned the page);
    // it never lands on another.
    TSelPict* pict = AItem ? InputList()->GetSelPictByID(AItem->ID()) : nullptr;
    if (!pict)
        return;
    CacheUpdate(FBitmapCache.get(), [&] {
        // Here the data goes from the item to the picture, the reverse of PictToItem. The state
        // then records that the frame was set by hand, and Change comes last, when both are in
        // place.
        pict->GetBitmapItemData(AItem);
        pict->Clipping()->SetState(TClippingState::cs_Manual);
        pict->Change();
    });
    Upd(&TfrmSelect::updViewInfo);
}

void TfrmSelect::ViewChangeRetusche()
{
    // A retouching mark changes only the counts, so the pictures themselves are not drawn again.
    Upd(&TfrmSelect::updEndViews);
}

void TfrmSelect::ViewChangeInfo()
{
    for (TSelBitmapViewFrame* view : FBitmapViewFrames)
        view->UpdateInfo();
}

void TfrmSelect::InputListChange(TSelPict* APict)
{
    PictToItem(APict);
}

void TfrmSelect::ImportSelPictProgress(TSelPict* APict)
{
    // Hands the imported picture's data to its cache item, if there is one. A null picture is
    // accepted: PictToItem and the test below both pass over it.
    InputListChange(APict);
    // The strip's size and file come with the import.
    if (APict)
        for (TSelBitmapViewFrame* view : FBitmapViewFrames)
            if (view->ViewMode() == SelBitmapViewFRM::vmPict && view->ID() == APict->ID())
                view->UpdateInfo();
    // At the ends of the list the outer view shows counters, which grow with every picture the
    // import brings in.
    if (IsFirst())
        RepaintView(frmLeftBitmapView);
    if (IsLast())
        RepaintView(frmRightBitmapView);
}

void TfrmSelect::ImportSelPictEnd()
{
    if (IsFirst())
        RepaintView(frmLeftBitmapView);
    if (IsLast())
        RepaintView(frmRightBitmapView);
    // Pictures that came in all the same, with what is wrong with them
    // (a damaged colour profile): named once for the whole run, not in a
    // box per picture.
    if (const QStringList notes = InputList()->ImportSelPict().TakeWarnings(); !notes.isEmpty()) {
        TdlgErrorList errors;
        errors.Execute(nullptr, notes);
    }
}

// ----------------------------------------------------------------- layout

bool TfrmSelect::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Errors are caught here because an exception must not travel through Qt's event delivery.
    if (AWatched == pMain && AEvent->type() == QEvent::Resize)
        Guarded([this] { Upd(&TfrmSelect::updLayout); });
    else if (AWatched == pSelectMainBar && AEvent->type() == QEvent::Resize)
        Guarded([this] { ArrangeToolBars(); });
    // The resize is only observed, not consumed: the watched widget still handles it itself.
    return QWidget::eventFilter(AWatched, AEvent);
}

void TfrmSelect::SaveToolBars()
{
    Platform::WriteUserValue(KToolBarKey, KToolBarName, pSelectMainBar->saveState());
}

void TfrmSelect::RestoreToolBars()
{
    // With nothing stored, as on a first start, the bars stay as BuildToolBars placed them.
    if (const std::optional<QByteArray> state = Platform::ReadUserValue(KToolBarKey, KToolBarName))
        pSelectMainBar->restoreState(*state);
}
