#pragma once
// The base of the dialogs that edit short ordered lists of names (poses,
// groups): a tool bar and a flat list with insert, delete, copy, paste, move
// up, move down and edit, by button and key. The list is a working copy; the
// descendants take it over in ApplyDialog only.
//
// Names follow one rule everywhere: letters (with ä, ö, ü, ß), digits, the
// hyphen and the blank, at most 25 characters, not empty, unique in the list
// without regard to case. A refused key is dropped and the hint frame says
// why; a refused name never reaches the list, the cell keeps its old name and
// the reason is shown through the application's exception handler.
#include "DLG/FotavexDLG.h"
#include <QVariantList>
#include <memory>

class QModelIndex;
class QPainter;
class QStandardItem;
class QStyleOptionViewItem;
class QStandardItemModel;
class QToolBar;
class QToolButton;
class QTreeView;
class TfrmHInt;

namespace FXListDLG {
// "abcdefghijklmnopqrstuvwxyzäöüß ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ-0123456789"
const QString& AllowedChars();
bool IsAllowedChar(QChar AChar);
// The message that refuses ATrimmed among AOthers (the other names of the
// list); empty when the name is accepted.
QString CheckName(const QString& ATrimmed, const QStringList& AOthers);
// ABase, or "ABase 1", "ABase 2", ... whichever AUsed does not hold
// (compared without regard to case).
QString UniqueName(const QString& ABase, const QStringList& AUsed);
// The name of a pasted node: "Kopie von " and the copied name, kept to the
// name rule (copied names may carry characters the editor would never take,
// like the "«NZ»" pose, and the prefix may pass the length), then made
// unique as UniqueName does, still within the length. The editor may be
// left with Escape, so the name must be valid as it stands.
QString PastedName(const QString& ACopied, const QStringList& AUsed);
// The title and text of the hint frame for a refused key.
QString RefusedKeyTitle();
QString RefusedKeyText();
}

class TdlgFXList : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgFXList(QWidget* AOwner = nullptr);
    ~TdlgFXList() override;

    // The operations; each does nothing unless its button is shown and
    // enabled.
    void InsertNode();
    void DeleteNode();
    void CopyNode();
    void PasteNode();
    void MoveNodeUp();
    void MoveNodeDown();
    void EditNode();

    void ShowHintFrame(QWidget* AParent, int ALeft, const QString& ATitle, const QString& AText, int ATop);
    void HideHintFrame();
    TfrmHInt* HintFrame() const { return FHIntFrame; }
    // Shows or hides a tool-bar button (the tool bar holds it by an action).
    void SetButtonVisible(QToolButton* AButton, bool AVisible);

    // The focused row; -1 for none.
    int FocusedRow() const;
    void SetFocusedRow(int ARow);
    // The names of column 0, in list order.
    QStringList Names() const;
    const QVariantList& ClipBoard() const { return FClipBoard; }

    void InitDialog() override;
    void updMain() override;
    void updButtons() override;
    // Refresh step of derived columns (sort key 0).
    virtual void updList() {}
    // Paints a cell itself; false leaves it to the list.
    virtual bool PaintCell(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
    {
        (void)APainter, (void)AOption, (void)AIndex;
        return false;
    }

    QToolBar* AdvToolBar2 = nullptr;
    QToolButton* bInsert = nullptr;
    QToolButton* bDelete = nullptr;
    QToolButton* bCopy = nullptr;
    QToolButton* bPaste = nullptr;
    QToolButton* bMoveUp = nullptr;
    QToolButton* bMoveDown = nullptr;
    QToolButton* bEdit = nullptr;
    QAction* bSeparator3 = nullptr;
    QTreeView* cxTreeList1 = nullptr;
    QStandardItemModel* Model() const { return FModel; }

protected:
    // After a node was inserted (ARow) or pasted.
    virtual void InitNewNode(int ARow) { (void)ARow; }
    virtual void AfterPaste(int ARow) { (void)ARow; }
    // Before the editor opens on the focused node.
    virtual void BeforeEdit() {}
    // Whether the name cell of ARow may be edited.
    virtual bool CanEditRow(int ARow) const { (void)ARow; return true; }
    // A new row (one item per column) with ANames' values; the descendants
    // set the items' flags.
    virtual QList<QStandardItem*> MakeRow(const QVariantList& AValues) const;
    // The key typed into the list or its name editor; false drops it.
    bool NameKeyAccepted(QChar AChar, QWidget* AEditor);
    // Takes an edited name: trimmed and checked; refused, the old name stays.
    void CommitName(int ARow, const QString& AText);

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    // Requests updList and updButtons, in one pass.
    void RequestList();
    bool IsEditing() const;
    void EndEditing();
    void OpenEditor(int ARow);

    QStandardItemModel* FModel = nullptr;

private:
    bool Usable(QToolButton* AButton) const;
    int InsertRow(int AAfter, const QVariantList& AValues);
    bool ListKey(int AKey, Qt::KeyboardModifiers AModifiers);

    TfrmHInt* FHIntFrame = nullptr;
    QVariantList FClipBoard;
};
