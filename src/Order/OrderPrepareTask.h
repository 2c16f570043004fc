#pragma once
// The second stage of an order run: each checked project becomes its order
// package on disc. The ordered pictures are written into the first order
// folder, the disc modes split that folder into disc-sized folders, and
// every folder gets the order data file, the disc-information file and the
// order sheet. The full order root waits in the project folder under a
// temporary name until the order is booked.
#include "Order/OrderTask.h"
#include <cstdint>

class TAllPrepareTask : public TCustomAllProjectTask {
public:
    explicit TAllPrepareTask(TQLTask* AParent) : TCustomAllProjectTask(AParent, QStringLiteral("Vorbereitung")) {}
    TProjectTaskClass GetProjectTaskClass() const override;
};

class TPrepareTask : public TCustomProjectTask {
public:
    TPrepareTask(TQLTask* AParent, TPrjData* APrjData);
    // The files the picture tasks write, in the order of the tasks.
    const QStringList& PictFiles() const { return FPictFiles; }

    // One picture task per ordered picture of the order project, in the
    // order the lab receives them; returns the files they write.
    static QStringList AddPictTasks(TQLTask* AParent, TProject* AOrderProject, const QString& AOutputFolder);

protected:
    void Open(bool& ASkip) override;
    // The step "CD List erzeugen.": the order folders of the project.
    virtual void MakeCDList();
    void SaveOrderData();
    // Empties the first order folder, or creates it; never anything outside.
    void PrepareOutputFolder();

    QStringList FPictFiles;
};

class TLaborPrepareTask : public TPrepareTask {
public:
    using TPrepareTask::TPrepareTask;
};

class TOnlinePrepareTask : public TPrepareTask {
public:
    using TPrepareTask::TPrepareTask;

protected:
    void Open(bool& ASkip) override;
};

class TCDPrepareTask : public TPrepareTask {
public:
    using TPrepareTask::TPrepareTask;
    // Distributes AFiles (all in the first folder) over folders of at most
    // ALimit bytes each below ABasisPath, named "<AFormatedNr> CDnn/"; a
    // file bigger than the limit gets a folder of its own. Returns the
    // folders in order; raises when a file cannot be moved.
    static QStringList SplitIntoDiscs(const QStringList& AFiles, const QString& ABasisPath,
                                      const QString& AFormatedNr, int64_t ALimit);

protected:
    void MakeCDList() override;
};

class TCDInternPrepareTask : public TCDPrepareTask {
public:
    using TCDPrepareTask::TCDPrepareTask;
};

class TCDExternPrepareTask : public TCDPrepareTask {
public:
    using TCDPrepareTask::TCDPrepareTask;
};
