#pragma once
// The lab order page: for every group, pose and person of the open project
// the photographer ticks the product compilations the lab shall make, sets
// the order count of a person and the lab's cut-out service per node, writes
// the two free order texts and activates the order. In edit mode the same
// page builds the compilations from the lab's catalogue (OrderFRMEdit.cpp).
//
// Guarantees:
// - Everything the page shows is refreshed through its own dispatcher: the
//   27 steps run in their registration order, once per pass, so a handler
//   only requests steps and never paints or fills a list itself.
// - The page never saves the project; the application's automatic save does.
//   The auto-save lock is raised for the whole activation (every way out of
//   it lowers it again) and while the page is shown in edit mode.
// - Rows of the project tree point into the data tree; before anything that
//   may close the project (the project administration after an activation)
//   the tree drops those rows.
// - Every slot, drop and menu action runs through AppExceptionHandler.
// The data model before the page interface: it names the partner import
// data that the interface only declares.
#include "Data/Project.h"
#include "Frame/MainPageIntf.h"
#include "Frame/ProductDefHelper.h"
#include "QLib/QLib4/Common/QLUpdateOwner.h"

#include <QFont>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <memory>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMimeData;
class QModelIndex;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTabBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QCheckBox;
class QGroupBox;
class TDataObject;
class TProject;
class TQHTMLabel;
class TQLPanel;
class TQSTreeView;
class TdglOrderActivated;
class TdlgAddProdDataTemplate;
class TdlgOrderAssistant;
class TdlgOrderInfo;
class TdlgOrderPassword;
class TdlgPrepareUpload;
class TdlgThumbnail400;

namespace OrderFRM {
// State-image indexes of the compilation boxes: 0 empty, 1 ticked, 2 no
// state, 3 grayed, 4 and 5 the pressed looks; -1 none.
int StateImageOf(TOrderState AState);
// The preview line under a compilation's name for its validation result
// (AOrderMessage: what the order validation of the project says, for vrOK).
QString ProdCollectPreview(TValidateResult AResult, bool AEditMode, const QString& AOrderMessage);
// The caption hint (label markup) and its two gradient colours (RGB).
struct TCaptionHint {
    QString Markup;
    QRgb Color = 0;
    QRgb ColorTo = 0;
    // What the markup shows: the title, the body's lines, and whether the
    // hint starts with the warning image and indents its lines.
    QString Title;
    QStringList Body;
    bool Indented = false;
};
TCaptionHint CaptionHint(TValidateResult AResult, bool AEditMode);
// The hint's markup with every line that is wider than AWidth pixels
// shortened by an ellipsis (AWidth < 0: none is); *AShortened tells whether
// one was. The caption panel keeps its height, so in a narrow window the
// lines are shortened instead of wrapping below its edge.
QString CaptionHintMarkup(const TCaptionHint& AHint, int AWidth, bool* AShortened = nullptr);
// The hint as plain text in lines, for the tool tip of a shortened hint.
QString CaptionHintText(const TCaptionHint& AHint);
// The label markup of the Quorra note under the compilation list.
QString QuorraHinweisMarkup();
// The template button's caption for an order kind.
QString ProductTemplateCaption(const TProject* AProject);
// The font the page's texts name: Tahoma, or its stand-in.
QFont Tahoma(int APointSize, bool ABold = false);
// Adds a column's head, 30 pixels high with the caption in bold on the left,
// to AColumnLayout; the column's buttons go into the returned row, whose
// parent widget is the head.
QHBoxLayout* ColumnHead(QWidget* AColumn, QBoxLayout* AColumnLayout, const QString& ACaption);
}

class TfrmOrder : public QFrame, public TMainPage, public TQLUpdateOwner<TfrmOrder> {
    Q_OBJECT
public:
    // Roles of the compilation rows.
    static constexpr int ProdCollectRole = Qt::UserRole + 10;   // TProdCollect*
    static constexpr int StateImageRole = Qt::UserRole + 11;    // int, see StateImageOf
    static constexpr int PreviewRole = Qt::UserRole + 12;       // QString
    static constexpr int ObjectRole = Qt::UserRole + 13;        // product rows: TProduct* / helper item

    explicit TfrmOrder(QWidget* AOwner = nullptr);
    ~TfrmOrder() override;

    // --- TMainPage
    QWidget* PageWidget() override { return this; }
    void UpdateMain() override;
    void UpdateProjectData() override;
    void DoKeyDown(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift) override;
    void Reset() override {}

    TProject* Project() const;
    bool QuorraEnable() const;
    bool QuorraMode() const;
    bool EditMode() const { return FEditMode; }
    void SetEditMode(bool AValue);
    TProdData* CurProdData() const { return FCurProdData; }
    TDataObject* CurDataObject() const { return FCurDataObject; }
    TProdCollect* CurProdCollect() const { return FCurProdCollect; }
    bool Thumbnail400Visible() const { return FThumbnail400Visible; }
    TProductDefHelper* ProductDefHelper() const { return FProductDefHelper.get(); }

