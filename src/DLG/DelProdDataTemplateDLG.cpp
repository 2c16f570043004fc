/*
 * Offers names in a list box and hands back the marked ones through the same string list, FList.
 * InitDialog fills the box from it and ApplyDialog overwrites it with the selection, so the caller
 * has to fill the list again before another run, or only the names marked last time are offered.
 */
#include "DLG/DelProdDataTemplateDLG.h"
#include "Platform/ElidedCaption.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TdlgDelProdDataTemplate::TdlgDelProdDataTemplate(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgDelProdDataTemplate"));
    setWindowTitle(QStringLiteral("Bestellvorlagen löschen"));
    auto* Layout = new QVBoxLayout(Client());
    Layout->setContentsMargins(12, 12, 12, 12);
    Label1 = new QLabel(QStringLiteral("Bitte markieren Sie die zu löschenden Vorlagen, und bestätigen dies mit der "
                                       "Taste \"Löschen\"."),
                        Client());
    Label1->setWordWrap(true);
    Layout->addWidget(Label1);
    cxListBox1 = new QListWidget(Client());
    Platform::ShowWholeTexts(cxListBox1);
    cxListBox1->setObjectName(QStringLiteral("cxListBox1"));
    cxListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Layout->addWidget(cxListBox1, 1);
    bOK->setText(QStringLiteral("Löschen"));
    resize(380, 300);
}

void TdlgDelProdDataTemplate::InitDialog()
{
    TdlgFotavex::InitDialog();
    cxListBox1->clear();
    cxListBox1->addItems(FList);
}

void TdlgDelProdDataTemplate::updMain()
{
    TdlgFotavex::updMain();
    cxListBox1->setFocus();
}

void TdlgDelProdDataTemplate::ApplyDialog()
{
    QStringList Marked;
    // Walks the rows instead of asking for the selection, which keeps list order: of A, B, C with
    // C marked first and then A, the result is A, C.
    for (int i = 0; i < cxListBox1->count(); ++i)
        if (cxListBox1->item(i)->isSelected())
            Marked << cxListBox1->item(i)->text();
    FList = Marked;
    TdlgFotavex::ApplyDialog();
}
