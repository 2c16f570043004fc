#include "QLib/QLib4/Common/QLib4Thread.h"

#include "QLib/QLib4/Common/QLib4Task.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>

TQLMethodThread::TQLMethodThread(const TQLMethod& AMethod) : FMethod(AMethod) {}

void TQLMethodThread::run()
{
    FErrorMsg.clear();
    FFailed = false;
    if (!FMethod)
        return;
    // nothing may leave a thread's run: it would end the program
    try {
        FMethod();
    } catch (const Exception& E) {
        FErrorMsg = E.Message();
        FFailed = true;
    } catch (const std::exception& E) {
        FErrorMsg = QString::fromLocal8Bit(E.what());
        FFailed = true;
    } catch (...) {
        FErrorMsg = QStringLiteral("Unbekannter Fehler im Hintergrund-Thread");
        FFailed = true;
    }
}

void ExecuteInThread(const TQLMethod& AMethod)
{
    TQLMethodThread Thread(AMethod);
    {
        QEventLoop Loop;
        // queued: the quit reaches this loop even when the thread ends before
        // exec() runs
        QObject::connect(&Thread, &QThread::finished, &Loop, &QEventLoop::quit, Qt::QueuedConnection);
        Thread.start();
        if (QCoreApplication::instance()) {
            // called from a progress handler: workers may report meanwhile
            TProgressUnlock Unlock;
            Loop.exec();
        }
    }
    Thread.wait();
    if (Thread.Failed())
        throw Exception(Thread.ErrorMsg());
}
