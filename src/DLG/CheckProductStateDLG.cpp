/*
 * Compares the order states of pictures with those of the pose they join, and settles differences
 * silently or through the dialog. Both Execute forms store sources, destination and mode, then
 * call Run, which leaves early where there is nothing to compare, has FillRows build one row per
 * product compilation, and judges the rows. A true result lets the caller go on, whether or not a
 * window appeared. The tree is the shared state: Run and ApplyDialog read the compilation id and
 * the states back from its rows, so FillRows must come first.
 */
#include "DLG/CheckProductStateDLG.h"
#include "DLG/FormInstance.h"
#include "Data/Product.h"
#include "Data/QSRoot.h"
#include "Platform/ElidedCaption.h"
#include "Platform/AppExceptionHandler.h"
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// os_None and os_Unchecked both end as an empty box, so a state cannot be recovered from the box
// alone. That is why the rows also keep the exact state under Qt::UserRole.
Qt::CheckState ToCheck(TOrderState AState)
{
    switch (AState) {
    case TOrderState::os_Checked:
        return Qt::Checked;
    case TOrderState::os_Grayed:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

// Yields an empty list when ADst is null, its root is not a TQSRoot or there is no product data.
// Run then gets no rows, finds no difference and returns true without a window.
std::vector<const IQSProdCollect*> ProjectCollects(TDataObject* ADst)
{
    std::vector<const IQSProdCollect*> result;
    auto* root = ADst ? dynamic_cast<TQSRoot*>(ADst->Root()) : nullptr;
    TProdData* data = root ? root->ProdData() : nullptr;
    if (!data)
        return result;
    for (int i = 0; i < data->Count(); ++i)
        if (const TProdCollect* c = data->GetProdCollect(i))
            result.push_back(c);
    return result;
}
}

TdlgCheckProductState::TdlgCheckProductState(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgCheckProductState"));
    setWindowTitle(QStringLiteral("Bestelldaten"));
    // Without a close button in the title bar the photographer has to leave through the dialog's
    // own controls.
    setWindowFlags(windowFlags() & ~(Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                                     Qt::WindowContextHelpButtonHint));
    resize(398, 228);
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(8, 8, 8, 8);
    lInfo = new QLabel(Client());
    lInfo->setObjectName(QStringLiteral("lInfo"));
    lInfo->setTextFormat(Qt::PlainText);
    lInfo->setWordWrap(true);
    lInfo->setText(QStringLiteral("Die Bilder der Pose weisen abweichende Bestelldaten auf. Bitte prüfen Sie den "
                                  "Sachverhalt, und korrigieren Sie ggf. die Bestelldaten."));
    layout->addWidget(lInfo);
    cxTreeList1 = new QTreeWidget(Client());
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setColumnCount(4);
    cxTreeList1->setHeaderLabels(
        {QStringLiteral("Bild"), QStringLiteral("Pose"), QStringLiteral("Produktzusammenstellung"), QString()});
    // The hidden column carries the compilation id as a number, which Run and ApplyDialog need to
    // write states back.
    cxTreeList1->setColumnHidden(cxTreeList1Column4, true);
    cxTreeList1->setRootIsDecorated(false);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Platform::ShowWholeTexts(cxTreeList1);
    cxTreeList1->header()->setStretchLastSection(false);
    cxTreeList1->header()->setSectionResizeMode(cxTreeList1Column3, QHeaderView::Stretch);
    layout->addWidget(cxTreeList1, 1);
    // A click on "Bild" toggles between checked and unchecked only: grayed
    // is what the rows start with when the pictures disagree.
    connect(cxTreeList1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* AItem, int AColumn) {
        AppExceptionHandler::Guarded([&] {
            // setCheckState below would raise itemChanged again and re-enter this handler; the
            // blocker prevents that.
            const QSignalBlocker block(cxTreeList1);
            if (AColumn == colPict && AItem->checkState(colPict) == Qt::PartiallyChecked)
                AItem->setCheckState(colPict, Qt::Checked);
            // "Pose" only shows what the pose orders.
            if (AColumn == colPose)
                AItem->setCheckState(colPose, ToCheck(TOrderState(AItem->data(colPose, Qt::UserRole).toInt())));
            Upd(&TdlgFotavex::updButtons);
        });
    });
}

