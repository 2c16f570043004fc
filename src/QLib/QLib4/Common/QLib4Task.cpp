/*
 * Runs trees of tasks, in the calling thread or with children on threads of their own, and reports
 * each step to one progress handler that can cancel the run. Execute frames a task's DoExecute
 * with reports, turns exceptions into a result and an error text, and decides whether a failure
 * goes on to the parent. A Cancel travels as an exception thrown out of Progress, so steps can
 * stop only where they report. One recursive progress lock serialises the handlers, and it has to
 * be given up while the GUI thread runs events, or other threads could not report.
 */
#include "QLib/QLib4/Common/QLib4Task.h"
#include "QLib/QLib4/Common/QLib4TaskBeside.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cxxabi.h>
#include <exception>
#include <thread>

// ================================================================ the lock
namespace {
// Recursive exclusive lock that can be given up completely for a while
// (ProcessTaskEvents) and taken back at the same depth.
class TProgressLock {
public:
    // FMutex is held only for moments; the lock itself is the pair FOwner and FDepth, which is
    // what lets ReleaseAll drop it in one go. A thread that already owns it only adds ADepth,
    // others sleep until the depth is 0. ADepth above 1 restores a depth that ReleaseAll returned.
    void Lock(int ADepth = 1)
    {
        const std::thread::id Me = std::this_thread::get_id();
        std::unique_lock<std::mutex> L(FMutex);
        if (FDepth > 0 && FOwner == Me) {
            FDepth += ADepth;
            return;
        }
        FFree.wait(L, [this] { return FDepth == 0; });
        FOwner = Me;
        FDepth = ADepth;
    }

    // A call from a thread that does not own the lock changes nothing. Only the step from depth 1
    // to 0 frees it, and one waiter is woken because only one could take it.
    void Unlock()
    {
        std::unique_lock<std::mutex> L(FMutex);
        if (FDepth <= 0 || FOwner != std::this_thread::get_id())
            return;
        if (--FDepth == 0) {
            FOwner = std::thread::id();
            L.unlock();
            FFree.notify_one();
        }
    }

    // Returns the depth given up, for a later Lock of the same depth. With two nested guards it
    // returns 2, and Lock(2) lets both guards unlock as usual. A thread that holds nothing gets 0.
    int ReleaseAll()
    {
        std::unique_lock<std::mutex> L(FMutex);
        if (FDepth <= 0 || FOwner != std::this_thread::get_id())
            return 0;
        const int Depth = FDepth;
        FDepth = 0;
        FOwner = std::thread::id();
        L.unlock();
        FFree.notify_one();
        return Depth;
    }

private:
    std::mutex FMutex;
    std::condition_variable FFree;
    // Means something only while FDepth is above 0; both change together under FMutex.
    std::thread::id FOwner;
    int FDepth = 0;
};

TProgressLock& ProgressLock()
{
    // One lock for the whole program, built at first use, so that static initialisation order does
    // not matter.
    static TProgressLock L;
    return L;
}

// Gives the bare class name, used by GetName for tasks without a name of their own. The demangled
// buffer comes from malloc and has to be freed here; if demangling fails, the raw type name is
// used instead.
QString ClassNameOf(const std::type_info& AType)
{
    int Status = 0;
    char* Demangled = abi::__cxa_demangle(AType.name(), nullptr, nullptr, &Status);
    QString Name = QString::fromLatin1(Status == 0 && Demangled ? Demangled : AType.name());
    std::free(Demangled);
    // Cuts off namespaces: for "NS::TFoo" the last "::" is at 2, so the name starts at 4 and gives
    // "TFoo".
    const int Colon = Name.lastIndexOf(QLatin1String("::"));
    return Colon >= 0 ? Name.mid(Colon + 2) : Name;
}

// Without an application object this is false, so callers then take the path that needs no event
// loop.
bool IsGuiThread()
{
    QCoreApplication* App = QCoreApplication::instance();
    return App && QThread::currentThread() == App->thread();
}
}   // namespace

TProgressLockGuard::TProgressLockGuard() { ProgressLock().Lock(); }
TProgressLockGuard::~TProgressLockGuard() { ProgressLock().Unlock(); }

// The reverse of a guard: gives up all levels this thread holds and takes the same number back at
// the end of the scope, also when an exception passes.
TProgressUnlock::TProgressUnlock() : FDepth(ProgressLock().ReleaseAll()) {}
TProgressUnlock::~TProgressUnlock()
{
    if (FDepth > 0)
        ProgressLock().Lock(FDepth);
}

// Handlers run from here may wait for threads that want to report, so the progress lock is free
// while events are processed. Without an application it does nothing.
void ProcessTaskEvents(int AMaxMs)
{
    if (!QCoreApplication::instance())
        return;
    TProgressUnlock Unlock;
    QCoreApplication::processEvents(QEventLoop::AllEvents, AMaxMs);
}

void RunBesideEvents(const std::function<void()>& AWork) { RunBesideEvents(AWork, std::function<void()>()); }

