#pragma once
// The step-list progress dialog of the order run, with the choice to shut
// the computer down once the work is done. While that choice is made, waits
// and message steps pass unattended.
#include "DLG/MessageProgressDLG.h"

class QCheckBox;

class TdlgShutDownProgress : public TdlgMessageProgress {
    Q_OBJECT
public:
    explicit TdlgShutDownProgress(QWidget* AOwner = nullptr);

    bool ShutDown() const;

    void InitDialog() override;
    bool WaitForContinue() override;

    QCheckBox* cbShutDown = nullptr;

protected:
    void bCancelClick() override;
};
