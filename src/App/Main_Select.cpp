/*
 * Runs the main window: it builds the caption bar, one sheet per view state and the status bar,
 * and keeps header, project and picture selection in step. Buttons, page callbacks, keys and the
 * wheel end in action methods that change the project or the input list and request refresh steps
 * with Upd; the steps wait until the outermost update bracket closes. Views change through
 * SetViewState, since the page control refuses a switch outside a bracket. A new or other project
 * is opened after aFileCloseExecute has closed the current one. TApplicationForms creates this
 * window first and frees it last.
 */
#include "App/Main_Select.h"
#include "DLG/FileDLG.h"
#include "DLG/FotavexDLG.h"
#include "DLG/BarcodeHotfolderDLG.h"
#include "Platform/InputTime.h"
#include "DLG/ChoiceCustomerDLG.h"
#include "DLG/ColorSpaceDataDLG.h"
#include "DLG/CommonDataDLG.h"
#include "DLG/CustomCorrectionDLG.h"
#include "DLG/ExportAssistantDLG.h"
#include "DLG/FXInputMessage.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/InfoDLG.h"
#include "DLG/NewProjectAssistant.h"
#include "DLG/OptionenDLG.h"
#include "DLG/ProjectAdminDLG.h"
#include "DLG/GetSelIndexDLG.h"
#include "DLG/GroupListDLG.h"
#include "DLG/PDFPreviewDLG.h"
#include "DLG/PictDataDLG.h"
#include "DLG/PoseListDLG.h"
#include "DLG/PoseDataDLG.h"
#include "Data/InputList.h"
#include "Data/ProductEnums.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Data/Task/InsertSelectListTask.h"
#include "Data/Task/SelectionStart.h"
#include "Frame/MainPageIntf.h"
#include "Frame/OrderFRM.h"
#include "Frame/BackgroundFRM.h"
#include "Frame/ProjectEditFRM.h"
#include "Frame/SelectFRM.h"
#include "Frame/SelThumbnailFRM.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/ElidedCaption.h"
#include "Platform/LabelMarkup.h"
#include "Platform/PageControl.h"
#include "Platform/ScreenCursor.h"
#include "Platform/TextProgressBar.h"
#include "Platform/WindowActivation.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include "QLib/RTL/RtlRename.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "Settings/FotavexApplication.h"
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStorageInfo>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

TForm1* Form1 = nullptr;

using AppExceptionHandler::Guarded;
using SelConst::TPrjState;
using SelConst::TServiceMode;

