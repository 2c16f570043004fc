/*
 * Shows a tree of rows tied to data objects and lets the user edit names, numbers and check marks
 * in it. The view keeps per-column settings, and its delegate asks it for them while painting
 * cells and opening editors. A finished edit or a click on a check box goes back to the view,
 * which calls the window's callback and then refills the row and its ancestors from their objects.
 * Rows without an object keep the new value in the model instead. Changes of selection and of the
 * current row share one timer, so the window hears of them after a delay.
 */
#include "QSTreeView.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/ElidedCaption.h"
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {
// A drop-down that says when its list closes, whether a name was picked or not.
class TChoiceCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnListClosed;
    void hidePopup() override
    {
        // The base class closes the list first, so the callback runs when the popup is already
        // gone.
        QComboBox::hidePopup();
        if (OnListClosed)
            OnListClosed();
    }
};
}

// Opens the column's editor and hands the result to the view; paints the
// window's own cells; turns clicks on a check box into OnCheckClicked.
class TQSTreeView::Delegate : public TElidingDelegate {
public:
    explicit Delegate(TQSTreeView* AView)
        : TElidingDelegate(AView)
        , FView(AView)
    {
    }

    // The editor callbacks are the owner's code and are called straight from
    // the view's event handling: each runs behind the guard.
    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override
    {
        // Stays null unless MakeEditor hands back a widget, and a null editor means the cell is
        // not opened for editing.
        QWidget* Editor = nullptr;
        AppExceptionHandler::Guarded([&] { Editor = MakeEditor(AParent, AOption, AIndex); });
        return Editor;
    }

    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override
    {
        AppExceptionHandler::Guarded([&] { FillEditor(AEditor, AIndex); });
    }

    void setModelData(QWidget* AEditor, QAbstractItemModel*, const QModelIndex& AIndex) const override
    {
        AppExceptionHandler::Guarded([&] { StoreEditor(AEditor, AIndex); });
    }

    QWidget* MakeEditor(QWidget* AParent, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
    {
        const TEditor* E = FView->EditorOf(AIndex);
        // Asked here as well as in edit(), so an editor requested by another route still obeys the
        // column's predicate.
        if (!E || !FView->CanEdit(AIndex))
            return nullptr;
        if (E->Kind == TEditor::Spin) {
            auto* S = new QSpinBox(AParent);
            S->setRange(E->Min, E->Max);
            S->setAlignment(Qt::AlignRight);
            if (!E->Buttons)
                S->setButtonSymbols(QAbstractSpinBox::NoButtons);
            return S;
        }
        // The choice is made for each row: a list, even an empty one, gives a drop-down, while
        // nullopt falls through to the line edit below.
        if (std::optional<QStringList> Choices = FView->ChoicesOf(AIndex)) {
            auto* C = new TChoiceCombo(AParent);
            C->addItems(*Choices);
            // createEditor is const, but emitting the delegate's signals needs a non-const object.
            auto* Self = const_cast<Delegate*>(this);
            // The picked index is set only after the list closed.
            C->OnListClosed = [Self, C] {
                // The zero delay lets the combo box finish handling the pick before its text is
                // read. C is the timer's context object, so the call is dropped if the editor is
                // destroyed first.
                QTimer::singleShot(0, C, [Self, C] {
                    // Already closed (focus left it while the list was open).
                    if (!C->isVisible())
                        return;
                    // The order matters: commitData makes the view read the combo box through
                    // setModelData, and closeEditor then lets the widget go.
                    emit Self->commitData(C);
                    emit Self->closeEditor(C);
                });
            };
            return C;
        }
        // The base class chooses a widget by the type of the cell's value. When that is not a line
        // edit the cast gives null, and a plain QLineEdit is used.
        auto* L = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(AParent, AOption, AIndex));
        if (!L)
            L = new QLineEdit(AParent);
        // Zero or a negative length means no limit of our own, leaving QLineEdit's default in
        // force.
        if (E->MaxLength > 0)
            L->setMaxLength(E->MaxLength);
        return L;
    }