TdlgCheckProductState::~TdlgCheckProductState() = default;

// os_None has no vote: checked with none gives checked, checked with unchecked gives grayed. An
// empty list, or one of nothing but os_None, gives os_None.
TOrderState TdlgCheckProductState::CombinedState(const std::vector<TDataObject*>& AObjects, int32_t AProdCollectID)
{
    bool grayed = false, checked = false, unchecked = false;
    for (const TDataObject* o : AObjects) {
        switch (o->GetState(AProdCollectID)) {
        case TOrderState::os_Grayed:
            grayed = true;
            break;
        case TOrderState::os_Checked:
            checked = true;
            break;
        case TOrderState::os_Unchecked:
            unchecked = true;
            break;
        case TOrderState::os_None:
            break;
        }
    }
    if (grayed || (checked && unchecked))
        return TOrderState::os_Grayed;
    if (checked)
        return TOrderState::os_Checked;
    if (unchecked)
        return TOrderState::os_Unchecked;
    return TOrderState::os_None;
}

// Reads what the box shows now, not the stored starting state, and so never returns os_None: a row
// that began as none reads as unchecked.
TOrderState TdlgCheckProductState::RowState(const QTreeWidgetItem* AItem, int AColumn)
{
    switch (AItem->checkState(AColumn)) {
    case Qt::Checked:
        return TOrderState::os_Checked;
    case Qt::PartiallyChecked:
        return TOrderState::os_Grayed;
    default:
        return TOrderState::os_Unchecked;
    }
}

// New mode: the object already hangs below the pose, so Run skips the test for a differing parent
// and FillRows leaves the object out of the pose's side.
bool TdlgCheckProductState::Execute(TDataObject* ASrcDataObject, TDataObject* ADstDataObject)
{
    FSrcDataList = {ASrcDataObject};
    FDstDataObject = ADstDataObject;
    FSrcCount = 1;
    FNewMode = true;
    return Run();
}

// Move mode: the objects may still have other parents, and Run compares only if at least one of
// them does.
bool TdlgCheckProductState::Execute(const std::vector<TDataObject*>& ASrcDataList, TDataObject* ADstDataObject)
{
    FSrcDataList = ASrcDataList;
    FDstDataObject = ADstDataObject;
    FSrcCount = int32_t(ASrcDataList.size());
    FNewMode = false;
    return Run();
}

// True means go on, also for the cases in which no comparison is made. The window opens only if
// the rows need a decision; then the result is that of the base class's Execute.
bool TdlgCheckProductState::Run()
{
    if (FSrcCount == 0 || !FDstDataObject)
        return true;
    bool otherParent = false;
    for (TDataObject* o : FSrcDataList) {
        const TQSCustomRoot* root = o->Root();
        // One object of another class than the root's ProdClass ends the whole check, not just its
        // own part. The loop also ensures that each source has a root, which the caption code
        // below relies on.
        if (!root || o->MetaID() != root->ProdClass())
            return true;
        if (o->ParentObject() != FDstDataObject)
            otherParent = true;
    }
    // Each object is already in this pose, so the move changes no orders.
    if (!otherParent && !FNewMode)
        return true;

    const QString poseCaption = QStringLiteral("Pose: ") + FDstDataObject->ShortName();
    QString pictCaption;
    if (FSrcCount == 1) {
        const TQSCustomRoot* root = FSrcDataList[0]->Root();
        const TPictValue* pv = FSrcDataList[0]->GetPictByID(root->ProdValue());
        pictCaption = QString::asprintf("Bild: #%d", pv ? pv->PID() : 0);
    } else {
        pictCaption = QString::asprintf("%d Bilder", FSrcCount);
    }
    cxTreeList1->setHeaderLabels({pictCaption, poseCaption, QStringLiteral("Produktzusammenstellung"), QString()});

    FillRows(OnProdCollects ? OnProdCollects(FDstDataObject) : ProjectCollects(FDstDataObject));

    bool differ = false, allOff = true, mixed = false;
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = cxTreeList1->topLevelItem(i);
        // Compares the stored states, since the boxes would make none and unchecked look equal.
        const TOrderState pict = TOrderState(row->data(colPict, Qt::UserRole).toInt());
        const TOrderState pose = TOrderState(row->data(colPose, Qt::UserRole).toInt());
        differ = differ || pict != pose;
        allOff = allOff && pict == TOrderState::os_Unchecked;
        mixed = mixed || pose == TOrderState::os_Grayed;
    }
    // A grayed pose opens the window even if the pictures agree with it, because there is no
    // single state to take over. Pictures that order nothing do not open it by themselves:
    // unchecked against a checked pose gives differ and allOff, and goes on to the silent branch.
    if ((differ && !allOff) || mixed)
        return TdlgFotavex::Execute();
    // Here all pictures are unchecked and no pose state is grayed, so each row has one definite
    // state to copy. With the pose checked for a compilation, each source becomes checked for it
    // too.
    if (differ) {
        for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = cxTreeList1->topLevelItem(i);
            const int32_t id = row->data(cxTreeList1Column4, Qt::DisplayRole).toInt();
            const TOrderState pose = TOrderState(row->data(colPose, Qt::UserRole).toInt());
            for (TDataObject* o : FSrcDataList)
                o->SetState(id, pose);
        }
    }
    return true;
}