// Keeps the GUI alive during long work: AWork runs on a worker thread while this thread processes
// events and calls ATurn between waits. It returns only after the work has ended, and exceptions
// of either side are rethrown here.
void RunBesideEvents(const std::function<void()>& AWork, const std::function<void()>& ATurn)
{
    // Off the GUI thread there are no events to keep going, so the work runs in place, ATurn is
    // not called and exceptions pass straight through.
    if (!IsGuiThread()) {
        AWork();
        return;
    }
    // The worker's end is told by an atomic flag, and its failure is taken
    // over only after the join, which orders it. Both accesses used to rely
    // on the mutex alone: correct, as the state lives until the join, but in
    // long runs with many threads ThreadSanitizer's runtime (GCC 12) loses
    // track of such short-lived heap mutexes ("already destroyed" while
    // still held) and then reports the two guarded accesses as a race.
    struct TState {
        std::mutex Mutex;
        std::condition_variable Done;
        std::atomic<bool> Finished{false};
        std::exception_ptr Failure;
    };
    auto State = std::make_shared<TState>();
    // State is captured by value so that it lives as long as the thread needs it; AWork is only
    // referenced, which the join below makes possible.
    std::thread Worker([State, &AWork] {
        try {
            AWork();
        } catch (...) {
            State->Failure = std::current_exception();
        }
        {
            std::lock_guard L(State->Mutex);
            State->Finished = true;
        }
        State->Done.notify_all();
    });
    // AWork lives on the caller's stack: whatever leaves this function
    // leaves it only after the worker has ended.
    struct TJoin {
        // Declared after Worker and so destroyed before it: an exception out of ProcessTaskEvents
        // still joins first, as destroying a joinable std::thread ends the program.
        std::thread& T;
        ~TJoin()
        {
            if (T.joinable())
                T.join();
        }
    } Join{Worker};
    std::exception_ptr TurnFailure;
    auto Turn = [&] {
        // After its first failure ATurn is not called again, but the loop goes on until the worker
        // is done.
        if (!ATurn || TurnFailure)
            return;
        try {
            ATurn();
        } catch (...) {
            TurnFailure = std::current_exception();
        }
    };
    for (;;) {
        {
            std::unique_lock L(State->Mutex);
            // Returns true at once when the work is finished, or false after 5 ms, which is then
            // the moment for events. The mutex is free again before they run, so the worker can
            // set its flag meanwhile.
            if (State->Done.wait_for(L, std::chrono::milliseconds(5), [&] { return State->Finished.load(); }))
                break;
        }
        ProcessTaskEvents();
        Turn();
    }
    Worker.join();
    // One more turn after the join sees everything the worker wrote, and gives ATurn at least one
    // call even when the work took less than 5 ms.
    Turn();
    // If both sides failed, the failure of ATurn wins and that of the work is dropped.
    if (TurnFailure)
        std::rethrow_exception(TurnFailure);
    if (State->Failure)
        std::rethrow_exception(State->Failure);
}

bool TaskEnding() { return Platform::TerminationRequested(); }

// Throws the same exception as a Cancel, so a task stopped by the end of the program ends with
// trUserAbort.
void CheckTaskEnding()
{
    if (TaskEnding())
        throw EUserAbort(QStringLiteral("Benutzer Abbruch"));
}

// Milliseconds cut to 32 bits, which wrap after about 49.7 days. Only differences computed as
// uint32_t are meaningful, never a comparison of two counts.
uint32_t TaskTickCount()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ========================================================= TQLCustomTask
TQLCustomTask::TQLCustomTask(TQLTask* AParent, const QString& AName) : FName(AName), FParent(AParent)
{
    // Takes over the parent's handler, but does not enter the task in the parent's list; Insert
    // does that and takes ownership.
    if (AParent)
        FOnProgress = AParent->FOnProgress;
}

TQLCustomTask::~TQLCustomTask() = default;

TQLCustomTask* TQLCustomTask::GetItems(int AIndex) const
{
    (void)AIndex;
    return nullptr;
}

QString TQLCustomTask::GetName() const
{
    return FName.isEmpty() ? ClassNameOf(typeid(*this)) : FName;
}

int TQLCustomTask::GetCounter(TCounterMode AMode) const
{
    switch (AMode) {
    case cmPast: return FTaskResult == trOK ? 1 : 0;
    case cmTotal: return 1;
    case cmRemain: return GetCounter(cmTotal) - GetCounter(cmPast);
    }
    return 0;
}

// Sets the handler for the whole subtree, so a later call on a parent overwrites what a child was
// given on its own.
void TQLCustomTask::SetOnProgress(const TProgressEvent& AValue)
{
    FOnProgress = AValue;
    for (int I = 0; I < GetCount(); ++I)
        if (TQLCustomTask* Child = GetItems(I))
            Child->SetOnProgress(AValue);
}

// Called by Execute for each failure it turns into a result. An override may change AMsg, which
// becomes the text of a newly wrapped exception, and AErrorMode: with anything but emAbort the
// failure stays in this task and the parent goes on.
void TQLCustomTask::HandleError(QString& AMsg, TErrorMode& AErrorMode)
{
    (void)AErrorMode;
    DoLog(this, pmError, AMsg);
}