    void FillEditor(QWidget* AEditor, const QModelIndex& AIndex) const
    {
        const TEditor* E = FView->EditorOf(AIndex);
        if (auto* S = qobject_cast<QSpinBox*>(AEditor)) {
            // Text that is no number reads as 0, and the spin box then clamps it: with a range of
            // 5 to 10 an empty cell opens showing 5.
            S->setValue(AIndex.data(Qt::DisplayRole).toInt());
        } else if (auto* L = qobject_cast<QLineEdit*>(AEditor)) {
            TDataObject* O = QSTreeList::NodeDataObject(FView->FModel->itemFromIndex(AIndex.siblingAtColumn(0)));
            // EditText may give a different text from the one displayed. Without it, or on a row
            // without an object, the displayed text is edited.
            L->setText(E && E->EditText && O ? E->EditText(O) : AIndex.data(Qt::DisplayRole).toString());
        } else if (auto* C = qobject_cast<QComboBox*>(AEditor)) {
            TDataObject* O = QSTreeList::NodeDataObject(FView->FModel->itemFromIndex(AIndex.siblingAtColumn(0)));
            const QString Text = E && E->EditText && O ? E->EditText(O) : AIndex.data(Qt::DisplayRole).toString();
            // MatchFixedString ignores case. A text missing from the list gives index -1, so
            // nothing is preselected and StoreEditor stores nothing unless the user picks a name.
            C->setCurrentIndex(C->findText(Text, Qt::MatchFixedString));
        }
    }

    void StoreEditor(QWidget* AEditor, const QModelIndex& AIndex) const
    {
        if (auto* S = qobject_cast<QSpinBox*>(AEditor)) {
            // Typed digits may not have become the value yet, so they are parsed before value() is
            // read.
            S->interpretText();
            FView->Edited(AIndex, S->value());
        } else if (auto* L = qobject_cast<QLineEdit*>(AEditor)) {
            FView->Edited(AIndex, L->text());
        } else if (auto* C = qobject_cast<QComboBox*>(AEditor)) {
            // A name outside the list was never picked: nothing to store.
            if (C->currentIndex() >= 0)
                FView->Edited(AIndex, C->currentText(), true);
        }
    }

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // The window gets the fully prepared style option and returns true when it has painted the
        // cell. On false the normal eliding paint follows.
        if (FView->OnCustomDrawCell) {
            QStyleOptionViewItem O(AOption);
            initStyleOption(&O, AIndex);
            bool Done = false;
            AppExceptionHandler::Guarded([&] { Done = FView->OnCustomDrawCell(*APainter, O, AIndex); });
            if (Done)
                return;
        }
        TElidingDelegate::paint(APainter, AOption, AIndex);
    }

    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override
    {
        QStyledItemDelegate::initStyleOption(AOption, AIndex);
        // A negative column turns into a huge unsigned number, so the one comparison below rejects
        // both ends.
        const size_t C = size_t(AIndex.column());
        if (C < FView->FColumnAlign.size())
            AOption->displayAlignment = FView->FColumnAlign[C];
        const QVariant D = FView->DecorationOf(AIndex);
        if (D.isValid()) {
            AOption->features |= QStyleOptionViewItem::HasDecoration;
            AOption->icon = D.value<QIcon>();
            // Icons are square, taking the view's icon height when one is set and 16 pixels
            // otherwise.
            const int S = FView->iconSize().isValid() ? FView->iconSize().height() : 16;
            AOption->decorationSize = QSize(S, S);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        QSize S = QStyledItemDelegate::sizeHint(AOption, AIndex);
        // Zero keeps the natural height; the width is left as measured in either case.
        if (FView->FRowHeight > 0)
            S.setHeight(FView->FRowHeight);
        return S;
    }

protected:
    bool editorEvent(QEvent* AEvent, QAbstractItemModel* AModel, const QStyleOptionViewItem& AOption,
                     const QModelIndex& AIndex) override
    {
        // The check state belongs to the data: the window changes it and the
        // row is refilled, the click itself toggles nothing.
        if (AIndex.data(Qt::CheckStateRole).isValid() && (AIndex.flags() & Qt::ItemIsUserCheckable)) {
            if (AEvent->type() == QEvent::MouseButtonRelease || AEvent->type() == QEvent::MouseButtonDblClick
                || AEvent->type() == QEvent::MouseButtonPress) {
                auto* M = static_cast<QMouseEvent*>(AEvent);
                QStyleOptionViewItem O(AOption);
                // The option must be filled as it is for painting, because the check box's
                // position depends on the icon, text and alignment.
                initStyleOption(&O, AIndex);
                const QWidget* W = O.widget;
                QStyle* St = W ? W->style() : QApplication::style();
                const QRect Check = St->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &O, W);
                // Other buttons and clicks beside the box are declined, leaving them to the view's
                // usual handling.
                if (M->button() != Qt::LeftButton || !Check.contains(M->position().toPoint()))
                    return false;
                // Press and double click are swallowed as well, so they start nothing else, but
                // only the release reports a click.
                if (AEvent->type() == QEvent::MouseButtonRelease)
                    FView->CheckClicked(AIndex);
                return true;
            }
            if (AEvent->type() == QEvent::KeyPress) {
                const int K = static_cast<QKeyEvent*>(AEvent)->key();
                if (K == Qt::Key_Space || K == Qt::Key_Select) {
                    FView->CheckClicked(AIndex);
                    return true;
                }
            }
            return false;
        }
        return QStyledItemDelegate::editorEvent(AEvent, AModel, AOption, AIndex);
    }

