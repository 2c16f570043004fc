/*
 * Edits the pose list in a table model and transfers it to the real list only on apply. InitDialog
 * copies the poses into rows that carry the pose IDs; ticking, inserting and moving then change
 * just the rows, and updPoseKeys renumbers the keys from the ticks. ApplyDialog matches rows to
 * poses, deletes the unmatched poses, adds new ones and sets the order. FinishDialog may store the
 * resulting list as the default. Changes made by the code itself run under FIgnoreChanges, so that
 * the model's change signal does not treat them as user input.
 */
#include "DLG/PoseListDLG.h"
#include "DLG/FormInstance.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/ProductEnums.h"
#include "Data/ProgramState.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QCheckBox>
#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>

namespace PoseListDLG {
QColor PoseColor(int AKey)
{
    static const QColor colors[9] = {{0, 0, 128},   {0, 128, 128}, {0, 128, 0},   {128, 128, 0},  {128, 0, 0},
                                     {0, 0, 192},   {0, 192, 192}, {0, 192, 0},   {192, 192, 0}};
    // The double modulo keeps the index within 0 to 8 for negative keys too: -1 gives -1 + 9 = 8,
    // and key 9 starts again at 0.
    return colors[((AKey % 9) + 9) % 9];
}
}

namespace {
// Changes the dialog makes itself are no ticks of the photographer.
struct TIgnore {
    // Restores the previous value instead of clearing the flag, so guards may be nested without
    // the inner one ending the outer one's protection.
    explicit TIgnore(bool& AFlag) : Flag(AFlag), Old(AFlag) { Flag = true; }
    ~TIgnore() { Flag = Old; }
    bool& Flag;
    bool Old;
};

// The key picture: the digit the photographer presses for the pose.
void PaintKey(QPainter* APainter, const QRect& ACell, int AKey)
{
    // The key cap leaves 4 pixels free above and below but is never lower than 10: a cell 20 high
    // gets a cap of 12.
    const QRect cap(ACell.left() + 15, ACell.top() + 4, 16, qMax(10, ACell.height() - 8));
    APainter->save();
    APainter->setRenderHint(QPainter::Antialiasing);
    APainter->setPen(QColor(110, 110, 110));
    APainter->setBrush(QColor(245, 245, 245));
    APainter->drawRoundedRect(cap, 3, 3);
    APainter->setPen(PoseListDLG::PoseColor(AKey));
    QFont f = APainter->font();
    f.setBold(true);
    APainter->setFont(f);
    // Keys count from 0 inside the program, while the cap shows the digit from 1.
    APainter->drawText(cap, Qt::AlignCenter, QString::number(AKey + 1));
    APainter->restore();
}
}

TdlgPoseList::TdlgPoseList(QWidget* AOwner)
    : TdlgFXList(AOwner)
{
    setObjectName(QStringLiteral("dlgPoseList"));
    setWindowTitle(QStringLiteral("Posenliste"));
    setMinimumWidth(340);
    resize(qMax(width(), 380), 400);
    FModel->setColumnCount(2);
    FModel->setHorizontalHeaderLabels({QStringLiteral("Bezeichnung"), QStringLiteral("Taste")});
    cxTreeList1->header()->setStretchLastSection(false);
    cxTreeList1->header()->setSectionResizeMode(colName, QHeaderView::Stretch);
    cxTreeList1->header()->setSectionResizeMode(colKey, QHeaderView::Fixed);
    cxTreeList1->header()->resizeSection(colKey, 44);
    cxTreeList1->header()->setStyleSheet(QStringLiteral("QHeaderView::section:last { background: #5A5A5A; color: white; }"));

    cbSaveDefault = new QCheckBox(QStringLiteral("Vorgabe"), pBottom);
    cbSaveDefault->setObjectName(QStringLiteral("cbSaveDefault"));
    cbSaveDefault->setToolTip(QStringLiteral("Speichert diese Posenliste als Vorgabe für neue Projekte."));
    cbSaveDefault->move(10, 12);
    // The box stays hidden and ticked, and InitDialog sets it so again for each run. FinishDialog
    // still asks it before writing the default list.
    cbSaveDefault->setChecked(true);
    cbSaveDefault->hide();

    // The model sends this signal for changes made by code as well as by the user, so RowChanged
    // has to sort them out. Guarded passes exceptions to the program's handler rather than letting
    // them run through Qt's signal delivery.
    connect(FModel, &QStandardItemModel::itemChanged, this,
            [this](QStandardItem* AItem) { AppExceptionHandler::Guarded([this, AItem] { RowChanged(AItem); }); });
    RegisterUpd(&TdlgPoseList::updPoseKeys, 0);
}