// The nearest task with an FOnLog takes the message, searching upward through the parents and then
// from the root into the hosting tree. ASender stays the task that reported; with no FOnLog on the
// way the message is dropped.
void TQLCustomTask::DoLog(TQLCustomTask* ASender, TProgressMode AProgressMode, const QString& AMsg)
{
    if (FOnLog)
        FOnLog(ASender, AProgressMode, AMsg);
    else if (FParent)
        FParent->DoLog(ASender, AProgressMode, AMsg);
    else if (FHost)
        FHost->DoLog(ASender, AProgressMode, AMsg);
}

int TQLCustomTask::Index() const { return FParent ? FParent->IndexOf(this) : -1; }

int TQLCustomTask::Level() const
{
    int Result = 0;
    for (TQLTask* P = FParent; P; P = P->FParent)
        ++Result;
    return Result;
}

QString TQLCustomTask::PathName() const
{
    return (FParent ? FParent->PathName() : QString()) + QLatin1Char('/') + GetName();
}

// A total of 0, such as a group without children, gives no ratio, so the result decides: 100 after
// success, otherwise 0.
double TQLCustomTask::Percent() const
{
    const int Total = GetCounter(cmTotal);
    if (Total != 0)
        return GetCounter(cmPast) * (100.0 / Total);
    return FTaskResult == trOK ? 100.0 : 0.0;
}

// Extrapolates linearly from the time spent, in seconds: with FDuration 3 and 25 percent done, the
// total is 12 and the remainder 9.
double TQLCustomTask::GetTime(TCounterMode AMode) const
{
    if (AMode == cmPast)
        return FDuration;
    const double P = Percent();
    // Too little is done for an estimate, and at 0 the division below would fail; 0 then means
    // unknown.
    if (P <= 0.1)
        return 0.0;
    const double Total = FDuration / P * 100.0;
    return AMode == cmTotal ? Total : Total - FDuration;
}

// Searches the direct children only, not deeper levels, and returns the first of several with the
// same name.
TQLCustomTask* TQLCustomTask::Find(const QString& AName) const
{
    for (int I = 0; I < GetCount(); ++I) {
        TQLCustomTask* Child = GetItems(I);
        if (Child && Child->GetName() == AName)
            return Child;
    }
    return nullptr;
}

// The one gate for all reports: it keeps the times, logs, calls the handler and turns a wanted
// stop into an exception. Callers must expect a throw from it, ETerminate or EUserAbort, and have
// to clean up accordingly.
void TQLCustomTask::Progress(TProgressMode AMode, const QString& AMsg)
{
    // Held while the handler runs, so reports of parallel children come one at a time, and
    // released by every throw below.
    TProgressLockGuard Guard;
    const uint32_t Now = TaskTickCount();
    if (AMode == pmStarted) {
        FStartTime = Now;
        FDuration = 0;
    } else if (AMode != pmWait) {
        // The unsigned difference survives a wrap of the counter: from 4294967000 to 704 it is
        // 1000, which gives 1 second.
        FDuration = double(uint32_t(Now - FStartTime)) / 1000.0;
    }
    if (FTerminated)
        throw ETerminate(QStringLiteral("Terminated"));
    // The reports that close work already done, and those that begin or
    // continue work; the unwinding reports of a failure are neither.
    const bool Closing = FWorkDone && (AMode == pmEnded || AMode == pmClosed || AMode == pmFinished);
    const bool Working = AMode == pmStarted || AMode == pmOpend || AMode == pmProgress || AMode == pmWait ||
                         AMode == pmCustom || AMode == pmMessage;
    // A Cancel kept from the end of earlier work stops the next step before
    // it shows.
    if (Working && TakeHeldAbort())
        throw EUserAbort(QStringLiteral("Benutzer Abbruch"));
    DoLog(this, AMode, AMsg);
    bool Abort = false;
    // Once this task counts as aborted by the user, its handler is not asked again; only the final
    // pmFinished still gets through, so a display can close the task.
    if (FOnProgress && (FTaskResult != trUserAbort || AMode == pmFinished))
        FOnProgress(this, AMode, AMsg, Abort);
    // At the end of the program every report cancels, not only the first
    // as a Cancel does: a step that lets its children's errors pass would
    // otherwise go on with the next child. The reports of the unwinding
    // still go through, so that every task closes as after a Cancel.
    const bool Unwinding = AMode == pmError || AMode == pmCanceled || AMode == pmClosed || AMode == pmFinished;
    if (!Unwinding && !Closing && TaskEnding())
        Abort = true;
    // A pmError report never throws because of a Cancel, as the failure being reported has to
    // remain the result.
    if (!Abort || AMode == pmError)
        return;
    // The work is done: a Cancel now has nothing of it left to stop. It
    // stops what the tree does next, if anything.
    if (Closing) {
        HoldAbort();
        return;
    }
    // The last report of the outermost task after a failure: there is
    // nothing left to stop, and the failure stands.
    if (AMode == pmFinished && !FParent)
        return;
    throw EUserAbort(QStringLiteral("Benutzer Abbruch"));
}

TQLCustomTask* TQLCustomTask::Root()
{
    TQLCustomTask* Result = this;
    while (Result->FParent)
        Result = Result->FParent;
    return Result;
}

// Climbs from the root of each tree to the task hosting it, up to the root of the outermost tree.
TQLCustomTask* TQLCustomTask::CancelOwner()
{
    TQLCustomTask* Result = Root();
    while (Result->FHost)
        Result = Result->FHost->Root();
    return Result;
}

