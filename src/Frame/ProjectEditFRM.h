#pragma once
// The page " Kontrolle": the open project's tree of groups, poses and person
// pictures with the prints ordered per picture, the project's and the
// person's data, and the large picture of one person picture.
//
// - The page holds no project of its own: every refresh reads the
//   application's open project again, so a closed or reopened project never
//   leaves a stale pointer behind (Reset forgets the current object).
// - Every handler runs through AppExceptionHandler::Guarded; a refused name
//   keeps the old name and shows why through the application's handler.
// - Changes of the tree (add, delete, move, sort, export) hold the
//   automatic-save lock, so a save never writes a half-changed tree.
// - The refresh steps run in their registration order at the end of the
//   outermost update bracket; queued calls stand in for the page's two
//   window messages (follow the selection; focus and edit a new node).
#include "Frame/MainPageIntf.h"
#include "QLib/QLib4/Common/QLUpdateOwner.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"

#include <QWidget>
#include <QPoint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QMenu;
class QMimeData;
class QTimer;
class TPict;
class TPictDragObject;
class TThumbnailGrid;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QSplitter;
class TBitmapViewFrame;
class TDataObject;
class TfrmHInt;
class TProject;
class TQLICCProfile;
class TStream;
class QPainter;
class TPropertyGrid;
class TQHTMLabel;
class TQSTreeView;
class TSelPict;
class QStandardItem;

class TfrmProjectEdit : public QWidget, public TMainPage, public TQLUpdateOwner<TfrmProjectEdit> {
    Q_OBJECT
public:
    // Row tags of the grids that edit no data value.
    enum : int {
        TagTeilauftragIndex = 1001,
        TagTeilauftraege = 1002,
        TagANr = 1003,
        TagKNr = 1004,
        TagLaborKundenNr = 101,
        TagLaborTaschenNr = 102,
    };
    // Pages of pcObjectData.
    enum : int { PageProject = 0, PageGroup = 1, PagePose = 2, PagePict = 3, PageEmpty = 4 };

    explicit TfrmProjectEdit(QWidget* AParent = nullptr);
    ~TfrmProjectEdit() override;

    // --- TMainPage
    QWidget* PageWidget() override { return this; }
    void UpdateMain() override;
    void UpdateProjectData() override;
    void DoKeyDown(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift) override;
    void Reset() override;

    TProject* Project() const;
    TDataObject* CurDataObject() const { return FCurDataObject; }
    TSelPict* CurPict() const { return FCurPict; }

    // The picture file of a new person picture; empty = cancelled. The
    // program's file picker unless a test replaces it.
    std::function<QString()> OnAskPictFile;
    // The export of the pictures below the current object; set by the
    // export wizard's unit. Unset: bExtern stays disabled.
    std::function<void(TfrmProjectEdit* APage, bool ASingle)> OnExport;

    // --- components (named as the photographer's pages know them)
    QWidget* Panel1 = nullptr;
    QSplitter* AdvSplitter1 = nullptr;
    QWidget* tbProjectMain = nullptr;
    QToolButton* bObjAdd = nullptr;
    QToolButton* bObjDelete = nullptr;
    QToolButton* bObjMoveUp = nullptr;
    QToolButton* bObjMoveDown = nullptr;
    QToolButton* bExtern = nullptr;
    QToolButton* bObjSortGroup = nullptr;
    TQSTreeView* tlProject = nullptr;
    QWidget* pContent = nullptr;
    QWidget* pProductCaption = nullptr;
    TQHTMLabel* lCaption = nullptr;
    QPushButton* bViewOrder = nullptr;
    QCheckBox* cbLabRetusche = nullptr;
    QCheckBox* cbLabFreistellen = nullptr;
    QStackedWidget* pcObjectData = nullptr;
    QWidget* tsProjectData = nullptr;
    QWidget* tsGroupData = nullptr;
    QWidget* tsPoseData = nullptr;
    QWidget* tsPictData = nullptr;
    QWidget* tsEmpty = nullptr;
    TPropertyGrid* vgProjectData = nullptr;
    TPropertyGrid* vgProjectDataLaborMode = nullptr;
    TQHTMLabel* lProjectInfo = nullptr;
    TPropertyGrid* vgPersonData = nullptr;
    TBitmapViewFrame* bvPictFrame = nullptr;
    QWidget* tbPict = nullptr;
    QToolButton* bPictLoad = nullptr;
    QToolButton* bPictSave = nullptr;
    QToolButton* bPictCopy = nullptr;
    QToolButton* bPictPaste = nullptr;
    QToolButton* bPictRotateRight = nullptr;
    QToolButton* bPictRotateLeft = nullptr;
    QToolButton* bPictPreferences = nullptr;
    QToolButton* bQRCodeBearbeiten = nullptr;
    QToolButton* bQRCodeClear = nullptr;
    // The hint frame for refused characters while a name is typed; null
    // when not shown.
    TfrmHInt* HintFrame() const { return FHIntFrame.get(); }

