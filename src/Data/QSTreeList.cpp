/*
 * Mirrors a tree of data objects as rows of a standard item model. FillTreeList empties the model
 * and lets AddTreeNodes recurse from the top object, with SetTreeNodeData filling every row. The
 * first item of a row holds a plain pointer to its data object under DataObjectRole; refreshing,
 * searching and restoring the focus all go through that pointer. The model does not own the
 * objects, so a row may only be refreshed while its object still exists.
 */
#include "Data/QSTreeList.h"

namespace QSTreeList {

namespace {
QStandardItem* ParentItemOf(QStandardItem* ANode)
{
    // Qt returns no parent for a top-level item, so such rows are reached through the model's
    // invisible root instead.
    if (QStandardItem* P = ANode->parent())
        return P;
    return ANode->model() ? ANode->model()->invisibleRootItem() : nullptr;
}

// The item of column AColumn in ANode's row, created when missing.
QStandardItem* Cell(QStandardItem* ANode, int AColumn)
{
    // Column 0 is ANode itself, so it also works for an item that is in no model yet; other
    // columns need a parent to hold the new cell.
    if (AColumn == 0)
        return ANode;
    QStandardItem* P = ParentItemOf(ANode);
    if (!P)
        return nullptr;
    QStandardItem* C = P->child(ANode->row(), AColumn);
    if (!C) {
        C = new QStandardItem();
        P->setChild(ANode->row(), AColumn, C);
    }
    return C;
}

int ColumnCount(const QStandardItem* ANode)
{
    return ANode->model() ? ANode->model()->columnCount() : 0;
}

Qt::CheckState ToCheckState(TOrderState AState)
{
    switch (AState) {
    case TOrderState::os_Unchecked: return Qt::Unchecked;
    case TOrderState::os_Checked: return Qt::Checked;
    default: return Qt::PartiallyChecked;   // no single state: neither checked nor unchecked
    }
}

// Compares a row before its descendants and finishes its subtree before the next sibling. Only
// pointer values are compared, so AObject itself is not accessed.
QStandardItem* FindBelow(QStandardItem* AParent, const TDataObject* AObject)
{
    for (int R = 0; R < AParent->rowCount(); ++R) {
        QStandardItem* Node = AParent->child(R, 0);
        if (!Node)
            continue;
        if (NodeDataObject(Node) == AObject)
            return Node;
        if (QStandardItem* Found = FindBelow(Node, AObject))
            return Found;
    }
    return nullptr;
}

// Rows without a data object keep their text, but their children are still visited.
void RefreshBelow(QStandardItem* AParent)
{
    for (int R = 0; R < AParent->rowCount(); ++R)
        if (QStandardItem* Node = AParent->child(R, 0)) {
            if (TDataObject* D = NodeDataObject(Node))
                SetTreeNodeData(D, Node);
            RefreshBelow(Node);
        }
}

void Focus(TQSTreeList& AList, QStandardItem* ANode)
{
    if (!AList.Selection)
        return;
    if (ANode)
        AList.Selection->setCurrentIndex(ANode->index(),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        AList.Selection->clear();
}
}   // namespace

QString GetDataObjectCaption(const TDataObject* AObject)
{
    try {
        if (!AObject)
            return QStringLiteral("[FEHLER]");
        switch (AObject->MetaID()) {
        case QSMeta::LevelProjekt:
            // Both texts go into one arg call, so a "%2" inside the number is not taken for the
            // placeholder of the name.
            return QStringLiteral("Projekt (%1):  %2")
                .arg(AObject->GetValueTextByID(QSMeta::ValueNummer), AObject->GetValueTextByID(QSMeta::ValueName));
        case QSMeta::LevelGruppe:
            return QStringLiteral("Gruppe:  %1").arg(AObject->GetValueTextByID(QSMeta::ValueName));
        case QSMeta::LevelPose:
            return QStringLiteral("Pose:  %1").arg(AObject->GetValueTextByID(QSMeta::ValueName));
        case QSMeta::LevelPerson: {
            TPictValue* PV = AObject->GetPictByID(QSMeta::PictBild);
            TPict* P = PV ? PV->Pict() : nullptr;
            return QStringLiteral("Bild %1:  %2")
                .arg(P ? QString::asprintf("%.4d", P->ID()) : QStringLiteral("----"),
                     P ? QSCommon::ExtractFileNamePart(P->OriginalFileName()) : QString());
        }
        default: return AObject->GetName();
        }
    } catch (const std::exception&) {
        return QStringLiteral("[FEHLER]");
    }
}

TDataObject* NodeDataObject(const QStandardItem* ANode)
{
    // The cast relies on SetTreeNodeData having stored a TDataObject* as void*; a pointer to
    // another type must not be put under this role.
    return ANode ? static_cast<TDataObject*>(ANode->data(DataObjectRole).value<void*>()) : nullptr;
}

void SetTreeNodeData(TDataObject* AObject, QStandardItem* ANode)
{
    if (!ANode)
        return;
    try {
        TObjectMeta* Level = AObject ? AObject->ObjectMeta() : nullptr;
        if (!Level)
            throw Exception(QStringLiteral("Datenelement ohne Ebene"));
        // Caption, count and check state are worked out before the row is touched, so an exception
        // in one of them does not leave a half-updated row for the catch block.
        const QString Caption = GetDataObjectCaption(AObject);
        int Count = 0;
        if (AObject->MetaID() == QSMeta::LevelPerson) {
            TPictValue* PV = AObject->GetPictByID(QSMeta::PictBild);
            Count = PV ? PV->OrderCount() : 0;
        } else {
            Count = AObject->PictSum();
        }
        // The check cell depends on the model's width: with two columns it is neither computed nor
        // created, with three it is.
        const bool HasCheckColumn = ColumnCount(ANode) > 2;
        const Qt::CheckState Check = HasCheckColumn ? ToCheckState(AObject->LabFreistellen()) : Qt::Unchecked;

        ANode->setText(Caption);
        ANode->setData(QVariant::fromValue<void*>(AObject), DataObjectRole);
        ANode->setData(Level->ImageIndex(), ImageIndexRole);
        ANode->setData(Level->ImageIndex() + 1, SelectedImageIndexRole);
        ANode->setEditable(false);
        if (QStandardItem* C = Cell(ANode, 1)) {
            C->setData(Count, Qt::DisplayRole);
            C->setEditable(false);
        }
        if (HasCheckColumn)
            if (QStandardItem* C = Cell(ANode, 2)) {
                C->setCheckable(true);
                C->setUserTristate(true);
                C->setCheckState(Check);
                C->setEditable(false);
            }
    } catch (const std::exception&) {
        ANode->setText(QStringLiteral("[FEHLER]: ") + (AObject ? AObject->ClassName() : QStringLiteral("nil")));
        // With the pointer cleared, a later refresh skips this row and no search can match it.
        ANode->setData(QVariant::fromValue<void*>(nullptr), DataObjectRole);
        ANode->setData(-1, ImageIndexRole);
        ANode->setData(-1, SelectedImageIndexRole);
    }
}

QStandardItem* AddTreeNodes(TDataObject* AObject, QStandardItem* AParent)
{
    if (!AParent)
        return nullptr;
    auto* Node = new QStandardItem();
    // The row must be in the model before it is filled, because the column count and the
    // neighbouring cells are found through the model and the parent.
    AParent->appendRow(Node);
    SetTreeNodeData(AObject, Node);
    if (AObject)
        for (int I = 0; I < AObject->Count(); ++I)
            AddTreeNodes(AObject->GetItems(I), Node);
    return Node;
}

void FillTreeList(TQSTreeList& AList, TDataObject* AObject)
{
    if (!AList.Model)
        return;
    // Removing the rows, unlike clearing the model, keeps its columns and headers, and the column
    // count decides whether rows get a check cell.
    AList.Model->removeRows(0, AList.Model->rowCount());
    if (AObject)
        AddTreeNodes(AObject, AList.Model->invisibleRootItem());
    // In an empty list the item is null, which makes Focus clear the selection.
    Focus(AList, AList.Model->item(0, 0));
    if (AList.OnSelectionChanged)
        AList.OnSelectionChanged();
}

// Rows are neither added nor removed here, and each stored object is read again. After objects
// were added or freed, RebuildTreeList is the one to call.
void RefreshTreeList(TQSTreeList& AList)
{
    if (AList.Model)
        RefreshBelow(AList.Model->invisibleRootItem());
}

QStandardItem* FindTreeListNode(const TQSTreeList& AList, const TDataObject* AObject)
{
    if (!AList.Model || !AObject)
        return nullptr;
    return FindBelow(AList.Model->invisibleRootItem(), AObject);
}

void RebuildTreeList(TDataObject* AObject, TQSTreeList& AList)
{
    if (!AList.Model)
        return;
    TDataObject* Focused = nullptr;
    // The focus may be on the count or check cell, but only column 0 carries the object. It has to
    // be read before FillTreeList deletes the old rows.
    if (AList.Selection && AList.Selection->currentIndex().isValid())
        Focused = NodeDataObject(AList.Model->itemFromIndex(AList.Selection->currentIndex().siblingAtColumn(0)));
    FillTreeList(AList, AObject);
    // The focused object may have been freed meanwhile: it is only compared,
    // never used, until its row is found in the new tree.
    if (QStandardItem* Node = Focused ? FindTreeListNode(AList, Focused) : nullptr)
        Focus(AList, Node);
}

}   // namespace QSTreeList
