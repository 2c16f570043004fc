#pragma once
// The last stage of an order run: the order folders of delivered projects
// are deleted or marked as done, and the photographer learns how the run
// ended and, for discs, where to send them.
#include "Order/OrderTask.h"

class TAllFinalizeTask : public TCustomAllProjectTask {
public:
    explicit TAllFinalizeTask(TQLTask* AParent) : TCustomAllProjectTask(AParent, QStringLiteral("Abschluss")) {}
    TProjectTaskClass GetProjectTaskClass() const override;

    // The closing text for the results of the run; the address escaped.
    // AFoundDelivered: the orders whose package the lab had already.
    static QString ClosingText(bool AAnyOK, TOrderMode AMode, const QStringList& ALabPostalAddress,
                               const QStringList& AFoundDelivered = {});
    // The hint before the folders of an external burner go.
    static QString BurnerHint();

protected:
    void ExecuteChildren() override;
};

class TFinalizeTask : public TCustomProjectTask {
public:
    using TCustomProjectTask::TCustomProjectTask;
    // The suffix of a folder that is kept: "_erledigt am dd.mm.yyyy".
    static QString DoneSuffix();

protected:
    void Open(bool& ASkip) override;
};

class TLaborFinalizeTask : public TFinalizeTask {
public:
    using TFinalizeTask::TFinalizeTask;
};
class TOnlineFinalizeTask : public TFinalizeTask {
public:
    using TFinalizeTask::TFinalizeTask;
};
class TCDFinalizeTask : public TFinalizeTask {
public:
    using TFinalizeTask::TFinalizeTask;
};
class TCDInternFinalizeTask : public TCDFinalizeTask {
public:
    using TCDFinalizeTask::TCDFinalizeTask;
};
class TCDExternFinalizeTask : public TCDFinalizeTask {
public:
    using TCDFinalizeTask::TCDFinalizeTask;
};