namespace {
// Set until the window was activated the first time.
bool GFirstActivation = true;

// The project name field gives the keys back to the work page this long after its last key, or
// after it got the focus.
constexpr int KDefocusMs = 5000;
// Key of the project name in the project's data: updCaption reads the value under it,
// eProjectNameChange writes it.
constexpr int KProjectNameID = 101;
// Preferred width of the lab toggle panel; ArrangeHeader takes the larger value in lab mode, where
// two more toggles show, and widens either one when two rows of toggles need more.
constexpr int KPanel2Width = 254;
constexpr int KPanel2LabWidth = 476;

// Dereferences the global unchecked: the application object has to exist before the first form is
// built and until the last one is gone.
TFotavexApplication& Appl()
{
    return *FotavexAppl;
}

// The picture of the caption bar without a project.
QPixmap CaptionPicture()
{
    QPixmap pix(360, 56);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setPointSize(24);
    f.setBold(true);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(QColor(40, 60, 130));
    p.drawText(pix.rect(), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Fotavex"));
    return pix;
}

// Room between the parts of the caption bar; dropped first when the bar is
// short of room.
constexpr int KCaptionSpacing = 6;
// What the name field keeps while the number next to it is shown whole.
constexpr int KNameMinWidth = 80;

// A caption-bar button. When the bar is short of room it shows its caption
// in two lines, broken at the blank that gives the narrowest button, rather
// than having it cut.
class TCaptionButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    // Further captions the button must have room for (it changes its own).
    void SetRoomFor(const QStringList& ACaptions)
    {
        // The captions count in Widest from now on, so the layout is asked again; without them the
        // button would change its width with its text.
        FRoomFor = ACaptions;
        updateGeometry();
    }
    bool Compact() const { return FCompact; }
    void SetCompact(bool AValue)
    {
        // ArrangeHeader calls this on each pass; an unchanged state must not ask for yet another
        // layout.
        if (AValue == FCompact)
            return;
        FCompact = AValue;
        updateGeometry();
        update();
    }
    // The size with every caption in one line.
    QSize FullSizeHint() const { return Widest(false); }
    // Follows the present state, while FullSizeHint and minimumSizeHint each measure one fixed
    // form. ArrangeHeader can thus compare both widths without switching the button first.
    QSize sizeHint() const override { return Widest(FCompact); }
    QSize minimumSizeHint() const override { return Widest(true); }

    // Tries each blank as the break and keeps the one whose longer half is narrowest. "Projekt
    // Verwaltung ..." can break behind "Projekt" or behind "Verwaltung"; the first leaves
    // "Verwaltung ..." as the longer half and wins over "Projekt Verwaltung". A caption without a
    // blank, such as "Hilfe", comes back whole.
    QString TwoLines(const QString& ACaption) const
    {
        const QFontMetrics fm = fontMetrics();
        QString best = ACaption;
        int bestWidth = fm.horizontalAdvance(ACaption);
        for (qsizetype i = ACaption.indexOf(u' '); i > 0; i = ACaption.indexOf(u' ', i + 1)) {
            const QString first = ACaption.left(i);
            const QString second = ACaption.mid(i + 1);
            const int w = std::max(fm.horizontalAdvance(first), fm.horizontalAdvance(second));
            if (w < bestWidth) {
                bestWidth = w;
                best = first + u'\n' + second;
            }
        }
        return best;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        // Goes by the real width, not by FCompact: a compact button that is wide enough for its
        // present caption, because it keeps room for a longer one, still draws it in one line.
        if (width() < SizeFor(text()).width())
            opt.text = TwoLines(text());
        p.drawComplexControl(QStyle::CC_ToolButton, opt);
    }

private:
    // As QToolButton measures a caption under its icon.
    QSize SizeFor(const QString& ACaption) const
    {
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        const QFontMetrics fm = fontMetrics();
        QSize text = fm.size(Qt::TextShowMnemonic, ACaption);
        // The blanks at the sides count as needed width, so paintEvent goes over to two lines a
        // little before the letters themselves would touch the edge.
        text.setWidth(text.width() + fm.horizontalAdvance(u' ') * 2);
        const int w = std::max(opt.iconSize.width(), text.width());
        const int h = opt.iconSize.height() + 4 + text.height();
        return style()->sizeFromContents(QStyle::CT_ToolButton, &opt, QSize(w, h), this);
    }
    // The size that holds the present caption and those of FRoomFor; width and height are taken as
    // maxima separately. In one line the button is at least 64 wide before the others are
    // compared; the compact form drops that floor.
    QSize Widest(bool ACompact) const
    {
        QSize s = ACompact ? SizeFor(TwoLines(text())) : SizeFor(text()).expandedTo(QSize(64, 0));
        for (const QString& c : FRoomFor)
            s = s.expandedTo(SizeFor(ACompact ? TwoLines(c) : c));
        return s;
    }

    QStringList FRoomFor;
    bool FCompact = false;
};

// The button belongs to AParent. It takes no focus, so a click leaves the keys with the work page,
// and its width is fixed to the size hint, which is what ArrangeHeader changes through SetCompact.
TCaptionButton* MakeCaptionButton(QWidget* AParent, const QString& AName, const QString& ACaption,
                                  QStyle::StandardPixmap AIcon)
{
    auto* b = new TCaptionButton(AParent);
    b->setObjectName(AName);
    b->setText(ACaption);
    b->setIcon(AParent->style()->standardIcon(AIcon));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return b;
}

// Checkable, so Qt flips the state before clicked is sent: the click handlers find the new state
// in isChecked().
QToolButton* MakeToggle(QWidget* AParent, const QString& AName, const QString& ACaption)
{
    auto* b = new QToolButton(AParent);
    b->setObjectName(AName);
    b->setText(ACaption);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// The lab toggles of the header in as few rows as the panel's width holds
// (three at most, so that each caption stays whole); the window sets the
// width.
class TTogglePanel : public QWidget {
public:
    using QWidget::QWidget;
    static constexpr int KMaxRows = 3;
    static constexpr int KSpacing = 2;
    static constexpr int KButtonHeight = 26;

    std::vector<QToolButton*> Buttons;

    // The width of the shown toggles in ARows rows.
    int WidthFor(int ARows) const
    {
        const std::vector<QToolButton*> shown = Shown();
        if (shown.empty())
            return 0;
        const size_t cols = Columns(shown.size(), ARows);
        int w = int(cols - 1) * KSpacing;
        // Widths are taken per column, so a long caption widens its own column and not the others.
        for (size_t c = 0; c < cols; ++c)
            w += ColumnWidth(shown, cols, c);
        return w;
    }
    // The fewest rows that AWidth holds.
    int RowsFor(int AWidth) const
    {
        const size_t count = Shown().size();
        // Tries one row, then two. As many rows as toggles means a single column, which more rows
        // cannot narrow: one toggle gets one row whatever the width. Three rows are the answer
        // when nothing fits, even if they are too wide as well.
        for (int r = 1; r < KMaxRows; ++r)
            if (size_t(r) >= count || WidthFor(r) <= AWidth)
                return r;
        return KMaxRows;
    }
    // Lays the shown toggles out row by row: five in two rows make three columns, with toggles 0
    // to 2 above and 3 and 4 below. Hidden ones leave no gap.
    void Arrange()
    {
        const std::vector<QToolButton*> shown = Shown();
        if (shown.empty())
            return;
        const int rows = RowsFor(width());
        const size_t cols = Columns(shown.size(), rows);
        // The rows share the height left after the gaps, within 16 to 26 pixels: at a height of
        // 68, three rows get (68 - 4) / 3 = 21 each, while two rows are held at 26 and centred
        // with 7 pixels above them.
        const int h = std::clamp((height() - (rows - 1) * KSpacing) / rows, 16, KButtonHeight);
        const int top = std::max(0, (height() - rows * h - (rows - 1) * KSpacing) / 2);
        std::vector<int> x(cols, 0);
        for (size_t c = 1; c < cols; ++c)
            x[c] = x[c - 1] + ColumnWidth(shown, cols, c - 1) + KSpacing;
        for (size_t i = 0; i < shown.size(); ++i) {
            const size_t c = i % cols;
            const int r = int(i / cols);
            shown[i]->setGeometry(x[c], top + r * (h + KSpacing), ColumnWidth(shown, cols, c), h);
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { Arrange(); }

private:
    std::vector<QToolButton*> Shown() const
    {
        std::vector<QToolButton*> shown;
        // isHidden() and not isVisible(): Qt calls a toggle visible only when its parents are on
        // show, and the widths are needed while the header page is still hidden.
        for (QToolButton* b : Buttons)
            if (!b->isHidden())
                shown.push_back(b);
        return shown;
    }
    // Rounds up: five toggles give 5 columns in one row, 3 in two and 2 in three. ARows must be at
    // least 1.
    static size_t Columns(size_t ACount, int ARows) { return (ACount + size_t(ARows) - 1) / size_t(ARows); }
    // Steps down one column of the row-by-row order: with five toggles in 3 columns, column 1
    // holds the toggles 1 and 4.
    static int ColumnWidth(const std::vector<QToolButton*>& AShown, size_t ACols, size_t AColumn)
    {
        int w = 0;
        for (size_t i = AColumn; i < AShown.size(); i += ACols)
            w = std::max(w, AShown[i]->sizeHint().width());
        return w;
    }
};

// Opens an update bracket of the window for a scope.
class TBracket {
public:
    explicit TBracket(TForm1& AForm)
        : FForm(AForm)
    {
        FForm.BeginUpdate();
    }
    // The steps requested inside run when the outermost bracket closes; an
    // error of theirs must not meet an exception already on its way.
    ~TBracket() noexcept
    {
        // An exception leaving this noexcept destructor would end the program. An error of a
        // refresh step is therefore reported here, and the code behind the bracket goes on.
        try {
            FForm.EndUpdate();
        } catch (...) {
            AppExceptionHandler::HandleCurrent();
        }
    }
    TBracket(const TBracket&) = delete;
    TBracket& operator=(const TBracket&) = delete;

private:
    TForm1& FForm;
};

using ScreenCursor::TWaitCursor;

// Gives an empty text for a null or invalid profile; updStatusBar reads that as no profile to
// show.
QString ProfileDesc(const TQLICCProfile* AProfile)
{
    return AProfile && AProfile->IsValid() ? AProfile->ProductDesc() : QString();
}
}

// ------------------------------------------------------------------ helpers

namespace Main_Select {
// Used when the constructor gets no factory. The page is built on its sheet; callers have to cope
// with null, which vs_None gives.
TMainPage* CreateMainPage(TViewState AState, QWidget* ASheet)
{
    // The work page of each view state; none without a state.
    switch (AState) {
    case TViewState::vs_Input: return new TfrmSelect(ASheet);
    case TViewState::vs_Edit: return new TfrmProjectEdit(ASheet);
    case TViewState::vs_Output: return OrderFRM::CreateOrderPage(ASheet);
    case TViewState::vs_SelThumbnail: return new TfrmSelThumbnail(ASheet);
    case TViewState::vs_None: break;
    }
    return nullptr;
}

QWidget* CreateBackgroundPage(QWidget* ASheet)
{
    return new TfrmBackground(ASheet);
}

// The barcode arguments count for okStandard alone. An order form gets no suffix, and neither does
// a number that matches no listed kind. The leading blanks set the suffix off, since updCaption
// appends it straight to the project number.
QString OrderKindSuffix(int AOrderKind, bool ABarcodeProject, const QString& ABarcodePrjID)
{
    switch (TOrderKind(AOrderKind)) {
    case TOrderKind::okOnlineShopProof: return QStringLiteral("      Online-Shop Proof");
    case TOrderKind::okOnlineShopKennwortkarte: return QStringLiteral("      Online-Shop Kennwortkarte");
    case TOrderKind::okKennwortkarteVesk: return QStringLiteral("      Kennwortkarte Vesk");
    case TOrderKind::okStandard:
        return ABarcodeProject ? QStringLiteral("      Barcodeauftrag ") + ABarcodePrjID
                               : QStringLiteral("      Standardauftrag");
    case TOrderKind::okBestellformular: break;
    }
    return QString();
}

// The units step by 1024: 1023 stays in bytes, 1536 becomes 1.5 with KB, and 1073741824 is the
// first value shown in GB.
QString FreeSpaceText(const QString& AMountPoint, int64_t AFree)
{
    auto oneDecimal = [](double AValue) { return FloatToStrF(AValue, 1); };
    QString amount;
    if (AFree < 1024)
        amount = QString::number(AFree) + QStringLiteral("B");
    else if (AFree < 1048576)
        amount = oneDecimal(double(AFree) / 1024) + QStringLiteral("KB");
    else if (AFree < 1073741824)
        amount = oneDecimal(double(AFree) / 1048576) + QStringLiteral("MB");
    else
        amount = oneDecimal(double(AFree) / 1073741824) + QStringLiteral("GB");
    return QStringLiteral("Laufwerk %1 %2 frei").arg(AMountPoint, amount);
}

// Share of free space in percent, not of used space. A drive that is not valid comes here with
// size 0 and gives 0 instead of a division by zero. nearbyint rounds a half to the even number in
// the default mode: 1 free of 8 is 12.5 and gives 12.
int FreeSpacePosition(int64_t AFree, int64_t ASize)
{
    if (ASize <= 0)
        return 0;
    return int(std::nearbyint(double(AFree) / double(ASize) * 100.0));
}

QString NewsletterCaption(const QString& AFileName)
{
    // Extension and folder go first, so that their dots are not counted among the four parts split
    // off: with A.B.C.D.Titel.pdf the caption is Titel.
    QString rest = QFileInfo(QLib4UtilsFiles::RemoveFileExt(AFileName)).fileName();
    for (int i = 0; i < 4; ++i)
        QLUtils::SplitFirst(rest, QLatin1Char('.'));
    return rest;
}
}

// ------------------------------------------------------------------ creation

TForm1::TForm1(const TPageFactory& AFactory, QWidget* AParent)
    : QMainWindow(AParent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Appl().ProgramName().isEmpty() ? QStringLiteral("Fotavex") : Appl().ProgramName());
    resize(1024, 768);
    // Start value for updFullscreen, which restores this state when it leaves a full screen that
    // it did not enter itself.
    FNoneFullscreenWindowState = windowState();
    new Platform::TWindowActivation(this);

    // The handler captures nothing, so it does not depend on this window's lifetime.
    TQLGuiApplication::SetOnException([](const QString& AMessage) {
        // ApplicationException: the message as an error with OK only.
        ShowMessageDlg(AMessage, mtError, MsgDlgButtons({mbOK}));
    });

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    BuildCaptionBar();
    column->addWidget(pCaption);

    pcMain = new TPageControl(central);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->SetTabsVisible(false);
    pcMain->setFocusPolicy(Qt::NoFocus);
    // The page guard: only SetViewState and the refresh steps switch pages.
    pcMain->OnChanging = [this](int) { return IsUpdating(); };
    // An empty factory stands for the normal pages; a caller can pass its own to put other pages
    // on the sheets.
    const TPageFactory factory = AFactory ? AFactory : TPageFactory(&Main_Select::CreateMainPage);
    static const char* const sheetNames[] = {"tsBackground", "tsSelect", "tsProject", "tsOrder",
                                             "tsSelectThumbnail"};
    // Sheet index, index in FPages and the value of TViewState are one number, and the header's
    // tab is that number less one for Input, Edit and Output. A state added or moved has to change
    // the sheet names, the key tables in FormKeyDown and the tab arithmetic in tsMainChange with
    // it.
    for (int i = 0; i < 5; ++i) {
        QWidget* sheet = pcMain->AddPage(QString::fromLatin1(sheetNames[i]));
        sheet->setObjectName(QString::fromLatin1(sheetNames[i]));
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        const auto state = TViewState(i);
        if (state == TViewState::vs_None) {
            frmBackground1 = Main_Select::CreateBackgroundPage(sheet);
            layout->addWidget(frmBackground1);
            continue;
        }
        TMainPage* page = factory(state, sheet);
        FPages[size_t(i)] = page;
        // A factory may return null: the sheet then stays empty and its slot null, which is why
        // the users of Page() test the pointer.
        if (page) {
            layout->addWidget(page->PageWidget());
            ConnectPage(state, page);
        }
    }
    column->addWidget(pcMain, 1);

    BuildStatusBar();
    // Defaults for the hooks. The action methods test them before the call, and ApplyActionHooks
    // greys out the buttons of those that are empty, so it runs after they are set.
    OnNewProjectWizard = [this] { return NewProjectAssistant::Execute(this); };
    OnProjectAdmin = [this](bool AOrderMode) { return ProjectAdminDLG::Execute(this, AOrderMode); };
    OnOptions = [this] {
        TdlgOptionen options(this);
        options.OnChooseFile = &FileDLG::ChooseFile;
        options.Execute();
    };
    OnInfo = [this] { InfoDLG::Execute(this); };
    OnShowColorSpaceData = ShowColorSpaceData;
    OnHideHotfolder = HideBarcodeHotfolder;
    ApplyActionHooks();

    tDefocus = new QTimer(this);
    tDefocus->setObjectName(QStringLiteral("tDefocus"));
    tDefocus->setInterval(KDefocusMs);
    // The timer repeats by itself; stopping it in its own handler makes it fire once per
    // RestartDefocusTimer, so the page is not handed the focus again after another 5 seconds.
    connect(tDefocus, &QTimer::timeout, this, [this] {
        Guarded([this] {
            tDefocus->stop();
            FocusActivePage();
        });
    });

    OnOpenDocument = [](const QString& AFileName) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(AFileName));
    };
    OnShowPdf = [this](const QString& AFileName) {
        TdlgOrderPreview preview(this);
        preview.resize(800, 700);
        preview.Execute(AFileName, false);
    };

