#pragma once
// Burns one order folder to a blank disc through the disc recorder. The
// photographer is asked to insert a blank disc; every failed attempt is
// shown with its error and repeated after "Weiter", a cancel ends the run.
#include "Order/OrderTask.h"

namespace QLib4IMAPIHandler {
class TQLIMAPIRecorder;
}

class TRecordCDTask : public TCustomOrderTask {
public:
    // ASourcePath ends with "/".
    TRecordCDTask(TQLTask* AParent, const QString& ASourcePath, const QString& ADevice);
    QString GetName() const override;
    int GetCounter(TCounterMode AMode) const override;

    const QString& SourcePath() const { return FSourcePath; }
    const QString& SrcFolder() const { return FSrcFolder; }
    // The request to insert a disc, after a failed attempt with its error.
    static QString RequestMessage(const QString& AError = QString());

protected:
    void Open(bool& ASkip) override;
    void Close() override;
    void ExecuteChildren() override;

private:
    void WaitForDisc(const QString& AMessage, bool AAfterFailure);
    void Attempt();

    QString FSourcePath;
    QString FSrcFolder;
    QString FDevice;
    QLib4IMAPIHandler::TQLIMAPIRecorder* FIMAPIRecorder = nullptr;
    double FRecordPercent = 0;
    bool FUserAbort = false;
};
