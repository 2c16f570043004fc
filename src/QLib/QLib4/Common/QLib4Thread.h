#pragma once
// Runs one method on a worker thread while the calling thread's event loop
// keeps running, and hands a failure of the method back as an exception.
#include "QLib/RTL/RtlExceptions.h"
#include <QString>
#include <QThread>
#include <functional>

using TQLMethod = std::function<void()>;

class TQLMethodThread : public QThread {
public:
    explicit TQLMethodThread(const TQLMethod& AMethod);
    // Text of the failure; Failed() also tells a failure without a text.
    const QString& ErrorMsg() const { return FErrorMsg; }
    bool Failed() const { return FFailed; }

protected:
    void run() override;

private:
    TQLMethod FMethod;
    QString FErrorMsg;
    bool FFailed = false;
};

// Returns when the method has finished; meanwhile the caller's events are
// processed in a local event loop (the method must not touch the user
// interface). Raises Exception with the method's error text when it failed.
void ExecuteInThread(const TQLMethod& AMethod);