    RegisterUpd(&TForm1::updNewsletter, 0);
    RegisterUpd(&TForm1::updFullscreen, 0);
    RegisterUpd(&TForm1::updCaption, 0);
    RegisterUpd(&TForm1::updLabServices, 0);
    RegisterUpd(&TForm1::updStatusBar, 0);

    if (!Appl().DevelopMode()) {
        dxStatusBar1->setContextMenuPolicy(Qt::NoContextMenu);
        // Index 3 is lWindowSize in the list set up by BuildStatusBar; a panel inserted ahead of
        // it would be hidden in its place. Outside develop mode the menu with the window sizes
        // stays shut too.
        Panels[3]->hide();
        Panels[3]->setFixedWidth(0);
    }

    // Installed on the application, the filter sees the events of widgets in dialogs as well;
    // eventFilter sorts out by window which ones count.
    qApp->installEventFilter(this);
    Form1 = this;
}

TForm1::~TForm1()
{
    // Taken off the application first, so that events sent while the widgets are torn down no
    // longer arrive by this way.
    qApp->removeEventFilter(this);
    // A later window may have put itself into Form1; its pointer is left alone.
    if (Form1 == this)
        Form1 = nullptr;
}

// The bar has three parts: two buttons on the left, four on the right, and between them a centre
// that takes the remaining width. The centre holds a page control without visible tabs: page 0 is
// the picture, page 1 the project header, and updCaption switches by these indexes. The widths set
// here are starting values; ArrangeHeader shares out the room again when the bar is resized.
void TForm1::BuildCaptionBar()
{
    pCaption = new TQLPanel(this);
    pCaption->setObjectName(QStringLiteral("pCaption"));
    SetFotavexGradient(pCaption);
    // The small font of the program's dialogs: the header needs the room.
    pCaption->setFont(QFont(LabelMarkup::FontFamily(QStringLiteral("Arial")), 8));
    pCaption->setFixedHeight(72);
    auto* row = new QHBoxLayout(pCaption);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);

    auto* pCaptionLeft = new QWidget(pCaption);
    pCaptionLeft->setObjectName(QStringLiteral("pCaptionLeft"));
    FCaptionLeft = pCaptionLeft;
    auto* left = new QHBoxLayout(pCaptionLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(KCaptionSpacing);
    bNewProject = MakeCaptionButton(pCaptionLeft, QStringLiteral("bNewProject"), QStringLiteral("Neues Projekt ..."),
                                    QStyle::SP_FileIcon);
    bProjektVerwaltung = MakeCaptionButton(pCaptionLeft, QStringLiteral("bProjektVerwaltung"),
                                           QStringLiteral("Projekt Verwaltung ..."), QStyle::SP_DirOpenIcon);
    left->addWidget(bNewProject);
    left->addWidget(bProjektVerwaltung);
    row->addWidget(pCaptionLeft);

    auto* pCaptionCenter = new QWidget(pCaption);
    pCaptionCenter->setObjectName(QStringLiteral("pCaptionCenter"));
    // The header gives way on a small screen instead of holding the window
    // wider than the screen.
    pCaptionCenter->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FCaptionCenter = pCaptionCenter;
    auto* center = new QVBoxLayout(pCaptionCenter);
    center->setContentsMargins(8, 0, 8, 0);
    pcCaption = new TPageControl(pCaptionCenter);
    pcCaption->setObjectName(QStringLiteral("pcCaption"));
    pcCaption->SetTabsVisible(false);
    pcCaption->setFocusPolicy(Qt::NoFocus);
    QWidget* tsCaptionBG = pcCaption->AddPage(QStringLiteral("tsCaptionBG"));
    tsCaptionBG->setObjectName(QStringLiteral("tsCaptionBG"));
    auto* bgLayout = new QHBoxLayout(tsCaptionBG);
    bgLayout->setContentsMargins(0, 0, 0, 0);
    Image321 = new QLabel(tsCaptionBG);
    Image321->setObjectName(QStringLiteral("Image321"));
    Image321->setPixmap(CaptionPicture());
    bgLayout->addWidget(Image321);

    QWidget* tsCaptionProjectData = pcCaption->AddPage(QStringLiteral("tsCaptionProjectData"));
    tsCaptionProjectData->setObjectName(QStringLiteral("tsCaptionProjectData"));
    auto* header = new QHBoxLayout(tsCaptionProjectData);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(KCaptionSpacing);
    auto* pContent = new QWidget(tsCaptionProjectData);
    pContent->setObjectName(QStringLiteral("pContent"));
    auto* content = new QVBoxLayout(pContent);
    content->setContentsMargins(0, 2, 0, 0);
    content->setSpacing(2);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(KCaptionSpacing);
    // The number with the order's kind: cut with an ellipsis rather than
    // clipped when the window is too narrow for it.
    lProjectID = new TElidedLabel(pContent);
    lProjectID->setObjectName(QStringLiteral("lProjectID"));
    // The text can carry a barcode project's ID, which must not be read as markup.
    lProjectID->setTextFormat(Qt::PlainText);
    QFont idFont = lProjectID->font();
    idFont.setBold(true);
    lProjectID->setFont(idFont);
    // The name gives way first; how far the number may is set by
    // ArrangeHeader.
    lProjectID->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    eProjectName = new QLineEdit(pContent);
    eProjectName->setObjectName(QStringLiteral("eProjectName"));
    // ArrangeHeader counts on the same minimum when it shortens the number; the two have to stay
    // alike.
    eProjectName->setMinimumWidth(KNameMinWidth);
    Platform::ShowTextStart(eProjectName);
    nameRow->addWidget(lProjectID);
    nameRow->addWidget(eProjectName, 1);
    content->addLayout(nameRow);
    tsMain = new QTabBar(pContent);
    tsMain->setObjectName(QStringLiteral("tsMain"));
    tsMain->addTab(QStringLiteral(" Bildauswahl"));
    tsMain->addTab(QStringLiteral(" Kontrolle"));
    tsMain->addTab(QStringLiteral(" Laborbestellung"));
    tsMain->setFocusPolicy(Qt::NoFocus);
    tsMain->setDrawBase(false);
    // Too narrow a window shortens the captions but keeps all three tabs.
    tsMain->setElideMode(Qt::ElideRight);
    tsMain->setUsesScrollButtons(false);
    for (int i = 0; i < tsMain->count(); ++i)
        tsMain->setTabToolTip(i, tsMain->tabText(i).trimmed());
    content->addWidget(tsMain, 0, Qt::AlignLeft | Qt::AlignBottom);
    header->addWidget(pContent, 1);

    auto* togglePanel = new TTogglePanel(tsCaptionProjectData);
    // ArrangeHeader casts Panel2 back to TTogglePanel, and the six caption buttons to
    // TCaptionButton, without a check: the objects created in this method must keep these types.
    Panel2 = togglePanel;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(KPanel2Width);
    bLabCorrection = MakeToggle(Panel2, QStringLiteral("bLabCorrection"), QStringLiteral("Korrektur im Labor"));
    bLabRetusche = MakeToggle(Panel2, QStringLiteral("bLabRetusche"), QStringLiteral("Retusche im Labor"));
    bLabFreistellen = MakeToggle(Panel2, QStringLiteral("bLabFreistellen"), QStringLiteral("Freistellen im Labor"));
    bInvoiceCorrection = MakeToggle(Panel2, QStringLiteral("bInvoiceCorrection"), QStringLiteral("Korrektur Marvix"));
    bInvoiceClipping = MakeToggle(Panel2, QStringLiteral("bInvoiceClipping"), QStringLiteral("Ausschnitt setzen"));
    // The order is the one in which Arrange fills the rows.
    togglePanel->Buttons = {bLabCorrection, bLabRetusche, bLabFreistellen, bInvoiceCorrection, bInvoiceClipping};
    header->addWidget(Panel2);
    center->addWidget(pcCaption);
    row->addWidget(pCaptionCenter, 1);

    auto* pCaptionRight = new QWidget(pCaption);
    pCaptionRight->setObjectName(QStringLiteral("pCaptionRight"));
    FCaptionRight = pCaptionRight;
    auto* right = new QHBoxLayout(pCaptionRight);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(KCaptionSpacing);
    bEinstellungen = MakeCaptionButton(pCaptionRight, QStringLiteral("bEinstellungen"), QStringLiteral("Einstellungen"),
                                       QStyle::SP_FileDialogDetailedView);
    bHelp = MakeCaptionButton(pCaptionRight, QStringLiteral("bHelp"), QStringLiteral("Hilfe"),
                              QStyle::SP_DialogHelpButton);
    bBeenden = MakeCaptionButton(pCaptionRight, QStringLiteral("bBeenden"), QStringLiteral("Bearbeitung beenden"),
                                 QStyle::SP_DialogCloseButton);
    bNewsletter = MakeCaptionButton(pCaptionRight, QStringLiteral("bNewsletter"), QStringLiteral("News"),
                                    QStyle::SP_FileDialogInfoView);
    pmNewsletter = new QMenu(bNewsletter);
    pmNewsletter->setObjectName(QStringLiteral("pmNewsletter"));
    bNewsletter->setMenu(pmNewsletter);
    bNewsletter->setPopupMode(QToolButton::InstantPopup);
    bNewsletter->setEnabled(false);
    // Room for the longer of its two captions.
    static_cast<TCaptionButton*>(bBeenden)->SetRoomFor({QStringLiteral("Bearbeitung unterbrechen")});
    for (QToolButton* b : {bEinstellungen, bHelp, bBeenden, bNewsletter})
        right->addWidget(b);
    row->addWidget(pCaptionRight);

    connect(bNewProject, &QToolButton::clicked, this, [this] { Guarded([this] { aFileNewExecute(); }); });
    connect(bProjektVerwaltung, &QToolButton::clicked, this, [this] { Guarded([this] { aFileOpenExecute(); }); });
    connect(bEinstellungen, &QToolButton::clicked, this, [this] { Guarded([this] { aOptionsExecute(); }); });
    connect(bHelp, &QToolButton::clicked, this, [this] { Guarded([this] { aHelpExecute(); }); });
    connect(bBeenden, &QToolButton::clicked, this, [this] { Guarded([this] { aExitExecute(); }); });
    // clicked is not sent by setChecked, so the refresh in updLabServices cannot set off these
    // handlers.
    for (QToolButton* b : {bLabCorrection, bLabRetusche, bLabFreistellen})
        connect(b, &QToolButton::clicked, this, [this, b] { Guarded([this, b] { LabServiceClick(b); }); });
    for (QToolButton* b : {bInvoiceCorrection, bInvoiceClipping})
        connect(b, &QToolButton::clicked, this, [this, b] { Guarded([this, b] { InvoiceClick(b); }); });
    // Connected after the tabs were added, because adding the first one already sends
    // currentChanged. The signal also comes when the code sets the tab; tsMainChange tells the two
    // apart by IsUpdating.
    connect(tsMain, &QTabBar::currentChanged, this, [this](int ANewTab) { Guarded([this, ANewTab] { tsMainChange(ANewTab); }); });
    connect(eProjectName, &QLineEdit::textChanged, this,
            [this](const QString& AText) { Guarded([this, &AText] { eProjectNameChange(AText); }); });
}