TdlgPoseList::~TdlgPoseList()
{
    // Cuts the connection while this object is still whole, so that no late change in the model
    // can reach RowChanged during destruction.
    disconnect(FModel, nullptr, this, nullptr);
}

TPoseList* TdlgPoseList::PoseList() const
{
    return FInputList ? FInputList->PoseList() : nullptr;
}

bool TdlgPoseList::EditableKind() const
{
    // Without an input list the order counts as a standard one, so the rows are editable.
    const TOrderKind kind = FInputList ? FInputList->OrderKind() : TOrderKind::okStandard;
    return kind == TOrderKind::okStandard || kind == TOrderKind::okKennwortkarteVesk;
}

bool TdlgPoseList::OnlineShopKind() const
{
    const TOrderKind kind = FInputList ? FInputList->OrderKind() : TOrderKind::okStandard;
    return kind == TOrderKind::okOnlineShopProof || kind == TOrderKind::okOnlineShopKennwortkarte;
}

int TdlgPoseList::Key(int ARow) const
{
    QStandardItem* item = ARow >= 0 && ARow < FModel->rowCount() ? FModel->item(ARow, colKey) : nullptr;
    return item ? item->data(Qt::DisplayRole).toInt() : -1;
}

QList<QStandardItem*> TdlgPoseList::MakeRow(const QVariantList& AValues) const
{
    auto* name = new QStandardItem(!AValues.isEmpty() ? AValues[0].toString() : QString());
    name->setCheckable(true);
    name->setCheckState(Qt::Checked);
    name->setEditable(EditableKind());
    auto* key = new QStandardItem;
    // Missing values give an empty name and key -1. The real key follows from updPoseKeys once the
    // row is in the model.
    key->setData(AValues.size() > 1 ? AValues[1].toInt() : -1, Qt::DisplayRole);
    key->setEditable(false);
    key->setFlags(key->flags() & ~Qt::ItemIsEditable);
    return {name, key};
}

void TdlgPoseList::InitDialog()
{
    // Not the list's own start: a copied pose stays on the clipboard from one
    // run to the next.
    TdlgFotavex::InitDialog();
    cbSaveDefault->setChecked(true);
    cbSaveDefault->hide();
    FModel->removeRows(0, FModel->rowCount());
    FFixObjectCount = 0;
    TPoseList* list = PoseList();
    if (!list)
        return;
    // Renumbers the poses first, because the rows below read PoseIndex.
    list->ResetPoseIndex();
    const TIgnore ignore(FIgnoreChanges);
    for (int i = 0; i < list->Count(); ++i) {
        const TPose* pose = list->GetPose(i);
        QList<QStandardItem*> row = MakeRow({pose->Name(), pose->PoseIndex()});
        row[colName]->setCheckState(pose->Active() ? Qt::Checked : Qt::Unchecked);
        // The ID ties the row to its pose; ApplyDialog finds the pose by it even after renaming or
        // moving.
        row[colName]->setData(pose->ID(), PoseIDRole);
        FModel->appendRow(row);
        // Counts up to the last fixed pose, so everything before it is locked too: with fixed
        // poses at 0 and 2 the count is 3 and row 1 is fixed as well.
        if (pose->FixObject())
            FFixObjectCount = i + 1;
    }
    // A separate loop, since the count is known only after all poses have been read.
    for (int r = 0; r < FFixObjectCount; ++r) {
        FModel->item(r, colName)->setEditable(false);
        FModel->item(r, colName)->setData(QColor(230, 230, 230), Qt::BackgroundRole);
    }
    // No pose has the focus at first: with only fixed poses, inserting would
    // otherwise never be possible, since the view focuses its first row as
    // soon as it takes the keys.
    cxTreeList1->setCurrentIndex(QModelIndex());
    BeginUpdate();
    Upd(&TdlgPoseList::updPoseKeys);
    EndUpdate();
}

