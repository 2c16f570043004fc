#pragma once
// The tree list of the pages: a QTreeView over a QStandardItemModel, bound
// to the data tree through QSTreeList (captions, counts, cut-out checks,
// image indexes), with the editors the pages need in its cells.
//
// How a window uses it:
//   auto* t = new TQSTreeView(this);
//   t->SetColumns({{"Datenstruktur", 200}, {"Anzahl", 60, Qt::AlignRight}});
//   t->SetImages(imageListIcons);                       // by ImageIndexRole
//   t->SetNameEditor(0, 25, [](TDataObject* o) { return nameOf(o); });
//   t->OnNameEdited = [](TDataObject* o, const QString& s) { rename(o, s); };
//   t->SetSpinEditor(1, 1, 999, [](TDataObject* o) { return isPerson(o); });
//   t->OnSpinEdited = [](TDataObject* o, int n) { setCount(o, n); };
//   t->OnSelectionChanged = [this] { upd->Request(updSelection); };
//   QSTreeList::FillTreeList(t->List(), project->Data());
// List() is the QSTreeList binding of this view. OnSelectionChanged fires
// once after the current row changed (a refill that clears and refocuses
// counts once), from the event loop: after ChangeDelay, or as soon as the
// loop runs again when there is none.
//
// Guarantees:
// - On a row of a data object an edit never writes the model itself: the
//   window's handler changes the data, then the edited row and its ancestors
//   are refilled from their data objects (captions and counts follow). On a
//   row without one (a plain list) the value is written into the cell, then
//   the handler gets nullptr. An edit with the value unchanged fires nothing.
// - Every handler runs through AppExceptionHandler::Guarded.
// - Cells are editable only where an editor is set and its predicate allows
//   it; the name editor opens by F2, a double click or a slow second click.
// - OnCustomDrawCell paints a cell itself (returning true) or leaves it to
//   the default painting (false): for preview cells and owner-drawn rows.
// - The check column of QSTreeList (Qt::CheckStateRole) reports a click
//   through OnCheckClicked; the window changes the data and the row follows.
//
// The delegates work on any item model too (TQSTreeView::Delegate), so lists
// that are no data tree (help lines, templates) use the same view with
// their own QStandardItemModel: the handlers then read the row from
// CurrentIndex().
#include "Data/QSTreeList.h"
#include <QIcon>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QStandardItemModel;
class QTimer;

class TQSTreeView : public QTreeView {
    Q_OBJECT
public:
    struct TColumn {
        QString Caption;
        int Width = 100;
        Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    };
    using TEditablePredicate = std::function<bool(TDataObject* AObject)>;

    // With AModel nullptr the view makes and owns its own model.
    explicit TQSTreeView(QWidget* AParent = nullptr, QStandardItemModel* AModel = nullptr);
    ~TQSTreeView() override;

    QStandardItemModel* Model() const { return FModel; }
    QSTreeList::TQSTreeList& List() { return FList; }

    // Sets the model's column count, the header texts and widths.
    void SetColumns(const std::vector<TColumn>& AColumns);
    void SetHeaderVisible(bool AVisible);
    // Icons by the nodes' ImageIndexRole (SelectedImageIndexRole while the
    // row is current); an index outside the list shows none.
    void SetImages(const std::vector<QIcon>& AImages);
    // 0 = the style's height.
    void SetRowHeight(int AHeight);
    // Milliseconds from a change of the current row to OnSelectionChanged.
    void SetChangeDelay(int AMilliseconds);

    // Text editor in AColumn, at most AMaxLength characters (0 = no limit).
    // AEditText gives the editor's start text (the node text when empty).
    void SetNameEditor(int AColumn, int AMaxLength, std::function<QString(TDataObject*)> AEditText = {},
                       TEditablePredicate AEditable = {});
    // On rows where AChoices gives a list, the name editor of AColumn is a
    // drop-down of those names instead of the text editor; picking one (or
    // closing the list) ends the edit and OnChoiceEdited gets the name.
    void SetNameChoices(int AColumn, std::function<std::optional<QStringList>(TDataObject*)> AChoices);
    // Spin editor AMin..AMax in AColumn, where AEditable allows (everywhere
    // when empty); AButtons false hides the arrows.
    void SetSpinEditor(int AColumn, int AMin, int AMax, TEditablePredicate AEditable = {}, bool AButtons = true);

    // The data object of the current row (nullptr for none or an error row).
    TDataObject* FocusedObject() const;
    QStandardItem* FocusedNode() const;
    // Makes the object's row current and visible; false when not shown.
    bool FocusObject(const TDataObject* AObject);
    QModelIndex CurrentIndex() const { return currentIndex(); }
    // Data objects of all selected rows, in tree order.
    std::vector<TDataObject*> SelectedObjects() const;
    // Opens the editor of the current row in AColumn, when it may be edited.
    bool EditCurrent(int AColumn);

    std::function<void()> OnSelectionChanged;
    std::function<void(TDataObject* AObject, const QString& AText)> OnNameEdited;
    std::function<void(TDataObject* AObject, int AValue)> OnSpinEdited;
    std::function<void(TDataObject* AObject, const QString& AText)> OnChoiceEdited;
    std::function<void(TDataObject* AObject, int AColumn, Qt::CheckState ANewState)> OnCheckClicked;
    std::function<bool(QPainter& APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex)>
        OnCustomDrawCell;

    class Delegate;

protected:
    void currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) override;
    bool edit(const QModelIndex& AIndex, EditTrigger ATrigger, QEvent* AEvent) override;

private:
    friend class Delegate;
    struct TEditor {
        enum { None, Name, Spin } Kind = None;
        int MaxLength = 0;
        int Min = 0;
        int Max = 0;
        bool Buttons = true;
        std::function<QString(TDataObject*)> EditText;
        TEditablePredicate Editable;
        std::function<std::optional<QStringList>(TDataObject*)> Choices;
    };
    const TEditor* EditorOf(const QModelIndex& AIndex) const;
    bool CanEdit(const QModelIndex& AIndex) const;
    void Edited(const QModelIndex& AIndex, const QVariant& AValue, bool AChoice = false);
    std::optional<QStringList> ChoicesOf(const QModelIndex& AIndex) const;
    void CheckClicked(const QModelIndex& AIndex);
    void RefreshRowAndAncestors(QStandardItem* ANode);
    void FireSelectionChanged();
    QVariant DecorationOf(const QModelIndex& AIndex) const;

    QStandardItemModel* FModel = nullptr;
    QSTreeList::TQSTreeList FList;
    std::vector<TEditor> FEditors;   // by column
    std::vector<QIcon> FImages;
    std::vector<Qt::Alignment> FColumnAlign;
    QTimer* FChangeTimer = nullptr;
    int FChangeDelay = 0;
    int FRowHeight = 0;
    Delegate* FDelegate = nullptr;
};
