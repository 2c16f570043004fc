/*
 * Runs the background import, one run at a time. Start ends an earlier run, copies project data
 * and settings, fills the queue and launches a controller thread, which starts the workers and
 * joins them. Workers build a TResult per picture and post it to the main thread, where Finished
 * writes it into the picture; RunEnded, posted after the join, closes the run. The copies are
 * written before the threads exist, so workers read them without a lock.
 */
#include "Data/Task/InputListImport.h"
#include "Data/CardCode.h"

#include "Data/InputList.h"
#include "Data/SelPict.h"
#include "Platform/AppExceptionHandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>

#include <algorithm>
#include <exception>

namespace InputListImport {

using SelConst::TSelImportState;

TInputListImport::TInputListImport(TInputList& AList) : FList(AList), FReceiver(std::make_unique<QObject>()) {}

TInputListImport::~TInputListImport()
{
    // Set before the join, or the workers would first empty the whole queue. The join in turn
    // comes before the receiver is freed, because Post uses it from the worker and controller
    // threads.
    FAbort = true;
    JoinController();
    // Results still on their way are dropped with the receiver.
    FReceiver.reset();
    if (FAutoSaveLocked && OnUnlockAutoSave)
        OnUnlockAutoSave();
}

int32_t TInputListImport::Count() const
{
    std::lock_guard<std::mutex> guard(FQueueLock);
    return int32_t(FQueue.size()) + FProcessCount;
}

void TInputListImport::JoinController()
{
    if (FController.joinable()) {
        // A progress handler on this thread may hold the task framework's
        // report lock that the workers need to end their step.
        TProgressUnlock unlock;
        FController.join();
    }
}

void TInputListImport::Abort()
{
    if (!FController.joinable())
        return;
    // FAbort stays set while the posted results are delivered, so Finished still stores them but
    // fires no progress event; Start clears it.
    FAbort = true;
    JoinController();
    // The results and the end of the stopped run, so that it is over when
    // this returns.
    QCoreApplication::sendPostedEvents(FReceiver.get(), 0);
}

void TInputListImport::FillQueue()
{
    std::lock_guard<std::mutex> guard(FQueueLock);
    FQueue.clear();
    for (int i = 0; i < FList.PictCount(); ++i) {
        const TSelPict* p = FList.GetSelPict(i);
        // sisInProcess is queued too: Start has joined the earlier workers by now, so the state
        // cannot belong to a running import.
        const TSelImportState s = p->SelImportState();
        if (s == TSelImportState::sisNone || s == TSelImportState::sisInProcess || s == TSelImportState::sisError)
            FQueue.push_back(ImportSelPictTask::ImportPictureOf(*p));
    }
}

void TInputListImport::Start()
{
    Abort();
    FAbort = false;
    FInProcess = true;
    ++FRun;
    int32_t workers = OnThreadCount ? OnThreadCount() : 1;
    workers = std::max(1, workers);
    FProject = OnImportProject ? OnImportProject() : TImportProject();
    FRendering = ProgramState().RenderingData();
    const QString logPath = OnLogPath ? OnLogPath() : QString();
    FLogFileName = logPath.isEmpty() ? QString()
                                     : logPath + QStringLiteral("ImportLog_") +
                                           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH.mm.ss")) +
                                           QStringLiteral(".txt");
    // The automatic save waits on this thread, where the project is edited.
    if (!FAutoSaveLocked && OnLockAutoSave) {
        OnLockAutoSave();
        FAutoSaveLocked = true;
    }
    FillQueue();
    if (FList.OnImportSelPictStart)
        FList.OnImportSelPictStart(&FList);
    FController = std::thread(&TInputListImport::Controller, this, workers, FRun);
}

void TInputListImport::Prefer(int32_t ASelIndex)
{
    if (!FInProcess)
        Start();
    // Taken after Start, because FillQueue locks the same non-recursive mutex.
    std::lock_guard<std::mutex> guard(FQueueLock);
    // Each hit moves to the front, so the last one moved leads: for index 5 the moves go 6, 5, 4
    // and the queue then begins 4, 5, 6.
    for (int32_t index : {ASelIndex + 1, ASelIndex, ASelIndex - 1}) {
        if (index < 0 || index >= FList.PictCount())
            continue;
        const TSelPict* p = FList.GetSelPict(index);
        const TSelImportState s = p->SelImportState();
        if (s != TSelImportState::sisNone && s != TSelImportState::sisError)
            continue;
        auto it = std::find_if(FQueue.begin(), FQueue.end(), [&](const TImportPicture& e) { return e.ID == p->ID(); });
        // A worker has already taken it; its state may still read sisNone until the posted Started
        // runs.
        if (it == FQueue.end())
            continue;
        TImportPicture entry = std::move(*it);
        FQueue.erase(it);
        FQueue.push_front(std::move(entry));
    }
}

void TInputListImport::Post(std::function<void()> ACall)
{
    // These run straight from the event loop, which nothing may leave.
    QMetaObject::invokeMethod(
        FReceiver.get(), [Call = std::move(ACall)] { AppExceptionHandler::Guarded(Call); }, Qt::QueuedConnection);
}

// --- pool threads

void TInputListImport::Controller(int32_t AWorkers, uint32_t ARun)
{
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(FQueueLock);
        // With 4 threads allowed and 2 pictures queued, 2 workers start. An empty queue gives 0:
        // the wait below returns at once and the run still ends through RunEnded.
        count = std::min<int32_t>(AWorkers, int32_t(FQueue.size()));
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(FRunLock);
        // Set to the full count before the first thread starts; counting up in the loop could let
        // a quick worker bring it back to 0 while others are still to come.
        FRunning = count;
    }
    for (int32_t i = 0; i < count; ++i)
        workers.emplace_back(&TInputListImport::Worker, this, ARun);
    {
        std::unique_lock<std::mutex> lock(FRunLock);
        FRunDone.wait(lock, [this] { return FRunning == 0; });
    }
    for (std::thread& w : workers)
        w.join();
    // Posted after the joins, so it queues behind the results of the whole run.
    Post([this, ARun] { RunEnded(ARun); });
}

