#pragma once
// The task framework: every long operation is a tree of named tasks that
// report their progress through one shared handler, turn exceptions into a
// result and an error text, and either stop their parent or let it go on.
//
// Callers rely on the exact order of the progress reports:
//   pmStarted, pmOpend, (pmProgress + the child's reports)..., pmEnded,
//   pmClosed, pmFinished
// and pmFinished comes also while an exception passes.
//
// A Cancel answered at a report that closes finished work (pmEnded, and
// pmClosed and pmFinished when nothing failed) cancels nothing of it, at any
// level: the tree keeps the Cancel and raises it at the next report that
// begins or continues work, so what follows stops, while a parent whose last
// child was done still finishes (books what the child delivered).
//
// A task that a step runs as a tree of its own (a message the step shows
// before it goes on) runs with ExecuteFor: a Cancel that tree keeps belongs
// to the step's tree, since only that tree has work left that it can stop.
//
// Every report passes one global lock, so the handlers of trees that run on
// different threads never overlap. A handler on the GUI thread that keeps
// the window alive must process events through ProcessTaskEvents(), which
// releases the lock meanwhile; a handler on a worker must never wait for the
// GUI thread (hand results over with queued calls).
#include "QLib/QLib4/Common/QLModalResult.h"
#include "QLib/RTL/RtlExceptions.h"
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

enum TTaskResult { trNone, trOK, trTerminated, trUserAbort, trError };
enum TProgressMode {
    pmStarted, pmOpend, pmProgress, pmEnded, pmCanceled, pmError, pmWait, pmCustom,
    pmClosed, pmFinished, pmMessage
};
enum TCounterMode { cmPast, cmRemain, cmTotal };
enum TErrorMode { emAbort, emContinue };
enum TThreadStartMode { tsmImmediately, tsmAfterTerminate };

// Message dialogs as the program has always described them.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
    mbHelp, mbClose
};
using TMsgDlgButtons = uint32_t;   // a set of TMsgDlgBtn, bit n = button n
constexpr TMsgDlgButtons MsgDlgButtons(std::initializer_list<TMsgDlgBtn> AButtons)
{
    TMsgDlgButtons Result = 0;
    for (TMsgDlgBtn B : AButtons)
        Result |= TMsgDlgButtons(1) << B;
    return Result;
}

FX_DECLARE_EXCEPTION(ETaskException, Exception)
FX_DECLARE_EXCEPTION(EInvalid, ETaskException)
FX_DECLARE_EXCEPTION(ETerminate, ETaskException)
FX_DECLARE_EXCEPTION(EUserAbort, ETerminate)

class TQLCustomTask;
class TQLTask;
class TQLMethodeTask;
class TQLWaitTask;
class TQLMessageTask;
class TQLProgressMessageTask;
class TQLDialogMessageTask;
class TQLTaskThread;

using TProgressEvent =
    std::function<void(TQLCustomTask* Sender, TProgressMode AMode, const QString& AMsg, bool& AAbort)>;
using TLogEvent = std::function<void(TQLCustomTask* ASender, TProgressMode AProgressMode, const QString& AMsg)>;
using TTerminateEvent = std::function<void(TQLCustomTask* Sender)>;
using TShowDialogEvent = std::function<TModalResult(TQLMessageTask* Sender, const QString& Msg, TMsgDlgType DlgType,
                                                    TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton)>;
using TMethode = std::function<void()>;

// The global lock of all progress reports. The same thread may enter again.
class TProgressLockGuard {
public:
    TProgressLockGuard();
    ~TProgressLockGuard();
    TProgressLockGuard(const TProgressLockGuard&) = delete;
    TProgressLockGuard& operator=(const TProgressLockGuard&) = delete;
};

// Releases the progress lock this thread holds (all its levels) for the
// lifetime of the object and takes it back afterwards.
class TProgressUnlock {
public:
    TProgressUnlock();
    ~TProgressUnlock();
    TProgressUnlock(const TProgressUnlock&) = delete;
    TProgressUnlock& operator=(const TProgressUnlock&) = delete;

private:
    int FDepth;
};

// Processes the pending events of the calling thread (up to AMaxMs) with the
// progress lock released, so that workers go on reporting meanwhile.
void ProcessTaskEvents(int AMaxMs = 10);

