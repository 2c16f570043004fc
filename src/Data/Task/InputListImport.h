#pragma once
// The background import of the selection: the pictures registered in the
// input list are imported by a few worker threads, the picture on screen
// and its neighbours first, while the photographer already works.
//
// Threads and what they share:
// - The main thread starts, prefers and stops a run, and alone touches the
//   list and its pictures: it fills the queue with each picture's id and
//   file names, and it publishes every result (card code, size, import
//   state), links the pictures to the cards and fires the events.
// - The controller thread starts the workers and waits for them.
// - Each worker takes the head of the queue, imports that picture from its
//   file names alone and hands the result back by a queued call carrying
//   the picture's id. A picture no longer in the list is then skipped.
// The queue and its counters have their own lock; nothing else is shared.
#include "Data/BarcodeData.h"
#include "Data/Task/ImportSelPictTask.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class TInputList;
class TSelPict;

namespace InputListImport {

using ImportSelPictTask::TImportPicture;
using ImportSelPictTask::TImportProject;

class TInputListImport {
public:
    explicit TInputListImport(TInputList& AList);
    // Stops a run and waits for its workers; events of the run are not
    // fired any more, the automatic save is unlocked.
    ~TInputListImport();
    TInputListImport(const TInputListImport&) = delete;
    TInputListImport& operator=(const TInputListImport&) = delete;

    void Start();
    void Prefer(int32_t ASelIndex);
    // Requests a stop and waits until the running pictures ended (a picture
    // ends between two tries of a step).
    void Abort();
    bool InProcess() const { return FInProcess; }
    // Pictures queued and pictures taken whose result is not yet published.
    int32_t Count() const;

    // What the run needs of the program, asked on the main thread.
    std::function<void()> OnLockAutoSave;
    std::function<void()> OnUnlockAutoSave;
    std::function<TImportProject()> OnImportProject;
    std::function<int32_t()> OnThreadCount;   // at least one worker runs
    std::function<std::shared_ptr<const BarcodeData::TBCProject>()> OnBCData;
    // The folder of the import logs (ending in "/"); empty: no log.
    std::function<QString()> OnLogPath;
    ImportSelPictTask::TImportRetry Retry;

    const QString& LogFileName() const { return FLogFileName; }
    // What the photographer should know of the pictures imported all the
    // same since the last call (a damaged colour profile), one line each,
    // in the order they ended; emptied by the call. The page tells them
    // once when a run ends.
    QStringList TakeWarnings() { return std::exchange(FWarnings, {}); }

private:
    struct TResult {
        int32_t ID = 0;
        TTaskResult TaskResult = trNone;
        QString ErrorMsg;
        bool CardStepDone = false;
        CardCode::TCardCode Card;
        bool Saved = false;
        int32_t Width = 0;
        int32_t Height = 0;
        QStringList Warnings;
    };

    void FillQueue();
    void Controller(int32_t AWorkers, uint32_t ARun);
    void Worker(uint32_t ARun);
    TResult Import(const TImportPicture& APicture);
    void Post(std::function<void()> ACall);
    void Started(int32_t AID);
    void Finished(const TResult& AResult);
    void RunEnded(uint32_t ARun);
    void Link();
    void JoinController();

    TInputList& FList;
    std::unique_ptr<QObject> FReceiver;   // lives on the main thread

    mutable std::mutex FQueueLock;
    std::deque<TImportPicture> FQueue;
    int32_t FProcessCount = 0;   // taken, result not yet published (queue lock)

    std::mutex FRunLock;
    std::condition_variable FRunDone;
    int32_t FRunning = 0;   // workers alive (run lock)

    std::thread FController;
    std::atomic<bool> FAbort{false};
    bool FInProcess = false;
    bool FAutoSaveLocked = false;
    uint32_t FRun = 0;
    TImportProject FProject;
    TRenderingRec FRendering;
    QString FLogFileName;
    QStringList FWarnings;   // main thread
};

}   // namespace InputListImport
