#pragma once
// The order run: one task tree over all projects the photographer has
// activated, with four stages (check, prepare, perform, finalize), each
// holding one task per project. The first project that fails ends the run;
// a skipped project is left alone by every later stage.
#include "Data/OrderResult.h"
#include "Data/Project.h"
#include "Data/QSRoot.h"
#include "QLib/QLib4/Common/QLib4Task.h"
#include "Settings/OrderTemplate.h"
#include "QLib/RTL/RtlStringList.h"
#include <functional>
#include <memory>
#include <vector>

class TOrderProcess;
class TOrderTemplate;
namespace Platform {
class TKeepAwake;
}

// Everything the run knows of one project: the project as read (for the
// bookkeeping), a second copy from which the order is built, the order
// root, and the names and folders the stages work out.
class TPrjData {
public:
    // Reads the project of the entry's number from AFileName (the
    // application's project file of that number when empty); a file that
    // cannot be read raises with its read error.
    explicit TPrjData(TOrderProcess* AOrderProcess, const QString& AFileName = QString());
    ~TPrjData();

    bool Skip() const { return FSkip; }
    void SetSkip(bool AValue) { FSkip = AValue; }
    TOrderResult OrderResult() const { return FOrderResult; }
    void SetOrderResult(TOrderResult AValue) { FOrderResult = AValue; }
    TOrderProcess* OrderProcess() const { return FOrderProcess; }
    TProject* LocalProject() const { return FLocalProject.get(); }
    TProject* OrderProject() const { return FOrderProject.get(); }
    TQSRoot* Root() const { return FRoot.get(); }
    TStringList* CDList() const { return FCDList.get(); }
    const QString& FileName() const { return FFileName; }
    const QString& ProjectPath() const { return FProjectPath; }
    const QString& ProjectID() const { return FProjectID; }

    int32_t Revision() const { return FRevision; }
    // Sets the revision and the names that follow from it.
    void SetRevision(int32_t AValue);
    const QString& OrderFileName() const { return FOrderFileName; }
    const QString& OrderText() const { return FOrderText; }
    const QString& TempOutputPath() const { return FTempOutputPath; }
    void SetTempOutputPath(const QString& AValue) { FTempOutputPath = AValue; }
    const QString& OnlineOutputFolderName() const { return FOnlineOutputFolderName; }
    void SetOnlineOutputFolderName(const QString& AValue) { FOnlineOutputFolderName = AValue; }
    bool OnlineReloadMode() const { return FOnlineReloadMode; }
    void SetOnlineReloadMode(bool AValue) { FOnlineReloadMode = AValue; }
    // The resumed upload found the whole package with the lab already: it
    // was booked without being sent again, and the closing message says so.
    bool FoundDelivered() const { return FFoundDelivered; }
    void SetFoundDelivered(bool AValue) { FFoundDelivered = AValue; }
    const QString& OnlineZipFileName() const { return FOnlineZipFileName; }
    const QString& TempBasisPath() const { return FTempBasisPath; }
    void SetTempBasisPath(const QString& AValue) { FTempBasisPath = AValue; }
    // The first order folder below TempBasisPath: "<formatted number> CD01/".
    void FormTempOutputPath();
    // The remote folder of an online order: "<device number>_<formatted number> CD01".
    void FormOnlineOutputFolderName();

    // The photographer's identification at the lab; the constructor takes
    // it from the lab settings when the application has them.
    uint16_t LabNumber() const { return FLabNumber; }
    uint16_t DeviceNumber() const { return FDeviceNumber; }
    // Writes it into the order root and both projects.
    void SetLabIdentification(uint16_t ALabNumber, uint16_t ADeviceNumber);

    bool LabCorrectionEnabled() const { return FLabCorrectionEnabled; }
    void SetLabCorrectionEnabled(bool AValue) { FLabCorrectionEnabled = AValue; }
    bool LabRetuscheEnabled() const { return FLabRetuscheEnabled; }
    void SetLabRetuscheEnabled(bool AValue) { FLabRetuscheEnabled = AValue; }
    bool LabFreistellenEnabled() const { return FLabFreistellenEnabled; }
    void SetLabFreistellenEnabled(bool AValue) { FLabFreistellenEnabled = AValue; }