private:
    TQSTreeView* FView;
};

// A model passed in is shared and keeps its owner, while one created here is a child of the view
// and dies with it.
TQSTreeView::TQSTreeView(QWidget* AParent, QStandardItemModel* AModel)
    : QTreeView(AParent)
    , FModel(AModel ? AModel : new QStandardItemModel(0, 1, this))
    , FChangeTimer(new QTimer(this))
    , FDelegate(new Delegate(this))
{
    setModel(FModel);
    setItemDelegate(FDelegate);
    FList.Model = FModel;
    // setModel must have run before this, because it gives the view the selection model that
    // belongs to this model.
    FList.Selection = selectionModel();
    FList.OnSelectionChanged = [this] { FireSelectionChanged(); };
    FChangeTimer->setSingleShot(true);
    // The callback is looked up when the timer fires, so it can be set or replaced at any time
    // after construction.
    connect(FChangeTimer, &QTimer::timeout, this, [this] {
        if (OnSelectionChanged)
            AppExceptionHandler::Guarded([&] { OnSelectionChanged(); });
    });
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked
                    | QAbstractItemView::SelectedClicked);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // A name that its column shortens reads whole under the pointer.
    Platform::ShowWholeTexts(this);
}

TQSTreeView::~TQSTreeView() = default;

void TQSTreeView::SetColumns(const std::vector<TColumn>& AColumns)
{
    // The columns must exist before widths and header data can be applied to them.
    FModel->setColumnCount(int(AColumns.size()));
    QStringList Captions;
    for (const TColumn& C : AColumns)
        Captions << C.Caption;
    FModel->setHorizontalHeaderLabels(Captions);
    for (int I = 0; I < int(AColumns.size()); ++I) {
        setColumnWidth(I, AColumns[size_t(I)].Width);
        FModel->setHeaderData(I, Qt::Horizontal, int(AColumns[size_t(I)].Align), Qt::TextAlignmentRole);
    }
    // Kept apart from the header's alignment, because initStyleOption reads this copy for the
    // cells.
    FColumnAlign.assign(AColumns.size(), Qt::AlignLeft | Qt::AlignVCenter);
    for (size_t I = 0; I < AColumns.size(); ++I)
        FColumnAlign[I] = AColumns[I].Align;
    header()->setStretchLastSection(false);
    // The first column takes the room the others leave, so its own Width does not hold: in a 300
    // pixel viewport with a second column of 60 it gets 240.
    if (!AColumns.empty())
        header()->setSectionResizeMode(0, QHeaderView::Stretch);
}

void TQSTreeView::SetHeaderVisible(bool AVisible)
{
    setHeaderHidden(!AVisible);
}