    // --- operations of the buttons (also the keys of the tree)
    void bObjAddClick();
    void bObjDeleteClick();
    void bObjMoveUpClick();
    void bObjMoveDownClick();
    void bObjSortGroupClick();
    void bViewOrderClick();
    // "Bilder exportieren.": the pictures below the current object through
    // the export wizard.
    void ExportPictures();

    // The name check of group and pose names; raises with the message.
    static void CheckName(const QString& AText, const TDataObject* AObject);
    // The characters a group or pose name may hold.
    static bool IsNameChar(QChar AChar);
    // The text of the project information label.
    QString ProjectInfoHTML() const;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void BuildTree();
    void BuildContent();
    void BuildProjectPage();
    void BuildPictPage();
    // The thumbnail views with their drag and drop (ProjectEditFRMThumbs.cpp) and
    // the picture tool bar's operations (ProjectEditFRMPict.cpp) connect themselves here.
    void SetupThumbnails();
    void SetupPictCommands();

    // Refresh steps.
    void updFillTree();
    void updRebuildTree();
    void updCacheBounds();
    void updSelection();
    void updProjectData();
    void updGroupData();
    void updGroupThumbs();
    void updPoseData();
    void updPoseThumbs();
    void updPersonData();
    void updPictItem();
    void updCaption();
    void updMovedNodes();
    void NoteDragSources(const std::vector<TDataObject*>& AList);
    void updTreeCaptions();
    void updButtons();
    void updChanged();

    void PostSelection();
    void PostEditNewNode();
    void vgDataEdited(TPropertyGrid* AGrid, int ARow);
    void LaborModeEdited(int ARow, const QVariant& AValue);
    void NameEdited(TDataObject* AObject, const QString& AText);
    void PoseComboChanged(TDataObject* AObject, const QString& AText, bool ACheckSiblings);
    void TreeKeyPress(QKeyEvent* AEvent, bool& AHandled);
    void ShowNameHint();
    void FreeHint();
    void ReleaseCurPict();
    QStandardItem* FocusedNode() const;
    void RefreshThumbPages();

    std::unique_ptr<QLib4GraphicBitmapCache::TQLBitmapCache> FBitmapCache;
    TDataObject* FCurDataObject = nullptr;
    TSelPict* FCurPict = nullptr;
    int32_t FCurPictID = -1;
    std::unique_ptr<TfrmHInt> FHIntFrame;
    QLabel* lGroupInfo = nullptr;
    QLabel* lPoseInfo = nullptr;
    bool FPostedSelection = false;

    // --- thumbnails of groups and poses, drag and drop (ProjectEditFRMThumbs.cpp)
public:
    enum class TDragMoveTyp { dmNone, dmLeft, dmRight, dmUp, dmDown };
    // A point of a thumbnail view: the thumbnail under it, what a drag from
    // there carries and, for a drop, before which object and into which pose.
    struct TDragInsertData {
        int ThumbIndex = -1;
        int Row = -1;
        int Col = -1;
        int32_t PictID = -1;
        TPict* Pict = nullptr;
        TDataObject* DataObject = nullptr;
        std::vector<TDataObject*> SelectList;
        TDataObject* Parent = nullptr;
        int XCenterOff = 0;
        int YCenterOff = 0;
    };
    TDragInsertData GetDragInsertData(TThumbnailGrid* AView, int X, int Y, bool ADrop) const;
    // The end of every drag of the page.
    void EndDrag();
    TDragMoveTyp DragMoveTyp() const { return FDragMoveTyp; }

    QWidget* pbGroupPoseName = nullptr;
    TThumbnailGrid* imvGroupThumb = nullptr;
    TThumbnailGrid* imvPoseThumb = nullptr;
    QMenu* pmThumbnail = nullptr;
    QAction* mDuplizieren = nullptr;
    QAction* mLoeschen = nullptr;
    QTimer* tDragMove = nullptr;