// True while the program is being told to end (a termination signal): every
// task that runs then is cancelled as by the user's Cancel, at its next
// report or wait, so that the end is not held up by work nobody waits for.
bool TaskEnding();
// Raises the user's abort when TaskEnding(); for waits and pauses of a task
// that report nothing while they last.
void CheckTaskEnding();

// 32-bit millisecond tick count (wraps like the system tick count did).
uint32_t TaskTickCount();

class TQLCustomTask {
public:
    TQLCustomTask(TQLTask* AParent, const QString& AName);
    virtual ~TQLCustomTask();
    TQLCustomTask(const TQLCustomTask&) = delete;
    TQLCustomTask& operator=(const TQLCustomTask&) = delete;

    TTaskResult Execute();
    // Runs this task, which has no parent, as a tree of its own inside a
    // step of AHost's tree: it reports through the host's handlers, its log
    // lines go to the host's log, and a Cancel kept at its reports belongs
    // to the host's tree (its next report that begins work raises it, or the
    // step takes it with TakeHeldAbort before work it must not begin). A
    // Cancel kept from earlier work of the host's tree stops this tree too.
    TTaskResult ExecuteFor(TQLCustomTask& AHost);
    void Progress(TProgressMode AMode, const QString& AMsg);
    void Log(const QString& AMsg) { DoLog(this, pmMessage, AMsg); }
    void Log(TProgressMode AProgressMode, const QString& AMsg) { DoLog(this, AProgressMode, AMsg); }
    template <typename... Args>
    void LogFmt(const QString& AMsg, const Args&... AArgs) { Log(Exception::Fmt(AMsg, AArgs...)); }
    void Terminate() { FTerminated = true; }
    // The outermost task of the tree.
    TQLCustomTask* Root();
    // Keeps a Cancel that came after this task's work was done: the next
    // report of the tree that begins or continues work raises it.
    void HoldAbort() { CancelOwner()->FAbortHeld = true; }
    // Takes a kept Cancel away from the tree: true when there was one. For a
    // step that must not begin its work after a Cancel, or that drops one
    // given when all work was done.
    bool TakeHeldAbort() { return CancelOwner()->FAbortHeld.exchange(false); }
    TQLCustomTask* Find(const QString& AName) const;
    double GetTime(TCounterMode AMode) const;

    virtual int GetCount() const { return 0; }
    virtual TQLCustomTask* GetItems(int AIndex) const;
    virtual QString GetName() const;
    virtual int GetCounter(TCounterMode AMode) const;

    QString Name() const { return GetName(); }
    void SetName(const QString& AValue) { FName = AValue; }
    TQLTask* Parent() const { return FParent; }
    const QString& ErrorMsg() const { return FErrorMsg; }
    const TProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(const TProgressEvent& AValue);
    const TLogEvent& OnLog() const { return FOnLog; }
    void SetOnLog(const TLogEvent& AValue) { FOnLog = AValue; }
    const QString& LogMsg() const { return FLogMsg; }
    void SetLogMsg(const QString& AValue) { FLogMsg = AValue; }
    TTaskResult TaskResult() const { return FTaskResult; }
    void SetTaskResult(TTaskResult AValue) { FTaskResult = AValue; }
    TErrorMode DefaultErrorMode() const { return FDefaultErrorMode; }
    void SetDefaultErrorMode(TErrorMode AValue) { FDefaultErrorMode = AValue; }
    void* Data() const { return FData; }
    void SetData(void* AValue) { FData = AValue; }
    bool InProcess() const { return FInProcess; }
    bool Terminated() const { return FTerminated; }
    int Count() const { return GetCount(); }
    TQLCustomTask* Items(int AIndex) const { return GetItems(AIndex); }
    int Index() const;
    int Level() const;
    QString PathName() const;
    double Percent() const;
    uint32_t StartTime() const { return FStartTime; }
    double Duration() const { return FDuration; }

protected:
    friend class TQLTask;
    friend class TQLTaskThread;
    virtual void DoExecute() {}
    virtual void HandleError(QString& AMsg, TErrorMode& AErrorMode);
    virtual void AfterExecute() {}
    virtual void DoLog(TQLCustomTask* ASender, TProgressMode AProgressMode, const QString& AMsg);

