#pragma once
// The program's one application object: it owns the settings files, the
// open project, the input list, the lab's definitions, the colour profiles,
// the template lists and the help lines, runs the named start-up steps, and
// holds the automatic-save lock that every long action takes.
//
// It is created in main() after the Qt application and the class
// registration. It sits below the windows, so the splash screen and the
// yes/no question reach it through the hooks that main() fills.
#include "Data/HelpLine.h"
#include "Data/InputList.h"
#include "Data/ProgramState.h"
#include "Data/Project.h"
#include "Data/XMLQuorraDefinition.h"
#include "QLib/QLib4/Common/QLModalResult.h"
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "Settings/FotavexFtpBarcode.h"
#include "Settings/FotavexUpdate.h"
#include "Settings/SettingsDataEnums.h"
#include "Settings/Template.h"
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class TSettingSystem;
class TSettingExtensions;
class TSettingUserData;
class TSettingHistories;
class TSettingOrderTemplate;
class TSettingExportTemplate;
class TSettingOrderProcess;
class TSettingLab;
class TSettingUpdate;
class TSettingFtpBarcode;
class TExportTemplateList;
class TOrderTemplateList;
class TProductTemplateList;
class TXMLColorMap;
class TDefProductDefinition;

class TFotavexApplication;
// The one application object while it exists.
extern TFotavexApplication* FotavexAppl;