    // Runs a drag the page started (QDrag's nested loop unless replaced).
    std::function<void(TPictDragObject& ADrag)> OnExecuteDrag;

private:
    friend class TProjectEditThumbFilter;
    bool ThumbViewEvent(TThumbnailGrid* AView, QEvent* AEvent);
    bool PoseNameEvent(QEvent* AEvent);
    bool TreeViewportEvent(QEvent* AEvent);
    void StartThumbDrag(TThumbnailGrid* AView, const QPoint& APos);
    bool ThumbDragOver(TThumbnailGrid* AView, const QPoint& APos, const QMimeData* AMime);
    bool ThumbDragDrop(TThumbnailGrid* AView, const QPoint& APos, const QMimeData* AMime);
    bool TreeDragOver(const QPoint& APos, const QMimeData* AMime) const;
    bool TreeDragDrop(const QPoint& APos, const QMimeData* AMime);
    bool PoseNameDragDrop(const QPoint& APos, const QMimeData* AMime);
    bool CardCheck(const std::vector<TDataObject*>& AList, TDataObject* ATarget) const;
    bool ProductCheck(const std::vector<TDataObject*>& AList, TDataObject* ADst);
    void RunDrag(TPictDragObject& ADrag);
    void TeardownThumbnails();
    void DragMoveTimer();
    void ThumbDoubleClick(TThumbnailGrid* AView, int AIndex);
    void DuplicateThumb();
    void DeleteThumbs();
    void FillThumbs(TThumbnailGrid* AView, const std::vector<std::vector<TDataObject*>>& ARows);
    void PaintPoseNames();
    TThumbnailGrid* ActiveThumbView() const;
    void RequestThumbsOf(TThumbnailGrid* AView);
    TDataObject* ThumbObject(TThumbnailGrid* AView, int AIndex) const;

    struct TThumbSource;
    std::shared_ptr<TThumbSource> FThumbSource;
    std::unique_ptr<QObject> FThumbFilter;
    QPoint FMouseDownPos;
    bool FPrepareStartDrag = false;
    std::vector<int> FSelectedThumbIDs;
    // Every parent a drag took objects from: a selection may span poses.
    std::vector<TDataObject*> FDragSrcParents;
    TDataObject* FDragDstParent = nullptr;
    TDragMoveTyp FDragMoveTyp = TDragMoveTyp::dmNone;
    TThumbnailGrid* FMenuView = nullptr;
    QPoint FMenuPos;
    QPoint FTreePressPos;
    bool FTreePrepareDrag = false;

    // --- the large picture and its tool bar (ProjectEditFRMPict.cpp)
public:
    QToolButton* bExternSingle = nullptr;
    QToolButton* bPictDuplicate = nullptr;
    QToolButton* bRatioFlip = nullptr;

    // Replace from a file: the picture file chosen; empty = cancelled.
    std::function<QString()> OnAskReplaceFile;
    // Save: the file to write (its extension picks the format); empty = cancelled.
    std::function<QString()> OnAskSaveFile;
    // The QR-code dialog on ACode; true for OK, ACode then holds the new code.
    std::function<bool(QString& ACode)> OnEditQRCode;

    void bPictLoadClick();
    void bPictPasteClick();
    void bPictCopyClick();
    void bPictSaveClick();
    void bPictRotateRightClick();
    void bPictRotateLeftClick();
    void bRatioFlipClick();
    void bPictPreferencesClick();
    void bPictDuplicateClick();
    void bQRCodeBearbeitenClick();
    void bQRCodeClearClick();

private:
    void LoadViewFromStream(int32_t AID, TStream* AStream, QLib4GraphicBitmapCache::TQLLoadResult& AResult);
    void DrawOverlay(int32_t AID, QPainter& ACanvas, const QLib4GraphicUtils::TRect& ARect, double AAngleOffset);
    void CacheTerminate(int32_t AID);
    void ChangeSelect(QLib4GraphicBitmapCache::TQLBitmapItem* AItem);
    void updPictButtons();
    // Writes ABitmap as the current picture's new content, keeping its id and
    // its place in the tree; ASourceFileName is recorded as where it came from.
    void ReplaceCurPict(const std::function<QLib4GraphicUtils::TBitmap32()>& ABitmap, const QString& ASourceFileName);
    // The project's working colour space when it is not sRGB; else null.
    TQLICCProfile* WorkingSpaceUnlessSRGB() const;
    void SetupPoseNameEditors();
    // Called by the destructor: nothing of the cache or the tree calls back.
    void DetachPictCommands();
};