// Runs this tree inside a step of AHost, with the handler of AHost. Only a root may be run this
// way. The link to the host exists just for the run, is cleared also on an exception, and carries
// log messages to AHost's tree.
TTaskResult TQLCustomTask::ExecuteFor(TQLCustomTask& AHost)
{
    Q_ASSERT(!FParent);
    SetOnProgress(AHost.OnProgress());
    struct THosted {
        TQLCustomTask& Task;
        explicit THosted(TQLCustomTask& ATask, TQLCustomTask& AHost) : Task(ATask) { Task.FHost = &AHost; }
        ~THosted() { Task.FHost = nullptr; }
    } Hosted(*this, AHost);
    return Execute();
}

// Returns the result if the task succeeded or its failure was kept by HandleError, and throws
// otherwise. AfterExecute and the pmFinished report run in both cases. Exceptions are collected in
// Pending rather than thrown at once, so that each later stage still happens.
TTaskResult TQLCustomTask::Execute()
{
    FTerminated = false;
    FInProcess = true;
    FTaskResult = trNone;
    FWorkDone = false;
    // A tree of its own starts without a kept Cancel; one run inside
    // another's step shares that tree's.
    if (!FParent && !FHost)
        FAbortHeld = false;
    std::exception_ptr Pending;

    // A failure becomes the result and the error text; it is reported as
    // pmError only where it arose (not yet a task exception).
    auto Fail = [this, &Pending](const QString& AText, bool AIsTaskException, TTaskResult AResult) {
        FTaskResult = AResult;
        FErrorMsg = AText;
        QString Msg = AText;
        if (!AIsTaskException)
            Progress(pmError, Msg);
        TErrorMode Mode = FDefaultErrorMode;
        HandleError(Msg, Mode);
        // A task exception goes on as the same object, while another is wrapped in ETaskException.
        // That is how the parents know it has already been reported, so one failure gives one
        // pmError, not one on each level.
        if (Mode == emAbort)
            Pending = AIsTaskException ? std::current_exception() : std::make_exception_ptr(ETaskException(Msg));
    };

    try {
        FErrorMsg.clear();
        FPercent = 0;
        Progress(pmStarted, GetName());
        DoExecute();
        FTaskResult = trOK;
        FWorkDone = true;
    } catch (const Exception& E) {
        // Fail itself can throw, out of Progress or HandleError; the inner try keeps that from
        // skipping the closing stages below.
        try {
            TTaskResult Result = trError;
            if (dynamic_cast<const EUserAbort*>(&E))
                Result = trUserAbort;
            else if (dynamic_cast<const ETerminate*>(&E))
                Result = trTerminated;
            Fail(E.Message(), dynamic_cast<const ETaskException*>(&E) != nullptr, Result);
        } catch (...) {
            Pending = std::current_exception();
        }
    } catch (const std::exception& E) {
        try {
            Fail(QString::fromLocal8Bit(E.what()), false, trError);
        } catch (...) {
            Pending = std::current_exception();
        }
    } catch (...) {
        // An exception of unknown type has no text to keep: it passes on without an error report
        // and without asking HandleError.
        Pending = std::current_exception();
    }

    // In every case, also while an exception passes; a failure here replaces
    // the one in flight, as a terminated task must end with ETerminate.
    FInProcess = false;
    // Taken before AfterExecute and the last report, so what they do to FTaskResult does not
    // change the value returned.
    const TTaskResult Result = FTaskResult;
    try {
        AfterExecute();
    } catch (...) {
        Pending = std::current_exception();
    }
    // A task that failed and let its parent go on has done what it could:
    // its end closes that as well.
    FWorkDone = !Pending;
    try {
        Progress(pmFinished, GetName());
    } catch (...) {
        Pending = std::current_exception();
    }
    FWorkDone = false;
    // A Cancel kept at the very end of the tree has nothing left to stop;
    // the host's tree decides over one kept in a tree run inside its step.
    if (!FParent && !FHost)
        FAbortHeld = false;
    if (Pending)
        std::rethrow_exception(Pending);
    return Result;
}

// ================================================================ TQLTask
TQLTask::TQLTask(TQLTask* AParent, const QString& AName) : TQLCustomTask(AParent, AName) {}

// The thread works on this object and its children, so it must have ended before either goes. The
// interruption makes its next report cancel, and a child that does not report is waited for until
// it is done.
TQLTask::~TQLTask()
{
    if (FThread) {
        TQLTaskThread* Thread = FThread;
        FThread = nullptr;
        Thread->requestInterruption();
        Thread->wait();
        delete Thread;
    }
    std::vector<std::unique_ptr<TQLCustomTask>> Children;
    {
        // The list is emptied under the lock, but the children are destroyed outside it, when the
        // list no longer shows them.
        std::lock_guard<std::recursive_mutex> L(FListLock);
        Children.swap(FList);
    }
    Children.clear();
}

int TQLTask::GetCount() const
{
    std::lock_guard<std::recursive_mutex> L(FListLock);
    return int(FList.size());
}

// Unlike the base, which returns null, a bad index throws. The lock covers only the lookup; the
// task returned still belongs to the list.
TQLCustomTask* TQLTask::GetItems(int AIndex) const
{
    std::lock_guard<std::recursive_mutex> L(FListLock);
    if (AIndex < 0 || AIndex >= int(FList.size()))
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
    return FList[size_t(AIndex)].get();
}

