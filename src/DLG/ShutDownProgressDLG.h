#pragma once
// The step-list progress dialog of the order run, with the choice to shut
// the computer down once the work is done. While that choice is made, waits
// and message steps pass unattended, but for those that must be answered.
#include "DLG/MessageProgressDLG.h"

class QCheckBox;

class TdlgShutDownProgress : public TdlgMessageProgress {
    Q_OBJECT
public:
    explicit TdlgShutDownProgress(QWidget* AOwner = nullptr);

    bool ShutDown() const;

    void InitDialog() override;
    void TaskMessage(TQLCustomTask* ATask, const QString& AMsg) override;
    bool WaitForContinue() override;

    QCheckBox* cbShutDown = nullptr;

protected:
    void bCancelClick() override;

private:
    bool FMustWait = false;
};
