/*
 * Lets the user enter one price per group in a one-column grid and hands the prices to the project
 * at the end. SetProject copies the project's records, DoUpdateMain builds the rows from that
 * copy, and edits change only the copy until Done writes it back. An edited text goes from the
 * delegate to cxVerticalGrid1Edited, which checks and stores it; a queued Msg1400 then rewrites
 * the cells in their display form. Row number, index in the copy and index in the project have to
 * stay the same throughout. The grid helpers in PrepareUpload do not depend on this frame.
 */
#include "Frame/CashListFRM.h"

#include "Data/Project.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingSystem.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QValidator>
#include <QVBoxLayout>

namespace {
// Typing stops at five characters, but a longer preset such as "123,45 €"
// stays whole while it is shortened.
class TTypingLimit : public QValidator {
public:
    TTypingLimit(QLineEdit* AEdit, int ALimit) : QValidator(AEdit), FEdit(AEdit), FLimit(ALimit) {}
    State validate(QString& AInput, int&) const override
    {
        return AInput.size() > FLimit && AInput.size() > FEdit->text().size() ? Invalid : Acceptable;
    }

private:
    QLineEdit* FEdit;
    int FLimit;
};

class TCashDelegate : public PrepareUpload::TNextOnEnterDelegate {
public:
    TCashDelegate(TfrmCashList* AFrame) : TNextOnEnterDelegate(AFrame), FFrame(AFrame) {}
    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* Edit = new QLineEdit(AParent);
        Edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The validator is a child of the editor and is deleted with it.
        Edit->setValidator(new TTypingLimit(Edit, 5));
        return Edit;
    }
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override
    {
        static_cast<QLineEdit*>(AEditor)->setText(AIndex.data(Qt::EditRole).toString());
    }
    // The model is not written here. The frame stores the price and refreshes the cell later, so
    // after a refused entry the cell still holds its old text. The guard catches the error thrown
    // for such an entry.
    void setModelData(QWidget* AEditor, QAbstractItemModel*, const QModelIndex& AIndex) const override
    {
        const QString Text = static_cast<QLineEdit*>(AEditor)->text();
        const int Row = AIndex.row();
        AppExceptionHandler::Guarded([&] { FFrame->cxVerticalGrid1Edited(Row, Text); });
    }

private:
    TfrmCashList* FFrame;
};
}

