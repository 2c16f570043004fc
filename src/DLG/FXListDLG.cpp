/*
 * Edits a list of named rows, kept in an item model and shown in a tree: rows are added, deleted,
 * copied, pasted, moved and renamed. Tool buttons and keys (eventFilter, then ListKey) lead to the
 * same methods, which ask Usable first, work on the focused row and request a refresh. Typed names
 * pass two gates: NameKeyAccepted judges single keys, CommitName the whole text. The name rules
 * are free functions that need no dialog. Hooks such as InitNewNode, AfterPaste, BeforeEdit and
 * PaintCell are called at fixed points in between.
 */
#include "DLG/FXListDLG.h"
#include "Frame/HIntFrame.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/RTL/RtlExceptions.h"
#include "Platform/ElidedCaption.h"
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace FXListDLG {
const QString& AllowedChars()
{
    static const QString chars =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzäöüß ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ-0123456789");
    return chars;
}

bool IsAllowedChar(QChar AChar)
{
    return AllowedChars().contains(AChar);
}

// Returns the message for the first rule broken, or an empty string when the name is accepted.
// ATrimmed must be trimmed already, or a name of blanks would pass as not empty. AOthers must not
// contain the name of the row being checked, or that row would collide with itself.
QString CheckName(const QString& ATrimmed, const QStringList& AOthers)
{
    if (ATrimmed.isEmpty())
        return QStringLiteral("Die Bezeichnung darf nicht leer sein\r\nBitte geben Sie eine eindeutige Bezeichnung ein.");
    for (QChar c : ATrimmed) {
        if (!IsAllowedChar(c))
            return QStringLiteral("Die Bezeichnung enthält ungültige Zeichen.\r\nEs werden nur Bindestriche, Zahlen "
                                  "0-9,\r\nBuchstaben A-Z, und Leerzeichen zugelassen.");
    }
    for (const QString& other : AOthers) {
        if (other.compare(ATrimmed, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Die Bezeichnung existiert bereits.\r\nBitte geben Sie eine eindeutige Bezeichnung ein.");
    }
    return QString();
}

QString UniqueName(const QString& ABase, const QStringList& AUsed)
{
    // Case is ignored, as in CheckName. With "liste" and "Liste 1" in use, "Liste" is tried first,
    // then "Liste 1", and "Liste 2" is returned. The length is not limited here.
    QString name = ABase;
    for (int i = 1; AUsed.contains(name, Qt::CaseInsensitive); ++i)
        name = QStringLiteral("%1 %2").arg(ABase).arg(i);
    return name;
}

QString PastedName(const QString& ACopied, const QStringList& AUsed)
{
    constexpr int maxLength = 25;
    QString base;
    // Characters the name rule forbids are dropped instead of refused, so the pasted name can pass
    // CheckName.
    for (QChar c : QStringLiteral("Kopie von ") + ACopied)
        if (IsAllowedChar(c))
            base += c;
    // Dropped characters can leave double blanks ("A / B" becomes "A  B"), which simplified
    // reduces to one. The cut at 25 may end on a blank, hence the second trim.
    base = base.simplified().left(maxLength).trimmed();
    QString name = base;
    for (int i = 1; AUsed.contains(name, Qt::CaseInsensitive); ++i) {
        const QString suffix = QStringLiteral(" %1").arg(i);
        // The suffix is always put on the base, not on the last try, so numbers do not pile up. If
        // "Kopie von Standardauftrag" (25 characters) is taken, 23 characters are kept and " 1" is
        // added, which gives "Kopie von Standardauftr 1", again 25 long.
        name = base.left(maxLength - suffix.size()).trimmed() + suffix;
    }
    return name;
}

QString RefusedKeyTitle()
{
    return QStringLiteral("Es werden nur Bindestriche, Zahlen 0-9,\r\nBuchstaben A-Z, und Leerzeichen zugelassen.");
}

QString RefusedKeyText()
{
    return QStringLiteral("Zeichenbegrenzung: max. 25 Zeichen");
}
}   // namespace FXListDLG

namespace {
// The same limit stands in PastedName and in the text of RefusedKeyText; the three have to change
// together.
constexpr int KMaxNameLength = 25;

// The tool-bar pictures, drawn: nobody ships them for us.
QIcon ToolIcon(const char* AKind)
{
    // An unknown kind leaves the picture transparent.
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QString kind = QLatin1String(AKind);
    const QColor ink(40, 60, 110);
    p.setPen(QPen(ink, 2));
    if (kind == QLatin1String("insert")) {
        p.drawLine(12, 5, 12, 19);
        p.drawLine(5, 12, 19, 12);
    } else if (kind == QLatin1String("delete")) {
        p.setPen(QPen(QColor(180, 30, 30), 2.5));
        p.drawLine(6, 6, 18, 18);
        p.drawLine(18, 6, 6, 18);
    } else if (kind == QLatin1String("copy")) {
        p.setBrush(Qt::white);
        p.drawRect(4, 4, 11, 13);
        p.drawRect(9, 8, 11, 13);
    } else if (kind == QLatin1String("paste")) {
        p.setBrush(QColor(230, 210, 160));
        p.drawRect(5, 5, 14, 16);
        p.setBrush(Qt::white);
        p.drawRect(9, 3, 6, 4);
    } else if (kind == QLatin1String("up") || kind == QLatin1String("down")) {
        QPainterPath arrow;
        const bool up = kind == QLatin1String("up");
        // Both arrows share this code. Up has its tip at y 4, its base at 13 and the shaft from 13
        // to 20; down has its tip at 20, its base at 11 and the shaft from 4 to 11.
        arrow.moveTo(12, up ? 4 : 20);
        arrow.lineTo(20, up ? 13 : 11);
        arrow.lineTo(4, up ? 13 : 11);
        arrow.closeSubpath();
        p.fillPath(arrow, QColor(40, 120, 60));
        p.fillRect(QRect(9, up ? 13 : 4, 6, 7), QColor(40, 120, 60));
    } else if (kind == QLatin1String("edit")) {
        p.setPen(QPen(ink, 3));
        p.drawLine(6, 18, 17, 7);
        p.setPen(QPen(QColor(200, 140, 40), 3));
        p.drawLine(17, 7, 19, 5);
    }
    return QIcon(pm);
}

// The name cells: an editor that drops refused keys, a commit through the
// name rule, and painting the descendants may take over.
class TNameDelegate : public TElidingDelegate {
public:
    TNameDelegate(TdlgFXList* ADialog, std::function<bool(QChar, QWidget*)> AKeyAccepted,
                  std::function<void(int, const QString&)> ACommit)
        : TElidingDelegate(ADialog), FDialog(ADialog), FKeyAccepted(std::move(AKeyAccepted)), FCommit(std::move(ACommit))
    {
    }

    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // The limit holds for typed and for pasted text.
            line->setMaxLength(KMaxNameLength);
            // createEditor is const but a filter has to be a mutable object, hence the cast. The
            // filter is what brings key presses to eventFilter below.
            line->installEventFilter(const_cast<TNameDelegate*>(this));
        }
        return editor;
    }

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // PaintCell answers true when it has painted the cell itself; otherwise the usual painting
        // follows.
        if (!FDialog->PaintCell(APainter, AOption, AIndex))
            TElidingDelegate::paint(APainter, AOption, AIndex);
    }

    void setModelData(QWidget* AEditor, QAbstractItemModel*, const QModelIndex& AIndex) const override
    {
        // The text is not written to the model here. CommitName decides, and after a refusal the
        // cell keeps its old name.
        if (auto* line = qobject_cast<QLineEdit*>(AEditor))
            AppExceptionHandler::Guarded([&] { FCommit(AIndex.row(), line->text()); });
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            const QString text = key->text();
            // Only single printable characters are judged. Backspace, Enter and the arrows pass,
            // and so do Ctrl shortcuts; forbidden characters pasted with Ctrl+V are therefore
            // caught only at the commit by CheckName.
            if (text.size() == 1 && text[0].isPrint() && !(key->modifiers() & Qt::ControlModifier)) {
                // Stays true if the callback throws before it answers; the key then goes on to the
                // editor.
                bool accepted = true;
                AppExceptionHandler::Guarded(
                    [&] { accepted = FKeyAccepted(text[0], qobject_cast<QWidget*>(AWatched)); });
                if (!accepted)
                    return true;
            }
        }
        // The base handles Enter, Tab, Escape and loss of focus, and so commits or closes the
        // editor.
        return QStyledItemDelegate::eventFilter(AWatched, AEvent);
    }