// FNumerator is the index of the current child, which already counts as past: with 4 children and
// index 1, Percent gives 50. After a full run it stands at the last index, so past equals total.
int TQLTask::GetCounter(TCounterMode AMode) const
{
    switch (AMode) {
    case cmPast: return FNumerator + 1;
    case cmTotal: return GetCount();
    case cmRemain: return GetCounter(cmTotal) - GetCounter(cmPast);
    }
    return 0;
}

TQLCustomTask* TQLTask::Add(TQLCustomTask* ATask)
{
    int Index;
    {
        std::lock_guard<std::recursive_mutex> L(FListLock);
        Index = int(FList.size());
    }
    return Insert(Index, ATask);
}

TQLCustomTask* TQLTask::Add(TQLCustomTask* ATask, const QString& AName)
{
    Add(ATask);
    ATask->FName = AName;
    return ATask;
}

TQLMethodeTask* TQLTask::Add(const TMethode& AMethode, const QString& AName)
{
    return static_cast<TQLMethodeTask*>(Add(new TQLMethodeTask(this, AMethode, AName)));
}

TQLTask* TQLTask::Add() { return static_cast<TQLTask*>(Add(new TQLTask(this, QString()))); }

// Takes ownership at once, so a bad index frees the task along with the throw. AIndex may equal
// the count, which appends. A null task is ignored and gives null.
TQLCustomTask* TQLTask::Insert(int AIndex, TQLCustomTask* ATask)
{
    std::unique_ptr<TQLCustomTask> Owned(ATask);
    if (!ATask)
        return nullptr;
    ATask->FParent = this;
    {
        std::lock_guard<std::recursive_mutex> L(FListLock);
        if (AIndex < 0 || AIndex > int(FList.size()))
            throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
        FList.insert(FList.begin() + AIndex, std::move(Owned));
    }
    // The task may bring a subtree of its own, built before it had a parent; this hands the
    // handler to all of it.
    ATask->SetOnProgress(FOnProgress);
    return ATask;
}

TQLMethodeTask* TQLTask::Insert(int AIndex, const TMethode& AMethode, const QString& AName)
{
    return static_cast<TQLMethodeTask*>(Insert(AIndex, new TQLMethodeTask(this, AMethode, AName)));
}

TQLWaitTask* TQLTask::AddWait(const QString& AWaitMsg)
{
    return static_cast<TQLWaitTask*>(Add(new TQLWaitTask(this, AWaitMsg)));
}

TQLWaitTask* TQLTask::InsertWait(int AIndex, const QString& AWaitMsg)
{
    return static_cast<TQLWaitTask*>(Insert(AIndex, new TQLWaitTask(this, AWaitMsg)));
}

TQLProgressMessageTask* TQLTask::AddProgressMessage(const QString& AName, const QString& AMsg, TMsgDlgType AMsgType)
{
    return InsertProgressMessage(GetCount(), AName, AMsg, AMsgType);
}

TQLProgressMessageTask* TQLTask::InsertProgressMessage(int AIndex, const QString& AName, const QString& AMsg,
                                                       TMsgDlgType AMsgType)
{
    auto* Task = new TQLProgressMessageTask(this, AName, AMsg);
    Task->SetMsgType(AMsgType);
    return static_cast<TQLProgressMessageTask*>(Insert(AIndex, Task));
}

TQLDialogMessageTask* TQLTask::AddDialogMessage(const QString& AMsg, TMsgDlgType AMsgType, TMsgDlgButtons AButtons,
                                                TMsgDlgBtn ADefaultButton)
{
    return InsertDialogMessage(GetCount(), AMsg, AMsgType, AButtons, ADefaultButton);
}

TQLDialogMessageTask* TQLTask::InsertDialogMessage(int AIndex, const QString& AMsg, TMsgDlgType AMsgType,
                                                   TMsgDlgButtons AButtons, TMsgDlgBtn ADefaultButton)
{
    auto* Task = new TQLDialogMessageTask(this, QStringLiteral("Meldung"), AMsg);
    Task->SetMsgType(AMsgType);
    Task->SetButtons(AButtons);
    Task->SetDefaultButton(ADefaultButton);
    return static_cast<TQLDialogMessageTask*>(Insert(AIndex, Task));
}

// Compares addresses, not names, and gives -1 for a task that is not a direct child.
int TQLTask::IndexOf(const TQLCustomTask* AItem) const
{
    std::lock_guard<std::recursive_mutex> L(FListLock);
    for (size_t I = 0; I < FList.size(); ++I)
        if (FList[I].get() == AItem)
            return int(I);
    return -1;
}

// The base accepts every run. The text is filled in beforehand, so an override that returns false
// can leave it as it is; DoExecute then throws it as EInvalid.
bool TQLTask::Validate(QString& AMsg)
{
    AMsg = GetName() + QStringLiteral(" invalid");
    return true;
}

