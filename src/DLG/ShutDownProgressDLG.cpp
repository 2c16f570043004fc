#include "DLG/ShutDownProgressDLG.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QCheckBox>

TdlgShutDownProgress::TdlgShutDownProgress(QWidget* AOwner)
    : TdlgMessageProgress(AOwner)
{
    cbShutDown = new QCheckBox(QStringLiteral("Nach beenden Computer herunterfahren."), pBottom);
    cbShutDown->setObjectName(QStringLiteral("cbShutDown"));
    cbShutDown->move(16, 15);
    cbShutDown->adjustSize();
}

bool TdlgShutDownProgress::ShutDown() const
{
    return cbShutDown->isChecked();
}

void TdlgShutDownProgress::InitDialog()
{
    TdlgMessageProgress::InitDialog();
    cbShutDown->setChecked(false);
}

void TdlgShutDownProgress::bCancelClick()
{
    TdlgMessageProgress::bCancelClick();
    cbShutDown->setChecked(false);
}

bool TdlgShutDownProgress::WaitForContinue()
{
    if (cbShutDown->isChecked())
        return true;
    return TdlgMessageProgress::WaitForContinue();
}
