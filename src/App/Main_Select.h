#pragma once
// The main window: the caption bar with the project actions, the project
// header with the tabs of the three work pages, the work pages on a page
// control whose active page is the window's view state, and the status bar.
// It owns no data: it reads and changes the application object, its open
// project and its input list.
//
// Pages change only through SetViewState (the page control refuses every
// change outside an update bracket of the window). Keys and the mouse wheel
// are seen before the focused control, through an application event filter
// that acts only for this window's own widgets (so not while a dialog is
// open). Every handler runs through AppExceptionHandler::Guarded; every
// caption-bar action holds the automatic-save lock while it runs.
//
// The windows of other units are reached through the hooks below; a button
// whose window does not exist yet stays disabled.
#include "Data/SelConst.h"
#include "Platform/WheelNotches.h"
#include "QLib/QLib4/Common/QLUpdateOwner.h"
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTabBar;
class QTimer;
class QToolButton;
class TElidedLabel;
class TTextProgressBar;
class TMainPage;
class TPageControl;
class TQLPanel;

using SelConst::TViewState;

class TForm1 : public QMainWindow, public TQLUpdateOwner<TForm1> {
    Q_OBJECT
public:
    // Creates the page of a work view state (vs_Input .. vs_SelThumbnail)
    // on ASheet; tests give recorders.
    using TPageFactory = std::function<TMainPage*(TViewState AState, QWidget* ASheet)>;
    // The program's pages unless AFactory is given. FotavexAppl must exist.
    explicit TForm1(const TPageFactory& AFactory = {}, QWidget* AParent = nullptr);
    ~TForm1() override;

    // --- the windows of other units; unset: the button stays disabled
    // The new-project wizard; true when a project was made.
    std::function<bool()> OnNewProjectWizard;
    // The project administration; true when it opened a project.
    std::function<bool(bool AOrderMode)> OnProjectAdmin;
    std::function<void()> OnOptions;
    std::function<void()> OnInfo;
    // The colour-space pop-up at AScreenPos with the descriptions of the
    // working colour space, the project's and the monitor profile.
    std::function<void(const QString& AWorking, const QString& AProject, const QString& AMonitor,
                       const QPoint& AScreenPos)>
        OnShowColorSpaceData;
    // Hides the hot-folder window when it is visible.
    std::function<void()> OnHideHotfolder;
    // The desktop's program for a document; false when none opened it.
    std::function<bool(const QString& AFileName)> OnOpenDocument;
    // The built-in PDF preview without its bottom bar.
    std::function<void(const QString& AFileName)> OnShowPdf;

    TViewState ViewState() const { return FViewState; }
    // The only way to another page.
    void SetViewState(TViewState AViewState);
    // The page of a work view state; null for vs_None.
    TMainPage* Page(TViewState AState) const;
    // Gives the focus to the active page's frame (nothing on the background).
    void FocusActivePage();
    void RestartDefocusTimer();

    // --- the caption bar's actions
    void aFileNewExecute();
    void aFileOpenExecute();
    void OpenProjectAdmin(bool AOrderMode);
    // False when the photographer kept the unbound selection.
    bool aFileCloseExecute();
    void aOptionsExecute();
    void aHelpExecute();
    void NewsletterClick(int ATag);
    void aExitExecute();

    // Keys the window sees before the focused control; AKey 0 = consumed.
    void FormKeyDown(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift);

    // --- refresh steps, in run order
    void updNewsletter();
    void updFullscreen();
    void updCaption();
    void updLabServices();
    void updStatusBar();

