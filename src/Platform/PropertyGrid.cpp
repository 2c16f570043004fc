/*
 * A two-column table of captions and values in which the focused value is edited in place. Row
 * numbers index both the model, which holds caption and value, and FRows, which holds the kind and
 * rules of the row, so the two must grow and shrink together. The delegate builds an editor from
 * the row's FRows entry, fills it from ValueRole and hands the result to Committed, which stores
 * it through SetValue and calls OnEdited if it changed. OnValueChanged reports input while the
 * editor is still open. An empty value is an invalid QVariant throughout, and callbacks run inside
 * AppExceptionHandler::Guarded.
 */
#include "PropertyGrid.h"
#include "AppExceptionHandler.h"
#include "ElidedCaption.h"
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// Holds the value itself, apart from the display text, so that an empty spin row differs from one
// holding 0.
constexpr int ValueRole = Qt::UserRole + 1;
constexpr int ValueColumn = 1;
// Carries the row number on an editor and on the line edit inside it. The event filter knows an
// inner line edit by finding the property on both the object and its parent.
const char* const RowProperty = "fxGridRow";

// The line edit that receives the typing: the editor itself, or the one inside a combo or spin
// box. Null for a combo that is not editable. QSpinBox keeps its line edit protected, hence the
// search among its children.
QLineEdit* LineEditOf(QWidget* AEditor)
{
    if (auto* E = qobject_cast<QLineEdit*>(AEditor))
        return E;
    if (auto* C = qobject_cast<QComboBox*>(AEditor))
        return C->lineEdit();
    if (auto* S = qobject_cast<QSpinBox*>(AEditor))
        return S->findChild<QLineEdit*>();
    return nullptr;
}
}   // namespace

// Makes the row's editor and hands its value back to the grid; Enter and
// Tab are taken here because the editor has the keyboard while it is open.
class TPropertyGridDelegate : public TElidingDelegate {
public:
    explicit TPropertyGridDelegate(TPropertyGrid* AGrid)
        : TElidingDelegate(AGrid)
        , FGrid(AGrid)
    {
    }