class TFotavexApplication : public TQLApplication,
                            public IProgramState,
                            public ITemplateEnvironment,
                            public TUpdateHost,
                            public TFtpBarcodeHost {
public:
    TFotavexApplication();
    ~TFotavexApplication() override;

    // --- hooks of the windows above; unset means none
    std::function<void(const QString& ACaption)> OnShowSplash;
    std::function<void(const QString& AText)> OnSplashMessage;
    std::function<void()> OnHideSplash;
    std::function<bool(const QString& AQuestion)> OnAskYesNo;
    // Unset: OnAskYesNo asks.
    std::function<bool(const QString& AQuestion)> OnConfirmYesNo;
    // The order sheet shown for confirmation; true when the photographer confirms.
    std::function<bool(const QByteArray& APdf)> OnOrderPreview;
    // A question with Ja, Abbrechen and Wiederholen: mrYes, mrCancel or mrRetry.
    std::function<TModalResult(const QString& AQuestion)> OnAskYesCancelRetry;
    // The start-up's and the update's messages; without it they only go to the log output.
    std::function<void(const QString& AText)> OnShowMessage;
    // Whether the background import is running (then no automatic save).
    std::function<bool()> OnBackgroundImportRunning;
    // Makes the disc-recorder handler in the step "Init CDRTools"; unset
    // means the recorders libburn finds (tests give a pseudo-drive).
    std::function<std::unique_ptr<QLib4IMAPIHandler::TQLIMAPIHandler>()> OnCreateIMAPIHandler;

    // Called between construction and Initialize; nothing to do here.
    virtual void PreInitialize() {}

    // --- settings files
    TSettingUpdate* SettingUpdate() const { return FSettingUpdate; }
    TSettingFtpBarcode* SettingFtpBarcode() const { return FSettingFtpBarcode; }
    TSettingSystem* SettingSystem() const { return FSettingSystem; }
    TSettingExtensions* SettingExtensions() const { return FSettingExtensions; }
    TSettingUserData* SettingUserData() const { return FSettingUserData; }
    TSettingHistories* SettingHistories() const { return FSettingHistories; }
    TSettingOrderTemplate* SettingOrderTemplate() const { return FSettingOrderTemplate; }
    TSettingExportTemplate* SettingExportTemplate() const { return FSettingExportTemplate; }
    TSettingOrderProcess* SettingOrderProcess() const { return FSettingOrderProcess; }
    TSettingLab* SettingLab() const { return FSettingLab; }
    // The lab's setup type that names its files, from the Update file.
    QString SetupTyp() const override { return FSetupTyp; }

    // --- update and barcode projects (the host values they ask for)
    QString UpdateURL() const override;
    QString ApplPathPart() const override { return TQLApplication::ApplPathPart(); }
    QString UpdateFolder() const override { return GetUpdateFolder(); }
    QString ProgramVersionText() const override { return TQLApplication::ProgramVersionText(); }
    bool DisableDataUpdate() const override { return FSwitches.DisableDataUpdate; }
    void SetDisableDataUpdate(bool AValue) { FSwitches.DisableDataUpdate = AValue; }
    bool DisableBarcodeUpdate() const override { return FSwitches.DisableBarcodeUpdate; }
    void SetDisableBarcodeUpdate(bool AValue) { FSwitches.DisableBarcodeUpdate = AValue; }
    bool LokalBarcodeTest() const override { return FSwitches.LokalBarcodeTest; }
    bool DeleteBarcodeData() const override { return FDeleteBarcodeData; }
    void SetDeleteBarcodeData(bool AValue) { FDeleteBarcodeData = AValue; }
    TQLLog* WarningLog() const override { return StartupWarning(); }
    const QStringList& BCAuftragList() const { return FFtpBarcode->BCAuftragList(); }
    XMLFXBarcodeProjectV2::IXMLFXBarcodeProject LoadBCProject(const QString& APath)
    {
        return FFtpBarcode->LoadBCProject(APath);
    }
    void PrintBarcode(const QString& APath, const QString& APrjID) { FFtpBarcode->PrintBarcode(APath, APrjID); }
    void SaveBarcode(const QString& APath, const QString& APrjID) { FFtpBarcode->SaveBarcode(APath, APrjID); }

    // --- definitions, profiles, recorders
    IXMLQuorraDefinition* XMLQuorraDefinition() const { return FXMLQuorraDefinition.get(); }
    const std::optional<IXMLBestellweg>& XMLQuorraBestellweg() const { return FXMLQuorraBestellweg; }
    TXMLColorMap* XMLColorMap() const { return FXMLColorMap.get(); }
    bool QuorraAvailable() const;
    TDefProductDefinition* ProductDefinition() const override { return FProductDefinition.get(); }
    IXMLQuorraDefinition* QuorraDefinition() const override { return FXMLQuorraDefinition.get(); }
    const QString& ProductDefName() const { return FProductDefName; }
    const QString& WorkingColorSpaceFileName() const { return FWorkingColorSpaceFileName; }
    TQLICCProfile* WorkingColorSpace() const { return FWorkingColorSpace.get(); }
    TQLICCProfile* MonitorProfile() const { return FMonitorProfile.get(); }
    TQLICCTransform* sRGBtoMonitorTransform() const { return FsRGBtoMonitorTransform.get(); }
    QLib4IMAPIHandler::TQLIMAPIHandler* IMAPIHandler() const override { return FIMAPIHandler.get(); }
    // True once the step "Init CDRTools" has looked for recorders.
    bool RecordersKnown() const override { return FRecordersKnown; }
    // Replaces the disc recorders found at start (tests give a pseudo-drive).
    void SetIMAPIHandler(std::unique_ptr<QLib4IMAPIHandler::TQLIMAPIHandler> AValue);
    TProject* Project() const { return FProject.get(); }
    TInputList* InputList() const { return FInputList.get(); }

    // --- folders, each ending in "/"
    const QString& BasePath() const { return FBasePath; }
    QString CommonDataPath() const override;
    QString DataPath() const override;
    QString ProjectPath() const;
    QString SelectPath() const override;
    QString DefaultExportPath() const override;
    QString DefaultCDOrderPath() const override;
    QString DefaultPDFArchivPath() const override;
    QString UserDataPath() const override;
    QString ReferencePath() const;
    QString ProductTemplatePath() const;
    QString StandardProductTemplatePath() const;
    QString OnlineShopProductTemplatePath() const;
    QString BilduploadProductTemplatePath() const;
    const QString& VeskImportPath() const { return FVeskImportPath; }

    // --- the lab services
    bool LabCorrectionUserModify() const { return FLabCorrectionUserModify; }
    bool LabRetuscheUserModify() const { return FLabRetuscheUserModify; }
    bool LabFreistellenUserModify() const { return FLabFreistellenUserModify; }
    SelConst::TServiceMode DefaultLabCorrectionMode() const { return FDefaultLabCorrectionMode; }
    void SetDefaultLabCorrectionMode(SelConst::TServiceMode AValue) { FDefaultLabCorrectionMode = AValue; }
    SelConst::TServiceMode DefaultLabRetuscheMode() const { return FDefaultLabRetuscheMode; }
    void SetDefaultLabRetuscheMode(SelConst::TServiceMode AValue) { FDefaultLabRetuscheMode = AValue; }
    SelConst::TServiceMode DefaultLabFreistellenMode() const { return FDefaultLabFreistellenMode; }
    void SetDefaultLabFreistellenMode(SelConst::TServiceMode AValue) { FDefaultLabFreistellenMode = AValue; }
    SelConst::TServiceMode LabCorrectionMode() const { return FLabCorrectionMode; }
    void SetLabCorrectionMode(SelConst::TServiceMode AValue) { FLabCorrectionMode = AValue; }
    SelConst::TServiceMode LabRetuscheMode() const { return FLabRetuscheMode; }
    void SetLabRetuscheMode(SelConst::TServiceMode AValue) { FLabRetuscheMode = AValue; }
    SelConst::TServiceMode LabFreistellenMode() const { return FLabFreistellenMode; }
    void SetLabFreistellenMode(SelConst::TServiceMode AValue) { FLabFreistellenMode = AValue; }
    // Whether the choice of the service is shown for the open project.
    bool ShowLabCorrection() const;
    bool ShowLabRetusche() const;
    bool ShowLabFreistellen() const;

    // --- program-wide values
    const TRenderingRec& RenderingData() const override { return FRenderingData; }
    bool LaborMode() const override { return FLaborMode; }
    int LaborCustomerIDCount() const { return int(FLaborCustomerIDList.size()); }
    int32_t GetLaborCustomerID(int AIndex) const { return FLaborCustomerIDList.at(size_t(AIndex)); }
    bool EnabledExportFilter() const { return FEnabledExportFilter; }
    bool EnabledSelectViewToolBarCustomizing() const { return FEnabledSelectViewToolBarCustomizing; }
    int32_t MaxOrderCDSize() const { return FMaxOrderCDSize; }
    void SetMaxOrderCDSize(int32_t AValue) { FMaxOrderCDSize = AValue; }
    bool DeleteTempOrderData() const { return FDeleteTempOrderData; }
    void SetDeleteTempOrderData(bool AValue) { FDeleteTempOrderData = AValue; }
    bool Fullscreen() const { return FFullscreen; }
    void SetFullscreen(bool AValue) { FFullscreen = AValue; }
    int32_t GetCorrectionDelta(TCorrectionTyp AType) const { return FCorrectionDeltas[size_t(AType)]; }
    void SetCorrectionDelta(TCorrectionTyp AType, int32_t AValue) { FCorrectionDeltas[size_t(AType)] = AValue; }
    TSepiaRec SepiaRec() const override { return FSepiaRec; }
    void SetSepiaRec(const TSepiaRec& AValue) { FSepiaRec = AValue; }
    const QString& SepiaExample() const { return FSepiaExample; }
    void SetSepiaExample(const QString& AValue) { FSepiaExample = AValue; }
    bool ExtendedPictSize() const { return FExtendedPictSize; }
    void SetExtendedPictSize(bool AValue);
    TBackTextMode BackTextMode() const { return FBackTextMode; }
    void SetBackTextMode(TBackTextMode AValue) { FBackTextMode = AValue; }
    const QString& CopyRightText() const { return FCopyRightText; }
    void SetCopyRightText(const QString& AValue) { FCopyRightText = AValue; }
    bool DisableOnlineShop() const { return FDisableOnlineShop; }
    void SetDisableOnlineShop(bool AValue) { FDisableOnlineShop = AValue; }
    bool DisableBildupload() const { return FDisableBildupload; }
    void SetDisableBildupload(bool AValue) { FDisableBildupload = AValue; }
    bool OnlineShopEnabled() const { return FOnlineShopEnabled; }
    void SetOnlineShopEnabled(bool AValue) { FOnlineShopEnabled = AValue; }
    bool BilduploadEnabled() const { return FBilduploadEnabled; }
    void SetBilduploadEnabled(bool AValue) { FBilduploadEnabled = AValue; }
    const QStringList& NewsList() const { return FNewsList; }
    const QStringList& QuorraPoseList() const { return FQuorraPoseList; }
    const QStringList& BildUploadPoseList() const { return FBildUploadPoseList; }
    const QStringList& OnlineShopPoseList() const { return FOnlineShopPoseList; }
    QString GetUploadServer() const;
    QString GetUploadUser() const;

    // --- help lines
    int HelpLineCount() const { return int(FHelpLines.size()); }
    THelpLine* GetHelpLine(int AIndex) const { return FHelpLines.at(size_t(AIndex)).get(); }
    THelpLine* GetHelpLineByName(const QString& AName) const;

    // --- templates
    TExportTemplateList* ExportTemplateList() const { return FExportTemplateList.get(); }
    TOrderTemplateList* OrderTemplateList() const { return FOrderTemplateList.get(); }
    TProductTemplateList* StandardProductTemplateList() const { return FStandardProductTemplateList.get(); }
    TProductTemplateList* OnlineShopProductTemplateList() const { return FOnlineShopProductTemplateList.get(); }
    TProductTemplateList* BilduploadProductTemplateList() const { return FBilduploadProductTemplateList.get(); }
    // The list of the open project's order kind; nullptr for order forms,
    // which have no templates (their callers disable them).
    TProductTemplateList* CurProductTemplateList() const;

    // --- project numbers
    QString GetNewPrjNr() const;
    QString GetPrjPathByNr(const QString& ANr) const;
    QString GetPrjFileNameByNr(const QString& ANr) const;

    // --- saving
    void SaveXMLUserData();
    void SaveXMLOrderTemplateList();
    void SaveXMLExportTemplateList();
    void SaveProductTemplateList();
    void SaveXMLOrderProcessList();

    // --- automatic save: a counter, 1 from construction until the start-up
    // steps end; nothing is saved while it is above 0.
    int32_t AutoSaveLock() const { return FAutoSaveLock; }
    int32_t DevelopAutoSaveCount() const { return FDevelopAutoSaveCount; }
    void LockAutoSave() { ++FAutoSaveLock; }
    // Saves at once when this releases the outermost lock.
    void UnlockAutoSave();
    // Saves the selection and the open project unless locked, without a
    // project or during a background import; errors pass on.
    void AutoSave();
    // Closes the project at the end: a failed save is shown, then the
    // project is given up.
    void CloseProjectAtEnd();

    // In lab mode with an existing partner folder: its "?????*.json" files.
    void FillVeskImportList(TStringList& AList) const;

    bool AskYesNo(const QString& AQuestion) override;
    bool ConfirmYesNo(const QString& AQuestion) override;

    // The start-up steps in order, by name; InitApplication runs them.
    using TStep = std::pair<QString, std::function<void()>>;
    std::vector<TStep> StartupSteps();

protected:
    QString GetApplicationID() const override;
    QString GetUserDataPath() const override;
    void InitApplication() override;
    void ProcessParameter(const QString& AParam) override;
    void ShowSplash(const QString& ACaption) override;
    void HideSplash() override;
    void SplashMessage(const QString& AText) override;
    void ShowMessage(const QString& AText) override;
    bool CheckForUpdate(QString& AVersion, QString& AFileName) override;
    bool DownloadUpdate(const QString& AFileName) override { return FUpdate.DownloadUpdate(AFileName); }
    void DoDataUpdate() override { FUpdate.DoDataUpdate(); }

private:
    void InitServices();
    void InitBasisPaths();
    void InitDefaultPaths();
    void InitCDRTools();
    void InitProductDef();
    void InitColorSpace();
    void InitRenderingData();
    void InitHelplines();
    void InitExtensions();
    void InitHistories();
    void InitUserdata();
    void InitExportTemplateList();
    void InitOrderTemplateList();
    void InitProductTemplateList();
    void InitFtpBarcode();
    void InitOnlineShop();
    void InitBildupload();
    void InitNewsList();
    void InitQuorraDefinition();
    void InitColorMap();
    bool HasProductGroupOfType(int AType) const;
    void ConnectProject();
    // Takes the setup type and the update key of the Update file, which is
    // read before every other settings file.
    void ApplyUpdateSettings();

    QString FSetupTyp;
    TSettingUpdate* FSettingUpdate = nullptr;
    TSettingFtpBarcode* FSettingFtpBarcode = nullptr;
    TFotavexUpdate FUpdate{*this};
    std::unique_ptr<TFotavexFtpBarcode> FFtpBarcode;
    TFotavexSwitches FSwitches;
    bool FDeleteBarcodeData = false;
    TSettingSystem* FSettingSystem = nullptr;
    TSettingExtensions* FSettingExtensions = nullptr;
    TSettingUserData* FSettingUserData = nullptr;
    TSettingHistories* FSettingHistories = nullptr;
    TSettingOrderTemplate* FSettingOrderTemplate = nullptr;
    TSettingExportTemplate* FSettingExportTemplate = nullptr;
    TSettingOrderProcess* FSettingOrderProcess = nullptr;
    TSettingLab* FSettingLab = nullptr;

    std::unique_ptr<IXMLQuorraDefinition> FXMLQuorraDefinition;
    std::optional<IXMLBestellweg> FXMLQuorraBestellweg;
    std::unique_ptr<TXMLColorMap> FXMLColorMap;
    QStringList FQuorraPoseList;
    QStringList FBildUploadPoseList;
    QStringList FOnlineShopPoseList;
    std::unique_ptr<TDefProductDefinition> FProductDefinition;
    QString FProductDefName;
    QString FWorkingColorSpaceFileName;
    std::unique_ptr<TQLICCProfile> FWorkingColorSpace;
    std::unique_ptr<TQLICCProfile> FMonitorProfile;
    std::unique_ptr<TQLICCTransform> FsRGBtoMonitorTransform;
    std::unique_ptr<TProject> FProject;
    std::unique_ptr<TInputList> FInputList;
    std::unique_ptr<QLib4IMAPIHandler::TQLIMAPIHandler> FIMAPIHandler;
    bool FRecordersKnown = false;

    bool FLabCorrectionUserModify = true;
    bool FLabRetuscheUserModify = true;
    bool FLabFreistellenUserModify = false;
    SelConst::TServiceMode FDefaultLabCorrectionMode = SelConst::TServiceMode::smUser;
    SelConst::TServiceMode FDefaultLabRetuscheMode = SelConst::TServiceMode::smUser;
    SelConst::TServiceMode FDefaultLabFreistellenMode = SelConst::TServiceMode::smNone;
    SelConst::TServiceMode FLabCorrectionMode = SelConst::TServiceMode::smUser;
    SelConst::TServiceMode FLabRetuscheMode = SelConst::TServiceMode::smUser;
    SelConst::TServiceMode FLabFreistellenMode = SelConst::TServiceMode::smNone;
    bool FFullscreen = false;
    QString FBasePath;
    TRenderingRec FRenderingData;
    std::vector<std::unique_ptr<THelpLine>> FHelpLines;
    bool FLaborMode = false;
    std::vector<int32_t> FLaborCustomerIDList;
    bool FEnabledExportFilter = false;
    bool FEnabledSelectViewToolBarCustomizing = false;
    int32_t FMaxOrderCDSize = 0;
    bool FDeleteTempOrderData = false;
    std::array<int32_t, CorrectionTypCount> FCorrectionDeltas{1, 1, 1, 1, 1, 1};
    TSepiaRec FSepiaRec{0, 21, -4, -22};
    QString FSepiaExample;
    bool FExtendedPictSize = false;
    std::unique_ptr<TExportTemplateList> FExportTemplateList;
    std::unique_ptr<TOrderTemplateList> FOrderTemplateList;
    std::unique_ptr<TProductTemplateList> FStandardProductTemplateList;
    std::unique_ptr<TProductTemplateList> FOnlineShopProductTemplateList;
    std::unique_ptr<TProductTemplateList> FBilduploadProductTemplateList;
    QString FCopyRightText;
    TBackTextMode FBackTextMode = TBackTextMode::btNone;
    bool FDisableOnlineShop = false;
    bool FDisableBildupload = false;
    int32_t FAutoSaveLock = 1;
    int32_t FDevelopAutoSaveCount = 0;
    bool FOnlineShopEnabled = false;
    bool FBilduploadEnabled = false;
    QStringList FNewsList;
    QString FVeskImportPath;
    std::unique_ptr<QTimer> FAutoSaveTimer;
    IProgramState* FPreviousState = nullptr;
    ITemplateEnvironment* FPreviousEnvironment = nullptr;
};

// Holds the automatic-save lock for a scope. Its end may save; a failed
// save there is shown through the application's error display, never thrown.
class TAutoSaveLockGuard {
public:
    explicit TAutoSaveLockGuard(TFotavexApplication* AAppl);
    ~TAutoSaveLockGuard();
    TAutoSaveLockGuard(const TAutoSaveLockGuard&) = delete;
    TAutoSaveLockGuard& operator=(const TAutoSaveLockGuard&) = delete;

private:
    TFotavexApplication* FAppl;
};

namespace FotavexApplication {
// The "Typ" element of a person node of a barcode-project file; 0 when it
// is missing or not a number.
int32_t GetBarcodePersonTyp(const TQLXMLNode& APerson);
// The fixed pose names of the online shop and of the picture upload.
const QStringList& OnlineShopPoseNames();
const QStringList& BildUploadPoseNames();
}