void TQSTreeView::SetImages(const std::vector<QIcon>& AImages)
{
    FImages = AImages;
    viewport()->update();
}

void TQSTreeView::SetRowHeight(int AHeight)
{
    // Negative heights count as 0, which means the natural height in sizeHint.
    FRowHeight = std::max(0, AHeight);
    // Uniform heights are measured once: make the view measure again.
    setUniformRowHeights(false);
    setUniformRowHeights(true);
    doItemsLayout();
}

void TQSTreeView::SetChangeDelay(int AMilliseconds)
{
    // Used from the next change on; a timer already running keeps its old delay. Even at 0 the
    // callback waits for the event loop.
    FChangeDelay = std::max(0, AMilliseconds);
}

void TQSTreeView::SetNameEditor(int AColumn, int AMaxLength, std::function<QString(TDataObject*)> AEditText,
                                TEditablePredicate AEditable)
{
    if (AColumn < 0)
        return;
    // Grows the list just enough to hold the column: for column 2 an empty list becomes three
    // entries.
    if (int(FEditors.size()) <= AColumn)
        FEditors.resize(size_t(AColumn) + 1);
    TEditor& E = FEditors[size_t(AColumn)];
    // Choices is left alone, so SetNameChoices may be called before or after this method.
    E.Kind = TEditor::Name;
    E.MaxLength = AMaxLength;
    E.EditText = std::move(AEditText);
    E.Editable = std::move(AEditable);
}

void TQSTreeView::SetNameChoices(int AColumn, std::function<std::optional<QStringList>(TDataObject*)> AChoices)
{
    if (AColumn < 0)
        return;
    if (int(FEditors.size()) <= AColumn)
        FEditors.resize(size_t(AColumn) + 1);
    // Kind is not set here: the choices take effect only once SetNameEditor has made this a name
    // column.
    FEditors[size_t(AColumn)].Choices = std::move(AChoices);
}

std::optional<QStringList> TQSTreeView::ChoicesOf(const QModelIndex& AIndex) const
{
    const TEditor* E = EditorOf(AIndex);
    if (!E || E->Kind != TEditor::Name || !E->Choices)
        return std::nullopt;
    TDataObject* O = QSTreeList::NodeDataObject(FModel->itemFromIndex(AIndex.siblingAtColumn(0)));
    std::optional<QStringList> Result;
    // If the callback does not finish, Result stays nullopt and the cell gets a line edit. The
    // callback can be handed a null object on rows that have none.
    AppExceptionHandler::Guarded([&] { Result = E->Choices(O); });
    return Result;
}

void TQSTreeView::SetSpinEditor(int AColumn, int AMin, int AMax, TEditablePredicate AEditable, bool AButtons)
{
    if (AColumn < 0)
        return;
    if (int(FEditors.size()) <= AColumn)
        FEditors.resize(size_t(AColumn) + 1);
    TEditor& E = FEditors[size_t(AColumn)];
    E.Kind = TEditor::Spin;
    E.Min = AMin;
    // Keeps the range valid: a minimum of 5 with a maximum of 3 becomes 5 to 5.
    E.Max = std::max(AMin, AMax);
    E.Buttons = AButtons;
    E.Editable = std::move(AEditable);
}

const TQSTreeView::TEditor* TQSTreeView::EditorOf(const QModelIndex& AIndex) const
{
    const int C = AIndex.column();
    if (C < 0 || C >= int(FEditors.size()) || FEditors[size_t(C)].Kind == TEditor::None)
        return nullptr;
    // The pointer goes into FEditors, so it must not be kept across a call that sets up another
    // column, as resizing can move the entries.
    return &FEditors[size_t(C)];
}

bool TQSTreeView::CanEdit(const QModelIndex& AIndex) const
{
    const TEditor* E = EditorOf(AIndex);
    if (!E)
        return false;
    // Without a predicate each row of the column can be edited. With one, the answer stays false
    // if the predicate does not finish.
    if (!E->Editable)
        return true;
    TDataObject* O = QSTreeList::NodeDataObject(FModel->itemFromIndex(AIndex.siblingAtColumn(0)));
    bool Ok = false;
    AppExceptionHandler::Guarded([&] { Ok = E->Editable(O); });
    return Ok;
}