    // Writes the local project back to its file (replaced atomically).
    void SaveLocalProject() const;

private:
    bool FSkip = false;
    TOrderResult FOrderResult = orNone;
    TOrderProcess* FOrderProcess;
    std::unique_ptr<TProject> FLocalProject;
    std::unique_ptr<TProject> FOrderProject;
    int32_t FRevision = 0;
    QString FOrderFileName;
    QString FOrderText;
    QString FTempOutputPath;
    QString FOnlineOutputFolderName;
    bool FOnlineReloadMode = false;
    bool FFoundDelivered = false;
    QString FOnlineZipFileName;
    std::unique_ptr<TQSRoot> FRoot;
    std::unique_ptr<TStringList> FCDList;
    QString FTempBasisPath;
    QString FFileName;
    QString FProjectPath;
    QString FProjectID;
    uint16_t FLabNumber = 0;
    uint16_t FDeviceNumber = 0;
    bool FLabCorrectionEnabled = true;
    bool FLabRetuscheEnabled = true;
    bool FLabFreistellenEnabled = true;
};

// The mode of a run: the lab's own mode first, then the online choice,
// else the default order template's burner kind.
TOrderMode ResolveOrderMode(bool ALaborMode, bool AOnlineMode, bool AHasTemplate, OrderTemplate::TOrderMode ATemplateMode);

class TOrderTask : public TQLTask {
public:
    // Loads every active project of the order-process list whose file
    // exists, in list order; the application object must exist.
    explicit TOrderTask(bool AOnlineMode);
    // A run over projects loaded by the caller.
    TOrderTask(TOrderMode AOrderMode, TOrderTemplate* AOrderTemplate, std::vector<std::unique_ptr<TPrjData>> AProjects);
    ~TOrderTask() override;

    TOrderMode OrderMode() const { return FOrderMode; }
    TOrderTemplate* OrderTemplate() const { return FOrderTemplate; }
    int PrjDataCount() const { return int(FPrjDataList.size()); }
    TPrjData* PrjData(int AIndex) const { return FPrjDataList.at(size_t(AIndex)).get(); }
    // What the run shows when it fails (the error text escaped).
    static QString FailureMessage(const QString& AError);

protected:
    void Open(bool& ASkip) override;
    void HandleError(QString& AMsg, TErrorMode& AErrorMode) override;
    void AfterExecute() override;
    // Appends the four stages: check, prepare, perform, finalize.
    virtual void AddStages();

private:
    TOrderMode FOrderMode = TOrderMode::omNone;
    TOrderTemplate* FOrderTemplate = nullptr;
    std::vector<std::unique_ptr<TPrjData>> FPrjDataList;
    std::unique_ptr<Platform::TKeepAwake> FKeepAwake;
};

class TCustomOrderTask : public TQLTask {
public:
    TCustomOrderTask(TQLTask* AParent, const QString& AName = QString());
    // The enclosing run; a task outside a run is a programming error.
    TOrderTask* OrderTask() const;
    TOrderMode OrderMode() const;
};

class TCustomProjectTask : public TCustomOrderTask {
public:
    TCustomProjectTask(TQLTask* AParent, TPrjData* APrjData);
    TPrjData* PrjData() const { return FPrjData; }
    TProject* LocalProject() const { return FPrjData->LocalProject(); }
    TProject* OrderProject() const { return FPrjData->OrderProject(); }
    QString GetName() const override;

protected:
    void Open(bool& ASkip) override;
    void HandleError(QString& AMsg, TErrorMode& AErrorMode) override;

private:
    TPrjData* FPrjData;
};

// The virtual constructor of a per-project task class.
using TProjectTaskClass = std::function<TCustomProjectTask*(TQLTask* AParent, TPrjData* APrjData)>;

class TCustomAllProjectTask : public TCustomOrderTask {
public:
    TCustomAllProjectTask(TQLTask* AParent, const QString& AName);
    // The class of this stage's project tasks for the run's mode; none for omNone.
    virtual TProjectTaskClass GetProjectTaskClass() const = 0;

protected:
    void Open(bool& ASkip) override;
};

// The markup of the run's messages: a title over a body text. Callers
// escape what they insert.
namespace OrderMessage {
QString Header(const QString& ATitle);
QString Body(const QString& AText);
}

// What the stages read of the application; sensible defaults without one.
namespace OrderSettings {
bool DeleteTempOrderData();
int32_t MaxOrderCDSize();   // megabytes
bool UploadQRCode();
QStringList LabPostalAddress();
// Takes the project out of the order-process list and saves the list.
void RemoveOrderProcess(const QString& AProjectID);
// The lab's server and the login to it.
struct TUpload {
    QString Host, UserName, Password;
    bool TestMode = false;
    bool Log = false;
};
TUpload Upload();
}

class TOrderForm;
// The order sheet of a prepared project for the run's mode.
std::unique_ptr<TOrderForm> NewOrderForm(TPrjData* APrjData, TOrderMode AOrderMode);