void TdlgPoseList::updMain()
{
    TdlgFXList::updMain();
    const QAbstractItemView::EditTriggers triggers =
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed;
    cxTreeList1->setEditTriggers(EditableKind() ? triggers : QAbstractItemView::NoEditTriggers);
    Upd(&TdlgFotavex::updButtons);
}

void TdlgPoseList::updList()
{
    Upd(&TdlgPoseList::updPoseKeys);
}

void TdlgPoseList::updPoseKeys()
{
    // Writing keys and colours triggers itemChanged for the same model; without the guard, the
    // colour change on a name item could lead through RowChanged back to here.
    const TIgnore ignore(FIgnoreChanges);
    int key = 0;
    for (int r = 0; r < FModel->rowCount(); ++r) {
        const bool active = FModel->item(r, colName)->checkState() == Qt::Checked;
        // Only ticked rows use up a number. Ticked, unticked, ticked gives 0, -1, 1, and the key
        // caps show 1, nothing, 2.
        const int k = active ? key++ : -1;
        FModel->item(r, colKey)->setData(k, Qt::DisplayRole);
        // A selected row is written in the selection's colours anyway.
        FModel->item(r, colName)->setData(!active ? QColor(128, 128, 128) : PoseListDLG::PoseColor(k), Qt::ForegroundRole);
    }
    cxTreeList1->viewport()->update();
}

void TdlgPoseList::updButtons()
{
    TdlgFXList::updButtons();
    const int row = FocusedRow();
    const int count = FModel->rowCount();
    const bool focused = row >= 0;
    const bool fixedRow = focused && row < FFixObjectCount;
    // The last remaining pose cannot be deleted.
    if (count <= 1)
        bDelete->setEnabled(false);
    if (FFixObjectCount > 0) {
        // Inserting needs either no focused row or one behind the fixed block.
        bInsert->setEnabled(!focused || !fixedRow);
        bDelete->setEnabled(focused && !fixedRow && count > 1);
        // The first movable row may not climb into the fixed block: with two fixed poses, row 2
        // stays where it is and row 3 can go up.
        bMoveUp->setEnabled(focused && !fixedRow && row > FFixObjectCount);
        bMoveDown->setEnabled(focused && !fixedRow && row + 1 < count);
    }
    // Stands last so that it overrides whatever was enabled above. The move buttons are left out
    // because the order may still change.
    if (OnlineShopKind()) {
        for (QToolButton* b : {bInsert, bDelete, bCopy, bPaste, bEdit})
            b->setEnabled(false);
    }
}

bool TdlgPoseList::CanEditRow(int ARow) const
{
    return EditableKind() && ARow >= FFixObjectCount;
}

void TdlgPoseList::InitNewNode(int ARow)
{
    QStringList used = Names();
    // Names() includes this row's own name, which must not count as taken when a unique one is
    // sought.
    used.removeAt(ARow);
    const TIgnore ignore(FIgnoreChanges);
    FModel->item(ARow, colName)->setText(FXListDLG::UniqueName(QStringLiteral("neue Pose"), used));
    FModel->item(ARow, colName)->setCheckState(Qt::Checked);
    cxTreeList1->setCurrentIndex(FModel->index(ARow, colName));
}

void TdlgPoseList::AfterPaste(int ARow)
{
    QStringList used = Names();
    used.removeAt(ARow);
    const TIgnore ignore(FIgnoreChanges);
    QStandardItem* name = FModel->item(ARow, colName);
    name->setText(FXListDLG::PastedName(name->text(), used));
    // The copy must not claim the pose of its original. Without an ID, ApplyDialog looks for a
    // free pose of the same name and otherwise creates one.
    name->setData(QVariant(), PoseIDRole);
}

void TdlgPoseList::BeforeEdit()
{
    const int row = FocusedRow();
    // Moves the focus from the key column to the name, the one column that can be edited.
    if (row >= 0)
        cxTreeList1->setCurrentIndex(FModel->index(row, colName));
}

