/*
 * Edits one date per group in a grid and holds the changes in a private list until they are handed
 * back. SetProject fills the list, DoUpdateMain builds the rows, the delegate passes picked and
 * confirmed dates to SetRowDate, and Done writes the list to the project. Row i of the grid, entry
 * i of the list and date i of the project belong to the same group. The cell texts are derived
 * from the list by WriteValues.
 */
#include "Frame/AusweisListFRM.h"

#include "Data/Project.h"
#include "Frame/CashListFRM.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "Platform/QtTranslation.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Edits a cell with a date editor without writing to the table model itself. A changed date and a
// confirmed one both go to the frame's SetRowDate, which updates the list and has the cell text
// rewritten afterwards.
class TDateDelegate : public PrepareUpload::TNextOnEnterDelegate {
public:
    TDateDelegate(TfrmAusweisList* AFrame) : TNextOnEnterDelegate(AFrame), FFrame(AFrame) {}
    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* Edit = new QDateEdit(AParent);
        Edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        Edit->setCalendarPopup(true);
        QtTranslation::SetGermanDates(Edit);
        Edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        Edit->calendarWidget()->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
        // Every change is taken at once, as the photographer picks it.
        connect(Edit, &QDateEdit::dateChanged, FFrame, [Frame = FFrame](const QDate& ADate) {
            AppExceptionHandler::Guarded([&] { Frame->erDatePropertiesEditValueChanged(ADate); });
        });
        // The calendar drops down as soon as the cell is edited, below it.
        QTimer::singleShot(0, Edit, [Edit] {
            AppExceptionHandler::Guarded([Edit] {
                // The zero timer lets the view place and show the editor first, as the popup's
                // position is taken from it. Edit is the timer's context, so the call is dropped
                // if the editor is destroyed before it runs.
                QCalendarWidget* Calendar = Edit->calendarWidget();
                if (!Calendar || !Edit->isVisible())
                    return;
                Calendar->setSelectedDate(Edit->date());
                // The calendar is a child of the date edit's popup, so its window is what has to
                // be moved and shown.
                QWidget* Popup = Calendar->window();
                Popup->move(Edit->mapToGlobal(QPoint(0, Edit->height())));
                Popup->show();
            });
        });
        return Edit;
    }
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override
    {
        auto* Edit = static_cast<QDateEdit*>(AEditor);
        // Without the blocker setDate would emit dateChanged, and merely opening an empty row
        // would store today's date as if it had been picked.
        const QSignalBlocker Block(Edit);
        // The pattern has to match the text WriteValues puts into the cell. Qt writes the month as
        // MM, while FormatDateTime there takes mm for it.
        const QDate Date = QDate::fromString(AIndex.data(Qt::EditRole).toString(), QStringLiteral("dd.MM.yyyy"));
        Edit->setDate(Date.isValid() ? Date : QDate::currentDate());
    }
    bool eventFilter(QObject* AEditor, QEvent* AEvent) override
    {
        // The mark is set before the inherited filter sees the key, so that a commit started there
        // already finds it in setModelData.
        if (AEvent->type() == QEvent::KeyPress) {
            const int Key = static_cast<QKeyEvent*>(AEvent)->key();
            if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
                AEditor->setProperty(ConfirmedProperty, true);
        }
        return TNextOnEnterDelegate::eventFilter(AEditor, AEvent);
    }
    // Confirming keeps the date the editor shows, also the preset of an
    // empty row that was never changed; leaving the editor otherwise (a
    // refresh, a click elsewhere) stores nothing the photographer did not
    // pick.
    void setModelData(QWidget* AEditor, QAbstractItemModel*, const QModelIndex& AIndex) const override
    {
        if (!AEditor->property(ConfirmedProperty).toBool())
            return;
        // One Enter stands for one commit; a later commit from the same editor without Enter
        // stores nothing.
        AEditor->setProperty(ConfirmedProperty, false);
        const QDate Date = static_cast<QDateEdit*>(AEditor)->date();
        const int Row = AIndex.row();
        AppExceptionHandler::Guarded([&] { FFrame->SetRowDate(Row, Date); });
    }

private:
    static constexpr const char* ConfirmedProperty = "fxConfirmed";
    TfrmAusweisList* FFrame;
};
}

