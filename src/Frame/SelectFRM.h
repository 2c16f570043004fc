#pragma once
// The selection page ("Bildauswahl"): the pictures of the input list while
// the background import brings them in, the current one in the centre view,
// the one before and after it beside, with the tool bars above and the pose
// tabs and the correction bars below.
//
// The page holds no pictures: the input list is the model, the page's
// bitmap cache holds rendered pictures by ID and the three views show IDs.
// Around the current picture the cache keeps a window of five weighted
// references (-2: 1, -1: 3, 0: 5, +1: 4, +2: 2), so that stepping forward
// finds the next picture already computed. A picture that is not imported
// yet is not read: the cache is told to wait, and the import is asked,
// 250 ms after the last such request, to bring the current picture and its
// neighbours first.
//
// The import reaches the page only through the input list's events on the
// main thread. Every handler that the event loop calls runs through
// AppExceptionHandler::Guarded.
//
// A tool-bar button acts only once OnClick gave it a handler; until then
// the refresh keeps it disabled.
#include "Frame/MainPageIntf.h"
#include "Frame/SelBitmapViewFRM.h"
#include "QLib/QLib4/Common/QLUpdateOwner.h"
#include "Platform/ElidedCaption.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QMainWindow;
class QMenu;
class QTabBar;
class QTimer;
class QToolBar;
class QToolButton;
class QPushButton;
class TInputList;
class TProject;
class TQLTrackBar;
class TSelPict;

class TfrmSelect : public QWidget, public TMainPage, public TQLUpdateOwner<TfrmSelect> {
    Q_OBJECT
public:
    using TQLBitmapCache = QLib4GraphicBitmapCache::TQLBitmapCache;
    using TQLBitmapItem = QLib4GraphicBitmapCache::TQLBitmapItem;

    // The application object must exist.
    explicit TfrmSelect(QWidget* AParent = nullptr);
    ~TfrmSelect() override;

    // --- TMainPage
    QWidget* PageWidget() override { return this; }
    void UpdateMain() override;
    void UpdateProjectData() override;
    void DoKeyDown(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift) override;

    // The hot folder brought pictures: refresh and show the current one.
    void UpdateHotfolder();
    // The picture that was on screen at ATime (InputTime's clock): a key
    // pressed before the hot folder's newcomer was drawn was meant for the
    // picture shown then. The current one for -1, or when the photographer
    // moved on since.
    int32_t PictShownAt(qint64 ATime) const;
    // The picture AView showed at ATime.
    int32_t ViewIDShownAt(const TSelBitmapViewFrame* AView, qint64 ATime) const;
    // Computes the hot folder's newcomer AID before the page turns to it, so
    // that it is drawn the moment it becomes current.
    void PrepareHotfolderPict(int32_t AID);
    // The hot folder read the picture AID again from its file written anew:
    // the views show the new version.
    void RereadHotfolderPict(int32_t AID);

    TInputList* InputList() const;
    TProject* Project() const;
    TQLBitmapCache* BitmapCache() const { return FBitmapCache.get(); }

    int32_t SelIndex() const { return FSelIndex; }
    // Makes the picture at AValue current (-1: none) and moves the cache's
    // reference window with it.
    void SetSelIndex(int32_t AValue);
    int32_t SelID() const { return IndexToID(FSelIndex); }
    void SetSelID(int32_t AValue) { SetSelIndex(IDToIndex(AValue)); }
    int32_t SelCount() const;
    bool IsFirst() const { return FSelIndex == 0; }
    bool IsLast() const { return SelCount() == FSelIndex + 1; }
    int32_t IndexToID(int32_t AIndex) const;
    int32_t IDToIndex(int32_t AID) const;

    // --- refresh steps, in run order
    void updPage();
    void updViewVisibility();
    void updViewIDs();
    void updLayout();
    void updChanged();
    void updPoseTabs();
    void updGroupCaption();
    void updCurrentItem();
    void updViewInfo();
    void updAllItems();
    void updEndViews();
    void updCorrection();
    void updToolbars();

