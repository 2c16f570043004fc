// A method on a worker thread while the caller's event loop keeps running.
#include "QLib/QLib4/Common/QLib4Thread.h"
#include "support/TestHelpers.h"

#include <QThread>
#include <QTimer>
#include <atomic>
#include <stdexcept>

namespace {

// Runs callables through ExecuteInThread and checks what reaches the caller. One test needs a
// timer of the caller to fire while the worker is still busy, the other needs a worker's throw to
// arrive as an Exception with its text kept.
TEST(QLib4Thread, RunsOnAWorkerWhileTheEventLoopRuns)
{
    const Qt::HANDLE Caller = QThread::currentThreadId();
    Qt::HANDLE Worker = nullptr;
    std::atomic<bool> TimerFired{false};
    std::atomic<bool> FiredWhileRunning{false};
    QTimer::singleShot(20, [&] { TimerFired = true; });
    ExecuteInThread([&] {
        Worker = QThread::currentThreadId();
        // Gives up after 200 waits of 5 ms, about a second, so a blocked event loop fails the test
        // instead of hanging it.
        for (int I = 0; I < 200 && !TimerFired; ++I)
            QThread::msleep(5);
        // Taken before the worker ends: a timer that fires after the return leaves this false.
        FiredWhileRunning = TimerFired.load();
    });
    EXPECT_NE(Worker, Caller);
    EXPECT_TRUE(FiredWhileRunning);
}

TEST(QLib4Thread, ReraisesTheWorkersErrorAsException)
{
    struct Case {
        std::function<void()> Method;
        const char* Text;
    };
    const Case Cases[] = {
        {[] { throw Exception(QStringLiteral("Download fehlgeschlagen")); }, "Download fehlgeschlagen"},
        {[] { throw std::runtime_error("kaputt"); }, "kaputt"},
        {[] { throw Exception(QString()); }, ""},   // a failure without a text is still one
    };
    for (const Case& C : Cases) {
        bool Raised = false;
        try {
            ExecuteInThread(C.Method);
        } catch (const Exception& E) {
            Raised = true;
            EXPECT_EQ(E.Message(), QString::fromUtf8(C.Text));
        }
        EXPECT_TRUE(Raised) << C.Text;
    }
    EXPECT_NO_THROW(ExecuteInThread([] {}));
    EXPECT_NO_THROW(ExecuteInThread(TQLMethod()));
}

}   // namespace