    // Returning null refuses the edit. The row number is captured by the signal handlers instead
    // of the TRow, since a reference into FRows would not outlive a change of that list.
    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem&, const QModelIndex& AIndex) const override
    {
        const int Row = AIndex.row();
        if (!FGrid->CanEdit(Row) || AIndex.column() != ValueColumn)
            return nullptr;
        const TPropertyGrid::TRow& R = FGrid->FRows[size_t(Row)];
        QWidget* Editor = nullptr;
        switch (R.Kind) {
        case TPropertyGrid::TRowKind::Text: {
            auto* E = new QLineEdit(AParent);
            if (R.MaxLength > 0)
                E->setMaxLength(R.MaxLength);
            // textEdited is emitted for the user's typing but not for setText, so filling the
            // editor in setEditorData reports nothing.
            QObject::connect(E, &QLineEdit::textEdited, FGrid, [G = FGrid, Row](const QString& AText) {
                if (G->OnValueChanged)
                    AppExceptionHandler::Guarded([&] { G->OnValueChanged(Row, AText.isEmpty() ? QVariant() : QVariant(AText)); });
            });
            Editor = E;
            break;
        }
        case TPropertyGrid::TRowKind::Spin: {
            auto* E = new QSpinBox(AParent);
            E->setRange(R.Min, R.Max);
            E->setAlignment(Qt::AlignRight);
            if (!R.Buttons)
                E->setButtonSymbols(QAbstractSpinBox::NoButtons);
            // Connected after setRange, which may move the value: with a range from 5 to 9 the
            // initial 0 becomes 5, and that is no input.
            QObject::connect(E, &QSpinBox::valueChanged, FGrid, [G = FGrid, Row](int AValue) {
                if (G->OnValueChanged)
                    AppExceptionHandler::Guarded([&] { G->OnValueChanged(Row, AValue); });
            });
            Editor = E;
            break;
        }
        case TPropertyGrid::TRowKind::Combo: {
            auto* E = new QComboBox(AParent);
            E->setEditable(R.Editable);
            E->addItems(R.Items);
            if (R.Editable) {
                // Without this, Enter would add the typed text to the list.
                E->setInsertPolicy(QComboBox::NoInsert);
                if (R.MaxLength > 0)
                    E->lineEdit()->setMaxLength(R.MaxLength);
            }
            // Connected after addItems, which selects the first item and so changes the text. The
            // check of the editing row drops signals of a combo that is no longer the grid's open
            // editor.
            QObject::connect(E, &QComboBox::currentTextChanged, FGrid, [G = FGrid, Row](const QString& AText) {
                if (G->OnValueChanged && G->EditingRow() == Row)
                    AppExceptionHandler::Guarded([&] { G->OnValueChanged(Row, AText.isEmpty() ? QVariant() : QVariant(AText)); });
            });
            Editor = E;
            break;
        }
        case TPropertyGrid::TRowKind::Category:
            return nullptr;
        }
        Editor->setProperty(RowProperty, Row);
        // A plain line edit is the editor itself, and the view already installs the delegate as
        // its filter. An inner one needs the filter set by hand, or Enter, Tab and the key filter
        // would miss what is typed there.
        if (QLineEdit* L = LineEditOf(Editor); L && L != Editor) {
            L->setProperty(RowProperty, Row);
            L->installEventFilter(const_cast<TPropertyGridDelegate*>(this));
        }
        // From here on EditingRow, PostEditor and MoveFromEditor take this row as open;
        // destroyEditor takes the mark back.
        FGrid->FEditingRow = Row;
        return Editor;
    }

    void destroyEditor(QWidget* AEditor, const QModelIndex& AIndex) const override
    {
        // The mark is cleared for the editor's own row alone, so that closing an old editor cannot
        // wipe the mark of one opened for another row.
        if (FGrid->FEditingRow == AIndex.row())
            FGrid->FEditingRow = -1;
        QStyledItemDelegate::destroyEditor(AEditor, AIndex);
    }

    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override
    {
        const QVariant V = AIndex.data(ValueRole);
        if (auto* E = qobject_cast<QLineEdit*>(AEditor)) {
            E->setText(V.toString());
        } else if (auto* S = qobject_cast<QSpinBox*>(AEditor)) {
            // valueChanged and, further down, currentTextChanged are also emitted for changes by
            // code; blocked here, so loading a value is not reported as input.
            const QSignalBlocker Block(S);
            if (V.isValid())
                S->setValue(V.toInt());
            else
                S->clear();
        } else if (auto* C = qobject_cast<QComboBox*>(AEditor)) {
            const QSignalBlocker Block(C);
            const int I = C->findText(V.toString());
            if (C->isEditable())
                C->setEditText(V.toString());
            // A text not in the list gives index -1, which empties the edit field, so an editable
            // combo gets its text once more afterwards. A fixed list shows nothing selected then.
            C->setCurrentIndex(I);
            if (C->isEditable())
                C->setEditText(V.toString());
        }
    }

    // Goes through Committed and not straight into the model, so that the row's limits apply and
    // OnEdited is called. V stays invalid for an empty editor.
    void setModelData(QWidget* AEditor, QAbstractItemModel*, const QModelIndex& AIndex) const override
    {
        QVariant V;
        if (auto* E = qobject_cast<QLineEdit*>(AEditor)) {
            if (!E->text().isEmpty())
                V = E->text();
        } else if (auto* S = qobject_cast<QSpinBox*>(AEditor)) {
            // value() still returns a number when the box has been emptied, so the text decides
            // whether there is a value.
            if (!S->cleanText().trimmed().isEmpty())
                V = S->value();
        } else if (auto* C = qobject_cast<QComboBox*>(AEditor)) {
            if (!C->currentText().isEmpty())
                V = C->currentText();
        }
        FGrid->Committed(AIndex.row(), V);
    }

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        QStyleOptionViewItem O(AOption);
        if (AIndex.column() == 0 || FGrid->RowKind(AIndex.row()) == TPropertyGrid::TRowKind::Category) {
            // Captions are not selectable, but they must not look disabled.
            O.state |= QStyle::State_Enabled;
            O.state &= ~QStyle::State_Selected;
            APainter->fillRect(O.rect, O.palette.button());
        }
        TElidingDelegate::paint(APainter, O, AIndex);
    }