void TForm1::BuildStatusBar()
{
    dxStatusBar1 = new QStatusBar(this);
    dxStatusBar1->setObjectName(QStringLiteral("dxStatusBar1"));
    dxStatusBar1->setSizeGripEnabled(false);
    setStatusBar(dxStatusBar1);

    lColorSpace = new QLabel(dxStatusBar1);
    lColorSpace->setObjectName(QStringLiteral("lColorSpace"));
    lColorSpace->setFixedWidth(200);
    lColorSpace->setTextFormat(Qt::PlainText);
    lColorSpace->installEventFilter(this);
    pbDeviceFreeStatus = new TTextProgressBar(dxStatusBar1);
    pbDeviceFreeStatus->setObjectName(QStringLiteral("pbDeviceFreeStatus"));
    pbDeviceFreeStatus->setFixedWidth(200);
    pbDeviceFreeStatus->setRange(0, 100);
    pbDeviceFreeStatus->setValue(0);
    pbDeviceFreeStatus->setTextVisible(true);
    pbDeviceFreeStatus->setMaximumHeight(16);
    lCustomer = new QLabel(dxStatusBar1);
    lCustomer->setObjectName(QStringLiteral("lCustomer"));
    lCustomer->setTextFormat(Qt::PlainText);
    lWindowSize = new QLabel(dxStatusBar1);
    lWindowSize->setObjectName(QStringLiteral("lWindowSize"));
    lWindowSize->setFixedWidth(80);
    lWindowSize->setAlignment(Qt::AlignCenter);
    bInfo = new QToolButton(dxStatusBar1);
    bInfo->setObjectName(QStringLiteral("bInfo"));
    bInfo->setFixedSize(16, 16);
    bInfo->setAutoRaise(true);
    bInfo->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    bInfo->setIconSize(QSize(14, 14));
    bInfo->setFocusPolicy(Qt::NoFocus);
    lVersion = new QLabel(dxStatusBar1);
    lVersion->setObjectName(QStringLiteral("lVersion"));
    lVersion->setFixedWidth(100);
    Panels = {lColorSpace, pbDeviceFreeStatus, lCustomer, lWindowSize, bInfo, lVersion};
    dxStatusBar1->addWidget(lColorSpace);
    dxStatusBar1->addWidget(pbDeviceFreeStatus);
    dxStatusBar1->addWidget(lCustomer, 1);
    dxStatusBar1->addWidget(lWindowSize);
    dxStatusBar1->addWidget(bInfo);
    dxStatusBar1->addWidget(lVersion);
    connect(bInfo, &QToolButton::clicked, this, [this] {
        Guarded([this] {
            if (OnInfo)
                OnInfo();
        });
    });

    pmDevelop = new QMenu(this);
    pmDevelop->setObjectName(QStringLiteral("pmDevelop"));
    const QSize sizes[] = {{800, 600}, {1024, 768}, {1280, 1024}};
    for (const QSize& s : sizes) {
        QAction* a = pmDevelop->addAction(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()));
        // The size is copied into the handler: the local s is gone by the time the menu is used.
        connect(a, &QAction::triggered, this, [this, s] {
            Guarded([this, s] {
                // A maximized or full-screen window has to become a normal one first, or the new
                // size would not show.
                if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                    setWindowState(Qt::WindowNoState);
                resize(s);
            });
        });
    }
    dxStatusBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dxStatusBar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { pmDevelop->popup(dxStatusBar1->mapToGlobal(APos)); });
}