bool PrepareUpload::TNextOnEnterDelegate::eventFilter(QObject* AEditor, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(AEvent)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            auto* Editor = static_cast<QWidget*>(AEditor);
            // Commit has to come before close, since closing gives up the editor and its text.
            // EditNextItem then opens the next cell, and returning true keeps the key from being
            // handled a second time.
            emit commitData(Editor);
            emit closeEditor(Editor, QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    return TElidingDelegate::eventFilter(AEditor, AEvent);
}

bool PrepareUpload::LaborApplMode()
{
    // While the application object or its settings do not exist, the answer is false, and the
    // rules outside lab mode apply.
    return FotavexAppl && FotavexAppl->SettingSystem() &&
           FotavexAppl->SettingSystem()->ApplMode() == TApplMode::amLabor;
}

QTableWidget* PrepareUpload::MakeVerticalGrid(QWidget* AParent)
{
    auto* Grid = new QTableWidget(AParent);
    // Replaces the header first, because the calls on verticalHeader below must reach the new one.
    Grid->setVerticalHeader(new TElidingHeader(Qt::Vertical, Grid));
    Grid->setColumnCount(1);
    Grid->horizontalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->setFixedWidth(201);
    Grid->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers include a change of the current cell, so moving to a row opens its editor
    // without a further click or key.
    Grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    Grid->setTabKeyNavigation(true);
    // The groups' names in the row heads.
    Platform::ShowWholeTexts(Grid);
    return Grid;
}

QString PrepareUpload::RowCaption(const QString& AGroupName)
{
    return LaborApplMode() ? AGroupName : QStringLiteral("* ") + AGroupName;
}

TfrmCashList::TfrmCashList(QWidget* AOwner)
    : TQLCustomFrame4(AOwner)
{
    setObjectName(QStringLiteral("frmCashList"));
    auto* Layout = new QVBoxLayout(this);
    cxVerticalGrid1 = PrepareUpload::MakeVerticalGrid(this);
    cxVerticalGrid1->setObjectName(QStringLiteral("cxVerticalGrid1"));
    cxVerticalGrid1->setItemDelegate(new TCashDelegate(this));
    Layout->addWidget(cxVerticalGrid1, 1);
    lMandatory = new QLabel(QStringLiteral("* Pflichtfeld"), this);
    Layout->addWidget(lMandatory);
}

void TfrmCashList::SetProject(TProject* AValue)
{
    FProject = AValue;
    FCashPrizeList.clear();
    // A null project leaves the list empty. The grid keeps its old rows until DoUpdateMain runs.
    if (FProject)
        for (int i = 0; i < FProject->CashPrizeCount(); ++i)
            FCashPrizeList.push_back(FProject->GetCashPrizeRec(i));
}

QString TfrmCashList::FormatPrize(double APrize)
{
    // asprintf writes a point whatever the locale, so the swap to a comma is reliable: 1234.5
    // becomes "1234,50 €".
    return QString::asprintf("%.2f", APrize).replace(u'.', u',') + QStringLiteral(" €");
}

void TfrmCashList::DoUpdateMain()
{
    cxVerticalGrid1->clearContents();
    cxVerticalGrid1->setRowCount(int(FCashPrizeList.size()));
    for (int i = 0; i < int(FCashPrizeList.size()); ++i) {
        auto* Header = new QTableWidgetItem(PrepareUpload::RowCaption(FCashPrizeList[size_t(i)].GroupName));
        if (PrepareUpload::LaborApplMode())
            Header->setForeground(QColor(0x80, 0x80, 0x80));
        cxVerticalGrid1->setVerticalHeaderItem(i, Header);
        // The cells start empty and get their text from WriteValues at the end; setItem passes
        // their ownership to the table.
        auto* Value = new QTableWidgetItem;
        Value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cxVerticalGrid1->setItem(i, 0, Value);
    }
    if (!FCashPrizeList.empty()) {
        cxVerticalGrid1->setCurrentCell(0, 0);
        cxVerticalGrid1->setFocus();
    }
    WriteValues();
}

void TfrmCashList::WriteValues()
{
    // Silences only the grid's own signals, such as cellChanged. Its model is a separate object
    // and still tells the view to redraw.
    const QSignalBlocker Block(cxVerticalGrid1);
    for (int i = 0; i < int(FCashPrizeList.size()) && i < cxVerticalGrid1->rowCount(); ++i)
        if (QTableWidgetItem* Item = cxVerticalGrid1->item(i, 0))
            Item->setText(FormatPrize(FCashPrizeList[size_t(i)].Prize));
}

void TfrmCashList::cxVerticalGrid1Edited(int ARow, const QString& AText)
{
    if (ARow < 0 || ARow >= int(FCashPrizeList.size()))
        return;
    QString Text = AText;
    // The cell's text comes with the currency sign, so an unchanged entry must be readable too.
    Text.remove(QStringLiteral("€"));
    Text = Text.trimmed();
    const QChar Separator = FormatSettings().DecimalSeparator;
    // Point and comma are both accepted as the decimal separator. With a comma set, "12.5 €"
    // becomes "12,5", while "1.234,56" becomes "1,234,56" and is refused below, as only one
    // separator may occur.
    Text.replace(u'.', Separator).replace(u',', Separator);
    // The sheet prints whole cents: a price with more decimals, a sign or an
    // exponent would reach the lab as something else than was typed. Such an
    // entry is refused like any other that is no price, before the price is
    // touched.
    static const QString Digits = QStringLiteral("[0-9]");
    // Accepts "12", "12,", "12,5", "12,50" and ",5"; refuses "12,345", "-5" and an empty text. The
    // separator is escaped because a point would otherwise match any character.
    const QRegularExpression Cents(QStringLiteral("^(%1+(%2%1{0,2})?|%2%1{1,2})$")
                                       .arg(Digits, QRegularExpression::escape(QString(Separator))));
    if (!Cents.match(Text).hasMatch())
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(Text));
    FCashPrizeList[size_t(ARow)].Prize = StrToFloat(Text);
    Change();
    // Queued, because this runs while the editor is still committing. The view can first close it
    // and move on before the cells are rewritten.
    QMetaObject::invokeMethod(this, [this] { AppExceptionHandler::Guarded([this] { Msg1400(); }); },
                              Qt::QueuedConnection);
}

void TfrmCashList::Msg1400()
{
    // On the last row there is no next cell to move to: the editor closes.
    const int Last = cxVerticalGrid1->rowCount() - 1;
    if (Last >= 0 && cxVerticalGrid1->currentRow() == Last)
        if (QWidget* Editor = cxVerticalGrid1->focusWidget(); Editor && Editor->parentWidget() == cxVerticalGrid1->viewport())
            Editor->clearFocus();
    // Brings what was typed into display form: "5" becomes "5,00 €".
    WriteValues();
}

// Zero passes as an entry but is refused here, so outside lab mode each group needs a price above
// zero. Written as a negated comparison, the test also refuses a value that is not a number. An
// empty list passes.
bool TfrmCashList::Check()
{
    if (PrepareUpload::LaborApplMode())
        return true;
    for (const TCashRec& Rec : FCashPrizeList)
        if (!(Rec.Prize > 0))
            return false;
    return true;
}

void TfrmCashList::Done()
{
    if (!FProject)
        return;
    // Stops at the shorter of the two lists, in case the project has lost groups since SetProject
    // copied them. Check is not called here; that is up to the caller.
    for (int i = 0; i < int(FCashPrizeList.size()) && i < FProject->CashPrizeCount(); ++i)
        FProject->SetCashPrize(i, FCashPrizeList[size_t(i)].Prize);
}