// The frame of a group: Open, children, Validate and Finish, then Close. A failure after Open
// calls Cancel first, and Close runs in each case once Open has succeeded, also for a skipped
// group.
void TQLTask::DoExecute()
{
    FSkip = false;
    Open(FSkip);   // a failing Open passes on without Close
    std::exception_ptr Pending;
    try {
        // Open can set FSkip to leave out the children, Validate and Finish; the task still ends
        // with trOK, though it reports pmCanceled.
        if (FSkip) {
            Progress(pmCanceled, GetName());
        } else {
            Progress(pmOpend, GetName());
            try {
                ExecuteChildren();
                QString Msg;
                if (!Validate(Msg))
                    throw EInvalid(Msg);
                Finish();
            } catch (...) {
                Cancel();
                Progress(pmCanceled, GetName());
                throw;
            }
            // Set before pmEnded, so a Cancel given on that report is kept for the next step
            // instead of undoing finished work.
            FWorkDone = true;
            Progress(pmEnded, GetName());
        }
    } catch (...) {
        Pending = std::current_exception();
        FWorkDone = false;
    }
    try {
        Close();
        Progress(pmClosed, GetName());
    } catch (...) {
        // A failure while closing replaces an earlier one.
        Pending = std::current_exception();
    }
    if (Pending)
        std::rethrow_exception(Pending);
}

void TQLTask::ExecuteChildren()
{
    if (FMaxChildThread > 0) {
        ExecuteChildThreads();
        return;
    }
    FNumerator = 0;
    // the count is read again before every child: children added during the
    // run are run too
    while (FNumerator < GetCount()) {
        TQLCustomTask* Child = GetItems(FNumerator);
        Progress(pmProgress, Child->GetName());
        Child->Execute();
        ++FNumerator;
    }
    // Back to the last index, so that GetCounter gives the full count; for an empty group this is
    // -1 and gives 0.
    --FNumerator;
}

namespace {
// Set while a run that failed waits for its child threads to end: the
// application's end must not cut that wait short.
thread_local bool GDrainingThreads = false;
}

// One wait of about 10 ms for the child threads. On the GUI thread it has to run events, since the
// end of a child arrives as a queued call and would otherwise never lower FThreadCount.
void TQLTask::ThreadWaitStep()
{
    if (IsGuiThread()) {
        QEventLoop Loop;
        QTimer::singleShot(10, &Loop, &QEventLoop::quit);
        // Queued reports of the children take the progress lock, and so do the children
        // themselves, so it must be free while the loop runs.
        TProgressUnlock Unlock;
        if (Loop.exec() < 0) {
            // The application is ending and nested loops no longer run: the
            // children's ends still have to be delivered, and the run stops
            // as if cancelled.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
            if (!GDrainingThreads)
                throw EUserAbort(QStringLiteral("Benutzer Abbruch"));
        }
    } else {
        QThread::msleep(10);
    }
    if (!GDrainingThreads)
        CheckTaskEnding();
    // The limit, in milliseconds, counts from the last child that ended, or from the start, not
    // over the whole run: with 5000 and an end at 20000 it throws from 25001 on. 0 means no limit.
    if (FTimeOut != 0 && uint32_t(TaskTickCount() - FLastTerminate) > FTimeOut)
        throw Exception(QStringLiteral("TimeOut"));
}

// Keeps up to FMaxChildThread group children running at once. FNumerator counts children started,
// not finished, so a second loop waits for those still running.
void TQLTask::ExecuteChildThreads()
{
    FNumerator = 0;
    FLastTerminate = TaskTickCount();
    try {
        while (FNumerator < GetCount()) {
            while (FThreadCount < FMaxChildThread && FNumerator < GetCount()) {
                TQLCustomTask* Child = GetItems(FNumerator);
                Progress(pmProgress, Child->GetName());
                if (auto* ChildTask = dynamic_cast<TQLTask*>(Child)) {
                    ++FThreadCount;
                    // Called from ThreadEnded on the thread that started the child, not on the
                    // child's own thread.
                    ChildTask->ThreadExecute([this](TQLCustomTask*) {
                        --FThreadCount;
                        FLastTerminate = TaskTickCount();
                    });
                } else {
                    // Only a TQLTask can have a thread; other kinds run here and hold up the start
                    // of the next children.
                    Child->Execute();
                }
                ++FNumerator;
            }
            ThreadWaitStep();
        }
        --FNumerator;
        while (FThreadCount > 0)
            ThreadWaitStep();
    } catch (...) {
        // The children work on what the parent's owners free once this
        // unwinds (and write into their folders): every one has to end first.
        for (int i = 0; i < GetCount(); ++i)
            if (auto* ChildTask = dynamic_cast<TQLTask*>(GetItems(i)); ChildTask && ChildTask->FThread)
                ChildTask->FThread->requestInterruption();
        const uint32_t TimeOut = FTimeOut;
        // Without this, an expired limit would throw again from the first wait step and leave
        // children running.
        FTimeOut = 0;
        struct TDraining {
            // The earlier value is put back rather than false, as the events run while waiting may
            // start another drain on the same thread.
            bool Was = GDrainingThreads;
            TDraining() { GDrainingThreads = true; }
            ~TDraining() { GDrainingThreads = Was; }
        } draining;
        while (FThreadCount > 0)
            ThreadWaitStep();
        FTimeOut = TimeOut;
        throw;
    }
}