// OnChanged of the order page is set to do nothing, while a change on the other pages refreshes
// the caption. The order page can in turn start a new project or open the project administration,
// there in order mode. A page's wish for another view goes through SetViewState, as a click on a
// tab does.
void TForm1::ConnectPage(TViewState AState, TMainPage* APage)
{
    auto selectChanged = [this](QObject*) { Upd(&TForm1::updCaption); };
    APage->OnFullscreen = [this](QObject*) { Upd(&TForm1::updFullscreen); };
    APage->OnChangeView = [this](QObject*, TViewState AViewState) { SetViewState(AViewState); };
    switch (AState) {
    case TViewState::vs_Output:
        APage->OnChanged = [](QObject*) {};
        APage->OnNewProject = [this](QObject*) { aFileNewExecute(); };
        APage->OnOpenProject = [this](QObject*) { OpenProjectAdmin(true); };
        break;
    default:
        APage->OnChanged = selectChanged;
        break;
    }
}

// updCaption calls this again, so a hook set or cleared after the construction shows on its button
// with the next refresh.
void TForm1::ApplyActionHooks()
{
    // The windows of later units come with their hooks.
    bNewProject->setEnabled(bool(OnNewProjectWizard));
    bProjektVerwaltung->setEnabled(bool(OnProjectAdmin));
    bEinstellungen->setEnabled(bool(OnOptions));
    bInfo->setEnabled(bool(OnInfo));
}

TMainPage* TForm1::Page(TViewState AState) const
{
    // No range check: AState must be one of the five values. The constructor gives vs_None no
    // page, so callers have to test for null.
    return FPages[size_t(AState)];
}

// ------------------------------------------------------------------ view state

void TForm1::SetViewState(TViewState AViewState)
{
    // Opened before the switch: without it the page guard would refuse the new sheet, and
    // setCurrentIndex below would come back through tsMainChange as if the user had clicked. It
    // also holds the requested steps until the page has been brought up to date.
    TBracket bracket(*this);
    FViewState = AViewState;
    pcMain->SetActivePageIndex(int(AViewState));
    switch (AViewState) {
    case TViewState::vs_Input:
    // The thumbnail view has no tab of its own and shares that of the selection.
    case TViewState::vs_SelThumbnail: tsMain->setCurrentIndex(0); break;
    case TViewState::vs_Edit: tsMain->setCurrentIndex(1); break;
    case TViewState::vs_Output: tsMain->setCurrentIndex(2); break;
    case TViewState::vs_None: break;
    }
    // Full screen survives only on the selection and thumbnail pages.
    if ((AViewState == TViewState::vs_None || AViewState == TViewState::vs_Edit
         || AViewState == TViewState::vs_Output)
        && Appl().Fullscreen()) {
        Appl().SetFullscreen(false);
        Upd(&TForm1::updFullscreen);
    }
    if (TMainPage* page = Page(AViewState))
        page->UpdateMain();
}

// Answers a click on a tab: tab 1 becomes view state 2, vs_Edit. During SetViewState the page may
// ask for yet another view through OnChangeView; the result tells whether tab and view still
// agree.
bool TForm1::tsMainChange(int ANewTab)
{
    // The tab set follows SetViewState.
    if (IsUpdating())
        return true;
    SetViewState(TViewState(ANewTab + 1));
    const bool allowed = tsMain->currentIndex() == int(FViewState) - 1;
    if (!allowed) {
        // In a bracket, so that the signal of this correction is not taken for a click.
        TBracket bracket(*this);
        tsMain->setCurrentIndex(FViewState == TViewState::vs_SelThumbnail ? 0 : int(FViewState) - 1);
    }
    return allowed;
}

// Does nothing on the background sheet, index 0, which has no work page.
void TForm1::FocusActivePage()
{
    const int index = pcMain->ActivePageIndex();
    if (index <= 0)
        return;
    if (TMainPage* page = Page(TViewState(index)))
        page->PageWidget()->setFocus(Qt::OtherFocusReason);
}

void TForm1::RestartDefocusTimer()
{
    tDefocus->stop();
    tDefocus->start();
}

// ------------------------------------------------------------------ refresh steps

void TForm1::updNewsletter()
{
    // clear() deletes the entries of the last run, which the menu owns, together with their
    // connections.
    pmNewsletter->clear();
    const QStringList& news = Appl().NewsList();
    for (int i = 0; i < news.size(); ++i) {
        // An "&" of the file name is shown, not taken for a hot key.
        QString caption = Main_Select::NewsletterCaption(news[i]);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = pmNewsletter->addAction(caption);
        a->setData(i);
        // The handler keeps the index, not the file name; NewsletterClick therefore checks it
        // against the list as it is at the time of the click.
        connect(a, &QAction::triggered, this, [this, i] { Guarded([this, i] { NewsletterClick(i); }); });
    }
    bNewsletter->setEnabled(!news.isEmpty());
    Upd(&TForm1::updFullscreen, &TForm1::updCaption, &TForm1::updStatusBar);
}

void TForm1::updFullscreen()
{
    // Painting rests while the window changes its state and the caption bar comes or goes. The
    // inner block ends the bracket before painting is switched on again, so steps it releases are
    // not drawn one by one.
    setUpdatesEnabled(false);
    {
        TBracket bracket(*this);
        // The wish of the application is compared with the real window state, so a second call
        // does not switch again.
        const bool fullscreen = (windowState() & Qt::WindowFullScreen) != 0;
        if (Appl().Fullscreen()) {
            // Only the state before full screen is worth returning to.
            if (!fullscreen) {
                FNoneFullscreenWindowState = windowState();
                setWindowState(Qt::WindowFullScreen);
            }
        } else if (fullscreen) {
            setWindowState(FNoneFullscreenWindowState);
        }
        Upd(&TForm1::updCaption);
    }
    setUpdatesEnabled(true);
}

// Shows the window in one of three forms: without a project the background and the picture, in
// full screen neither caption nor status bar, otherwise the header with the project's data. The
// refresh of toggles and status bar is requested afterwards in each case.
void TForm1::updCaption()
{
    // Set back first; just the last case below, with pictures in the input list, replaces it.
    bBeenden->setText(QStringLiteral("Bearbeitung beenden"));
    ApplyActionHooks();
    TProject* project = Appl().Project();
    if (project->State() == TPrjState::ps_None) {
        pCaption->show();
        dxStatusBar1->show();
        pcMain->SetActivePageIndex(int(TViewState::vs_None));
        pcCaption->SetActivePageIndex(0);
        if (TMainPage* page = Page(TViewState::vs_Edit))
            page->Reset();
    } else if (Appl().Fullscreen()) {
        pCaption->hide();
        dxStatusBar1->hide();
    } else {
        pCaption->show();
        dxStatusBar1->show();
        pcCaption->SetActivePageIndex(1);
        if (Appl().InputList()->Count() > 0)
            bBeenden->setText(QStringLiteral("Bearbeitung unterbrechen"));
        // A project without data, or data without this value, leaves the field empty.
        TDataValue* name = project->Data() ? project->Data()->GetValueByID(KProjectNameID) : nullptr;
        // Set again, the same text would move the cursor of a field being
        // edited to its end.
        if (const QString text = name ? name->AsAnsiString() : QString(); eProjectName->text() != text)
            eProjectName->setText(text);
        const auto kind = project->OrderKind();
        // An order form shows its number alone.
        const QString suffix = Main_Select::OrderKindSuffix(
            int(kind), project->IsBarcodePrj(),
            project->BarcodeProject() ? project->BarcodeProject()->PrjID() : QString());
        lProjectID->setText(project->FormatedNr() + suffix);
        FormResize();
        // The number's text may have changed, and with it the width it needs.
        ArrangeHeader();
    }
    Upd(&TForm1::updLabServices, &TForm1::updStatusBar);
}

void TForm1::updLabServices()
{
    TProject* project = Appl().Project();
    // The header is out of sight in both cases, so the toggles keep their last state until the
    // next run.
    if (project->State() == TPrjState::ps_None || Appl().Fullscreen())
        return;
    struct TService {
        QToolButton* Button;
        bool Shown;
        bool Down;
    };
    // Shown comes from the settings, Down from the project; a toggle that is not shown keeps its
    // old check mark.
    const TService services[] = {
        {bLabCorrection, Appl().ShowLabCorrection(), project->LabCorrection()},
        {bLabRetusche, Appl().ShowLabRetusche(), project->LabRetusche()},
        {bLabFreistellen, Appl().ShowLabFreistellen(), project->LabFreistellen()},
    };
    for (const TService& s : services) {
        s.Button->setVisible(s.Shown);
        if (s.Shown)
            s.Button->setChecked(s.Down);
    }
    const bool lab = Appl().LaborMode();
    bInvoiceCorrection->setVisible(lab);
    bInvoiceClipping->setVisible(lab);
    // Outside lab mode both marks are cleared, whatever the project says.
    bInvoiceCorrection->setChecked(lab && project->InvoiceCorrection());
    bInvoiceClipping->setChecked(lab && project->InvoiceClipping());
    ArrangeHeader();
}