private:
    TdlgFXList* FDialog;
    std::function<bool(QChar, QWidget*)> FKeyAccepted;
    std::function<void(int, const QString&)> FCommit;
};
}   // namespace

TdlgFXList::TdlgFXList(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setMinimumSize(288, 250);
    resize(340, 380);
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AdvToolBar2 = new QToolBar(Client());
    AdvToolBar2->setObjectName(QStringLiteral("AdvToolBar2"));
    AdvToolBar2->setIconSize(QSize(24, 24));
    auto button = [this](const char* AName, const char* AIcon, const QString& AHint) {
        auto* b = new QToolButton(AdvToolBar2);
        b->setObjectName(QLatin1String(AName));
        b->setIcon(ToolIcon(AIcon));
        b->setIconSize(QSize(24, 24));
        b->setToolTip(AHint);
        b->setAutoRaise(true);
        // A click leaves the focus where it is, so an open name editor stays open. That is why the
        // operations call EndEditing themselves.
        b->setFocusPolicy(Qt::NoFocus);
        AdvToolBar2->addWidget(b);
        return b;
    };
    bInsert = button("bInsert", "insert", QStringLiteral("Neues Element einfügen. (Einfg)"));
    bDelete = button("bDelete", "delete", QStringLiteral("markiertes Element löschen. (Entf)"));
    AdvToolBar2->addSeparator();
    bCopy = button("bCopy", "copy", QStringLiteral("markiertes Element in die Zwischenablage kopieren. (Strg + C)"));
    bPaste = button("bPaste", "paste", QStringLiteral("Element aus der Zwischenablage einfügen. (Strg + V)"));
    AdvToolBar2->addSeparator();
    bMoveUp = button("bMoveUp", "up", QStringLiteral("markiertes Element nach oben verschieben. (Strg + Auf)"));
    bMoveDown = button("bMoveDown", "down", QStringLiteral("markiertes Element nach unten verschieben. (Strg + Ab)"));
    bSeparator3 = AdvToolBar2->addSeparator();
    bEdit = button("bEdit", "edit", QStringLiteral("markiertes Element bearbeiten. (F2)"));
    layout->addWidget(AdvToolBar2);

    FModel = new QStandardItemModel(this);
    cxTreeList1 = new QTreeView(Client());
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setModel(FModel);
    cxTreeList1->setRootIsDecorated(false);
    cxTreeList1->setItemsExpandable(false);
    cxTreeList1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxTreeList1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    cxTreeList1->setItemDelegate(new TNameDelegate(
        this, [this](QChar AChar, QWidget* AEditor) { return NameKeyAccepted(AChar, AEditor); },
        [this](int ARow, const QString& AText) { CommitName(ARow, AText); }));
    cxTreeList1->installEventFilter(this);
    layout->addWidget(cxTreeList1, 1);

    connect(bInsert, &QToolButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { InsertNode(); }); });
    connect(bDelete, &QToolButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { DeleteNode(); }); });
    connect(bCopy, &QToolButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { CopyNode(); }); });
    connect(bPaste, &QToolButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { PasteNode(); }); });
    connect(bMoveUp, &QToolButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { MoveNodeUp(); }); });
    connect(bMoveDown, &QToolButton::clicked, this,
            [this] { AppExceptionHandler::Guarded([this] { MoveNodeDown(); }); });
    connect(bEdit, &QToolButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { EditNode(); }); });
    // setModel creates the selection model, so this connection has to come after it.
    connect(cxTreeList1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        AppExceptionHandler::Guarded([this] {
            // Row changes made inside an update bracket request nothing from here.
            if (IsUpdating())
                return;
            HideHintFrame();
            RequestList();
        });
    });
    // The name may have changed and the hint belongs to the editor, so both are brought up to date
    // when it closes.
    connect(cxTreeList1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        AppExceptionHandler::Guarded([this] {
            HideHintFrame();
            RequestList();
        });
    });
    RegisterUpd(&TdlgFXList::updList, 0);
}

