#pragma once
// The first stage of an order run: every project records that an order
// started, takes the next free revision, fixes its folders and names, and is
// confirmed by the photographer on its order sheet. Online orders also
// decide whether an interrupted upload is resumed.
#include "Order/OrderTask.h"

class TCheckUploadTask;

class TAllCheckTask : public TCustomAllProjectTask {
public:
    explicit TAllCheckTask(TQLTask* AParent) : TCustomAllProjectTask(AParent, QStringLiteral("Prüfen")) {}
    TProjectTaskClass GetProjectTaskClass() const override;
};

class TCheckTask : public TCustomProjectTask {
public:
    TCheckTask(TQLTask* AParent, TPrjData* APrjData);
    // The first n from 1 whose final order data file does not exist.
    static int32_t FindRevision(const QString& AProjectPath, const QString& ANr);

protected:
    void Open(bool& ASkip) override;
    void GetRevision();
    void ShowPreview();
};

class TLaborCheckTask : public TCheckTask {
public:
    TLaborCheckTask(TQLTask* AParent, TPrjData* APrjData);
};

class TOnlineCheckTask : public TCheckTask {
public:
    TOnlineCheckTask(TQLTask* AParent, TPrjData* APrjData);
    // The question when the zip of this revision is still there.
    static QString ResumeQuestion(const QString& AOrderText);

protected:
    void Open(bool& ASkip) override;
    void Finish() override;

private:
    void CheckUploadAbort();
    void CheckUploadRepeat();
    TCheckUploadTask* FCheckUploadTask = nullptr;
};

class TCDCheckTask : public TCheckTask {
public:
    using TCheckTask::TCheckTask;
};

class TCDExternCheckTask : public TCDCheckTask {
public:
    TCDExternCheckTask(TQLTask* AParent, TPrjData* APrjData);
};

class TCDInternCheckTask : public TCDCheckTask {
public:
    TCDInternCheckTask(TQLTask* AParent, TPrjData* APrjData);
};