    QString FName;
    TQLTask* FParent = nullptr;
    QString FErrorMsg;
    double FPercent = 0;
    TProgressEvent FOnProgress;
    TLogEvent FOnLog;
    QString FLogMsg;
    TTaskResult FTaskResult = trNone;
    uint32_t FStartTime = 0;
    double FDuration = 0;
    TErrorMode FDefaultErrorMode = emAbort;
    void* FData = nullptr;
    std::atomic<bool> FInProcess{false};
    std::atomic<bool> FTerminated{false};
    // This run's work is done: its closing reports cancel nothing.
    bool FWorkDone = false;
    // The root's kept Cancel (HoldAbort).
    std::atomic<bool> FAbortHeld{false};
    // The task of another tree in whose step this root runs (ExecuteFor).
    TQLCustomTask* FHost = nullptr;

private:
    // The root that keeps this tree's Cancel: the host's, for a tree that
    // runs inside another's step.
    TQLCustomTask* CancelOwner();
};

class TQLTask : public TQLCustomTask {
public:
    TQLTask(TQLTask* AParent = nullptr, const QString& AName = QString());
    ~TQLTask() override;

    int GetCount() const override;
    TQLCustomTask* GetItems(int AIndex) const override;
    int GetCounter(TCounterMode AMode) const override;

    // Add and Insert take ownership; the task must have this task as parent.
    TQLCustomTask* Add(TQLCustomTask* ATask);
    TQLCustomTask* Add(TQLCustomTask* ATask, const QString& AName);
    template <typename T>
    T* Add(std::unique_ptr<T> ATask) { return static_cast<T*>(Add(static_cast<TQLCustomTask*>(ATask.release()))); }
    TQLMethodeTask* Add(const TMethode& AMethode, const QString& AName);
    TQLTask* Add();
    TQLCustomTask* Insert(int AIndex, TQLCustomTask* ATask);
    TQLMethodeTask* Insert(int AIndex, const TMethode& AMethode, const QString& AName);
    TQLWaitTask* AddWait(const QString& AWaitMsg);
    TQLWaitTask* InsertWait(int AIndex, const QString& AWaitMsg);
    TQLProgressMessageTask* AddProgressMessage(const QString& AName, const QString& AMsg, TMsgDlgType AMsgType);
    TQLProgressMessageTask* InsertProgressMessage(int AIndex, const QString& AName, const QString& AMsg,
                                                  TMsgDlgType AMsgType);
    TQLDialogMessageTask* AddDialogMessage(const QString& AMsg, TMsgDlgType AMsgType, TMsgDlgButtons AButtons,
                                           TMsgDlgBtn ADefaultButton);
    TQLDialogMessageTask* InsertDialogMessage(int AIndex, const QString& AMsg, TMsgDlgType AMsgType,
                                              TMsgDlgButtons AButtons, TMsgDlgBtn ADefaultButton);
    int IndexOf(const TQLCustomTask* AItem) const;
    // Runs this task on a worker thread; its reports reach the handler on
    // the GUI thread through queued calls.
    void ThreadExecute(const TTerminateEvent& ATerminateEvent);

    int Numerator() const { return FNumerator; }
    int MaxChildThread() const { return FMaxChildThread; }
    void SetMaxChildThread(int AValue) { FMaxChildThread = AValue; }
    uint32_t TimeOut() const { return FTimeOut; }
    void SetTimeOut(uint32_t AValue) { FTimeOut = AValue; }
    bool Skip() const { return FSkip; }
    bool HasThread() const { return FThread != nullptr; }

protected:
    friend class TQLTaskThread;
    void DoExecute() override;
    virtual void Open(bool& ASkip) { (void)ASkip; }
    virtual void Close() {}
    virtual void ExecuteChildren();
    virtual bool Validate(QString& AMsg);
    virtual void Finish() {}
    virtual void Cancel() {}

    void ResetNumerator() { FNumerator = 0; }
    void IncNumerator() { ++FNumerator; }
    void DecNumerator() { --FNumerator; }

private:
    void ExecuteChildThreads();
    void ThreadWaitStep();
    void ThreadEnded();