void TForm1::ArrangeHeader()
{
    // Gives way in this order while the caption bar is short of room: the
    // spacing between the caption buttons and their one-line captions, then
    // the toggle panel down to the rows its toggles need, then the name
    // field; the number is cut last.
    auto* panel = static_cast<TTogglePanel*>(Panel2);
    const int panelWidth = Appl().LaborMode() ? KPanel2LabWidth : KPanel2Width;
    // The panel wants at least the width of two rows; panelMin is that of three, cut to panelPref
    // so that std::clamp below gets its bounds in order.
    const int panelPref = std::max(panelWidth, panel->WidthFor(2));
    const int panelMin = std::min(panelPref, panel->WidthFor(TTogglePanel::KMaxRows));
    const int number = lProjectID->sizeHint().width();
    const int name = std::max(KNameMinWidth, eProjectName->sizeHint().width());
    // The name row and the tabs lie above each other, so the wider of the two sets the need of the
    // content.
    const int content = std::max(number + KCaptionSpacing + name, tsMain->sizeHint().width());

    const std::vector<TCaptionButton*> buttons = {
        static_cast<TCaptionButton*>(bNewProject), static_cast<TCaptionButton*>(bProjektVerwaltung),
        static_cast<TCaptionButton*>(bEinstellungen), static_cast<TCaptionButton*>(bHelp),
        static_cast<TCaptionButton*>(bBeenden), static_cast<TCaptionButton*>(bNewsletter)};
    // The spacings are one gap on the left and three on the right, 4 times 6 pixels, and vanish in
    // the compact form. Both widths can be measured whatever form the buttons have at the moment.
    auto buttonsWidth = [&](bool ACompact) {
        // Two buttons on the left, four on the right.
        int w = ACompact ? 0 : 4 * KCaptionSpacing;
        for (TCaptionButton* b : buttons)
            w += ACompact ? b->minimumSizeHint().width() : b->FullSizeHint().width();
        return w;
    };
    const QMargins rowMargins = pCaption->layout()->contentsMargins();
    const QMargins centerMargins = FCaptionCenter->layout()->contentsMargins();
    // Takes off what no part can use: at a bar width of 1024 that is 8 for the row margins, 4 for
    // the two gaps between the parts, 16 for the centre's margins and 6 between header and
    // toggles, which leaves 990.
    const int room = pCaption->width() - rowMargins.left() - rowMargins.right() - 2 * pCaption->layout()->spacing()
                     - centerMargins.left() - centerMargins.right() - KCaptionSpacing;
    // Decided from the one-line widths and not from the present hints, so the same bar width and
    // captions give the same answer and the buttons cannot swing to and fro between two forms.
    const bool compact = room - buttonsWidth(false) < content + panelPref;
    for (TCaptionButton* b : buttons)
        b->SetCompact(compact);
    for (QWidget* side : {FCaptionLeft, FCaptionRight})
        side->layout()->setSpacing(compact ? 0 : KCaptionSpacing);
    const int center = room - buttonsWidth(compact);
    // An example: with panelPref 300, panelMin 210, center 700 and content 450 the clamp gives
    // 250. Two rows need 300, so RowsFor says three, and the panel shrinks to their 210; the 40
    // pixels left over go to the name field.
    int toggles = std::clamp(center - content, panelMin, panelPref);
    // Short of its full width, the panel keeps no empty room: the name
    // field has the use of it.
    if (toggles < panelPref)
        toggles = std::max(panelMin, panel->WidthFor(panel->RowsFor(toggles)));
    Panel2->setFixedWidth(toggles);
    // The fixed width may be unchanged while the set of shown toggles is not; without a resize
    // event the toggles would keep their old places.
    panel->Arrange();
    // The number keeps its width while the name field has more than its
    // least to give.
    const int nameRoom = center - Panel2->width() - number - KCaptionSpacing;
    // With a number 200 wide and 50 left for the name, the name lacks 30 of its 80, so the number
    // may shrink to 170. The label's own minimum is the lower bound.
    lProjectID->setMinimumWidth(std::max(lProjectID->minimumSizeHint().width(),
                                         nameRoom >= KNameMinWidth ? number : number - (KNameMinWidth - nameRoom)));
}

void TForm1::updStatusBar()
{
    const TProject* project = Appl().Project();
    QString colorSpace = ProfileDesc(Appl().WorkingColorSpace());
    // The project's profile goes before that of the application.
    const QString projectSpace = ProfileDesc(project->WorkingColorSpace());
    if (!projectSpace.isEmpty())
        colorSpace = projectSpace;
    // Without any profile the panel keeps its last text.
    if (!colorSpace.isEmpty())
        lColorSpace->setText(colorSpace);

    // Looks at the drive that holds the data path. If it is not valid, size and free space are 0:
    // the bar stands at 0 and the text says 0B.
    const QStorageInfo drive(Appl().DataPath());
    const int64_t free = drive.isValid() ? drive.bytesAvailable() : 0;
    const int64_t size = drive.isValid() ? drive.bytesTotal() : 0;
    pbDeviceFreeStatus->setValue(Main_Select::FreeSpacePosition(free, size));
    pbDeviceFreeStatus->setFormat(Main_Select::FreeSpaceText(drive.isValid() ? drive.rootPath() : QString(), free));

    // The customer number is filled up with zeros to six digits: 123 shows as 000123.
    if (Appl().LaborMode())
        lCustomer->setText(QStringLiteral("Kunden Nr.: %1 Taschen Nr.: %2")
                               .arg(project->PreferKdID(), 6, 10, QLatin1Char('0'))
                               .arg(project->TaschenNr()));
    else
        lCustomer->clear();
    lVersion->setText(QLUtils::GetExeVersion());
}

void TForm1::FormResize()
{
    lWindowSize->setText(QStringLiteral("%1 x %2").arg(width()).arg(height()));
}

// ------------------------------------------------------------------ actions

void TForm1::aFileNewExecute()
{
    // Holds the auto save off until the action is over, while the old project is closed and the
    // new one made.
    TAutoSaveLockGuard lock(FotavexAppl);
    if (OnHideHotfolder)
        OnHideHotfolder();
    // A declined discard stops here, whether a project is open or not.
    if (!aFileCloseExecute())
        return;
    // Kept the open project, or no new one made.
    if (Appl().Project()->IsOpen() || !OnNewProjectWizard || !OnNewProjectWizard())
        return;
    // The selection page is brought up first; then it takes over the import data of the project
    // or, without an import, runs its bSelectOpenClick.
    SetViewState(TViewState::vs_Input);
    Upd(&TForm1::updCaption);
    TMainPage* select = Page(TViewState::vs_Input);
    if (!select)
        return;
    TProject* project = Appl().Project();
    if (project->IsVeskImport())
        select->VeskImport(project->VeskImportData());
    else
        select->bSelectOpenClick();
}

void TForm1::aFileOpenExecute()
{
    OpenProjectAdmin(false);
}

// AOrderMode is passed on to the dialog; the order page asks with true, the button of the caption
// bar with false.
void TForm1::OpenProjectAdmin(bool AOrderMode)
{
    TAutoSaveLockGuard lock(FotavexAppl);
    if (OnHideHotfolder)
        OnHideHotfolder();
    if (!aFileCloseExecute())
        return;
    if (Appl().Project()->IsOpen() || !OnProjectAdmin || !OnProjectAdmin(AOrderMode))
        return;
    // Destroyed before the lock above, so the refresh steps released here still run with the auto
    // save held off.
    TBracket bracket(*this);
    SetViewState(TViewState::vs_Edit);
    Upd(&TForm1::updCaption);
}

// False means that the user kept the selection; callers have to stop then. With no project and no
// selection it still succeeds and goes to the background. Base data of an open project is written
// before the question, so it is kept whichever way the answer goes, and before Close, while the
// project is still open.
bool TForm1::aFileCloseExecute()
{
    TAutoSaveLockGuard lock(FotavexAppl);
    if (OnHideHotfolder)
        OnHideHotfolder();
    TProject* project = Appl().Project();
    TInputList* input = Appl().InputList();
    // Without a project there is no folder to write the base data into.
    if (project->IsOpen())
        input->WriteBaseData(project->FilePath());
    if (input->State() != SelConst::TInputState::is_None) {
        if (ShowMessageDlg(QStringLiteral("Selektierte Bilder wurden noch nicht eingebunden.\r\n"
                                          "Möchten Sie diese Daten verwerfen?"),
                           mtWarning, MsgDlgButtons({mbOK, mbCancel}))
            != mrOk)
            return false;
        input->Discard();
    }
    project->Close();
    SetViewState(TViewState::vs_None);
    // The four work pages are updated although none is on show, so that none still presents the
    // closed project when it next comes up.
    for (int i = 1; i < 5; ++i)
        if (TMainPage* page = Page(TViewState(i)))
            page->UpdateMain();
    Upd(&TForm1::updCaption);
    return true;
}