void TInputListImport::Worker(uint32_t ARun)
{
    (void)ARun;
    for (;;) {
        TImportPicture picture;
        {
            std::lock_guard<std::mutex> guard(FQueueLock);
            if (FAbort || FQueue.empty())
                break;
            picture = std::move(FQueue.front());
            FQueue.pop_front();
            // Counted under the same lock as the removal, so Count does not dip: 10 queued become
            // 9 queued plus 1 taken, and the sum falls to 9 in Finished.
            ++FProcessCount;
        }
        const int32_t id = picture.ID;
        Post([this, id] { Started(id); });
        TResult result = Import(picture);
        Post([this, result] { Finished(result); });
    }
    std::lock_guard<std::mutex> guard(FRunLock);
    if (--FRunning == 0)
        FRunDone.notify_all();
}

// An exception leaving a thread function would end the program, so failures become a trError
// result. If Execute throws, CardStepDone and Saved stay false and Finished leaves the card and
// size alone.
TInputListImport::TResult TInputListImport::Import(const TImportPicture& APicture)
{
    TResult r;
    r.ID = APicture.ID;
    try {
        ImportSelPictTask::TImportSelPictTask task(APicture, FLogFileName, FProject, FRendering);
        task.SetRetry(Retry);
        task.SetStopFlag(&FAbort);
        r.TaskResult = task.Execute();
        r.ErrorMsg = task.ErrorMsg();
        r.CardStepDone = task.CardStepDone();
        r.Card = task.Card();
        r.Saved = task.Saved();
        r.Width = task.OriginalWidth();
        r.Height = task.OriginalHeight();
        r.Warnings = task.Warnings();
    } catch (const Exception& E) {
        r.TaskResult = trError;
        r.ErrorMsg = E.Message();
    } catch (const std::exception& E) {
        r.TaskResult = trError;
        r.ErrorMsg = QString::fromLocal8Bit(E.what());
    } catch (...) {
        r.TaskResult = trError;
        r.ErrorMsg = QStringLiteral("Unbekannter Fehler");
    }
    return r;
}

// --- main thread

void TInputListImport::Started(int32_t AID)
{
    if (TSelPict* p = FList.GetSelPictByID(AID))
        p->SetSelImportState(TSelImportState::sisInProcess);
}

void TInputListImport::Link()
{
    const std::shared_ptr<const BarcodeData::TBCProject> data = OnBCData ? OnBCData() : nullptr;
    CardCode::LinkPictures(FList, FProject.Card.OrderKind, data.get());
}

void TInputListImport::Finished(const TResult& AResult)
{
    {
        std::lock_guard<std::mutex> guard(FQueueLock);
        // Lowered before the lookup, so a picture gone from the list does not stay counted.
        --FProcessCount;
    }
    TSelPict* p = FList.GetSelPictByID(AResult.ID);
    if (!p)
        return;   // discarded meanwhile
    FWarnings << AResult.Warnings;
    // Taken over whatever the task's outcome: a card read before a later step failed is kept.
    if (AResult.CardStepDone)
        CardCode::TakeReadCard(*p, AResult.Card);
    if (AResult.Saved) {
        p->SetWidth(AResult.Width);
        p->SetHeight(AResult.Height);
    }
    switch (AResult.TaskResult) {
    case trOK:
        p->SetError(false, QString());
        p->SetSelImportState(TSelImportState::sisReady);
        break;
    case trTerminated:
    case trUserAbort: p->SetSelImportState(TSelImportState::sisNone); break;
    default:
        p->SetError(true, AResult.ErrorMsg);
        p->SetSelImportState(TSelImportState::sisError);
        break;
    }
    Link();
    if (!FAbort && FList.OnImportSelPictProgress)
        FList.OnImportSelPictProgress(p);
}

void TInputListImport::RunEnded(uint32_t ARun)
{
    // The end of an earlier run must not touch the newer run's controller, queue or save lock.
    if (ARun != FRun) {
        if (FList.OnImportSelPictEnd)
            FList.OnImportSelPictEnd(&FList);
        return;
    }
    if (FController.joinable())
        FController.join();   // it posted this as its last act
    // A failing link pass must still end the run: otherwise it stays "in
    // process" and the automatic save locked for the rest of the session.
    std::exception_ptr failure;
    try {
        Link();
        if (!FAbort && FList.OnImportSelPictProgress)
            FList.OnImportSelPictProgress(nullptr);
    } catch (...) {
        failure = std::current_exception();
    }
    FInProcess = false;
    {
        std::lock_guard<std::mutex> guard(FQueueLock);
        FQueue.clear();
    }
    if (FAutoSaveLocked) {
        // Cleared before the call, so a throwing handler cannot lead the destructor to unlock a
        // second time.
        FAutoSaveLocked = false;
        if (OnUnlockAutoSave)
            OnUnlockAutoSave();
    }
    if (FList.OnImportSelPictEnd)
        FList.OnImportSelPictEnd(&FList);
    // Goes to the Guarded call that Post wraps around this method.
    if (failure)
        std::rethrow_exception(failure);
}

}   // namespace InputListImport
