/*
 * Collects one masked entry: each InitDialog empties both FPassword and the edit, and only
 * ApplyDialog copies the typed text over, so after a start that ends without ApplyDialog
 * Password() returns an empty string.
 */
#include "DLG/OrderPasswordDLG.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

TdlgOrderPassword::TdlgOrderPassword(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgOrderPassword"));
    setWindowTitle(QStringLiteral("Bestelldaten bearbeiten"));
    auto* Layout = new QHBoxLayout(Client());
    Layout->setContentsMargins(16, 16, 16, 16);
    Layout->addWidget(new QLabel(QStringLiteral("Passwort"), Client()));
    cxTextEdit1 = new QLineEdit(Client());
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    cxTextEdit1->setEchoMode(QLineEdit::Password);
    Layout->addWidget(cxTextEdit1, 1);
    resize(320, 120);
}

void TdlgOrderPassword::showEvent(QShowEvent* AEvent)
{
    TdlgFotavex::showEvent(AEvent);
    // Comes after the base class's own handling, so that typing can start at once.
    cxTextEdit1->setFocus();
}

void TdlgOrderPassword::InitDialog()
{
    TdlgFotavex::InitDialog();
    FPassword.clear();
    cxTextEdit1->clear();
}

void TdlgOrderPassword::ApplyDialog()
{
    FPassword = cxTextEdit1->text();
    TdlgFotavex::ApplyDialog();
}