    // --- the page's dialogs, made on first use and kept
    TdlgOrderInfo* dlgOrderInfo();
    TdlgOrderPassword* dlgOrderPassword();
    TdglOrderActivated* dglOrderActivated();
    TdlgPrepareUpload* dlgPrepareUpload();
    TdlgThumbnail400* dlgThumbnail400();
    TdlgAddProdDataTemplate* dlgAddProdDataTemplate();
    TdlgOrderAssistant* dlgOrderAssistant();

    // --- handlers
    void bOrderInfoClick();
    void bActivateOrderClick();
    void bEditModeClick();
    void bOrderClick();
    void bDoOnlineOrderClick();
    void bFullScreenClick();
    // The order wizard on the default order template; no control of the
    // page opens it.
    void bOrderPropertiesClick();
    void tlProjectSelectionChanged();
    void tlcProjectOrderCountPropertiesEditValueChanged(TDataObject* AObject, int AValue);
    void tlcProjectFreistellenPropertiesChange(Qt::CheckState ANewState);
    void pmProjectPopup();
    void miSelectAllCurrentClick();
    void miShowAllGroupClick();
    void miShowAllGroupPoseClick();
    void tcProductTabChange();
    void pProductResize();
    void pProductCaptionResize();
    void pProductCollectionResize();
    void tlProductCollectionMouseDown(const QPoint& APos, Qt::MouseButton AButton);
    void tlProductCollectionMouseMove(const QPoint& APos);
    void tlProductCollectionMouseUp(const QPoint& APos);
    void tlProductCollectionSelectionChanged();

    void DoActivateOrder();
    void CheckAndPrepareUpload();
    void ToggleFullscreen();
    void ShowOrderAssistant();

    // --- editing (OrderFRMEdit.cpp)
    void AddProdCollect();
    void DeleteProdCollect();
    void RenameProdCollect();
    void MoveProdCollectUp();
    void MoveProdCollectDown();
    void tlProductCollectionNameEditValueChanged(const QString& AText);
    void DeleteProduct();
    void MoveProductUp();
    void MoveProductDown();
    void pmProductListPopup(const QPoint& APos);
    void lbProductListMouseDown(const QPoint& APos, Qt::MouseButton AButton);
    bool lbProductListDragOver(QObject* ATarget, const QMimeData* AMime);
    void lbProductListDragDrop(QObject* ATarget, const QMimeData* AMime, const QPoint& APos);
    void lbProductListStartDrag();
    bool lbProductDefDragOver(const QMimeData* AMime);
    void lbProductDefDragDrop(const QMimeData* AMime);
    void EndDragProductDelete(TProduct* AProduct);
    void lbProductDefMouseDown(const QPoint& APos, Qt::MouseButton AButton);
    void ProductDefStartDrag();
    void ShowThumbnail400(int Y, const QImage& ABitmap);
    void Thumbnail400Hide();
    void PopupDefNodeMenu(const QList<QPair<QString, int32_t>>& AList, const TIDList& AExclude, bool ASurface,
                          int ARow, const QPoint& AGlobalPos);
    void miSurfaceClick(int ARow, int32_t AID);
    void miColorTypClick(int ARow, int32_t AID);
    void PopupFreistellenProductMenu(int ARow, const QPoint& AGlobalPos);
    void ShowFreistellenBorderList(int ARow, const QPoint& APos);
    void lbFreistellenBorderClick();
    void HideFreistellenBorderList();
    void lbProductGroupDefClick();
    void cgProductGroupKlassenPropertiesChange();
    void bSaveProductClassClick();
    void miEinstellungspeichern1Click();
    void pProductDefClose();
    void pmProductTemplatePopup();
    void LoadProductTemplate(const QString& AName);
    void SaveProductTemplate();
    void DeleteProductTemplate(const QString& AName);
    bool IsProductClassChecked(const QString& AKlasse) const;

    // --- refresh steps, in registration order
    void updProdData();
    void updProjectTree();
    void updFreistellenColumn();
    void updProductTab();
    void updProjectValues();
    void updProdCollectList();
    void updStandardProdCollects();
    void updQuorraProdCollects();
    void updProjectSelection();
    void updCurDataObject();
    void updProdCollectRows();
    void updStandardProdCollectRows();
    void updQuorraProdCollectRows();
    void updProdCollectFocus();
    void updStandardProdCollectFocus();
    void updQuorraProdCollectFocus();
    void updEditMode();
    void updProductList();
    void updStandardProductList();
    void updQuorraProductList();
    void updProductClasses();
    void updProductGroupDef();
    void updProductGroupDefWidth();
    void updProductDef();
    void updCaption();
    // Puts the caption hint into the label at its present width.
    void FitCaption();
    void updProdCollectWidth();
    void updButtons();