// ========================================================== child threads
struct TQLTaskThread::TShared {
    // Set on the GUI thread when the handler cancels, read by the worker at its reports.
    std::atomic<bool> MainAbort{false};
    std::atomic<bool> Stop{false};
    bool Alive = true;   // GUI thread only
};

TQLTaskThread::TQLTaskThread(TQLTask* ATask, const TTerminateEvent& ATerminateEvent)
    : FTask(ATask), FTerminateEvent(ATerminateEvent), FShared(std::make_shared<TShared>())
{
    setObjectName(ATask->GetName());
}

TQLTaskThread::~TQLTaskThread()
{
    // Cleared first, so reports still queued are dropped instead of passing on a Sender that may
    // be gone.
    FShared->Alive = false;
    requestInterruption();
    wait();
}

// Replaces the handler of the whole subtree for the time of the run by one that posts each report
// to the GUI thread. Waiting there could lock up: Progress holds the progress lock during the
// call, and the GUI side needs the same lock for MainHandler.
void TQLTaskThread::run()
{
    FTask->FInProcess = true;
    FTaskProgress = FTask->FOnProgress;
    const TProgressEvent MainHandler = FTaskProgress;
    const std::shared_ptr<TShared> Shared = FShared;
    QCoreApplication* App = QCoreApplication::instance();
    FTask->SetOnProgress([this, MainHandler, Shared, App](TQLCustomTask* Sender, TProgressMode AMode,
                                                          const QString& AMsg, bool& AAbort) {
        // handed to the GUI thread without waiting for it
        if (MainHandler && App)
            QMetaObject::invokeMethod(
                App,
                [MainHandler, Shared, Sender, AMode, AMsg] {
                    if (!Shared->Alive)
                        return;
                    bool Abort = false;
                    try {
                        TProgressLockGuard Guard;
                        MainHandler(Sender, AMode, AMsg, Abort);
                    } catch (...) {
                        Abort = true;   // nothing may cross the event loop
                    }
                    if (Abort)
                        Shared->MainAbort = true;
                },
                Qt::QueuedConnection);
        // As the report is only posted, a Cancel given on it usually takes effect at a later
        // report. An interruption request counts as a Cancel too.
        AAbort = Shared->MainAbort || isInterruptionRequested();
    });
    try {
        // An exception leaving run would end the program, so it stops here; what remains of a
        // failure is what Execute stored in the task.
        FTask->Execute();
    } catch (...) {
    }
    // The replacement refers to this thread object, which does not live as long as the task.
    FTask->SetOnProgress(FTaskProgress);
}

// Returns at once; ATerminateEvent is called after the run has ended. If a run is still active, it
// is interrupted and a new one follows it. The new event has then replaced the old one, which is
// not called any more.
void TQLTask::ThreadExecute(const TTerminateEvent& ATerminateEvent)
{
    FThreadTerminateEvent = ATerminateEvent;
    if (FThread) {
        FThreadStartMode = tsmAfterTerminate;
        FThread->requestInterruption();
        return;
    }
    FThreadStartMode = tsmImmediately;
    FThread = new TQLTaskThread(this, ATerminateEvent);
    TQLTaskThread* Thread = FThread;
    std::shared_ptr<TQLTaskThread::TShared> Shared = Thread->FShared;
    QObject::connect(Thread, &QThread::finished, Thread, [this, Thread, Shared] {
        // Alive is tested first, because destroying the task also clears it, and FThread could
        // then no longer be read. The second test drops the end of a run that is not the current
        // one.
        if (!Shared->Alive || FThread != Thread)
            return;
        // Runs straight from the event loop; the terminate event is the
        // owner's code and may throw.
        AppExceptionHandler::Guarded([this] { ThreadEnded(); });
    }, Qt::QueuedConnection);
    Thread->start(QThread::LowestPriority);
}

// Clears FThread before anything else can start a run, as ThreadExecute would otherwise take the
// ended thread for an active one.
void TQLTask::ThreadEnded()
{
    TQLTaskThread* Thread = FThread;
    FThread = nullptr;
    FInProcess = false;
    // The finished signal comes shortly before the thread has really ended, and a QThread must not
    // be deleted earlier. deleteLater is used because this runs inside a call delivered to that
    // very object.
    Thread->wait();
    Thread->FShared->Alive = false;
    Thread->deleteLater();
    if (FThreadStartMode == tsmAfterTerminate) {
        ThreadExecute(FThreadTerminateEvent);
    } else if (FThreadTerminateEvent) {
        FThreadTerminateEvent(this);
    }
}

// ============================================================ small kinds
TQLMethodeTask::TQLMethodeTask(TQLTask* AParent, const TMethode& AMethode, const QString& AName)
    : TQLCustomTask(AParent, AName), FMethode(AMethode)
{
}

int TQLMethodeTask::GetCounter(TCounterMode AMode) const
{
    switch (AMode) {
    // Rounds to the nearest whole percent, with halves going to the even number by default: 42.5
    // gives 42 and 43.5 gives 44.
    case cmPast: return int(std::nearbyint(FMethodePercent));
    case cmTotal: return 100;
    case cmRemain: return GetCounter(cmTotal) - GetCounter(cmPast);
    }
    return 0;
}

