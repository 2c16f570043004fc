#pragma once
// Shows a data tree in a tree list: one row per data object with its
// caption, a count column and, where the list has a third column, the lab
// cut-out state as a tri-state check (Qt::CheckStateRole). Every row's first
// item carries its data object and the level's image indexes in the roles
// below. The model is a plain QStandardItemModel, so this builds without
// any window; the view is whoever shows the model.
#include "Data/QSCommon.h"
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <functional>

namespace QSTreeList {

inline constexpr int DataObjectRole = Qt::UserRole + 1;           // TDataObject*, nullptr on an error
inline constexpr int ImageIndexRole = Qt::UserRole + 2;           // the level's image index
inline constexpr int SelectedImageIndexRole = Qt::UserRole + 3;   // one more

// The tree list: its model, the selection model that holds the focused row
// (optional) and the list's selection-changed event.
struct TQSTreeList {
    QStandardItemModel* Model = nullptr;
    QItemSelectionModel* Selection = nullptr;
    std::function<void()> OnSelectionChanged;
};

// "Projekt (<Nummer>):  <Name>", "Gruppe:  <Name>", "Pose:  <Name>",
// "Bild <id>:  <file>"; "[FEHLER]" when the object cannot be shown.
QString GetDataObjectCaption(const TDataObject* AObject);
TDataObject* NodeDataObject(const QStandardItem* ANode);
// Fills the row whose first item is ANode.
void SetTreeNodeData(TDataObject* AObject, QStandardItem* ANode);
// A new row for AObject below AParent (the model's invisible root for the
// top), with rows for all its descendants; returns its first item.
QStandardItem* AddTreeNodes(TDataObject* AObject, QStandardItem* AParent);
// Clears the list, adds the object's tree, focuses the first row and fires
// the selection-changed event.
void FillTreeList(TQSTreeList& AList, TDataObject* AObject);
// Refreshes the columns of every row.
void RefreshTreeList(TQSTreeList& AList);
// The first item of the row showing AObject (depth first), nullptr when none.
QStandardItem* FindTreeListNode(const TQSTreeList& AList, const TDataObject* AObject);
// Refills the list and focuses the object focused before, when it still exists.
void RebuildTreeList(TDataObject* AObject, TQSTreeList& AList);

}   // namespace QSTreeList