    // --- controls
    QSplitter* AdvSplitter2 = nullptr;
    QWidget* Panel1 = nullptr;
    TQSTreeView* tlProject = nullptr;
    QMenu* pmProject = nullptr;
    QAction* miSelectAllCurrent = nullptr;
    QAction* miSelectAllCurrentSeparator = nullptr;
    QAction* miShowAllGroup = nullptr;
    QAction* miShowAllGroupPose = nullptr;
    QWidget* pProduct = nullptr;
    TQLPanel* pProductCaption = nullptr;
    TQHTMLabel* lProductCaption = nullptr;
    QToolButton* bOrderInfo = nullptr;
    QToolButton* bActivateOrder = nullptr;
    QTabBar* tcProductTab = nullptr;
    QWidget* pProductArea = nullptr;
    QWidget* pProductCollection = nullptr;
    QToolButton* bEditMode = nullptr;
    QToolBar* tbOrderEdit = nullptr;
    QToolButton* bAddProductCollection = nullptr;
    QToolButton* bDeleteProductCollection = nullptr;
    QToolButton* bProductTemplate = nullptr;
    QTreeView* tlProductCollection = nullptr;
    QStandardItemModel* mProductCollection = nullptr;
    TQHTMLabel* lQuorraHinweis = nullptr;
    QWidget* pProductList = nullptr;
    TQHTMLabel* lProductListEmpty = nullptr;
    QListWidget* lbProductList = nullptr;
    QWidget* pProductDef = nullptr;
    QToolButton* bProductDefClose = nullptr;
    QWidget* pProductGroupDef = nullptr;
    QGroupBox* cgProductGroupKlassen = nullptr;
    QToolButton* bSaveProductClass = nullptr;
    QListWidget* lbProductGroupDef = nullptr;
    QListWidget* lbProductDef = nullptr;
    QListWidget* lbFreistellenBorder = nullptr;
    QMenu* pmProductCollect = nullptr;
    QMenu* pmProductList = nullptr;
    QMenu* pmProductData = nullptr;
    QMenu* pmProductTemplate = nullptr;
    QMenu* pmSaveProductClass = nullptr;

    // The row of the compilation list that shows ACollect; -1 when none.
    int ProdCollectRow(const TProdCollect* ACollect) const;
    TProdCollect* ProdCollectOfRow(int ARow) const;
    // The state-image box of a compilation row (viewport coordinates).
    QRect StateImageRect(int ARow) const;
    // The class check boxes of the picker, in order.
    const std::vector<QCheckBox*>& ProductClassBoxes() const { return FClassBoxes; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    // Commits the compilation name still open in its editor.
    void CommitProdCollectEditor();
    // Holds the auto-save lock exactly while the page is shown in edit mode.
    void SyncAutoSaveLock();
    void BuildControls();
    void BuildEditControls();
    // The edit mode's share of eventFilter; true when it consumed the event.
    bool EditEventFilter(QObject* AWatched, QEvent* AEvent);
    void SetStateImage(int ARow, int AIndex);
    int StateImageAt(const QPoint& APos) const;
    void FocusProdCollectRow(int ARow);
    void InvalidateTree();
    // The compilation that the drop or click is about is neither an online-shop
    // nor a picture-upload one.
    static bool IsGeneratedCollect(const TProdCollect* ACollect);
    TProduct* ProductOfRow(int ARow) const;
    void StartProductDrag(QWidget* ASource, void* AData, const QImage& ABitmap);

    std::unique_ptr<TProductDefHelper> FProductDefHelper;
    TProdData* FCurProdData = nullptr;
    TDataObject* FCurDataObject = nullptr;
    TProdCollect* FCurProdCollect = nullptr;
    int FTrackRow = -1;
    int FTrackState = -1;
    bool FEditMode = false;
    bool FAutoSaveLocked = false;
    bool FThumbnail400Visible = false;
    bool FCaptionReplaced = false;
    // The hint the caption shows (none while its title is empty).
    OrderFRM::TCaptionHint FCaptionHint;
    // Set once every control exists; events before that are the widgets' own.
    bool FBuilt = false;
    QPoint FProductDragStart;
    bool FProductDragArmed = false;
    int FBorderRow = -1;
    std::vector<QCheckBox*> FClassBoxes;

    std::unique_ptr<TdlgOrderInfo> FOrderInfoDlg;
    std::unique_ptr<TdlgOrderPassword> FOrderPasswordDlg;
    std::unique_ptr<TdglOrderActivated> FOrderActivatedDlg;
    std::unique_ptr<TdlgPrepareUpload> FPrepareUploadDlg;
    std::unique_ptr<TdlgThumbnail400> FThumbnail400Dlg;
    std::unique_ptr<TdlgAddProdDataTemplate> FAddTemplateDlg;
    std::unique_ptr<TdlgOrderAssistant> FOrderAssistantDlg;
};

namespace OrderFRM {
// The program's order page on a main-window sheet.
TMainPage* CreateOrderPage(QWidget* ASheet);
}