    // --- components
    TQLPanel* pCaption = nullptr;
    QToolButton* bNewProject = nullptr;
    QToolButton* bProjektVerwaltung = nullptr;
    QToolButton* bEinstellungen = nullptr;
    QToolButton* bHelp = nullptr;
    QToolButton* bBeenden = nullptr;
    QToolButton* bNewsletter = nullptr;
    QMenu* pmNewsletter = nullptr;
    TPageControl* pcCaption = nullptr;
    QLabel* Image321 = nullptr;
    TElidedLabel* lProjectID = nullptr;
    QLineEdit* eProjectName = nullptr;
    QTabBar* tsMain = nullptr;
    QWidget* Panel2 = nullptr;
    QToolButton* bLabCorrection = nullptr;
    QToolButton* bLabRetusche = nullptr;
    QToolButton* bLabFreistellen = nullptr;
    QToolButton* bInvoiceCorrection = nullptr;
    QToolButton* bInvoiceClipping = nullptr;
    TPageControl* pcMain = nullptr;
    QWidget* frmBackground1 = nullptr;
    QStatusBar* dxStatusBar1 = nullptr;
    // The six panels: colour space, free space, customer, window size,
    // info button, version.
    std::array<QWidget*, 6> Panels{};
    QLabel* lColorSpace = nullptr;
    TTextProgressBar* pbDeviceFreeStatus = nullptr;
    QLabel* lCustomer = nullptr;
    QLabel* lWindowSize = nullptr;
    QToolButton* bInfo = nullptr;
    QLabel* lVersion = nullptr;
    QMenu* pmDevelop = nullptr;
    QTimer* tDefocus = nullptr;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void BuildCaptionBar();
    void BuildStatusBar();
    void ConnectPage(TViewState AState, TMainPage* APage);
    void FormShow();
    void ReopenSelection();
    void FormClose();
    void FormResize();
    void ApplyActionHooks();
    bool tsMainChange(int ANewTab);
    void WheelNotch(int ANotches);
    void LabServiceClick(QToolButton* AButton);
    void InvoiceClick(QToolButton* AButton);
    void eProjectNameChange(const QString& AText);
    // Fits the caption bar into the window's width (see the .cpp).
    void ArrangeHeader();
    void ShowDocument(const QString& AFileName);
    void StatusBarClick(const QPoint& APos);

    Qt::WindowStates FNoneFullscreenWindowState = Qt::WindowNoState;
    TViewState FViewState = TViewState::vs_None;
    int32_t FWheelCountUp = 0;
    int32_t FWheelCountDown = 0;
    std::array<TMainPage*, 5> FPages{};
    QWidget* FCaptionLeft = nullptr;
    QWidget* FCaptionCenter = nullptr;
    QWidget* FCaptionRight = nullptr;
    bool FShown = false;
    bool FClosed = false;
    // The key or wheel event last seen, so that its way up the parents is
    // not taken for a second one.
    const QEvent* FLastKeyEvent = nullptr;
    int FLastKey = 0;
    Qt::KeyboardModifiers FLastKeyModifiers;
    quint64 FLastKeyStamp = 0;
    qint64 FLastWheelStamp = -1;
    TWheelNotches FWheelNotches;
    QPointF FLastWheelPos;
};

namespace Main_Select {
// The program's work pages: a page of each work view state on ASheet.
TMainPage* CreateMainPage(TViewState AState, QWidget* ASheet);
// The page without a project.
QWidget* CreateBackgroundPage(QWidget* ASheet);
// The number suffix of the project header by order kind (six leading
// blanks); empty for order forms, whose header shows the number alone.
QString OrderKindSuffix(int AOrderKind, bool ABarcodeProject, const QString& ABarcodePrjID);
// "Laufwerk <mount point> ... frei" for AFree bytes, the unit by size.
QString FreeSpaceText(const QString& AMountPoint, int64_t AFree);
// The bar position 0..100 for AFree of ASize bytes; 0 for a drive of size 0.
int FreeSpacePosition(int64_t AFree, int64_t ASize);
// A newsletter's menu caption: its file name without the extension and
// without its first four parts separated by ".".
QString NewsletterCaption(const QString& AFileName);
}

// The main window while it exists.
extern TForm1* Form1;

// The forms the program creates once at start, the main window first; each
// is reached through its unit's global while this object lives. Freed in
// the reverse order, each global back to null.
class TApplicationForms {
public:
    TApplicationForms();
    ~TApplicationForms();
    TApplicationForms(const TApplicationForms&) = delete;
    TApplicationForms& operator=(const TApplicationForms&) = delete;

private:
    template <class T>
    T* Create(T*& AGlobal);
    // Hands the main window the other forms it opens.
    void ConnectMainWindow();

    std::vector<std::function<void()>> FFree;
};