protected:
    // Sees the keys of the editors and of the line edits inside them. Enter and Tab commit, close
    // and move on; a character the row's KeyFilter refuses is swallowed; other events go on to the
    // editor or to the base class.
    bool eventFilter(QObject* AObject, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::KeyPress) {
            auto* K = static_cast<QKeyEvent*>(AEvent);
            const QVariant RowValue = AObject->property(RowProperty);
            const int Row = RowValue.isValid() ? RowValue.toInt() : -1;
            QWidget* Editor = qobject_cast<QWidget*>(AObject);
            // The line edit inside a combo or spin box: the editor is its parent.
            if (Editor && !Editor->property(RowProperty).isNull() && Editor->parentWidget()
                && !Editor->parentWidget()->property(RowProperty).isNull())
                Editor = Editor->parentWidget();
            // With the list dropped down, Enter and Tab belong to the list and must not close the
            // editor.
            const bool InPopup = qobject_cast<QComboBox*>(Editor) && static_cast<QComboBox*>(Editor)->view()->isVisible();
            switch (K->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
            case Qt::Key_Backtab: {
                if (InPopup || !Editor)
                    break;
                // Shift+Tab may arrive as Backtab or as Tab with the Shift modifier.
                const bool Back = K->key() == Qt::Key_Backtab || (K->key() == Qt::Key_Tab && (K->modifiers() & Qt::ShiftModifier));
                const bool Enter = K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter;
                // The order matters: the value is stored first, then closing resets FEditingRow
                // through destroyEditor, and MoveFromEditor relies on that to know whether it must
                // open an editor. NoHint keeps the view from choosing a next cell itself.
                emit commitData(Editor);
                emit closeEditor(Editor, QAbstractItemDelegate::NoHint);
                FGrid->MoveFromEditor(Back ? -1 : 1, Enter);
                return true;
            }
            default: {
                if (Row < 0 || Row >= FGrid->RowCount())
                    break;
                const TPropertyGrid::TRow& R = FGrid->FRows[size_t(Row)];
                const QString T = K->text();
                // Only a single printable character is offered to the filter, so Backspace, arrows
                // and Ctrl shortcuts pass.
                if (R.KeyFilter && T.size() == 1 && T[0].isPrint() && !R.KeyFilter(T[0])) {
                    if (FGrid->OnKeyRefused)
                        AppExceptionHandler::Guarded([&] { FGrid->OnKeyRefused(Row, T[0]); });
                    // The key is dropped even when no OnKeyRefused is set.
                    return true;
                }
                break;
            }
            }
        }
        // The line edit inside a combo or spin box is no editor of the view:
        // the base would close it as one.
        if (AObject->property(RowProperty).isValid() && qobject_cast<QWidget*>(AObject)->parentWidget()
            && qobject_cast<QWidget*>(AObject)->parentWidget()->property(RowProperty).isValid())
            return false;
        return QStyledItemDelegate::eventFilter(AObject, AEvent);
    }

private:
    TPropertyGrid* FGrid;
};