bool TQSTreeView::EditCurrent(int AColumn)
{
    const QModelIndex I = currentIndex().siblingAtColumn(AColumn);
    if (!I.isValid() || !CanEdit(I))
        return false;
    // The model's cells are not editable by themselves (QSTreeList fills
    // them read-only); the view decides, so it opens the editor directly.
    setCurrentIndex(I);
    // AllEditTriggers marks a request from code, which edit() lets through whatever triggers the
    // user has.
    return edit(I, QAbstractItemView::AllEditTriggers, nullptr);
}

bool TQSTreeView::edit(const QModelIndex& AIndex, EditTrigger ATrigger, QEvent* AEvent)
{
    // Triggers that are not enabled go straight to the base class, with the cell still read-only.
    // The base call is still needed, since it passes the event on to the delegate, where check box
    // clicks are handled.
    if (ATrigger != QAbstractItemView::NoEditTriggers && !(ATrigger & editTriggers()) && ATrigger != AllEditTriggers)
        return QTreeView::edit(AIndex, ATrigger, AEvent);
    if (ATrigger == NoEditTriggers || !CanEdit(AIndex))
        return QTreeView::edit(AIndex, ATrigger, AEvent);
    QStandardItem* Item = FModel->itemFromIndex(AIndex);
    if (!Item)
        return false;
    // Editable only for the moment the editor opens.
    const bool Was = Item->isEditable();
    {
        // Flipping the flag would otherwise emit change signals from the model although no data
        // changed.
        const QSignalBlocker Block(FModel);
        Item->setEditable(true);
    }
    // AllEditTriggers is passed on as EditKeyPressed, which the constructor has enabled. The base
    // class checks the editable flag inside this call, so the flag can be put back right after.
    const bool Opened = QTreeView::edit(AIndex, ATrigger == AllEditTriggers ? EditKeyPressed : ATrigger, AEvent);
    {
        const QSignalBlocker Block(FModel);
        Item->setEditable(Was);
    }
    return Opened;
}

void TQSTreeView::Edited(const QModelIndex& AIndex, const QVariant& AValue, bool AChoice)
{
    QStandardItem* Node = FModel->itemFromIndex(AIndex.siblingAtColumn(0));
    QStandardItem* Cell = FModel->itemFromIndex(AIndex);
    if (!Node || !Cell)
        return;
    const TEditor* E = EditorOf(AIndex);
    TDataObject* O = QSTreeList::NodeDataObject(Node);
    // The comparison uses the text the editor started from, so closing an editor without a change
    // calls nothing. A spin value of 5 over a cell showing "5" stops here, while 7 goes on to
    // OnSpinEdited.
    const QString Before = E && E->Kind == TEditor::Name && E->EditText && O ? E->EditText(O)
                                                                            : Cell->data(Qt::DisplayRole).toString();
    if (AValue.toString() == Before)
        return;
    // With no object behind the row, the cell itself is the only place to keep the value.
    if (!O)
        Cell->setData(AValue, Qt::DisplayRole);
    AppExceptionHandler::Guarded([&] {
        // A name picked from a list goes to OnChoiceEdited if that is set, and otherwise to
        // OnNameEdited like typed text.
        if (E && E->Kind == TEditor::Spin) {
            if (OnSpinEdited)
                OnSpinEdited(O, AValue.toInt());
        } else if (AChoice && OnChoiceEdited) {
            OnChoiceEdited(O, AValue.toString());
        } else if (OnNameEdited) {
            OnNameEdited(O, AValue.toString());
        }
    });
    // The cell is refilled from the object and not from the typed value, so an edit the callback
    // turned down or altered shows as the object has it.
    if (O)
        RefreshRowAndAncestors(Node);
}