    // --- cache handlers
    void BitmapCacheLoadFromStream(int32_t AID, TStream* AStream, QLib4GraphicBitmapCache::TQLLoadResult& AResult);
    void BitmapCacheDrawCustom(int32_t AID, QPainter& ACanvas, const QLib4GraphicUtils::TRect& ARect,
                               double AAngleOffset);
    void BitmapCacheTerminate(int32_t AID);
    void BitmapCacheInitBitmapItem(int32_t AID, TQLBitmapItem* AItem);
    void tImportSelPictTimer();

    // --- view and input-list handlers
    void ViewChangeSelect(TQLBitmapItem* AItem);
    void ViewChangeRetusche();
    void ViewChangeInfo();
    void InputListChange(TSelPict* APict);
    void ImportSelPictProgress(TSelPict* APict);
    void ImportSelPictEnd();

    // --- components
    QMainWindow* pSelectMainBar = nullptr;
    QToolBar* tbSelectMain = nullptr;
    QToolButton* bSelectOpen = nullptr;
    QToolButton* bSelectInsert = nullptr;
    QToolButton* bSelectAbort = nullptr;
    QToolBar* tbSelectView = nullptr;
    QToolButton* bViewReference = nullptr;
    QToolButton* bViewOne = nullptr;
    QToolButton* bViewTwo = nullptr;
    QToolButton* bViewThree = nullptr;
    QToolButton* bFullScreen = nullptr;
    QToolButton* bViewThumb = nullptr;
    QToolBar* tbSelectCommand = nullptr;
    QToolButton* bRotateLeft = nullptr;
    QToolButton* bRotateRight = nullptr;
    QToolButton* bDuplicate = nullptr;
    QToolButton* bCopy = nullptr;
    QToolButton* bPaste = nullptr;
    QToolButton* bExtern = nullptr;
    QToolButton* bRatioFlip = nullptr;
    QToolBar* tbSelectNavigation = nullptr;
    QToolButton* bFirst = nullptr;
    QToolButton* bPrev = nullptr;
    QToolButton* bIndex = nullptr;
    QToolButton* bNext = nullptr;
    QToolButton* bLast = nullptr;
    QToolButton* bJumpBackward = nullptr;
    QToolButton* bJumpVorward = nullptr;
    QWidget* pMain = nullptr;
    TSelBitmapViewFrame* frmLeftBitmapView = nullptr;
    TSelBitmapViewFrame* frmCenterBitmapView = nullptr;
    TSelBitmapViewFrame* frmRightBitmapView = nullptr;
    QWidget* pBottom = nullptr;
    QWidget* pPose = nullptr;
    QWidget* Panel6 = nullptr;
    QPushButton* bPosenliste = nullptr;
    TElidedButton* bGroup = nullptr;
    QPushButton* bGrundeinstellung = nullptr;
    QPushButton* bCorrectClear = nullptr;
    QWidget* Panel1 = nullptr;
    QToolBar* AdvToolBar3 = nullptr;
    QToolButton* AdvToolBarButton9 = nullptr;
    QToolButton* AdvToolBarButton10 = nullptr;
    QTabBar* tcPose = nullptr;
    QWidget* pDataColor = nullptr;
    TQLTrackBar* tbIntensity = nullptr;
    TQLTrackBar* tbContrast = nullptr;
    TQLTrackBar* tbSaturation = nullptr;
    TQLTrackBar* tbRed = nullptr;
    TQLTrackBar* tbGreen = nullptr;
    TQLTrackBar* tbBlue = nullptr;
    QPushButton* bHoldSave = nullptr;
    QPushButton* bHoldAdd = nullptr;
    QPushButton* bHoldSub = nullptr;
    QMenu* pmJump = nullptr;
    QMenu* pmJumpBackward = nullptr;
    QMenu* pmJumpVorward = nullptr;
    QMenu* pmPose = nullptr;
    QMenu* pmRotateLeft = nullptr;
    QMenu* pmRotateRight = nullptr;
    QMenu* pmToolBars = nullptr;
    QTimer* tImportSelPict = nullptr;

    // Gives AButton its click (run guarded) and lets the refresh enable it.
    void OnClick(QAbstractButton* AButton, std::function<void()> AHandler);