void TForm1::aOptionsExecute()
{
    TAutoSaveLockGuard lock(FotavexAppl);
    if (!OnOptions)
        return;
    OnOptions();
    // The dialog may have changed what the page on show and the lab toggles depend on, so both are
    // refreshed, whether it was confirmed or not.
    const int index = pcMain->ActivePageIndex();
    if (index > 0)
        if (TMainPage* page = Page(TViewState(index)))
            page->UpdateMain();
    Upd(&TForm1::updLabServices);
}

// The system's viewer comes first, the built-in preview when that fails. The wait cursor is put
// back before the preview opens, since it would otherwise stay for as long as the dialog does.
void TForm1::ShowDocument(const QString& AFileName)
{
    TWaitCursor wait;
    if (OnOpenDocument && OnOpenDocument(AFileName))
        return;
    ScreenCursor::SetDefault();
    if (OnShowPdf)
        OnShowPdf(AFileName);
}

void TForm1::aHelpExecute()
{
    TAutoSaveLockGuard lock(FotavexAppl);
    QString guide;
    {
        // The block ends the wait cursor before ShowDocument or the info window opens.
        TWaitCursor wait;
        guide = QLib4UtilsFiles::GetFirstFileName(Appl().GetSpecialPath(ftApplDataCommon),
                                                  QStringLiteral("Leitfaden.Fotavex*.pdf"),
                                                  fmAbsPath);
    }
    // The info window stands in when no guide lies in the common data folder.
    if (!guide.isEmpty() && QFileInfo::exists(guide))
        ShowDocument(guide);
    else if (OnInfo)
        OnInfo();
}

void TForm1::NewsletterClick(int ATag)
{
    TAutoSaveLockGuard lock(FotavexAppl);
    const QStringList& news = Appl().NewsList();
    if (ATag >= 0 && ATag < news.size())
        ShowDocument(news[ATag]);
}

void TForm1::aExitExecute()
{
    // Goes through closeEvent, so the button and the window's own close box end the program in the
    // same way.
    close();
}

// A button that is neither of the first two is taken for bLabFreistellen, so a further toggle
// needs its own branch in the choice of the mode and in the assignment below.
void TForm1::LabServiceClick(QToolButton* AButton)
{
    TProject* project = Appl().Project();
    if (IsUpdating() || !project->IsOpen())
        return;
    TInputList* input = Appl().InputList();
    const TServiceMode mode = AButton == bLabCorrection ? Appl().LabCorrectionMode()
                              : AButton == bLabRetusche ? Appl().LabRetuscheMode()
                                                        : Appl().LabFreistellenMode();
    // Qt has already flipped the button. With smAlways a click on a pressed toggle has just
    // released it, and this presses it again; smNever does the reverse. The state read below is
    // the corrected one.
    if (mode == TServiceMode::smAlways)
        AButton->setChecked(true);
    else if (mode == TServiceMode::smNever)
        AButton->setChecked(false);
    const bool down = AButton->isChecked();
    if (AButton == bLabCorrection) {
        project->SetLabCorrection(down);
        input->SetLabCorrection(down);
    } else if (AButton == bLabRetusche) {
        project->SetLabRetusche(down);
        input->SetLabRetusche(down);
    } else {
        project->SetLabFreistellen(down);
        // Unlike in the two cases above, the list gets the value the project reports after
        // setting, not the state of the button.
        input->SetLabFreistellen(project->LabFreistellen());
    }
    const int index = pcMain->ActivePageIndex();
    if (index > 0)
        if (TMainPage* page = Page(TViewState(index)))
            page->UpdateProjectData();
}

void TForm1::InvoiceClick(QToolButton* AButton)
{
    TProject* project = Appl().Project();
    if (IsUpdating() || !project->IsOpen())
        return;
    // No service mode applies here: the click stands as it is.
    const bool down = AButton->isChecked();
    if (AButton == bInvoiceCorrection) {
        project->SetInvoiceCorrection(down);
        Appl().InputList()->SetInvoiceCorrection(down);
    } else {
        project->SetInvoiceClipping(down);
        Appl().InputList()->SetInvoiceClipping(down);
    }
}

void TForm1::eProjectNameChange(const QString& AText)
{
    // updCaption fills the field during a refresh; that text comes from the project and must not
    // be written back as an edit.
    if (IsUpdating())
        return;
    TProject* project = Appl().Project();
    if (!project->Data())
        return;
    if (TDataValue* value = project->Data()->GetValueByID(KProjectNameID))
        value->SetAsAnsiString(AText);
    // Of the pages, the edit page is the one told of the new name at once, and just while it is on
    // show.
    if (pcMain->ActivePageIndex() == int(TViewState::vs_Edit))
        if (TMainPage* page = Page(TViewState::vs_Edit))
            page->UpdateProjectData();
}

void TForm1::StatusBarClick(const QPoint& APos)
{
    (void)APos;
    if (!OnShowColorSpaceData)
        return;
    // The texts go over in the order application, project, monitor, each empty without a valid
    // profile. The position is the upper left corner of the status bar, wherever on the panel the
    // click fell.
    OnShowColorSpaceData(ProfileDesc(Appl().WorkingColorSpace()), ProfileDesc(Appl().Project()->WorkingColorSpace()),
                         ProfileDesc(Appl().MonitorProfile()), dxStatusBar1->mapToGlobal(QPoint(0, 0)));
}

// ------------------------------------------------------------------ keys and wheel

void TForm1::FormKeyDown(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift)
{
    // Leaves out the keypad flag, so Page Up on the number pad together with Ctrl counts as well.
    const Qt::KeyboardModifiers mods =
        AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier && (AKey == Qt::Key_PageUp || AKey == Qt::Key_PageDown)) {
        // Indexed by the present view. The three tabs form a ring: Page Up leads from Input to
        // Output, Page Down from Output to Input. The entries for vs_None and the thumbnails just
        // keep the index right; the range test below keeps them from being used.
        static constexpr TViewState prev[] = {TViewState::vs_None, TViewState::vs_Output, TViewState::vs_Input,
                                              TViewState::vs_Edit, TViewState::vs_SelThumbnail};
        static constexpr TViewState next[] = {TViewState::vs_None, TViewState::vs_Edit, TViewState::vs_Output,
                                              TViewState::vs_Input, TViewState::vs_SelThumbnail};
        const bool up = AKey == Qt::Key_PageUp;
        // Zero tells eventFilter that the key is used up, also in a view that has no neighbour to
        // go to.
        AKey = 0;
        if (FViewState >= TViewState::vs_Input && FViewState <= TViewState::vs_Output)
            SetViewState((up ? prev : next)[size_t(FViewState)]);
        return;
    }
    // Keys meant for the name field stay with it; otherwise typing a name would also steer the
    // work page.
    if (ASender == eProjectName || focusWidget() == eProjectName)
        return;
    // The key goes by reference: a page that sets it to 0 has it swallowed by eventFilter.
    if (TMainPage* page = Page(FViewState))
        page->DoKeyDown(ASender, AKey, AShift);
}

// Four notches in one direction make one step, and a notch the other way starts the count anew.
// Seven notches down call bPrevClick once and leave 3 counted; one more makes the second step,
// while one up would drop them. Other views ignore the wheel here.
void TForm1::WheelNotch(int ANotches)
{
    if (FViewState != TViewState::vs_Input)
        return;
    TMainPage* select = Page(TViewState::vs_Input);
    for (; ANotches < 0; ++ANotches) {
        FWheelCountUp = 0;
        if (++FWheelCountDown == 4) {
            FWheelCountDown = 0;
            if (select)
                select->bPrevClick();
        }
    }
    for (; ANotches > 0; --ANotches) {
        FWheelCountDown = 0;
        if (++FWheelCountUp == 4) {
            FWheelCountUp = 0;
            if (select)
                select->bNextClick();
        }
    }
}

