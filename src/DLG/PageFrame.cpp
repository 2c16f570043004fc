/*
 * Gives a property page its background and two chained refresh steps: Activate requests updMain,
 * registered at key 0, which in turn requests updButtons at key 999.
 */
#include "DLG/PageFrame.h"
#include "DLG/FotavexDLG.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QVBoxLayout>

TfrmPageFrame::TfrmPageFrame(QWidget* AOwner)
    : QFrame(AOwner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pBackground = new TQLPanel(this);
    pBackground->setObjectName(QStringLiteral("pBackground"));
    SetFotavexGradient(pBackground);
    layout->addWidget(pBackground);
    RegisterUpd(&TfrmPageFrame::updMain, 0);
    RegisterUpd(&TfrmPageFrame::updButtons, 999);
}

TfrmPageFrame::~TfrmPageFrame() = default;

void TfrmPageFrame::updMain()
{
    Upd(&TfrmPageFrame::updButtons);
}

void TfrmPageFrame::Activate()
{
    Upd(&TfrmPageFrame::updMain);
}

void TfrmPageFrame::DataChanged()
{
    // Without a callback, as before the dialog's InitDialog has run, a change is simply not
    // reported.
    if (FOnDataChanged)
        FOnDataChanged(this);
}