    // Adding, binding and discarding pictures (SelectFRMAdd.cpp).
    void bSelectOpenClick();
    void InsertSelection(bool AUseOnceMore);
    void AbortSelection();
    void VeskImport(const TVeskImportData* AVeskImportData) override;
    void AddFiles();
    void AddFolder();
    void StartHotfolder();
    // The right view's end page: bind, then go on as AMode says.
    void ViewInsert(SelBitmapViewFRM::TInsertMode AMode);
    // Card jobs bring their pictures through the hot folder.
    bool AddInBarcodeMode() const;
    // Asked for the folder to add; by default the platform's folder chooser.
    std::function<QString(const QString& AStartFolder)> OnChooseFolder;
    // Natural order of camera files by their names: b9 before b10.
    static void SortFileNamesNatural(QStringList& AFiles);
    // The partner's pictures: by person folder, within it Portrait, Motiv,
    // the other poses, Gruppe; case does not count.
    static QString PoseFolderSortKey(const QString& AFolderName);
    static bool VeskImportFileLess(const QString& AFile1, const QString& AFile2);
    static void SortVeskImportFiles(QStringList& AFiles);

    // Poses, groups, corrections and picture commands (SelectFRMPose.cpp).
    void AssignPose(int32_t ATabIndex);
    void ReassignCurrentGroup();
    void EditPoseList();
    void EditGroupList();
    void EditBasicSettings();
    void ClearCorrection();
    void HoldCorrection();
    void AddHoldCorrection();
    void SubHoldCorrection();
    void RotatePict(bool ARight);
    void RotateAllPicts(bool ARight);
    void FlipClippingRatio();
    void DuplicatePict();
    void CopyPictToClipboard();
    void PastePictFromClipboard();
    void EditExtern();
    // The class and value a picture of APose is filed under: the pose's own,
    // or the project's when the pose lacks either; both 0 without a pose.
    void GetAssignIDs(const class TPose* APose, int16_t& AClassID, int16_t& AValueID) const;
    // The slot path of APose by class; an empty AGroup takes the group list's
    // current group. Empty without a pose or for an unknown class.
    QString BuildAssignPath(const class TPose* APose, const QString& AGroup, int16_t AClassID) const;
    // The pose menu: "Ausschnitt zuweisen", "Pose allen Bildern zuweisen",
    // "Bearbeiten ...", on the pose of the tab right-clicked last.
    void AssignClippingToPose();
    void AssignPoseToAll();
    void EditPose();
    class TPose* PoseOnPopup() const;
    const std::array<int32_t, 6>& HoldValues() const { return FHoldValues; }
    class QAction* miAssignClipping = nullptr;
    class QAction* miAssignPoseAll = nullptr;
    class QAction* miEditPose = nullptr;
    class QAction* miRotateLeft = nullptr;
    class QAction* miRotateAllLeft = nullptr;
    class QAction* miRotateRight = nullptr;
    class QAction* miRotateAllRight = nullptr;

    // Keys, mouse and navigation (SelectFRMKeys.cpp).
    void GoFirst();
    void GoPrev();
    void GoNext();
    void GoLast();
    void JumpToMark(int32_t AMark);
    void ToggleMark(int32_t AMark);
    void ToggleViewReference();
    void CycleViewMode();
    void bJumpBackwardClick();
    void bJumpVorwardClick();
    void bViewThumbClick();
    void bFullScreenClick();
    // The mouse wheel of the main window.
    void bPrevClick() override { GoPrev(); }
    void bNextClick() override { GoNext(); }
    // "letzte Zuweisung": the last picture with a group or discarded.
    void JumpToLastAssignment();
    // "Springen zu ...".
    void JumpToNumber();
    // Refills the jump menu (index, structure, marks).
    void pmJumpPopup();
    void FillHistoryMenu(QMenu* AMenu, bool ABackward);
    // A click on a view; X, Y in its paint box.
    void ViewMouseDown(TSelBitmapViewFrame* AView, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int X, int Y);
    QMenu* miIndex = nullptr;
    QMenu* miStruktur = nullptr;
    QMenu* miMarkierung = nullptr;
    QMenu* miUmschalten = nullptr;
    QAction* letzteBearbeitung1 = nullptr;
    QAction* Springenzu1 = nullptr;
    std::array<QAction*, 9> miMarkJump{};
    std::array<QAction*, 9> miMarkToggle{};