TPropertyGrid::TPropertyGrid(QWidget* AParent)
    : QTableView(AParent)
    , FModel(new QStandardItemModel(0, 2, this))
{
    setModel(FModel);
    setItemDelegate(new TPropertyGridDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // CurrentChanged opens the editor as soon as a value cell gets the focus; SetFocusedRow and
    // MoveFromEditor build on it.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    // With this on, the view passes Tab to keyPressEvent, where the grid moves between rows;
    // otherwise Tab would leave the grid at once.
    setTabKeyNavigation(true);
    setWordWrap(false);
    setColumnWidth(0, 120);
    Platform::ShowWholeTexts(this);
}

TPropertyGrid::~TPropertyGrid() = default;

// Adds the row to the model and to FRows at the same position and returns its number, which stays
// valid until Clear, as rows are only ever appended.
int TPropertyGrid::AddRow(const QString& ACaption, const TRow& ARow)
{
    auto* Caption = new QStandardItem(ACaption);
    // No flags: a caption can be neither focused nor edited. Qt would draw it disabled, which the
    // delegate's paint undoes.
    Caption->setFlags(Qt::NoItemFlags);
    auto* Value = new QStandardItem();
    if (ARow.Kind == TRowKind::Category) {
        QFont F = font();
        F.setBold(true);
        Caption->setFont(F);
        Value->setFlags(Qt::NoItemFlags);
    } else {
        Value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        if (ARow.Kind == TRowKind::Spin)
            Value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    FModel->appendRow({Caption, Value});
    FRows.push_back(ARow);
    const int Row = FModel->rowCount() - 1;
    // The caption of a category covers both columns. The span is set after appendRow, since it
    // needs the row to exist.
    if (ARow.Kind == TRowKind::Category)
        setSpan(Row, 0, 1, 2);
    return Row;
}

int TPropertyGrid::AddCategory(const QString& ACaption)
{
    TRow R;
    R.Kind = TRowKind::Category;
    return AddRow(ACaption, R);
}

int TPropertyGrid::AddTextRow(const QString& ACaption, int ATag, int AMaxLength)
{
    TRow R;
    R.Kind = TRowKind::Text;
    R.Tag = ATag;
    R.MaxLength = AMaxLength;
    return AddRow(ACaption, R);
}

int TPropertyGrid::AddSpinRow(const QString& ACaption, int ATag, int AMin, int AMax, bool AButtons)
{
    TRow R;
    R.Kind = TRowKind::Spin;
    R.Tag = ATag;
    R.Min = AMin;
    // Keeps Min from exceeding Max, which std::clamp in SetValue requires: a call with 5 and 3
    // gives the range 5 to 5.
    R.Max = std::max(AMin, AMax);
    R.Buttons = AButtons;
    return AddRow(ACaption, R);
}

int TPropertyGrid::AddComboRow(const QString& ACaption, int ATag, const QStringList& AItems, bool AEditable,
                               int AMaxLength)
{
    TRow R;
    R.Kind = TRowKind::Combo;
    R.Tag = ATag;
    R.Items = AItems;
    R.Editable = AEditable;
    R.MaxLength = AMaxLength;
    return AddRow(ACaption, R);
}

// Empties the model and FRows together, as a row number must mean the same in both, and drops the
// mark of an open editor, whose row is gone.
void TPropertyGrid::Clear()
{
    if (EditingRow() >= 0)
        closePersistentEditor(currentIndex());
    clearSpans();
    FModel->removeRows(0, FModel->rowCount());
    FRows.clear();
    FEditingRow = -1;
}

int TPropertyGrid::RowCount() const
{
    return int(FRows.size());
}

// A number outside the grid counts as a category, that is, as a row without a value.
TPropertyGrid::TRowKind TPropertyGrid::RowKind(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() ? FRows[size_t(ARow)].Kind : TRowKind::Category;
}

QString TPropertyGrid::Caption(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() ? FModel->item(ARow, 0)->text() : QString();
}

void TPropertyGrid::SetCaption(int ARow, const QString& ACaption)
{
    if (ARow >= 0 && ARow < RowCount())
        FModel->item(ARow, 0)->setText(ACaption);
}

// 0 also stands for a row that does not exist, so a tag of 0 cannot be told from a wrong row
// number.
int TPropertyGrid::Tag(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() ? FRows[size_t(ARow)].Tag : 0;
}

void TPropertyGrid::SetTag(int ARow, int ATag)
{
    if (ARow >= 0 && ARow < RowCount())
        FRows[size_t(ARow)].Tag = ATag;
}

// With the same tag on several rows the topmost one is found. Categories are passed over, whatever
// their tag.
int TPropertyGrid::RowByTag(int ATag) const
{
    for (int I = 0; I < RowCount(); ++I)
        if (FRows[size_t(I)].Kind != TRowKind::Category && FRows[size_t(I)].Tag == ATag)
            return I;
    return -1;
}

QVariant TPropertyGrid::Value(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() ? FModel->item(ARow, ValueColumn)->data(ValueRole) : QVariant();
}

// Brings a value into the form its row allows and stores it without calling OnEdited; that is left
// to Committed. In a spin row with the range 1 to 10, "12" is stored as 10 and "abc" as empty. In
// the other rows the value becomes text, and an empty text becomes the invalid variant.
void TPropertyGrid::SetValue(int ARow, const QVariant& AValue)
{
    if (ARow < 0 || ARow >= RowCount() || FRows[size_t(ARow)].Kind == TRowKind::Category)
        return;
    QVariant V = AValue;
    if (FRows[size_t(ARow)].Kind == TRowKind::Spin && V.isValid()) {
        const TRow& R = FRows[size_t(ARow)];
        bool Ok = false;
        const int N = V.toInt(&Ok);
        V = Ok ? QVariant(std::clamp(N, R.Min, R.Max)) : QVariant();
    } else if (V.isValid()) {
        V = V.toString();
        if (V.toString().isEmpty())
            V = QVariant();
    }
    QStandardItem* Item = FModel->item(ARow, ValueColumn);
    Item->setData(V, ValueRole);
    Item->setText(V.isValid() ? V.toString() : QString());
}

QString TPropertyGrid::Text(int ARow) const
{
    const QVariant V = Value(ARow);
    return V.isValid() ? V.toString() : QString();
}

// The list is read when an editor is created, so a combo that is already open keeps its old items.
void TPropertyGrid::SetItems(int ARow, const QStringList& AItems)
{
    if (ARow >= 0 && ARow < RowCount())
        FRows[size_t(ARow)].Items = AItems;
}

QStringList TPropertyGrid::Items(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() ? FRows[size_t(ARow)].Items : QStringList();
}

// Read again at each key press, so a new filter also applies to an editor that is already open.
void TPropertyGrid::SetKeyFilter(int ARow, TKeyFilter AFilter)
{
    if (ARow >= 0 && ARow < RowCount())
        FRows[size_t(ARow)].KeyFilter = std::move(AFilter);
}

// Kept in two places: ReadOnly is what CanEdit asks, the item flag is what Qt asks. The cell stays
// enabled and selectable, so it can still take the focus.
void TPropertyGrid::SetReadOnly(int ARow, bool AReadOnly)
{
    if (ARow < 0 || ARow >= RowCount() || FRows[size_t(ARow)].Kind == TRowKind::Category)
        return;
    FRows[size_t(ARow)].ReadOnly = AReadOnly;
    QStandardItem* Item = FModel->item(ARow, ValueColumn);
    Item->setFlags(AReadOnly ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable)
                             : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable));
}