TdlgFXList::~TdlgFXList()
{
    // An editor losing the focus while the form goes would commit into it.
    disconnect(cxTreeList1->itemDelegate(), nullptr, this, nullptr);
    // Tree and model are destroyed after this body has run. Their signals would then reach
    // handlers that use members already gone.
    disconnect(cxTreeList1->selectionModel(), nullptr, this, nullptr);
    cxTreeList1->removeEventFilter(this);
}

// --- state ------------------------------------------------------------------

int TdlgFXList::FocusedRow() const
{
    const QModelIndex cur = cxTreeList1->currentIndex();
    return cur.isValid() ? cur.row() : -1;
}

void TdlgFXList::SetFocusedRow(int ARow)
{
    // A row out of range, -1 included, clears the focus. Current index and selection are separate
    // in Qt, so both are cleared.
    if (ARow < 0 || ARow >= FModel->rowCount()) {
        cxTreeList1->selectionModel()->clearCurrentIndex();
        cxTreeList1->clearSelection();
        return;
    }
    cxTreeList1->selectionModel()->setCurrentIndex(FModel->index(ARow, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QStringList TdlgFXList::Names() const
{
    QStringList names;
    for (int r = 0; r < FModel->rowCount(); ++r)
        names << FModel->item(r, 0)->text();
    return names;
}

// A tool bar shows and hides its widgets through the action that holds them, so the button's own
// setVisible would not last.
void TdlgFXList::SetButtonVisible(QToolButton* AButton, bool AVisible)
{
    for (QAction* action : AdvToolBar2->actions())
        if (AdvToolBar2->widgetForAction(action) == AButton)
            action->setVisible(AVisible);
}

bool TdlgFXList::Usable(QToolButton* AButton) const
{
    // The operations ask this first, so a hidden or disabled button also switches off its key.
    // isHidden works even before the dialog is on the screen.
    return !AButton->isHidden() && AButton->isEnabled();
}

bool TdlgFXList::IsEditing() const
{
    // While a cell is edited, indexWidget returns its editor. Only the current cell is looked at,
    // so the edited row has to be the current one; OpenEditor sees to that.
    return cxTreeList1->indexWidget(cxTreeList1->currentIndex()) != nullptr;
}

void TdlgFXList::EndEditing()
{
    if (!IsEditing())
        return;
    // Committing through the delegate keeps the name rule.
    if (QWidget* editor = cxTreeList1->indexWidget(cxTreeList1->currentIndex()))
        emit cxTreeList1->itemDelegate()->commitData(editor);
    // The editor is looked up again because the commit runs other code that may have closed it.
    // After a refused name it is closed all the same and the old name stays.
    if (QWidget* editor = cxTreeList1->indexWidget(cxTreeList1->currentIndex()))
        emit cxTreeList1->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TdlgFXList::RequestList()
{
    // Upd only notes the steps. Closing the bracket runs them, or leaves them to an outer bracket
    // if one is open.
    BeginUpdate();
    Upd(&TdlgFXList::updList, &TdlgFotavex::updButtons);
    EndUpdate();
}

void TdlgFXList::OpenEditor(int ARow)
{
    // Covers an empty list, where FocusedRow gives -1, as well as rows that CanEditRow keeps
    // closed.
    if (ARow < 0 || !CanEditRow(ARow))
        return;
    const QModelIndex index = FModel->index(ARow, 0);
    cxTreeList1->setFocus();
    cxTreeList1->setCurrentIndex(index);
    cxTreeList1->edit(index);
}

QList<QStandardItem*> TdlgFXList::MakeRow(const QVariantList& AValues) const
{
    QList<QStandardItem*> row;
    // A model without columns still gets one item, for the name. Missing values become empty cells
    // and surplus ones are dropped: with 3 columns and 1 value, the row has that text and two
    // empty cells. Only the name column can be edited.
    for (int c = 0; c < qMax(1, FModel->columnCount()); ++c) {
        auto* item = new QStandardItem(c < AValues.size() ? AValues[c].toString() : QString());
        item->setEditable(c == 0);
        row << item;
    }
    return row;
}

int TdlgFXList::InsertRow(int AAfter, const QVariantList& AValues)
{
    // Without a focused row the new one goes to the end: with 4 rows, -1 gives row 4, while AAfter
    // = 1 gives row 2. The row returned is the one now focused.
    const int row = AAfter < 0 ? FModel->rowCount() : AAfter + 1;
    FModel->insertRow(row, MakeRow(AValues));
    SetFocusedRow(row);
    return row;
}

// --- operations -------------------------------------------------------------

void TdlgFXList::InsertNode()
{
    if (!Usable(bInsert))
        return;
    // Commits the open editor while its row is still the current one; after the insertion another
    // row would be current.
    EndEditing();
    const int row = InsertRow(FocusedRow(), {});
    InitNewNode(row);
    RequestList();
    // Comes last, so the refresh does not run underneath an open editor.
    OpenEditor(row);
}

void TdlgFXList::DeleteNode()
{
    if (!Usable(bDelete))
        return;
    EndEditing();
    const int row = FocusedRow();
    if (row < 0)
        return;
    FModel->removeRow(row);
    // The row that moved up takes the focus, or the new last row. Deleting row 2 of 3 gives min(2,
    // 1) = 1; deleting the sole row gives -1, which clears the focus.
    SetFocusedRow(qMin(row, FModel->rowCount() - 1));
    RequestList();
}

void TdlgFXList::CopyNode()
{
    if (!Usable(bCopy))
        return;
    // Commits a name still being typed, so the copy holds the new text.
    EndEditing();
    const int row = FocusedRow();
    if (row < 0)
        return;
    // FClipBoard belongs to the dialog and is not the system clipboard. It holds one row, a value
    // per column, and each copy replaces the last.
    FClipBoard.clear();
    for (int c = 0; c < FModel->columnCount(); ++c)
        FClipBoard << FModel->item(row, c)->data(Qt::DisplayRole);
    // The rows have not changed, so the buttons suffice: bPaste becomes enabled.
    BeginUpdate();
    Upd(&TdlgFotavex::updButtons);
    EndUpdate();
}

void TdlgFXList::PasteNode()
{
    if (!Usable(bPaste) || FClipBoard.isEmpty())
        return;
    EndEditing();
    const int row = InsertRow(FocusedRow(), FClipBoard);
    // Until here the new row bears the same name as the copied one; the hook runs before the
    // refresh and before the editor opens.
    AfterPaste(row);
    RequestList();
    OpenEditor(row);
}

void TdlgFXList::MoveNodeUp()
{
    if (!Usable(bMoveUp))
        return;
    EndEditing();
    const int row = FocusedRow();
    if (row <= 0)
        return;
    // takeRow hands over the items before insertRow runs. Row 2 goes to 1 and the former row 1
    // becomes 2. Taking out the focused row makes the view choose another current row, so the
    // focus is set again afterwards.
    FModel->insertRow(row - 1, FModel->takeRow(row));
    SetFocusedRow(row - 1);
    RequestList();
}

void TdlgFXList::MoveNodeDown()
{
    if (!Usable(bMoveDown))
        return;
    EndEditing();
    const int row = FocusedRow();
    if (row < 0 || row + 1 >= FModel->rowCount())
        return;
    // The neighbour below is moved up instead, so the focused row never leaves the model. For row
    // 1, row 2 is taken and put in at 1, and the focused row is then number 2.
    FModel->insertRow(row, FModel->takeRow(row + 1));
    SetFocusedRow(row + 1);
    RequestList();
}

void TdlgFXList::EditNode()
{
    if (!Usable(bEdit))
        return;
    // Called before the editor opens, even when no row is focused and OpenEditor then does
    // nothing.
    BeforeEdit();
    OpenEditor(FocusedRow());
}

// --- hint frame and names ---------------------------------------------------

void TdlgFXList::ShowHintFrame(QWidget* AParent, int ALeft, const QString& ATitle, const QString& AText, int ATop)
{
    // An existing frame is reused with its first parent, and AParent then has no effect. The
    // position counts in that parent's coordinates.
    if (!FHIntFrame) {
        FHIntFrame = new TfrmHInt(AParent ? AParent : this);
        FHIntFrame->setObjectName(QStringLiteral("FHIntFrame"));
    }
    FHIntFrame->SetTitle(ATitle);
    FHIntFrame->SetText(AText);
    FHIntFrame->move(ALeft, ATop);
    FHIntFrame->show();
    FHIntFrame->raise();
}

void TdlgFXList::HideHintFrame()
{
    delete FHIntFrame;
    // The frame is deleted, not hidden. The null pointer makes a second call harmless and lets
    // ShowHintFrame create a new frame.
    FHIntFrame = nullptr;
}

bool TdlgFXList::NameKeyAccepted(QChar AChar, QWidget* AEditor)
{
    (void)AEditor;
    if (FXListDLG::IsAllowedChar(AChar)) {
        HideHintFrame();
        return true;
    }
    const QRect cell = cxTreeList1->visualRect(cxTreeList1->currentIndex());
    // The cell's rectangle is in viewport coordinates and the frame is a child of the dialog, so
    // the point, just below the cell, has to be mapped.
    const QPoint at = cxTreeList1->viewport()->mapTo(this, QPoint(cell.left() + 19, cell.bottom() + 30));
    ShowHintFrame(this, at.x(), FXListDLG::RefusedKeyTitle(), FXListDLG::RefusedKeyText(), at.y());
    return false;
}

void TdlgFXList::CommitName(int ARow, const QString& AText)
{
    if (ARow < 0 || ARow >= FModel->rowCount() || FocusedRow() < 0)
        return;
    const QString name = AText.trimmed();
    QStringList others = Names();
    // Names are in row order, so ARow is the row's own entry. If it stayed in, an unchanged name
    // would be refused as a duplicate.
    others.removeAt(ARow);
    const QString refused = FXListDLG::CheckName(name, others);
    if (!refused.isEmpty()) {
        // The refusal is reported here and not thrown, so the caller can go on to close the
        // editor.
        AppExceptionHandler::Handle(Exception(refused));
        return;
    }
    FModel->item(ARow, 0)->setText(name);
}

// --- dialog -----------------------------------------------------------------

void TdlgFXList::InitDialog()
{
    TdlgFotavex::InitDialog();
    FClipBoard.clear();
    // Takes out the rows but leaves the columns, whose number MakeRow and CopyNode rely on.
    FModel->removeRows(0, FModel->rowCount());
}

void TdlgFXList::updMain()
{
    TdlgFotavex::updMain();
    cxTreeList1->setFocus();
    // No bracket of its own is needed as in RequestList, since updMain runs as part of a refresh
    // pass.
    Upd(&TdlgFXList::updList, &TdlgFotavex::updButtons);
}

void TdlgFXList::updButtons()
{
    TdlgFotavex::updButtons();
    const int row = FocusedRow();
    const bool focused = row >= 0;
    bInsert->setEnabled(true);
    bDelete->setEnabled(focused);
    bCopy->setEnabled(focused);
    bEdit->setEnabled(focused);
    bPaste->setEnabled(!FClipBoard.isEmpty());
    // The ends match the tests in MoveNodeUp and MoveNodeDown: of 3 rows, row 0 can only go down
    // and row 2 only up.
    bMoveUp->setEnabled(focused && row > 0);
    bMoveDown->setEnabled(focused && row + 1 < FModel->rowCount());
}

bool TdlgFXList::ListKey(int AKey, Qt::KeyboardModifiers AModifiers)
{
    const bool ctrl = AModifiers & Qt::ControlModifier;
    const bool shift = AModifiers & Qt::ShiftModifier;
    // Ctrl is settled first and unknown keys return at once, so Ctrl+Delete does not fall through
    // to DeleteNode. True means the key is used up, even if the operation found nothing to do.
    if (ctrl) {
        switch (AKey) {
        case Qt::Key_Up: MoveNodeUp(); return true;
        case Qt::Key_Down: MoveNodeDown(); return true;
        case Qt::Key_Insert:
        case Qt::Key_C: CopyNode(); return true;
        case Qt::Key_V: PasteNode(); return true;
        default: return false;
        }
    }
    if (shift && AKey == Qt::Key_Insert) {
        PasteNode();
        return true;
    }
    // Shift+Insert has been handled above; other keys with Shift or Alt are left to the tree. The
    // keypad flag is not tested, so Insert and Delete work from there too.
    if (AModifiers & (Qt::AltModifier | Qt::ShiftModifier))
        return false;
    switch (AKey) {
    case Qt::Key_Insert: InsertNode(); return true;
    case Qt::Key_Delete: DeleteNode(); return true;
    case Qt::Key_F2: EditNode(); return true;
    default: return false;
    }
}

bool TdlgFXList::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // While a name is edited, Delete, Insert and the copy keys belong to the editor's text, not to
    // the rows.
    if (AWatched == cxTreeList1 && AEvent->type() == QEvent::KeyPress && !IsEditing()) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        bool handled = false;
        AppExceptionHandler::Guarded([&] {
            HideHintFrame();
            handled = ListKey(key->key(), key->modifiers());
        });
        // A handled key must not reach the tree as well: F2 is also one of its own edit triggers
        // and would open the editor without BeforeEdit.
        if (handled)
            return true;
    }
    return TdlgFotavex::eventFilter(AWatched, AEvent);
}
