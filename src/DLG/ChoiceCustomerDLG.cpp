/*
 * Asks for a photographer's number and one line of a customer list. The edit field and the list
 * box hold the data themselves, and the getters and setters work directly on them. Each change of
 * text or selection requests a button update, and CheckDialog tells whether both entries are
 * there. Fill the list with SetStrings before choosing a line with SetItemIndex, since new strings
 * drop the selection.
 */
#include "DLG/ChoiceCustomerDLG.h"
#include "DLG/FormInstance.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/ElidedCaption.h"
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TdlgChoiceCustomer::TdlgChoiceCustomer(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgChoiceCustomer"));
    setWindowTitle(QStringLiteral("Kundenvorgabe"));
    resize(380, 320);
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(12, 12, 12, 8);
    lHint = new QLabel(
        QStringLiteral("Bitte geben Sie Ihre Fotografen Nr. ein, und wählen eine Kunden Nr. aus der Liste aus."), Client());
    lHint->setObjectName(QStringLiteral("lHint"));
    lHint->setTextFormat(Qt::PlainText);
    lHint->setWordWrap(true);
    layout->addWidget(lHint);
    auto* form = new QFormLayout;
    ePhotographerID = new QLineEdit(Client());
    ePhotographerID->setObjectName(QStringLiteral("ePhotographerID"));
    form->addRow(QStringLiteral("Fotografen Nr."), ePhotographerID);
    layout->addLayout(form);
    ListBox1 = new QListWidget(Client());
    Platform::ShowWholeTexts(ListBox1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    layout->addWidget(ListBox1, 1);
    // Shared by both signals, because the dialog's validity depends on the text as well as the
    // selection.
    auto requestButtons = [this] {
        AppExceptionHandler::Guarded([this] {
            BeginUpdate();
            Upd(&TdlgFotavex::updButtons);
            EndUpdate();
        });
    };
    connect(ePhotographerID, &QLineEdit::textChanged, this, requestButtons);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, requestButtons);
}

QString TdlgChoiceCustomer::PhotographerID() const
{
    return ePhotographerID->text();
}

void TdlgChoiceCustomer::SetPhotographerID(const QString& AValue)
{
    ePhotographerID->setText(AValue);
}

QStringList TdlgChoiceCustomer::Strings() const
{
    QStringList lines;
    for (int i = 0; i < ListBox1->count(); ++i)
        lines << ListBox1->item(i)->text();
    return lines;
}

// Replaces the whole list. The old selection goes with the old lines, so ItemIndex gives -1 until
// a line is chosen again.
void TdlgChoiceCustomer::SetStrings(const QStringList& AValue)
{
    ListBox1->clear();
    ListBox1->addItems(AValue);
}

int TdlgChoiceCustomer::ItemIndex() const
{
    // Focus alone makes a line current without choosing it.
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    return selected.isEmpty() ? -1 : ListBox1->row(selected.first());
}

// With three lines, 0 to 2 select a line; -1 or 3 leaves none chosen. Selection and current line
// are separate in Qt, so both are reset.
void TdlgChoiceCustomer::SetItemIndex(int AValue)
{
    if (AValue < 0 || AValue >= ListBox1->count()) {
        ListBox1->clearSelection();
        ListBox1->setCurrentRow(-1);
        return;
    }
    ListBox1->setCurrentRow(AValue);
}

// The number is tested just for being non-empty; its form is not checked here.
bool TdlgChoiceCustomer::CheckDialog()
{
    return ItemIndex() >= 0 && !ePhotographerID->text().isEmpty();
}

// Buttons are requested here as well, so that a full update covers them without any input.
void TdlgChoiceCustomer::updMain()
{
    TdlgFotavex::updMain();
    Upd(&TdlgFotavex::updButtons);
}

TdlgChoiceCustomer* dlgChoiceCustomer()
{
    return FormInstance::Get<TdlgChoiceCustomer>();
}
