/*
 * Lets the user type a template name or pick one from a list. InitDialog copies FList and FName
 * into the combo box, so both must be set before it runs. CheckDialog tests the current text and
 * shows the reason for a refusal in the red label, and only ApplyDialog writes the text back to
 * FName, so a dialog left without it keeps the old name.
 */
#include "DLG/AddProdDataTemplateDLG.h"

#include "QLib/QLib4/Common/QLib4UtilsFiles.h"

#include "Platform/AppExceptionHandler.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TdlgAddProdDataTemplate::TdlgAddProdDataTemplate(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgAddProdDataTemplate"));
    setWindowTitle(QStringLiteral("Bestellvorlage speichern"));
    auto* Layout = new QVBoxLayout(Client());
    Layout->setContentsMargins(12, 12, 12, 12);
    Label1 = new QLabel(QStringLiteral("Bitte geben Sie einen Namen für eine neue Bestellvorlage ein, \r\noder wählen "
                                       "eine bestehende Vorlage aus der Liste aus."),
                        Client());
    Layout->addWidget(Label1);
    cxComboBox1 = new QComboBox(Client());
    cxComboBox1->setObjectName(QStringLiteral("cxComboBox1"));
    cxComboBox1->setEditable(true);
    // Without NoInsert, pressing Enter in the editable box would add the typed text to the offered
    // names.
    cxComboBox1->setInsertPolicy(QComboBox::NoInsert);
    Layout->addWidget(cxComboBox1);
    Label2 = new QLabel(Client());
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("color: red;"));
    Label2->setWordWrap(true);
    Layout->addWidget(Label2);
    Layout->addStretch(1);
    connect(cxComboBox1, &QComboBox::editTextChanged, this,
            [this] { AppExceptionHandler::Guarded([&] { Upd(&TdlgFotavex::updButtons); }); });
    resize(440, 170);
}

void TdlgAddProdDataTemplate::InitDialog()
{
    TdlgFotavex::InitDialog();
    cxComboBox1->clear();
    cxComboBox1->addItems(FList);
    // Must follow addItems: filling an empty combo box selects its first entry and puts that into
    // the edit field, which would replace the preset name.
    cxComboBox1->setEditText(FName);
}

void TdlgAddProdDataTemplate::updMain()
{
    TdlgFotavex::updMain();
    cxComboBox1->setFocus();
}

bool TdlgAddProdDataTemplate::CheckDialog()
{
    // Cleared first, so the message of an earlier refusal disappears once the name is acceptable.
    Label2->clear();
    try {
        // CheckNameChars reports a refused name by throwing; the message becomes the label's text
        // and the exception ends here.
        QLib4UtilsFiles::CheckNameChars(cxComboBox1->currentText());
    } catch (const Exception& E) {
        Label2->setText(E.Message());
        return false;
    }
    return true;
}

void TdlgAddProdDataTemplate::ApplyDialog()
{
    FName = cxComboBox1->currentText();
    TdlgFotavex::ApplyDialog();
}
