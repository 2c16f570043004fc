#pragma once
// Runs a task tree modally on the main thread: the task starts from inside
// the dialog's own modal loop, every progress report of the tree reaches one
// hook per kind of report, the window stays responsive between reports, and
// Cancel (also Escape and the close box) is handed to the task as an abort.
// The dialog closes only after the task has returned.
#include "DLG/FotavexDLG.h"
#include "QLib/QLib4/Common/QLib4Task.h"

class QEventLoop;

class TdlgCustomProgress : public TdlgFotavex {
    Q_OBJECT
public:
    explicit TdlgCustomProgress(QWidget* AOwner = nullptr);
    ~TdlgCustomProgress() override;

    // Runs ATask (owned by the caller) to its end; true when the root task
    // reported its end, whatever its result. The outcome is the task's
    // TaskResult.
    bool Execute(TQLCustomTask* ATask);
    TQLCustomTask* Task() const { return FTask; }
    // True while the task runs.
    bool Running() const { return FRunning; }

    void InitDialog() override;
    // Refused while the task runs: only its end closes the dialog.
    void done(int AResult) override;
    // Escape and the close box ask for an abort, nothing more.
    void reject() override;

    // Processes events until OK or Cancel is pressed; true for OK.
    virtual bool WaitForContinue();
    virtual void Start();
    virtual void TaskStarted(TQLCustomTask* ATask, const QString& AMsg);
    virtual void TaskOpend(TQLCustomTask* ATask, const QString& AMsg);
    virtual void TaskProgress(TQLCustomTask* ATask, const QString& AMsg);
    virtual void TaskEnded(TQLCustomTask* ATask, const QString& AMsg);
    virtual void TaskCanceled(TQLCustomTask* ATask, const QString& AMsg);
    virtual void TaskError(TQLCustomTask* ATask, const QString& AMsg);
    virtual void TaskWait(TQLCustomTask* ATask, const QString& AMsg);
    virtual void TaskCustom(TQLCustomTask* ATask, const QString& AMsg);
    virtual void TaskClosed(TQLCustomTask* ATask, const QString& AMsg);
    virtual void TaskFinished(TQLCustomTask* ATask, const QString& AMsg);
    virtual void TaskMessage(TQLCustomTask* ATask, const QString& AMsg);

protected:
    void bOKClick() override;
    void bCancelClick() override;
    void DoProgress(TQLCustomTask* Sender, TProgressMode AMode, const QString& AMsg, bool& AAbort);

    bool FAbort = false;
    bool FContinue = false;

private:
    void WMStartTask();

    TQLCustomTask* FTask = nullptr;
    bool FStartPending = false;
    bool FRunning = false;
    TModalResult FEndResult = mrCancel;
    QEventLoop* FWaitLoop = nullptr;
};