// Rebuilds the rows from FSrcDataList and FDstDataObject, both of which must be set; Run has
// tested the destination before calling.
void TdlgCheckProductState::FillRows(const std::vector<const IQSProdCollect*>& ACollects)
{
    // The itemChanged handler would otherwise run on half-filled rows and reset the pose box from
    // a Qt::UserRole value not yet stored.
    const QSignalBlocker block(cxTreeList1);
    cxTreeList1->setUpdatesEnabled(false);
    cxTreeList1->clear();
    std::vector<TDataObject*> poseChildren;
    for (int i = 0; i < FDstDataObject->Count(); ++i) {
        TDataObject* child = FDstDataObject->GetItems(i);
        // The new object already counts among the pose's children; left in, it would be compared
        // with itself and could turn the pose grayed.
        if (FNewMode && std::find(FSrcDataList.begin(), FSrcDataList.end(), child) != FSrcDataList.end())
            continue;
        poseChildren.push_back(child);
    }
    for (const IQSProdCollect* c : ACollects) {
        const int32_t id = c->QSCollectID();
        const TOrderState pict = CombinedState(FSrcDataList, id);
        // A pose without children counts as unchecked, not none, so moving pictures that are
        // unchecked too shows no difference.
        const TOrderState pose =
            FDstDataObject->Count() == 0 ? TOrderState::os_Unchecked : CombinedState(poseChildren, id);
        auto* row = new QTreeWidgetItem(cxTreeList1);
        // Item flags hold for the whole row, so the pose box can be clicked as well; the
        // itemChanged handler puts it back.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(colPict, ToCheck(pict));
        row->setData(colPict, Qt::UserRole, int(pict));
        row->setCheckState(colPose, ToCheck(pose));
        row->setData(colPose, Qt::UserRole, int(pose));
        row->setBackground(colPose, QColor(224, 224, 224));
        row->setText(cxTreeList1Column3, c->QSCollectName());
        row->setData(cxTreeList1Column4, Qt::DisplayRole, id);
    }
    cxTreeList1->setUpdatesEnabled(true);
}

// A grayed box is an open decision: the dialog is not valid until each row is plainly checked or
// unchecked.
bool TdlgCheckProductState::CheckDialog()
{
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
        if (cxTreeList1->topLevelItem(i)->checkState(colPict) == Qt::PartiallyChecked)
            return false;
    return true;
}

void TdlgCheckProductState::updMain()
{
    TdlgFotavex::updMain();
    Upd(&TdlgFotavex::updButtons);
}

// Writes each row's state to all sources, including rows nobody touched. CheckDialog rules out
// grayed boxes, so a valid dialog writes just checked or unchecked.
void TdlgCheckProductState::ApplyDialog()
{
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = cxTreeList1->topLevelItem(i);
        const int32_t id = row->data(cxTreeList1Column4, Qt::DisplayRole).toInt();
        const TOrderState state = RowState(row, colPict);
        for (TDataObject* o : FSrcDataList)
            o->SetState(id, state);
    }
}

TdlgCheckProductState* dlgCheckProductState()
{
    return FormInstance::Get<TdlgCheckProductState>();
}