    mutable std::recursive_mutex FListLock;
    std::vector<std::unique_ptr<TQLCustomTask>> FList;
    std::atomic<int> FNumerator{0};
    int FMaxChildThread = 0;
    int FThreadCount = 0;
    uint32_t FTimeOut = 20000;
    uint32_t FLastTerminate = 0;
    TThreadStartMode FThreadStartMode = tsmImmediately;
    TQLTaskThread* FThread = nullptr;
    TTerminateEvent FThreadTerminateEvent;
    bool FSkip = false;
};

class TQLMethodeTask : public TQLCustomTask {
public:
    TQLMethodeTask(TQLTask* AParent, const TMethode& AMethode, const QString& AName);
    int GetCounter(TCounterMode AMode) const override;
    // The method may set its own progress (0..100) while it runs.
    void SetPercent(double AValue) { FMethodePercent = AValue; }

protected:
    void DoExecute() override;

private:
    TMethode FMethode;
    double FMethodePercent = 0;
};

class TQLWaitTask : public TQLCustomTask {
public:
    TQLWaitTask(TQLTask* AParent, const QString& AName);
    int GetCounter(TCounterMode AMode) const override;

protected:
    void DoExecute() override;
    virtual void DoWait();
    bool FReady = false;
};

class TQLMessageTask : public TQLWaitTask {
public:
    TQLMessageTask(TQLTask* AParent, const QString& AName, const QString& AMsg);
    const QString& Msg() const { return FMsg; }
    void SetMsg(const QString& AValue) { FMsg = AValue; }
    TMsgDlgType MsgType() const { return FMsgType; }
    void SetMsgType(TMsgDlgType AValue) { FMsgType = AValue; }

protected:
    QString FMsg;
    TMsgDlgType FMsgType = mtInformation;
};

class TMessageButton {
public:
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue) { FVisible = AValue; }
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { FCaption = AValue; }
    bool Focused() const { return FFocused; }
    void SetFocused(bool AValue) { FFocused = AValue; }

private:
    bool FVisible = false;
    QString FCaption;
    bool FFocused = false;
};

class TQLProgressMessageTask : public TQLMessageTask {
public:
    TQLProgressMessageTask(TQLTask* AParent, const QString& AName, const QString& AMsg);
    TMessageButton* OKButton() const { return FOKButton.get(); }
    TMessageButton* CancelButton() const { return FCancelButton.get(); }

protected:
    void DoWait() override;

private:
    std::unique_ptr<TMessageButton> FOKButton;
    std::unique_ptr<TMessageButton> FCancelButton;
};

class TQLDialogMessageTask : public TQLMessageTask {
public:
    TQLDialogMessageTask(TQLTask* AParent, const QString& AName, const QString& AMsg);
    const QString& AbortMsg() const { return FAbortMsg; }
    void SetAbortMsg(const QString& AValue) { FAbortMsg = AValue; }
    TMsgDlgButtons Buttons() const { return FButtons; }
    void SetButtons(TMsgDlgButtons AValue) { FButtons = AValue; }
    TMsgDlgBtn DefaultButton() const { return FDefaultButton; }
    void SetDefaultButton(TMsgDlgBtn AValue) { FDefaultButton = AValue; }
    TModalResult ContinueResult() const { return FContinueResult; }
    void SetContinueResult(TModalResult AValue) { FContinueResult = AValue; }
    const TShowDialogEvent& OnShowDialog() const { return FOnShowDialog; }
    void SetOnShowDialog(const TShowDialogEvent& AValue) { FOnShowDialog = AValue; }

protected:
    void DoWait() override;

private:
    QString FAbortMsg;
    TMsgDlgButtons FButtons = MsgDlgButtons({mbOK});
    TMsgDlgBtn FDefaultButton = mbOK;
    TModalResult FContinueResult = mrOk;
    TShowDialogEvent FOnShowDialog;
};

// The worker thread of ThreadExecute.
class TQLTaskThread : public QThread {
public:
    TQLTaskThread(TQLTask* ATask, const TTerminateEvent& ATerminateEvent);
    ~TQLTaskThread() override;
    TQLTask* Task() const { return FTask; }

    struct TShared;

protected:
    void run() override;

private:
    TQLTask* FTask;
    TTerminateEvent FTerminateEvent;
    TProgressEvent FTaskProgress;
    std::shared_ptr<TShared> FShared;
    friend class TQLTask;
};