void TdlgPoseList::RowChanged(QStandardItem* AItem)
{
    if (IsUpdating() || FIgnoreChanges || AItem->column() != colName)
        return;
    if (AItem->row() < FFixObjectCount && AItem->checkState() != Qt::Checked) {
        // Fixed poses stay active: the order needs them.
        const TIgnore ignore(FIgnoreChanges);
        AItem->setCheckState(Qt::Checked);
    }
    // The inner guard has ended by now. One renumbering covers both a changed tick and a changed
    // name.
    BeginUpdate();
    Upd(&TdlgPoseList::updPoseKeys);
    EndUpdate();
}

bool TdlgPoseList::PaintCell(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    if (AIndex.column() != colKey)
        return false;
    const int row = AIndex.row();
    const bool selected = AOption.state & QStyle::State_Selected;
    const int key = Key(row);
    APainter->fillRect(AOption.rect, selected ? AOption.palette.highlight() : AOption.palette.base());
    // Only keys 0 to 8 have a digit from 1 to 9. Later active poses get an empty key cell, though
    // their text colours start over.
    if (FModel->item(row, colName)->checkState() == Qt::Checked && key >= 0 && key <= 8)
        PaintKey(APainter, AOption.rect, key);
    return true;
}

void TdlgPoseList::ApplyDialog()
{
    TdlgFXList::ApplyDialog();
    TPoseList* list = PoseList();
    if (!list)
        return;
    const int rows = FModel->rowCount();
    // The pose of each row: the one it came from, else one of its name no
    // other row keeps, else a new one.
    std::vector<TPose*> poses(size_t(rows), nullptr);
    std::vector<TPose*> kept;
    auto isKept = [&](const TPose* APose) { return std::find(kept.begin(), kept.end(), APose) != kept.end(); };
    // All rows claim their pose by ID before any name is compared. In a single pass, a new row
    // named like a pose further down could take that pose away from its own row. If two rows carry
    // the same ID, the first one keeps it.
    for (int r = 0; r < rows; ++r) {
        const QVariant id = FModel->item(r, colName)->data(PoseIDRole);
        TPose* pose = id.isValid() ? list->GetPoseByID(id.toInt()) : nullptr;
        if (pose && !isKept(pose)) {
            poses[size_t(r)] = pose;
            kept.push_back(pose);
        }
    }
    // Covers rows without an ID and rows whose pose no longer exists. Names are compared without
    // regard to case, and a pose already claimed is passed over.
    for (int r = 0; r < rows; ++r) {
        if (poses[size_t(r)])
            continue;
        const QString name = FModel->item(r, colName)->text();
        for (int i = 0; i < list->Count(); ++i) {
            TPose* pose = list->GetPose(i);
            if (!isKept(pose) && pose->Name().compare(name, Qt::CaseInsensitive) == 0) {
                poses[size_t(r)] = pose;
                kept.push_back(pose);
                break;
            }
        }
    }
    // Runs backwards because each deletion shifts the later indices. It must come before the
    // adding below, since new poses are not entered in kept and would be deleted again.
    for (int i = list->Count() - 1; i >= 0; --i)
        if (!isKept(list->GetPose(i)))
            list->Delete(i);
    for (int r = 0; r < rows; ++r) {
        TPose* pose = poses[size_t(r)];
        const QString name = FModel->item(r, colName)->text();
        if (!pose)
            pose = list->Add(name, false);
        pose->SetName(name);
        // Rows are placed from the top down, so positions before r are already final and the list
        // ends up in the order of the rows.
        list->MoveTo(pose, r);
        pose->SetActive(FModel->item(r, colName)->checkState() == Qt::Checked);
    }
    // The indices depend on order and active flags, so they are renumbered only after both are
    // set.
    list->ResetPoseIndex();
}

void TdlgPoseList::FinishDialog()
{
    HideHintFrame();
    TPoseList* list = PoseList();
    const QString folder = ProgramState().UserDataPath();
    // Writes the real pose list and not the rows, so edits that were not applied do not get into
    // the default.
    if (cbSaveDefault->isChecked() && EditableKind() && list && !folder.isEmpty())
        list->WriteToFile(folder + QLatin1String(InputList::DefaultPoseListFileName), 4096);
    TdlgFXList::FinishDialog();
}

TdlgPoseList* dlgPoseList()
{
    return FormInstance::Get<TdlgPoseList>();
}