bool TForm1::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The bar already has its new width when this event comes, so ArrangeHeader can measure it;
    // false lets the bar handle the event as well.
    if (AWatched == pCaption && AEvent->type() == QEvent::Resize) {
        Guarded([this] { ArrangeHeader(); });
        return false;
    }
    if (AWatched == lColorSpace && AEvent->type() == QEvent::MouseButtonRelease) {
        const QPoint pos = static_cast<QMouseEvent*>(AEvent)->position().toPoint();
        Guarded([this, pos] { StatusBarClick(pos); });
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(AWatched);
    // Only this window's own widgets: a dialog above keeps its keys.
    if (!widget || widget->window() != this)
        return QMainWindow::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::KeyPress: {
        // The event travels up the parents while nobody takes it. Its
        // address alone does not tell: Ctrl and the key pressed with it
        // may come in one and the same place.
        // A key handed on by another window is a copy of its own: its time
        // stamp tells it from the one before.
        auto* ke = static_cast<QKeyEvent*>(AEvent);
        // A repeated delivery is passed on without acting; otherwise one key press would act once
        // for each parent it climbs to.
        if (AEvent == FLastKeyEvent && ke->key() == FLastKey && ke->modifiers() == FLastKeyModifiers
            && ke->timestamp() == FLastKeyStamp)
            break;
        FLastKeyEvent = AEvent;
        FLastKey = ke->key();
        FLastKeyModifiers = ke->modifiers();
        FLastKeyStamp = ke->timestamp();
        // A copy: FormKeyDown may set it to 0, which marks the key as used, while the event itself
        // stays as it was.
        int key = ke->key();
        // The page acts on what was on screen when the key was pressed.
        const InputTime::TScope pressed(ke);
        Guarded([&] { FormKeyDown(AWatched, key, ke->modifiers()); });
        if (key == 0)
            return true;
        // Return, Enter and Escape end the editing and go no further. Nothing has to be saved for
        // that, since eProjectNameChange takes the text over with each change.
        if (AWatched == eProjectName) {
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter || ke->key() == Qt::Key_Escape) {
                Guarded([this] { FocusActivePage(); });
                return true;
            }
            Guarded([this] { RestartDefocusTimer(); });
        }
        break;
    }
    case QEvent::KeyRelease:
        // Forgotten at the release, so that the next press is not taken for a repeated delivery.
        FLastKeyEvent = nullptr;
        break;
    case QEvent::FocusIn:
        if (AWatched == eProjectName)
            Guarded([this] { RestartDefocusTimer(); });
        break;
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(AEvent);
        // Each parent gets a copy of the same notch.
        if (qint64(we->timestamp()) == FLastWheelStamp && we->globalPosition() == FLastWheelPos)
            break;
        FLastWheelStamp = qint64(we->timestamp());
        FLastWheelPos = we->globalPosition();
        const int notches = FWheelNotches.Add(we->angleDelta().y());
        if (notches != 0)
            Guarded([this, notches] { WheelNotch(notches); });
        break;   // the wheel still reaches the control under the mouse
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(AWatched, AEvent);
}

// ------------------------------------------------------------------ show, activate, close

void TForm1::showEvent(QShowEvent* AEvent)
{
    QMainWindow::showEvent(AEvent);
    // Full screen hides and shows the window again.
    if (FShown)
        return;
    FShown = true;
    Guarded([this] { FormShow(); });
}

// The first bracket puts the background on show and closes. The second holds the steps until the
// selection is reopened and the focus is set, so the caption is brought up to date for the final
// state. A failed reopening is reported and the start goes on.
void TForm1::FormShow()
{
    {
        TBracket bracket(*this);
        pcMain->SetActivePageIndex(int(TViewState::vs_None));
    }
    TBracket bracket(*this);
    try {
        ReopenSelection();
    } catch (...) {
        AppExceptionHandler::HandleCurrent();
    }
    Upd(&TForm1::updNewsletter, &TForm1::updCaption);
    if (Appl().LaborMode())
        FileDLG::Instance().SetShellContextMenu(true);
    // A reopened selection takes the keys at once: the first Space pages on
    // instead of typing into the project name.
    FocusActivePage();
}

void TForm1::ReopenSelection()
{
    TInputList* input = Appl().InputList();
    TProject* project = Appl().Project();
    const SelectionStart::TReopened reopened = SelectionStart::Reopen(*input, *project);
    // A message can come with or without a selection; without one the background page stays.
    if (!reopened.Told.isEmpty())
        ShowMessageDlg(reopened.Told, mtWarning, MsgDlgButtons({mbOK}));
    if (!reopened.Selection)
        return;
    // A torn base-data file is named once the selection is on its page.
    QString baseData;
    // Holds back an Exception alone; another kind of error goes up to FormShow at once, before a
    // view is chosen.
    auto readBaseData = [&] {
        try {
            input->ReadBaseData(project->FilePath());
        } catch (const Exception& e) {
            baseData = e.Message();
        }
    };
    // With no pictures to go on with, the input state is set to none, so aFileCloseExecute will
    // not ask about discarding a selection, and the edit page opens.
    if (input->Count() == 0) {
        input->SetState(SelConst::TInputState::is_None);
        readBaseData();
        SetViewState(TViewState::vs_Edit);
    } else {
        // The list takes over the project's services and order kind before the base data is read
        // and the page shown.
        input->SetLabCorrection(project->LabCorrection());
        input->SetLabRetusche(project->LabRetusche());
        input->SetLabFreistellen(project->LabFreistellen());
        input->SetOrderKind(project->OrderKind());
        readBaseData();
        SetViewState(TViewState::vs_Input);
    }
    if (!baseData.isEmpty())
        throw Exception(baseData);
}

void TForm1::changeEvent(QEvent* AEvent)
{
    QMainWindow::changeEvent(AEvent);
    // Once per program run and not per window, since the flag is a global. The maximized flag is
    // added to the present state, so the other state flags are kept.
    if (AEvent->type() == QEvent::ActivationChange && isActiveWindow() && GFirstActivation) {
        GFirstActivation = false;
        Guarded([this] { setWindowState(windowState() | Qt::WindowMaximized); });
    }
    // A window activated with no field of its own chosen gives the keys to
    // the first field in its order, the project name, which swallows the
    // pose keys handed on from the hot-folder window: the page takes them.
    if (AEvent->type() == QEvent::ActivationChange && isActiveWindow()) {
        // A field that has the focus but lies on a sheet no longer shown counts as no focus.
        const QWidget* focused = focusWidget();
        if (!focused || !focused->isVisible())
            Guarded([this] { FocusActivePage(); });
    }
}

// The close is accepted in any case; no question is asked here. FClosed keeps the work of the end
// from running twice if a second close event comes.
void TForm1::closeEvent(QCloseEvent* AEvent)
{
    if (!FClosed) {
        FClosed = true;
        Guarded([this] { FormClose(); });
    }
    AEvent->accept();
}

// The order counts: first the sources of new pictures and saves are stopped, then the selection
// file and the base data are dealt with while the project is still open, and CloseProjectAtEnd
// comes last. Unlike aFileCloseExecute it does not ask about pictures not yet taken over.
void TForm1::FormClose()
{
    // Its next file would go into a selection closed under it.
    if (OnHideHotfolder)
        OnHideHotfolder();
    TInputList* input = Appl().InputList();
    input->AbortImportSelPict();
    // Not released again: nothing may save behind the end.
    Appl().LockAutoSave();
    tDefocus->stop();
    // An unfinished selection survives the end and is reopened at the next start.
    input->ResetSelectFile();
    TProject* project = Appl().Project();
    if (project->IsOpen())
        input->WriteBaseData(project->FilePath());
    Appl().CloseProjectAtEnd();
}

void TForm1::resizeEvent(QResizeEvent* AEvent)
{
    QMainWindow::resizeEvent(AEvent);
    FormResize();
}

// ------------------------------------------------------------------ the forms of the program

template <class T>
T* TApplicationForms::Create(T*& AGlobal)
{
    // The form gets no parent here; the entry in FFree deletes it. AGlobal is captured by
    // reference and must therefore outlive this object, as a global does.
    auto* form = new T();
    AGlobal = form;
    FFree.push_back([form, &AGlobal] {
        // Cleared before the delete, so that code run by the form's destructor does not find a
        // half-destroyed form there.
        AGlobal = nullptr;
        delete form;
    });
    return form;
}

// The main window is made first, so forms created after it find Form1 set, and the destructor
// frees it after the others in FFree.
TApplicationForms::TApplicationForms()
{
    // In this order; a unit adds its form here with its global.
    Create(Form1);
    Create(dlgFileDialog);
    (void)dlgShowColorSpaceData();
    (void)dlgExportAssistant();
    (void)dlgCustomCorrection();
    (void)dlgCommonData();
    (void)dlgPoseData();
    (void)dlgPictData();
    (void)dlgGetSelIndex();
    Create(dlgFXInputMessage);
    (void)dlgPoseList();
    (void)dlgGroupList();
    (void)dlgChoiceCustomer();
    (void)dlgBarcodeHotfolder();
    ConnectMainWindow();
}

TApplicationForms::~TApplicationForms()
{
    // Runs from the back, so a form goes before those created ahead of it. An entry is removed
    // after it has run.
    while (!FFree.empty()) {
        FFree.back()();
        FFree.pop_back();
    }
}

void TApplicationForms::ConnectMainWindow()
{
    // The windows of the caption bar, each set by its form's unit:
    // Form1->OnNewProjectWizard, OnProjectAdmin, OnOptions, OnInfo,
    // OnShowColorSpaceData, OnHideHotfolder.
}