void TQLMethodeTask::DoExecute()
{
    // A task without a method does nothing and still ends with trOK.
    if (FMethode) {
        FMethode();
        FMethodePercent = 100;
    }
}

TQLWaitTask::TQLWaitTask(TQLTask* AParent, const QString& AName) : TQLCustomTask(AParent, AName) {}

int TQLWaitTask::GetCounter(TCounterMode AMode) const
{
    switch (AMode) {
    case cmPast: return FReady ? 100 : 0;
    case cmTotal: return 100;
    case cmRemain: return GetCounter(cmTotal) - GetCounter(cmPast);
    }
    return 0;
}

// pmEnded is reported also after a failed or cancelled wait, so that a display of the wait can be
// closed. A Cancel on that report is kept for later only if the wait itself succeeded.
void TQLWaitTask::DoExecute()
{
    FReady = false;
    Progress(pmStarted, GetName());
    std::exception_ptr Pending;
    try {
        DoWait();
    } catch (...) {
        Pending = std::current_exception();
    }
    FReady = true;
    FWorkDone = !Pending;
    try {
        Progress(pmEnded, GetName());
    } catch (...) {
        Pending = std::current_exception();
    }
    if (Pending)
        std::rethrow_exception(Pending);
}

// The waiting is up to the progress handler: the task goes on as soon as it returns, and a Cancel
// from it ends the wait with an exception.
void TQLWaitTask::DoWait() { Progress(pmWait, GetName()); }

TQLMessageTask::TQLMessageTask(TQLTask* AParent, const QString& AName, const QString& AMsg)
    : TQLWaitTask(AParent, AName), FMsg(AMsg)
{
}

TQLProgressMessageTask::TQLProgressMessageTask(TQLTask* AParent, const QString& AName, const QString& AMsg)
    : TQLMessageTask(AParent, AName, AMsg), FOKButton(std::make_unique<TMessageButton>()),
      FCancelButton(std::make_unique<TMessageButton>())
{
    FOKButton->SetVisible(true);
    FOKButton->SetCaption(QStringLiteral("OK"));
    FOKButton->SetFocused(true);
    FCancelButton->SetVisible(true);
    FCancelButton->SetCaption(QStringLiteral("Abbruch"));
    FCancelButton->SetFocused(true);
}

// Shows nothing itself; the handler has to present the message, and without one the task ends at
// once.
void TQLProgressMessageTask::DoWait() { Progress(pmMessage, GetName()); }

TQLDialogMessageTask::TQLDialogMessageTask(TQLTask* AParent, const QString& AName, const QString& AMsg)
    : TQLMessageTask(AParent, AName, AMsg)
{
}

namespace {
// AButtons is a bit set in which each button's enum value is the number of its bit. Anything that
// matches no offered button counts as mrCancel.
TModalResult ShowStandardDialog(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                                TMsgDlgBtn ADefault)
{
    struct TMap {
        TMsgDlgBtn Btn;
        QMessageBox::StandardButton Std;
        TModalResult Result;
    };
    // mbAll and mbYesToAll share one Qt button, so the lookup after the click also tests AButtons
    // to find which was meant; if both are set, the earlier entry wins and gives mrAll.
    static const TMap Map[] = {
        {mbYes, QMessageBox::Yes, mrYes},         {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},            {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort},   {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
        {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
        {mbHelp, QMessageBox::Help, mrNone},      {mbClose, QMessageBox::Close, mrClose}};
    QMessageBox Box;
    switch (AType) {
    case mtWarning: Box.setIcon(QMessageBox::Warning); break;
    case mtError: Box.setIcon(QMessageBox::Critical); break;
    case mtInformation: Box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: Box.setIcon(QMessageBox::Question); break;
    case mtCustom: Box.setIcon(QMessageBox::NoIcon); break;
    }
    Box.setText(AMsg);
    QMessageBox::StandardButtons Buttons;
    // Help is left out, as its result mrNone would be no answer to the question.
    for (const TMap& M : Map)
        if ((AButtons & (TMsgDlgButtons(1) << M.Btn)) && M.Btn != mbHelp)
            Buttons |= M.Std;
    Box.setStandardButtons(Buttons);
    for (const TMap& M : Map)
        if (M.Btn == ADefault)
            Box.setDefaultButton(M.Std);
    const int Clicked = Box.exec();
    for (const TMap& M : Map)
        if (M.Std == Clicked && (AButtons & (TMsgDlgButtons(1) << M.Btn)))
            return M.Result;
    return mrCancel;
}
}   // namespace

void TQLDialogMessageTask::DoWait()
{
    // FOnShowDialog takes the place of the message box entirely, and its result is judged by the
    // same rule.
    const TModalResult Result = FOnShowDialog ? FOnShowDialog(this, FMsg, FMsgType, FButtons, FDefaultButton)
                                              : ShowStandardDialog(FMsg, FMsgType, FButtons, FDefaultButton);
    // Only the continue result continues: a bit test would take No (7) or
    // Abort (3) for OK (1).
    if (Result == FContinueResult)
        return;
    // Any other answer ends the task with an exception; FAbortMsg, if set, is its text and so
    // becomes the task's error message.
    if (FAbortMsg.isEmpty())
        throw EAbort(QStringLiteral("Operation abgebrochen"));
    throw Exception(FAbortMsg);
}