bool TPropertyGrid::IsReadOnly(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() && FRows[size_t(ARow)].ReadOnly;
}

// A hidden row keeps its value but counts as not editable, so moving by Tab or Enter passes over
// it.
void TPropertyGrid::SetRowVisible(int ARow, bool AVisible)
{
    if (ARow >= 0 && ARow < RowCount())
        setRowHidden(ARow, !AVisible);
}

bool TPropertyGrid::IsRowVisible(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() && !isRowHidden(ARow);
}

int TPropertyGrid::RowHeaderWidth() const
{
    return columnWidth(0);
}

void TPropertyGrid::SetRowHeaderWidth(int AWidth)
{
    setColumnWidth(0, AWidth);
}

int TPropertyGrid::FocusedRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

// Focusing an editable row also opens its editor, through the CurrentChanged trigger. A number
// outside the grid takes the focus away from all rows.
void TPropertyGrid::SetFocusedRow(int ARow)
{
    if (ARow < 0 || ARow >= RowCount())
        setCurrentIndex(QModelIndex());
    else
        setCurrentIndex(FModel->index(ARow, ValueColumn));
}

int TPropertyGrid::EditingRow() const
{
    return FEditingRow;
}

// Stores what has been typed so far and closes the editor; without an open editor it does nothing.
// Value and Text return the stored value, so a caller who needs the pending input calls this
// first.
void TPropertyGrid::PostEditor()
{
    if (FEditingRow < 0)
        return;
    if (QWidget* Editor = indexWidget(FModel->index(FEditingRow, ValueColumn))) {
        commitData(Editor);
        closeEditor(Editor, QAbstractItemDelegate::NoHint);
    }
}

