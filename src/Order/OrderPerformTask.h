#pragma once
// The third stage of an order run: each prepared project is delivered (left
// for the lab, uploaded, burned, or handed to an external burner) and then
// booked in the project, so that it leaves the order-process list with its
// final order data file.
#include "Order/OrderTask.h"
#include <QStringList>

class TAllPerformTask : public TCustomAllProjectTask {
public:
    explicit TAllPerformTask(TQLTask* AParent) : TCustomAllProjectTask(AParent, QStringLiteral("Durchführung")) {}
    TProjectTaskClass GetProjectTaskClass() const override;
    // The burner's arguments: its parameter text with every "%Ordner%" (any
    // letter case) standing for AFolder, which stays one argument.
    static QStringList BurnerArguments(const QString& AParameter, const QString& AFolder);

protected:
    void Open(bool& ASkip) override;
    void Finish() override;
};

class TPerformTask : public TCustomProjectTask {
public:
    using TCustomProjectTask::TCustomProjectTask;

protected:
    // Books the delivered order in the project.
    void Finish() override;
};

class TLaborPerformTask : public TPerformTask {
public:
    using TPerformTask::TPerformTask;
};

class TOnlinePerformTask : public TPerformTask {
public:
    using TPerformTask::TPerformTask;
    const QStringList& ZipSrcFileList() const { return FZipSrcFileList; }

protected:
    void Open(bool& ASkip) override;
    void Finish() override;

private:
    QStringList FZipSrcFileList;
    class TUploadTask* FUpload = nullptr;
};

class TCDPerformTask : public TPerformTask {
public:
    TCDPerformTask(TQLTask* AParent, TPrjData* APrjData);
};

class TCDInternPerformTask : public TCDPerformTask {
public:
    TCDInternPerformTask(TQLTask* AParent, TPrjData* APrjData);

protected:
    void Open(bool& ASkip) override;

private:
    QString FDevice;
};

class TCDExternPerformTask : public TCDPerformTask {
public:
    using TCDPerformTask::TCDPerformTask;
    // The message that lists the folders to burn (escaped).
    static QString BurnMessage(const QString& AOrderText, const QStringList& AFolders, const QString& AStartedProgram);

protected:
    void Open(bool& ASkip) override;
};
