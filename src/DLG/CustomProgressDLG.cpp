/*
 * Drives one task per Execute through a modal run and decides when that run may end. Execute
 * queues WMStartTask, which puts itself off until the dialog is visible and then calls Start;
 * Start hangs DoProgress onto the task and runs it on the spot. A report passes through DoProgress
 * to its hook, after which a waiting FAbort is handed to the task and pending events are
 * processed. FStartPending and FRunning both lock done(), so WMStartTask clears them before it
 * closes the dialog with FEndResult.
 */
#include "DLG/CustomProgressDLG.h"
#include "Platform/AppExceptionHandler.h"
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

TdlgCustomProgress::TdlgCustomProgress(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
}

TdlgCustomProgress::~TdlgCustomProgress() = default;

bool TdlgCustomProgress::Execute(TQLCustomTask* ATask)
{
    FTask = ATask;
    FEndResult = mrCancel;
    // The task starts from inside the modal loop, once the loop runs.
    FStartPending = true;
    QMetaObject::invokeMethod(this, [this] { WMStartTask(); }, Qt::QueuedConnection);
    const bool result = TdlgFotavex::Execute();
    // A run that never reached the loop (InitDialog failed) starts nothing.
    FStartPending = false;
    return result;
}

void TdlgCustomProgress::InitDialog()
{
    TdlgFotavex::InitDialog();
    bOK->hide();
    bCancel->show();
    bCancel->setText(QStringLiteral("Abbrechen"));
}

void TdlgCustomProgress::WMStartTask()
{
    if (!FStartPending)
        return;
    if (!isVisible()) {
        // Events processed before the modal loop showed the dialog: try
        // again from inside the loop.
        QMetaObject::invokeMethod(this, [this] { WMStartTask(); }, Qt::QueuedConnection);
        return;
    }
    FStartPending = false;
    FRunning = true;
    try {
        Start();
    } catch (...) {
        AppExceptionHandler::HandleCurrent();
    }
    // done() refuses while FRunning is set, so the flag has to fall first. A task that threw was
    // handled above and ends here as well, with mrCancel unless its root had already reported
    // pmFinished.
    FRunning = false;
    done(FEndResult);
}

void TdlgCustomProgress::Start()
{
    FAbort = false;
    FContinue = false;
    if (!FTask)
        return;
    FTask->SetOnProgress([this](TQLCustomTask* Sender, TProgressMode AMode, const QString& AMsg, bool& AAbort) {
        DoProgress(Sender, AMode, AMsg, AAbort);
    });
    // A guard object instead of a call after Execute, so that the callback, which captures this
    // dialog, is also taken off when the task throws.
    struct TDetach {
        TQLCustomTask* Task;
        // The task outlives this run; it must not call into the dialog later.
        ~TDetach() { Task->SetOnProgress(TProgressEvent()); }
    } detach{FTask};
    FTask->Execute();
}

void TdlgCustomProgress::DoProgress(TQLCustomTask* Sender, TProgressMode AMode, const QString& AMsg, bool& AAbort)
{
    // An exception from a hook is parked here so that the abort and the pending events are still
    // dealt with; it then travels on to the task that sent the report.
    std::exception_ptr pending;
    try {
        switch (AMode) {
        case pmStarted: TaskStarted(Sender, AMsg); break;
        case pmOpend: TaskOpend(Sender, AMsg); break;
        case pmProgress: TaskProgress(Sender, AMsg); break;
        case pmEnded: TaskEnded(Sender, AMsg); break;
        case pmCanceled: TaskCanceled(Sender, AMsg); break;
        case pmError: TaskError(Sender, AMsg); break;
        case pmWait: TaskWait(Sender, AMsg); break;
        case pmCustom: TaskCustom(Sender, AMsg); break;
        case pmClosed: TaskClosed(Sender, AMsg); break;
        case pmFinished: TaskFinished(Sender, AMsg); break;
        case pmMessage: TaskMessage(Sender, AMsg); break;
        }
    } catch (...) {
        pending = std::current_exception();
    }
    // One Cancel aborts once.
    if (FAbort) {
        AAbort = true;
        FAbort = false;
    }
    ProcessTaskEvents();
    if (pending)
        std::rethrow_exception(pending);
}

bool TdlgCustomProgress::WaitForContinue()
{
    FContinue = false;
    FAbort = false;
    while (!FContinue && !FAbort) {
        QEventLoop loop;
        FWaitLoop = &loop;
        // The timer ends the inner loop with 0 after 100 ms and the flags are looked at again; a
        // button ends it sooner through FWaitLoop. A negative result therefore comes from neither
        // of the two.
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        int rc = 0;
        {
            TProgressUnlock unlock;
            rc = loop.exec();
        }
        FWaitLoop = nullptr;
        // Once the application is ending (a termination signal, a logout)
        // every nested loop returns at once: nobody can answer any more, so
        // the run is cancelled as by the Cancel button and the end goes on.
        if (rc < 0 && !FContinue)
            FAbort = true;
    }
    return FContinue;
}

void TdlgCustomProgress::bOKClick()
{
    FContinue = true;
    if (FWaitLoop)
        FWaitLoop->quit();
}

void TdlgCustomProgress::bCancelClick()
{
    FAbort = true;
    if (FWaitLoop)
        FWaitLoop->quit();
}

void TdlgCustomProgress::done(int AResult)
{
    if (FRunning || FStartPending)
        return;
    TdlgFotavex::done(AResult);
}

void TdlgCustomProgress::reject()
{
    bCancelClick();
}

void TdlgCustomProgress::TaskStarted(TQLCustomTask* ATask, const QString& AMsg)
{
    if (ATask->Level() == 0)
        setWindowTitle(AMsg);
}

void TdlgCustomProgress::TaskOpend(TQLCustomTask*, const QString&) {}
void TdlgCustomProgress::TaskProgress(TQLCustomTask*, const QString&) {}
void TdlgCustomProgress::TaskEnded(TQLCustomTask*, const QString&) {}
void TdlgCustomProgress::TaskCanceled(TQLCustomTask*, const QString&) {}
void TdlgCustomProgress::TaskError(TQLCustomTask*, const QString&) {}
void TdlgCustomProgress::TaskCustom(TQLCustomTask*, const QString&) {}
void TdlgCustomProgress::TaskClosed(TQLCustomTask*, const QString&) {}
void TdlgCustomProgress::TaskMessage(TQLCustomTask*, const QString&) {}

void TdlgCustomProgress::TaskWait(TQLCustomTask*, const QString&)
{
    bOK->setText(QStringLiteral("Weiter"));
    bOK->show();
    struct THide {
        QPushButton* Button;
        ~THide() { Button->hide(); }
    } hide{bOK};
    // The answer can be dropped: after Cancel FAbort stays set, and DoProgress passes it to the
    // task as soon as this hook returns.
    WaitForContinue();
}

void TdlgCustomProgress::TaskFinished(TQLCustomTask* ATask, const QString&)
{
    // Only the root counts: a step at level 1 that finishes leaves mrCancel in place.
    if (ATask->Level() == 0)
        FEndResult = mrOk;
}