// The bounds are tested first because callers pass -1 when no row has the focus, and FRows must
// not be read with that.
bool TPropertyGrid::CanEdit(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() && FRows[size_t(ARow)].Kind != TRowKind::Category
        && !FRows[size_t(ARow)].ReadOnly && !isRowHidden(ARow);
}

// Looks beyond AFrom, without wrapping round; ADirection must be 1 or -1. If row 2 is read-only
// and row 3 a text row, going forward from 1 gives 3. From -1 forward the search starts at row 0.
int TPropertyGrid::NextEditableRow(int AFrom, int ADirection) const
{
    for (int R = AFrom + ADirection; R >= 0 && R < RowCount(); R += ADirection)
        if (CanEdit(R))
            return R;
    return -1;
}

void TPropertyGrid::Committed(int ARow, const QVariant& AValue)
{
    if (ARow < 0 || ARow >= RowCount())
        return;
    const QVariant Old = Value(ARow);
    SetValue(ARow, AValue);
    // Read back after SetValue, so that the comparison uses the value as stored. Opening an empty
    // row and leaving it empty gives two invalid values and calls nothing; 5 and "5" count as
    // equal too.
    const QVariant New = Value(ARow);
    if (Old.isValid() == New.isValid() && (!Old.isValid() || Old.toString() == New.toString()))
        return;
    if (OnEdited)
        AppExceptionHandler::Guarded([&] { OnEdited(ARow); });
}

// Moves to the next editable row. At the last one AStayAtEnd decides: Enter in an editor stays on
// the row, with the editor closed, while Tab hands the focus to the widget after or before the
// grid.
void TPropertyGrid::MoveFromEditor(int ADirection, bool AStayAtEnd)
{
    const int From = FocusedRow();
    const int Next = NextEditableRow(From, ADirection);
    if (Next >= 0) {
        SetFocusedRow(Next);
        // Focusing the same row again opens no editor by itself.
        if (FEditingRow < 0)
            edit(FModel->index(Next, ValueColumn));
    } else if (!AStayAtEnd) {
        // Past the view's own tab handling, which would come back here.
        QWidget::focusNextPrevChild(ADirection > 0);
    }
}

// Handles the keys while no editor is open; an open editor's keys go through the delegate's
// filter. Enter opens the editor of the focused row, or goes to the base class if that row cannot
// be edited.
void TPropertyGrid::keyPressEvent(QKeyEvent* AEvent)
{
    switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (CanEdit(FocusedRow())) {
            edit(currentIndex());
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // With no row focused, Tab starts at the first editable row, while Shift+Tab finds none
        // and leaves the grid.
        MoveFromEditor(AEvent->key() == Qt::Key_Backtab || (AEvent->modifiers() & Qt::ShiftModifier) ? -1 : 1, false);
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(AEvent);
}