void TQSTreeView::CheckClicked(const QModelIndex& AIndex)
{
    QStandardItem* Node = FModel->itemFromIndex(AIndex.siblingAtColumn(0));
    if (!Node)
        return;
    TDataObject* O = QSTreeList::NodeDataObject(Node);
    const auto Old = Qt::CheckState(AIndex.data(Qt::CheckStateRole).toInt());
    // A partly checked box becomes checked, and so does an unchecked one; only a checked box is
    // cleared.
    const Qt::CheckState New = Old == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    if (!O)
        FModel->setData(AIndex, int(New), Qt::CheckStateRole);
    // The callback receives the wanted state and has to store it in the object, because the refill
    // below reads the state from there.
    if (OnCheckClicked)
        AppExceptionHandler::Guarded([&] { OnCheckClicked(O, AIndex.column(), New); });
    if (O)
        RefreshRowAndAncestors(Node);
}

void TQSTreeView::RefreshRowAndAncestors(QStandardItem* ANode)
{
    // Parents are refilled too, so whatever they show that depends on this row stays current. The
    // loop ends at a top-level row, whose parent() is null.
    for (QStandardItem* N = ANode; N; N = N->parent())
        if (TDataObject* O = QSTreeList::NodeDataObject(N))
            AppExceptionHandler::Guarded([&] { QSTreeList::SetTreeNodeData(O, N); });
}

TDataObject* TQSTreeView::FocusedObject() const
{
    return QSTreeList::NodeDataObject(FocusedNode());
}

QStandardItem* TQSTreeView::FocusedNode() const
{
    const QModelIndex I = currentIndex();
    // The current cell may lie in any column, but the data object is attached to the item in
    // column 0.
    return I.isValid() ? FModel->itemFromIndex(I.siblingAtColumn(0)) : nullptr;
}

bool TQSTreeView::FocusObject(const TDataObject* AObject)
{
    QStandardItem* N = QSTreeList::FindTreeListNode(FList, AObject);
    if (!N)
        return false;
    // Making the row current reaches currentChanged, so the window is told after the usual delay,
    // just as for a click.
    setCurrentIndex(N->index());
    scrollTo(N->index());
    return true;
}

std::vector<TDataObject*> TQSTreeView::SelectedObjects() const
{
    std::vector<TDataObject*> R;
    std::function<void(const QModelIndex&)> Walk = [&](const QModelIndex& AParent) {
        for (int Row = 0; Row < FModel->rowCount(AParent); ++Row) {
            const QModelIndex I = FModel->index(Row, 0, AParent);
            // Rows are selected whole, so testing column 0 is enough.
            if (selectionModel()->isSelected(I))
                if (TDataObject* O = QSTreeList::NodeDataObject(FModel->itemFromIndex(I)))
                    R.push_back(O);
            // Children are visited even when their parent is not selected or is collapsed. The
            // result follows tree order, parents before children, not the order of clicking.
            Walk(I);
        }
    };
    Walk(QModelIndex());
    return R;
}

void TQSTreeView::currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious)
{
    QTreeView::currentChanged(ACurrent, APrevious);
    // Moving within a row, say from column 1 to column 3, keeps the same object and is not
    // reported.
    if (ACurrent.siblingAtColumn(0) != APrevious.siblingAtColumn(0))
        FireSelectionChanged();
}

// With a delay of 200 ms, changes at 0, 50 and 100 ms lead to one call at about 300 ms.
void TQSTreeView::FireSelectionChanged()
{
    // Restarted by every change, so a burst fires once.
    FChangeTimer->start(FChangeDelay);
}

QVariant TQSTreeView::DecorationOf(const QModelIndex& AIndex) const
{
    if (AIndex.column() != 0 || FImages.empty())
        return {};
    // The current row can show a different picture, taken from its own role; a row that is
    // selected but not current keeps the normal one.
    const bool Current = AIndex == currentIndex().siblingAtColumn(0);
    const QVariant I = AIndex.data(Current ? QSTreeList::SelectedImageIndexRole : QSTreeList::ImageIndexRole);
    if (!I.isValid())
        return {};
    const int N = I.toInt();
    // An index outside the list means no picture: with three images, 0 to 2 are valid, and -1 or 3
    // gives an empty value that leaves the style option untouched.
    if (N < 0 || N >= int(FImages.size()))
        return {};
    return QVariant::fromValue(FImages[size_t(N)]);
}