TfrmAusweisList::TfrmAusweisList(QWidget* AOwner)
    : TQLCustomFrame4(AOwner)
{
    setObjectName(QStringLiteral("frmAusweisList"));
    auto* Layout = new QVBoxLayout(this);
    cxVerticalGrid1 = PrepareUpload::MakeVerticalGrid(this);
    cxVerticalGrid1->setObjectName(QStringLiteral("cxVerticalGrid1"));
    cxVerticalGrid1->setItemDelegate(new TDateDelegate(this));
    Layout->addWidget(cxVerticalGrid1, 1);
    lMandatory = new QLabel(QStringLiteral("* Pflichtfeld"), this);
    Layout->addWidget(lMandatory);
}

void TfrmAusweisList::SetProject(TProject* AValue)
{
    // The grid is not touched here, so DoUpdateMain has to follow before the new list shows. A
    // null project leaves the list empty.
    FProject = AValue;
    FAusweisDateList.clear();
    if (FProject)
        for (int i = 0; i < FProject->AusweisDateCount(); ++i)
            FAusweisDateList.push_back(FProject->GetAusweisDateRec(i));
}

void TfrmAusweisList::DoUpdateMain()
{
    cxVerticalGrid1->clearContents();
    cxVerticalGrid1->setRowCount(int(FAusweisDateList.size()));
    for (int i = 0; i < int(FAusweisDateList.size()); ++i) {
        auto* Header = new QTableWidgetItem(PrepareUpload::RowCaption(FAusweisDateList[size_t(i)].GroupName));
        if (PrepareUpload::LaborApplMode())
            Header->setForeground(QColor(0x80, 0x80, 0x80));
        cxVerticalGrid1->setVerticalHeaderItem(i, Header);
        // clearContents deleted the old items, and WriteValues skips a row that has none, so each
        // row gets a new one.
        cxVerticalGrid1->setItem(i, 0, new QTableWidgetItem);
    }
    if (!FAusweisDateList.empty()) {
        cxVerticalGrid1->setCurrentCell(0, 0);
        cxVerticalGrid1->setFocus();
    }
    WriteValues();
}

void TfrmAusweisList::WriteValues()
{
    // Keeps setText from reaching the grid's listeners as a cell change. The loop is bounded by
    // the list and the rows, as SetProject can change the list before the rows are rebuilt.
    const QSignalBlocker Block(cxVerticalGrid1);
    for (int i = 0; i < int(FAusweisDateList.size()) && i < cxVerticalGrid1->rowCount(); ++i)
        if (QTableWidgetItem* Item = cxVerticalGrid1->item(i, 0)) {
            const TDateTime Date = FAusweisDateList[size_t(i)].Date;
            // Zero stands for "no date" and gives a blank cell.
            Item->setText(Date > 0 ? FormatDateTime(QStringLiteral("dd.mm.yyyy"), Date) : QString());
        }
}

void TfrmAusweisList::erDatePropertiesEditValueChanged(const QDate& ADate)
{
    // Without a current row currentRow() is -1, which SetRowDate ignores.
    SetRowDate(cxVerticalGrid1->currentRow(), ADate);
}

void TfrmAusweisList::SetRowDate(int ARow, const QDate& ADate)
{
    if (ARow < 0 || ARow >= int(FAusweisDateList.size()))
        return;
    const TDateTime Date = ADate.isValid() ? RtlDateTime::FromQDate(ADate) : 0;
    // A picked date arrives through dateChanged and, when Enter follows, a second time through
    // setModelData. The second call finds the same value and returns, so Change() runs once for
    // it.
    if (FAusweisDateList[size_t(ARow)].Date == Date)
        return;
    FAusweisDateList[size_t(ARow)].Date = Date;
    Change();
    // The cell text is rewritten only after the editor's signal has returned. Setting it at once
    // would make the view refill the open editor through setEditorData while that editor is still
    // reporting its change.
    QMetaObject::invokeMethod(this, [this] { AppExceptionHandler::Guarded([this] { Msg1400(); }); },
                              Qt::QueuedConnection);
}

void TfrmAusweisList::Msg1400()
{
    WriteValues();
}

bool TfrmAusweisList::Check()
{
    // In this mode missing dates are accepted. Otherwise one row without a date makes the check
    // fail, and an empty list passes.
    if (PrepareUpload::LaborApplMode())
        return true;
    for (const TAusweisRec& Rec : FAusweisDateList)
        if (!(Rec.Date > 0))
            return false;
    return true;
}

void TfrmAusweisList::Done()
{
    if (!FProject)
        return;
    // Writes back the rows both sides have, unchanged and empty dates included; an empty one goes
    // back as 0.
    for (int i = 0; i < int(FAusweisDateList.size()) && i < FProject->AusweisDateCount(); ++i)
        FProject->SetAusweisDate(i, FAusweisDateList[size_t(i)].Date);
}
