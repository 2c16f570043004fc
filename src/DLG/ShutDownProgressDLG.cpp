/*
 * Adds a shutdown check box to the message progress dialog and lets waits pass unattended while it
 * is ticked. TaskMessage notes in FMustWait whether the task is a TQLAttendedMessageTask; a
 * WaitForContinue during that message then leaves the wait to the base class in spite of the tick.
 */
#include "DLG/ShutDownProgressDLG.h"
#include "QLib/QLib4/Common/QLAttendedMessageTask.h"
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
    // Cancelling also takes back the choice to shut down.
    cbShutDown->setChecked(false);
}

void TdlgShutDownProgress::TaskMessage(TQLCustomTask* ATask, const QString& AMsg)
{
    FMustWait = dynamic_cast<const TQLAttendedMessageTask*>(ATask) != nullptr;
    // The destructor clears the flag on return and also when the base call throws.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FMustWait};
    TdlgMessageProgress::TaskMessage(ATask, AMsg);
}

bool TdlgShutDownProgress::WaitForContinue()
{
    if (cbShutDown->isChecked() && !FMustWait)
        return true;
    return TdlgMessageProgress::WaitForContinue();
}