    // The three views, left to right.
    const std::array<TSelBitmapViewFrame*, 3>& BitmapViewFrames() const { return FBitmapViewFrames; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildToolBars();
    void BuildBottom();
    void AddCacheRef();
    void ReleaseCacheRef();
    // AWork inside one update bracket of the page's cache. With
    // AProcessEvents the views get one turn of pending (non-input) events
    // before the bracket closes; the page may go during that turn.
    void CacheWork(const std::function<void()>& AWork, bool AProcessEvents = false);
    // Gives the picture's data to its cache item, when it has one.
    void PictToItem(TSelPict* APict);
    void RepaintView(TSelBitmapViewFrame* AView);
    void ArrangeToolBars();
    void SaveToolBars();
    void RestoreToolBars();
    // Enabled only when the condition holds and someone handles a click.
    static void SetActionEnabled(QAbstractButton* AButton, bool AEnabled);
    // Each command unit connects its buttons, bars and menus here, once, at creation.
    void SetupAddCommands();
    void SetupPoseCommands();
    void SetupKeyCommands();

    std::unique_ptr<TQLBitmapCache> FBitmapCache;
    std::array<TSelBitmapViewFrame*, 3> FBitmapViewFrames{};
    int32_t FSelIndex = -1;
    // The hot folder's newcomer held in the cache until the page shows it.
    int32_t FHotfolderPictID = -1;
    // The last times the hot folder turned the page, oldest first: when
    // the newcomer was drawn, the picture before and the newcomer.
    struct TTurn {
        qint64 Time = 0;
        int32_t From = -1;
        int32_t To = -1;
    };
    std::vector<TTurn> FTurns;
    bool FToolBarCustomizing = false;

    // Keys, mouse and navigation (SelectFRMKeys.cpp).
private:
    // Records the picture being left, then shows AIndex.
    void JumpToIndex(int32_t AIndex);
    void KeyDownSelect(int& AKey, Qt::KeyboardModifiers AMods, bool ANumPad);
    void FillIndexMenu();
    void FillStructureMenu();
    void FillMarkMenus();

    // Adding, binding and discarding pictures (SelectFRMAdd.cpp).
private:
    void AddStart();
    void CreateSelectList(const QStringList& AFiles);
    void DoVeskImport(const TVeskImportData* AVeskImportData);

private:
    // Poses, groups, corrections and picture commands (SelectFRMPose.cpp).
    class TPose* TabPose(int32_t ATabIndex) const;
    // The pose ID a tab carries; 0 for the discard tab.
    int32_t TabPoseID(int32_t ATabIndex) const;
    TSelPict* CurrentPict() const;
    // The picture a command acts on: the one the open pose or rotation menu
    // was opened on, else the one on screen when the key or click being
    // handled was given (PictShownAt), else the current one.
    TSelPict* CommandPict() const;
    int32_t InputPictID() const;
    void ReassignGroup(int32_t APictID);
    void tbChanged(TQLTrackBar* ABar);
    void ChangeByHoldValues(int32_t ASign);
    void PoseTabPressed(int32_t ATabIndex, Qt::MouseButton AButton, const QPoint& AGlobalPos);
    // Refuses a command that would race the background import.
    bool ImportStillRunning() const;
    // By id, so a pose deleted since the click is not reached.
    int32_t FPoseOnPopupID = 0;
    // The hot folder turns the page while a menu is open: its commands act
    // on the picture shown when it opened; -1 while none is open.
    int32_t FMenuPictID = -1;
    std::array<int32_t, 6> FHoldValues{};
};

namespace SelectFRM {
// The weights of the reference window, offsets -2 .. +2.
inline constexpr std::array<int32_t, 5> CacheRefWeights = {1, 3, 5, 4, 2};
}
