/*
 * Holds the application object that owns the project, the input list, the template lists and the
 * registered settings, and ties them together. The constructor registers the settings in load
 * order, creates the objects and joins them with callbacks. The start-up steps then copy lab and
 * user settings into working members, which the rest of the program reads and the save methods
 * write back. Most folders hang on one base path that is known only after an early step, so an
 * empty path means "not known yet". A lock count governs the automatic save, which a timer, an
 * unlock or a direct call can set off. The destructor stops the import, saves what is open and
 * releases objects before the ones they point to.
 */
#include "Settings/FotavexApplication.h"
#include "Data/BarcodeData.h"
#include "Data/ProductDef.h"
#include "Data/ProjectNumbers.h"
#include "Data/Task/InputListImport.h"
#include "Platform/SystemSettingsFile.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"
#include "Settings/ExportTemplate.h"
#include "Settings/OrderTemplate.h"
#include "Settings/ProductTemplate.h"
#include "Settings/SettingExportTemplate.h"
#include "Settings/SettingExtensions.h"
#include "Settings/SettingHistories.h"
#include "Settings/SettingLab.h"
#include "Settings/SettingFtpBarcode.h"
#include "Settings/SettingUpdate.h"
#include "Settings/SettingOrderProcess.h"
#include "Settings/SettingOrderTemplate.h"
#include "Settings/SettingSystem.h"
#include "Settings/SettingUserData.h"
#include "Settings/XMLColorMap.h"
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

using namespace QLib4UtilsFiles;
using SelConst::TServiceMode;

// Does not own the object: the constructor sets it and the destructor clears it, so it is null
// before and after the application's life.
TFotavexApplication* FotavexAppl = nullptr;

namespace {
// The lab names its files by setup type; the Update file names it, and
// this one stands in until that file is read.
const QString DefaultSetupTyp = QStringLiteral("Standard");
// 2 * 60 * 1000 gives 120000 ms, a save attempt every two minutes.
constexpr int AutoSaveIntervalMs = 2 * 60 * 1000;
// Replaces the lab's maxPictSize while the user has the extended picture size switched on; both
// InitRenderingData and SetExtendedPictSize apply it.
constexpr int32_t ExtendedMaxPictSize = 3800;

// The start-up steps put this line in front of the real error text. It names the search mask
// instead of a file, because the search may have found no file at all.
QString LoadFailedPrefix(const QString& AMask)
{
    return Exception::Fmt(QStringLiteral("Die Datei \"%s\" konnte nicht geladen werden."), AMask) + QStringLiteral("\r\n");
}

// mkpath also succeeds when the folder is already there, so the start-up steps can call this on
// every start. An empty path makes it fail and ends in the exception.
void ForceFolder(const QString& AFolder)
{
    if (!QDir().mkpath(AFolder))
        throw EInOutError(QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nkann nicht erstellt werden.").arg(AFolder));
}

// Decides whether a lab service is shown for the project: always for smUser, otherwise only where
// the project departs from the lab's rule. With smAlways, a project that has the service gives
// false and one without it gives true; smNever is the reverse.
bool ShowService(TServiceMode AMode, bool AProjectHasIt)
{
    switch (AMode) {
    case TServiceMode::smUser: return true;
    case TServiceMode::smAlways: return !AProjectHasIt;
    case TServiceMode::smNever: return AProjectHasIt;
    // Leaves the switch for the false below, so smNone hides the service whatever the project
    // says.
    case TServiceMode::smNone: break;
    }
    return false;
}
}

namespace FotavexApplication {
// A null node, a missing "Typ" and a text that is no 32-bit number all give 0, so callers cannot
// tell these from a stored 0. The text " 3 " gives 3, because blanks are trimmed first.
int32_t GetBarcodePersonTyp(const TQLXMLNode& APerson)
{
    if (APerson.IsNull())
        return 0;
    bool ok = false;
    const int32_t v = APerson.ChildText(QStringLiteral("Typ")).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Built once on the first call and then shared by reference. InitOnlineShop adds the names to the
// input list in this order, so moving an entry changes the order in which they are added.
const QStringList& OnlineShopPoseNames()
{
    static const QStringList names{
        QStringLiteral("Portrait"), QStringLiteral("Motiv"), QStringLiteral("Motiv 2"), QStringLiteral("Motiv 3"),
        QStringLiteral("Außenaufnahme"), QStringLiteral("3/4 Aufnahme"), QStringLiteral("Freundschaftsbild"),
        QStringLiteral("Gruppenbild"), QStringLiteral("Gruppenbild 2"), QStringLiteral("Gruppenbild 3"),
        QStringLiteral("Klassenspiegel")};
    return names;
}

// Overlaps the online shop names but is not a part of them: "Einzelaufnahme" and "Zusatzartikel"
// occur only here. A change to one list therefore does not carry over to the other.
const QStringList& BildUploadPoseNames()
{
    static const QStringList names{
        QStringLiteral("Portrait"), QStringLiteral("Motiv"), QStringLiteral("Freundschaftsbild"),
        QStringLiteral("Einzelaufnahme"), QStringLiteral("Zusatzartikel"), QStringLiteral("Gruppenbild"),
        QStringLiteral("Gruppenbild 2"), QStringLiteral("Gruppenbild 3"), QStringLiteral("Klassenspiegel")};
    return names;
}
}

// ---------------------------------------------------------------- life

TFotavexApplication::TFotavexApplication()
{
    // Set before anything else is created, so code called from the rest of this constructor can
    // already reach the application through the global pointer.
    FotavexAppl = this;
    SetCompanyName(QStringLiteral("Kolvar"));
    SetProgramName(QStringLiteral("Fotavex"));
    SetVersionName(QStringLiteral("2.0"));
    SetRunOnlyOne(true);
    FSetupTyp = DefaultSetupTyp;

    // In load order; the Update file is read before the update, the others after it.
    FSettingUpdate = RegisterSetting<TSettingUpdate>(StartupSystemError());
    FSettingSystem = RegisterSetting<TSettingSystem>(StartupSystemError());
    // Hands on the preliminary setup type; ApplyUpdateSettings repeats this for the same three
    // settings once the Update file has named the real one.
    FSettingSystem->SetSetupTyp(FSetupTyp);
    FSettingExtensions = RegisterSetting<TSettingExtensions>(StartupError());
    FSettingExtensions->SetSetupTyp(FSetupTyp);
    FSettingUserData = RegisterSetting<TSettingUserData>(StartupError());
    FSettingHistories = RegisterSetting<TSettingHistories>(StartupError());
    FSettingOrderTemplate = RegisterSetting<TSettingOrderTemplate>(StartupError());
    FSettingExportTemplate = RegisterSetting<TSettingExportTemplate>(StartupError());
    FSettingOrderProcess = RegisterSetting<TSettingOrderProcess>(StartupError());
    FSettingLab = RegisterSetting<TSettingLab>(StartupError());
    FSettingFtpBarcode = RegisterSetting<TSettingFtpBarcode>(StartupError());
    FSettingFtpBarcode->SetSetupTyp(FSetupTyp);
    FFtpBarcode = std::make_unique<TFotavexFtpBarcode>(*FSettingFtpBarcode, *this);

    // Without a primary screen ViewSize keeps its initial value. A screen 1080 high gives 1080 -
    // 135 = 945.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        FRenderingData.ViewSize = screen->size().height() - 135;
    // Only a starting value: InitUserdata later replaces it with the user's own sepia setting.
    FSepiaRec = FRenderingData.DefaultSepiaRec;

    // Installed before the lists exist: they ask for folders while they set up.
    FPreviousState = SetProgramState(this);
    // The previous state and environment are kept because the destructor puts both back.
    FPreviousEnvironment = SetTemplateEnvironment(this);

    FProject = std::make_unique<TProject>();
    FProject->Init();
    FInputList = std::make_unique<TInputList>();
    FInputList->Init();
    // Needs both the project and the input list, since it sets callbacks on each of them that
    // reach into the other.
    ConnectProject();

    FExportTemplateList = std::make_unique<TExportTemplateList>();
    FOrderTemplateList = std::make_unique<TOrderTemplateList>();
    FStandardProductTemplateList = std::make_unique<TProductTemplateList>();
    FOnlineShopProductTemplateList = std::make_unique<TProductTemplateList>();
    FBilduploadProductTemplateList = std::make_unique<TProductTemplateList>();
}

// Order matters throughout: stop what could still save, write the open data, then release objects
// before those they refer to.
TFotavexApplication::~TFotavexApplication()
{
    // Without the timer no timeout can start an automatic save while the steps below take the
    // objects apart.
    FAutoSaveTimer.reset();
    // A running import ends first, while the project it saves through on its
    // end still exists; the lock keeps that end from saving on its own.
    ++FAutoSaveLock;
    // Each closing step has its own try block. An exception leaving a destructor would end the
    // program, and one failed step must not keep the next from being tried.
    try {
        FInputList->AbortImportSelPict();
    } catch (const std::exception& e) {
        qWarning("Fotavex: import not stopped at the end: %s", e.what());
    }
    // Before the base folder was known nothing of a selection or a project
    // exists here, so nothing is written or deleted. An input list that
    // never read or started a selection leaves "Select.dat" alone by itself.
    if (!FBasePath.isEmpty()) {
        // The selection and the base data are written before the project is closed, because the
        // base data needs the project to be open and its file path to be known.
        try {
            FInputList->ResetSelectFile();
        } catch (const std::exception& e) {
            qWarning("Fotavex: selection not written at the end: %s", e.what());
        }
        try {
            if (FProject->IsOpen())
                FInputList->WriteBaseData(FProject->FilePath());
        } catch (const std::exception& e) {
            qWarning("Fotavex: base data not written at the end: %s", e.what());
        }
        try {
            FProject->Close(true);
        } catch (const std::exception& e) {
            qWarning("Fotavex: project not saved at the end: %s", e.what());
        }
    }
    // The template lists were given a plain pointer to the product definition, so they go before
    // FProductDefinition is released further down.
    FStandardProductTemplateList.reset();
    FOnlineShopProductTemplateList.reset();
    FBilduploadProductTemplateList.reset();
    FOrderTemplateList.reset();
    FExportTemplateList.reset();
    FHelpLines.clear();
    // The input list's hooks reach the project: it goes first.
    FInputList.reset();
    FProject.reset();
    FProductDefinition.reset();
    // The transform was given a plain pointer to the monitor profile as its output profile, so it
    // must go before FMonitorProfile.
    FsRGBtoMonitorTransform.reset();
    FWorkingColorSpace.reset();
    FMonitorProfile.reset();
    FIMAPIHandler.reset();
    FXMLQuorraBestellweg.reset();
    FXMLQuorraDefinition.reset();
    FXMLColorMap.reset();
    // Put back only after the lists are gone, the mirror image of the constructor, which installs
    // both before the lists exist.
    SetTemplateEnvironment(FPreviousEnvironment);
    SetProgramState(FPreviousState);
    // Clears the global pointer only if it still points here, so another instance that has taken
    // it over is left alone.
    if (FotavexAppl == this)
        FotavexAppl = nullptr;
}

// The callbacks capture plain pointers to this object and to the present project. They stay valid
// because both objects live until the destructor; code that replaced FProject or FInputList would
// have to connect them again.
void TFotavexApplication::ConnectProject()
{
    TProject* p = FProject.get();
    p->OnNewPrjNr = [this] { return GetNewPrjNr(); };
    p->OnNewOrderProcess = [this](const QString& ANr) { FSettingOrderProcess->New(ANr); };
    p->OnActivateOrder = [this](const QString& ANr) { FSettingOrderProcess->Activate(ANr); };
    p->OnDamagedFile = [this](const QString& AText) { ShowMessage(AText); };
    p->OnFirstLayoutColor = [this](uint32_t& AColor) {
        // False tells the project that there is no layout colour, and AColor then stays as it was.
        // This is the case until InitColorMap has loaded a map with at least one entry.
        if (!FXMLColorMap || FXMLColorMap->Count() == 0)
            return false;
        AColor = FXMLColorMap->Color(0).Color();
        return true;
    };
    // Asks the project at each call instead of storing the path, so the answer follows opening and
    // closing; an empty text means that no project is open.
    FInputList->OnProjectPath = [p] { return p->IsOpen() ? p->FilePath() : QString(); };
    FInputList->OnProjectLabCorrection = [p] { return p->IsOpen() && p->LabCorrection(); };
    FInputList->OnSaveUserData = [this] { SaveXMLUserData(); };

    // The background import takes the open project's cards, profile and
    // barcode data as they are at its start. It does not hold the automatic
    // save off: its workers only read files and hand results over, and each
    // result is set and linked in one step on this thread, so a save between
    // two results writes a whole state, and the poses and cards given during
    // a long import survive a power cut.
    InputListImport::TInputListImport& import = FInputList->ImportSelPict();
    import.OnImportProject = [p] { return ImportSelPictTask::ImportProjectOf(p->IsOpen() ? p : nullptr); };
    import.OnThreadCount = [this] { return FSettingUserData->Task(TFXTaskType::ttImport).Count; };
    import.OnBCData = [p]() -> std::shared_ptr<const BarcodeData::TBCProject> {
        // Without an open project, or with one that has no barcode data, the import gets a null
        // pointer and has to do without it.
        const auto* project = p->IsOpen() ? p->BarcodeProject() : nullptr;
        return project ? BarcodeData::BuildBCProject(*project) : nullptr;
    };
    import.OnLogPath = [this] {
        // An empty folder must stay empty: adding "Log/" to it would give a relative path that
        // depends on the working directory.
        const QString folder = UserDataPath();
        return folder.isEmpty() ? QString() : folder + QStringLiteral("Log/");
    };
}

QString TFotavexApplication::GetApplicationID() const { return QStringLiteral("{5D0C6B8E-3F1A-4C2B-9E7D-A41F0B6C2E93}"); }

// The folder name is added without a delimiter, so CommonDataPath has to end with a slash. An
// empty common path is passed on as empty and does not become the relative "UserData/".
QString TFotavexApplication::GetUserDataPath() const
{
    const QString common = CommonDataPath();
    return common.isEmpty() ? QString() : common + QStringLiteral("UserData/");
}

// Offers each parameter to the update code first and passes on to the base class only what that
// code does not claim. The two disable switches are joined with "or", so once set, no later
// parameter can switch them off again.
void TFotavexApplication::ProcessParameter(const QString& AParam)
{
    const bool own = TFotavexUpdate::ProcessParameter(AParam, FSwitches, [this](const QString& AText) { ShowMessage(AText); });
    FDisableOnlineShop = FDisableOnlineShop || FSwitches.DisableOnlineShop;
    FDisableBildupload = FDisableBildupload || FSwitches.DisableBildupload;
    if (!own)
        TQLApplication::ProcessParameter(AParam);
}

// An empty setup type in the Update file keeps the one already set, "Standard" at first. The
// result must reach the three settings before their files are read.
void TFotavexApplication::ApplyUpdateSettings()
{
    if (!FSettingUpdate->Setuptyp().isEmpty())
        FSetupTyp = FSettingUpdate->Setuptyp();
    FSettingSystem->SetSetupTyp(FSetupTyp);
    FSettingExtensions->SetSetupTyp(FSetupTyp);
    FSettingFtpBarcode->SetSetupTyp(FSetupTyp);
    SetUpdatePublicKeyFile(FSettingUpdate->PublicKeyFile());
}

QString TFotavexApplication::UpdateURL() const { return FSettingUpdate->UpdateURL(); }

// The start asks for an update right after the Update file was read and
// before the other settings files are: the setup type is taken here.
bool TFotavexApplication::CheckForUpdate(QString& AVersion, QString& AFileName)
{
    ApplyUpdateSettings();
    return FUpdate.CheckForUpdate(AVersion, AFileName);
}

void TFotavexApplication::ShowSplash(const QString& ACaption)
{
    if (OnShowSplash)
        OnShowSplash(ACaption);
}

void TFotavexApplication::HideSplash()
{
    if (OnHideSplash)
        OnHideSplash();
}

void TFotavexApplication::SplashMessage(const QString& AText)
{
    if (OnSplashMessage)
        OnSplashMessage(AText);
}

// Without a connected handler the text goes to the log, so messages from the callbacks are not
// lost before a user interface exists.
void TFotavexApplication::ShowMessage(const QString& AText)
{
    if (OnShowMessage)
        OnShowMessage(AText);
    else
        qWarning("Fotavex: %s", qPrintable(AText));
}

// No handler counts as "no", so a question that nobody can answer never leads to the action asked
// about.
bool TFotavexApplication::AskYesNo(const QString& AQuestion) { return OnAskYesNo && OnAskYesNo(AQuestion); }

// Falls back to the ordinary question when no separate confirm handler is set; with neither
// handler the answer is false.
bool TFotavexApplication::ConfirmYesNo(const QString& AQuestion)
{
    return OnConfirmYesNo ? OnConfirmYesNo(AQuestion) : AskYesNo(AQuestion);
}

// ---------------------------------------------------------------- folders

QString TFotavexApplication::CommonDataPath() const { return GetSpecialPath(ftApplDataCommon); }
QString TFotavexApplication::UserDataPath() const { return GetUserDataPath(); }

namespace {
// Passes emptiness down the whole chain of folders. With the base "D:/Foto/", DataPath is
// "D:/Foto/Auftragsverwaltung/" and ProjectPath "D:/Foto/Auftragsverwaltung/Project/"; with an
// empty base both are empty, and callers test for that. ABase must end with a slash.
QString Below(const QString& ABase, const char* AName)
{
    return ABase.isEmpty() ? QString() : ABase + QString::fromLatin1(AName);
}
}

QString TFotavexApplication::DataPath() const { return Below(FBasePath, "Auftragsverwaltung/"); }
QString TFotavexApplication::ProjectPath() const { return Below(DataPath(), "Project/"); }
QString TFotavexApplication::SelectPath() const { return Below(DataPath(), "Select/"); }
QString TFotavexApplication::DefaultExportPath() const { return Below(FBasePath, "Export/"); }
QString TFotavexApplication::DefaultCDOrderPath() const { return Below(FBasePath, "CD-Brennen/"); }
QString TFotavexApplication::DefaultPDFArchivPath() const { return Below(FBasePath, "PDF-Archiv/"); }
// This folder and the product template folders lie below the user data and not below the base
// path, so they are known before InitBasisPaths has run.
QString TFotavexApplication::ReferencePath() const { return Below(UserDataPath(), "Referenz/"); }
QString TFotavexApplication::ProductTemplatePath() const { return Below(UserDataPath(), "ProductTemplate/"); }
QString TFotavexApplication::StandardProductTemplatePath() const { return Below(ProductTemplatePath(), "Standard/"); }
QString TFotavexApplication::OnlineShopProductTemplatePath() const { return Below(ProductTemplatePath(), "OnlineShop/"); }
QString TFotavexApplication::BilduploadProductTemplatePath() const { return Below(ProductTemplatePath(), "Bildupload/"); }

// ---------------------------------------------------------------- values

bool TFotavexApplication::QuorraAvailable() const { return FXMLQuorraDefinition && FXMLQuorraDefinition->Count() > 0; }

// The mode comes from the lab file or the user's settings, the second value from the current
// project, so the answer can change with each project.
bool TFotavexApplication::ShowLabCorrection() const { return ShowService(FLabCorrectionMode, FProject->LabCorrection()); }
bool TFotavexApplication::ShowLabRetusche() const { return ShowService(FLabRetuscheMode, FProject->LabRetusche()); }
bool TFotavexApplication::ShowLabFreistellen() const { return ShowService(FLabFreistellenMode, FProject->LabFreistellen()); }

// Keeps three places in step: the working member, the user setting and the limit used for
// rendering. Nothing is written to disk here; that waits for SaveXMLUserData.
void TFotavexApplication::SetExtendedPictSize(bool AValue)
{
    FExtendedPictSize = AValue;
    FSettingUserData->SetExtendedPictSize(AValue);
    FRenderingData.maxPictSize = AValue ? ExtendedMaxPictSize : FSettingSystem->maxPictSize();
}

// A server set by the user wins over the lab's. GetUploadUser decides in the same way but on its
// own, so one value can come from the user and the other from the lab.
QString TFotavexApplication::GetUploadServer() const
{
    return FSettingUserData->UploadServer().isEmpty() ? FSettingSystem->UploadServer() : FSettingUserData->UploadServer();
}

QString TFotavexApplication::GetUploadUser() const
{
    return FSettingUserData->UploadUser().isEmpty() ? FSettingSystem->UploadUser() : FSettingUserData->UploadUser();
}

// Compares exactly, letter case included, and returns the first match or null. The line still
// belongs to FHelpLines, so the pointer must not be kept across a new InitHelplines.
THelpLine* TFotavexApplication::GetHelpLineByName(const QString& AName) const
{
    for (const auto& h : FHelpLines)
        if (h->Name() == AName)
            return h.get();
    return nullptr;
}

// The order kind of the project picks the list, and okStandard and okKennwortkarteVesk share one.
// For okBestellformular the result is null, which callers must expect; otherwise the list stays
// owned by the application.
TProductTemplateList* TFotavexApplication::CurProductTemplateList() const
{
    switch (FProject->OrderKind()) {
    case TOrderKind::okStandard:
    case TOrderKind::okKennwortkarteVesk: return FStandardProductTemplateList.get();
    case TOrderKind::okOnlineShopProof: return FOnlineShopProductTemplateList.get();
    case TOrderKind::okOnlineShopKennwortkarte: return FBilduploadProductTemplateList.get();
    case TOrderKind::okBestellformular: break;
    }
    return nullptr;
}

// Throws when the project folder is not known, since a new number cannot be chosen without looking
// there. The two lookups below return an empty text in the same case.
QString TFotavexApplication::GetNewPrjNr() const
{
    if (ProjectPath().isEmpty())
        throw Exception(QStringLiteral("Es ist kein Datenverzeichnis bekannt."));
    return ProjectNumbers::GetNewPrjNr(ProjectPath());
}

QString TFotavexApplication::GetPrjPathByNr(const QString& ANr) const
{
    return ProjectPath().isEmpty() ? QString() : ProjectNumbers::GetPrjPathByNr(ProjectPath(), ANr);
}

QString TFotavexApplication::GetPrjFileNameByNr(const QString& ANr) const
{
    return ProjectPath().isEmpty() ? QString() : ProjectNumbers::GetPrjFileNameByNr(ProjectPath(), ANr);
}

// Replaces the content of AList only after a search. Outside lab mode, or without an existing
// import folder, the list stays as the caller passed it.
void TFotavexApplication::FillVeskImportList(TStringList& AList) const
{
    if (!FLaborMode || FVeskImportPath.isEmpty() || !QDir(FVeskImportPath).exists())
        return;
    TStringList files;
    // The mask asks for at least five characters before ".json": "12345.json" fits, "1234.json"
    // does not.
    FillFileNameList(FVeskImportPath, QStringLiteral("?????*.json"), files, TFillModes(fmAbsPath) | fmVisible);
    AList.Clear();
    AList.AddStrings(files);
}

// ---------------------------------------------------------------- saving

void TFotavexApplication::SaveXMLUserData()
{
    // The counterpart of InitUserdata: a working value added there has to be copied back here too,
    // or the change is lost at the next start.
    TSettingUserData* u = FSettingUserData;
    for (int i = 0; i < CorrectionTypCount; ++i)
        u->SetCorrectionDelta(TCorrectionTyp(i), FCorrectionDeltas[size_t(i)]);
    u->SetSepiaRec(FSepiaRec);
    u->SetSepiaExample(FSepiaExample);
    u->SetLabCorrectionMode(FLabCorrectionMode);
    u->SetLabRetuscheMode(FLabRetuscheMode);
    u->SetExtendedPictSize(FExtendedPictSize);
    u->SetStandardCurrentTemplateName(FStandardProductTemplateList->CurrentTemplateName());
    u->SetOnlineShopCurrentTemplateName(FOnlineShopProductTemplateList->CurrentTemplateName());
    u->SetBilduploadCurrentTemplateName(FBilduploadProductTemplateList->CurrentTemplateName());
    u->SetBackTextMode(FBackTextMode);
    u->SetCopyRightText(FCopyRightText);
    u->Save();
}

void TFotavexApplication::SaveXMLOrderTemplateList()
{
    // Load serves as a copy here: the working list goes into the setting's own list, and that one
    // is written. InitOrderTemplateList copies the other way.
    FSettingOrderTemplate->OrderTemplateList()->Load(FOrderTemplateList.get());
    FSettingOrderTemplate->Save();
}

void TFotavexApplication::SaveXMLExportTemplateList()
{
    FSettingExportTemplate->ExportTemplateList()->Load(FExportTemplateList.get());
    FSettingExportTemplate->Save();
}

void TFotavexApplication::SaveProductTemplateList()
{
    FStandardProductTemplateList->Save(StandardProductTemplatePath());
    FOnlineShopProductTemplateList->Save(OnlineShopProductTemplatePath());
    FBilduploadProductTemplateList->Save(BilduploadProductTemplatePath());
}

void TFotavexApplication::SaveXMLOrderProcessList() { FSettingOrderProcess->Save(); }

// ---------------------------------------------------------------- automatic save

void TFotavexApplication::UnlockAutoSave()
{
    // Locks can be nested: from 2 to 1 nothing happens, from 1 to 0 a save is tried at once. The
    // count is lowered first, so it stays correct even if the save throws.
    --FAutoSaveLock;
    if (FAutoSaveLock == 0)
        AutoSave();
}

// Does nothing while a lock is held or no project is open. Errors are passed on, so callers such
// as the timer and the lock guard catch them.
void TFotavexApplication::AutoSave()
{
    if (FAutoSaveLock > 0 || !FProject->IsOpen())
        return;
    // If the hook reports a running import, this attempt is dropped and not queued; the next timer
    // tick or unlock tries again. A missing hook counts as no import.
    if (OnBackgroundImportRunning && OnBackgroundImportRunning())
        return;
    FInputList->ResetSelectFile();
    FInputList->WriteBaseData(FProject->FilePath());
    FProject->AutoSave();
    // Reached only if none of the calls above threw, so it counts completed saves and not
    // attempts.
    ++FDevelopAutoSaveCount;
}

// Tries a normal close first and reports its error, then closes again with true. An error in that
// second attempt is dropped without a message, so the program's end is not held up by it.
void TFotavexApplication::CloseProjectAtEnd()
{
    try {
        FProject->Close();
    } catch (...) {
        TQLGuiApplication::HandleException(std::current_exception());
        try {
            FProject->Close(true);
        } catch (...) {
        }
    }
}

// Holds the automatic save off for the life of a block, with the unlock also run when an exception
// leaves it. AAppl must not be null and must outlive the guard.
TAutoSaveLockGuard::TAutoSaveLockGuard(TFotavexApplication* AAppl) : FAppl(AAppl) { FAppl->LockAutoSave(); }

TAutoSaveLockGuard::~TAutoSaveLockGuard()
{
    // Giving back the last lock runs a save, which may throw. Since a destructor must not let that
    // out, the error is reported here.
    try {
        FAppl->UnlockAutoSave();
    } catch (...) {
        TQLGuiApplication::HandleException(std::current_exception());
    }
}

// ---------------------------------------------------------------- start-up steps

std::vector<TFotavexApplication::TStep> TFotavexApplication::StartupSteps()
{
    // The order carries dependencies. The base path comes before the default folders and the
    // histories, the lab's services before the user data that may override them, the recorders
    // before the order templates, and the product definition before the product templates and both
    // shops. The text is the name shown on the splash screen.
    return {
        {QStringLiteral("Init Services"), [this] { InitServices(); }},
        {QStringLiteral("Init BasisPaths"), [this] { InitBasisPaths(); }},
        {QStringLiteral("Init DefaultPaths"), [this] { InitDefaultPaths(); }},
        {QStringLiteral("Init CDRTools"), [this] { InitCDRTools(); }},
        {QStringLiteral("Init ProductDef"), [this] { InitProductDef(); }},
        {QStringLiteral("Init ColorSpace"), [this] { InitColorSpace(); }},
        {QStringLiteral("Init RenderingData"), [this] { InitRenderingData(); }},
        {QStringLiteral("Init Helplines"), [this] { InitHelplines(); }},
        {QStringLiteral("Init Extensions"), [this] { InitExtensions(); }},
        {QStringLiteral("Init Histories"), [this] { InitHistories(); }},
        {QStringLiteral("Init Userdata"), [this] { InitUserdata(); }},
        {QStringLiteral("Init ExportTemplateList"), [this] { InitExportTemplateList(); }},
        {QStringLiteral("Init OrderTemplateList"), [this] { InitOrderTemplateList(); }},
        {QStringLiteral("Init ProductTemplateList"), [this] { InitProductTemplateList(); }},
        {QStringLiteral("Init ftp Barcode"), [this] { InitFtpBarcode(); }},
        {QStringLiteral("Init OnlineShop"), [this] { InitOnlineShop(); }},
        {QStringLiteral("Init Bildupload"), [this] { InitBildupload(); }},
        {QStringLiteral("Init NewsList"), [this] { InitNewsList(); }},
        {QStringLiteral("Init Quorra Definition"), [this] { InitQuorraDefinition(); }},
        {QStringLiteral("Init ColorMap"), [this] { InitColorMap(); }},
    };
}

void TFotavexApplication::InitApplication()
{
    TQLApplication::InitApplication();
    ShowSplash(QStringLiteral("Programmstart"));
    try {
        for (const TStep& step : StartupSteps()) {
            SplashMessage(step.first);
            TryMethod(step.first, nullptr, step.second);
        }
    } catch (...) {
        // Takes the splash screen away before the error travels on. The lines below are then
        // skipped, so no timer is started and the lock is not given back.
        HideSplash();
        throw;
    }
    // Comes after the last step, so that no save runs on half-prepared data. If the count reaches
    // zero here, a first save is tried at once.
    UnlockAutoSave();
    FAutoSaveTimer = std::make_unique<QTimer>();
    FAutoSaveTimer->setInterval(AutoSaveIntervalMs);
    // The timer is also the context object, so the connection ends with it. The handler catches
    // everything because an exception must not travel through Qt's event loop.
    QObject::connect(FAutoSaveTimer.get(), &QTimer::timeout, FAutoSaveTimer.get(), [this] {
        try {
            AutoSave();
        } catch (...) {
            TQLGuiApplication::HandleException(std::current_exception());
        }
    });
    FAutoSaveTimer->start();
}

// Sets the default and the current mode to the lab's value. InitUserdata may later change a
// current mode, while the default keeps what the lab prescribed.
void TFotavexApplication::InitServices()
{
    const TSettingSystem* s = FSettingSystem;
    FLabCorrectionUserModify = s->LabCorrectionUserModify();
    FLabRetuscheUserModify = s->LabRetuscheUserModify();
    FLabFreistellenUserModify = s->LabFreistellenUserModify();
    FDefaultLabCorrectionMode = FLabCorrectionMode = s->LabCorrectionMode();
    FDefaultLabRetuscheMode = FLabRetuscheMode = s->LabRetuscheMode();
    FDefaultLabFreistellenMode = FLabFreistellenMode = s->LabFreistellenMode();
}

void TFotavexApplication::InitBasisPaths()
{
    // A missing entry becomes an empty text, which leaves it to the folder check below to deal
    // with both cases.
    const QString value =
        Platform::ReadSystemValue(QStringLiteral("Software\\Kolvar\\Fotavex\\2.0release\\Paths\\"), QStringLiteral("Data"))
            .value_or(QString());
    CheckFolderState(value, true, QStringLiteral("\"DataPath\""));
    // Set after the check, so if that throws, the path stays empty and the destructor writes
    // nothing. cleanPath turns "D:/Foto/x/.." into "D:/Foto", and the delimiter is then added
    // because the folder functions simply append names.
    FBasePath = AddPathDelimiter(QDir::cleanPath(value));
    ForceFolder(DataPath());
    ForceFolder(SelectPath());
    ForceFolder(ReferencePath());
    ForceFolder(ProjectPath());
}

void TFotavexApplication::InitDefaultPaths()
{
    ForceFolder(DefaultExportPath());
    ForceFolder(DefaultCDOrderPath());
    ForceFolder(DefaultPDFArchivPath());
}

void TFotavexApplication::SetIMAPIHandler(std::unique_ptr<QLib4IMAPIHandler::TQLIMAPIHandler> AValue)
{
    FIMAPIHandler = std::move(AValue);
    // Says that the question of recorders is settled, not that one was found: after a failure in
    // InitCDRTools it is true as well, with no handler present.
    FRecordersKnown = true;
}

void TFotavexApplication::InitCDRTools()
{
    try {
        // A connected factory takes the place of the standard handler.
        FIMAPIHandler = OnCreateIMAPIHandler ? OnCreateIMAPIHandler()
                                             : std::make_unique<QLib4IMAPIHandler::TQLIMAPIHandler>();
    } catch (const std::exception&) {
        FIMAPIHandler.reset();   // no disc recording on this machine
    }
    FRecordersKnown = true;
}

void TFotavexApplication::InitProductDef()
{
    const QString common = CommonDataPath();
    // For the setup type "Standard" the mask is "ProductDef.Fotavex.Standard*.pd". The step relies
    // on ApplyUpdateSettings having settled the setup type before.
    const QString mask = QStringLiteral("ProductDef.Fotavex.") + FSetupTyp + QStringLiteral("*.pd");
    try {
        const QString found = GetFirstFileName(common, mask, fmAbsPath);
        // The search may have come back empty, so the name is checked before it is read. Unlike
        // the Quorra definition and the colour map, this file is required.
        CheckFileStateRetry(found, true);
        auto def = std::make_unique<TDefProductDefinition>();
        def->Init();
        FProductDefinition = std::move(def);
        FProductDefinition->ReadFromFile(found, 4096);
        FProductDefName = QFileInfo(found).fileName();
    } catch (const Exception& e) {
        throw Exception(LoadFailedPrefix(mask) + e.Message());
    }
}

// Works in three separate parts, each with its own try block, because the start must go on without
// colour profiles. A part that fails leaves its pointer null, and users of these members have to
// test for that.
void TFotavexApplication::InitColorSpace()
{
    try {
        FWorkingColorSpaceFileName = FSettingSystem->WorkingSpace();
        FWorkingColorSpace.reset();
        if (!FWorkingColorSpaceFileName.isEmpty()) {
            auto profile = std::make_unique<TQLICCProfile>();
            // A name below the common folder; the lab file must not reach outside it.
            if (LoadProfileFromFolder(*profile, CommonDataPath(), FWorkingColorSpaceFileName) && profile->IsValid())
                FWorkingColorSpace = std::move(profile);
        }
    } catch (const std::exception&) {
        FWorkingColorSpace.reset();
    }
    try {
        auto monitor = std::make_unique<TQLICCProfile>();
        monitor->LoadPrimaryMonitorProfile();
        FMonitorProfile = monitor->IsValid() ? std::move(monitor) : nullptr;
    } catch (const std::exception&) {
        FMonitorProfile.reset();
    }
    try {
        FsRGBtoMonitorTransform.reset();
        // Without a valid monitor profile there is nothing to convert to, and the transform stays
        // null.
        if (FMonitorProfile) {
            auto transform = std::make_unique<TQLICCTransform>();
            transform->InProfile()->Make_sRGB();
            transform->SetOutProfile(FMonitorProfile.get());
            transform->SetIntent(TIntent::iPerceptual);
            FsRGBtoMonitorTransform = std::move(transform);
        }
    } catch (const std::exception&) {
        FsRGBtoMonitorTransform.reset();
    }
}

void TFotavexApplication::InitRenderingData()
{
    const TSettingSystem* s = FSettingSystem;
    FRenderingData.Ratio = s->Ratio();
    FRenderingData.JpegQuality = s->JpegQuality();
    FRenderingData.PreviewSize = s->PreviewSize();
    FRenderingData.DefaultSepiaRec = s->DefaultSepiaRec();
    // Asks the setting itself and not FExtendedPictSize, because that member is filled only later,
    // by InitUserdata.
    FRenderingData.maxPictSize = FSettingUserData->ExtendedPictSize() ? ExtendedMaxPictSize : s->maxPictSize();
}

void TFotavexApplication::InitHelplines()
{
    // Emptied first so that a second call does not double the lines.
    FHelpLines.clear();
    LoadHelpLines(CommonDataPath() + QStringLiteral("HelpLine/"), FHelpLines);
}

void TFotavexApplication::InitExtensions()
{
    FLaborMode = false;
    FLaborCustomerIDList.clear();
    FEnabledExportFilter = false;
    FMaxOrderCDSize = 600;
    FDeleteTempOrderData = true;
    const TSettingExtensions* x = FSettingExtensions;
    // An error here ends only the search for customers, not the start. What was set up to then
    // stays, so lab mode can be on with an incomplete list of numbers.
    try {
        const QString customers = AddPathDelimiter(x->CustomerPath());
        // Lab mode hangs on this folder alone: it is on when a customer path is set and exists,
        // even if no customer folder is found inside.
        if (!customers.isEmpty() && QDir(customers).exists()) {
            FLaborMode = true;
            TStringList folders;
            FillFolderList(customers, QStringLiteral("????????"), folders, fmVisible);
            for (int i = 0; i < folders.Count(); ++i) {
                QString name = folders[i];
                if (name.endsWith(u'/'))
                    name.chop(1);
                bool ok = false;
                // Exactly eight characters that form a number count: "00001234/" loses its slash
                // and gives 1234, while "ABCDEFGH" is passed over. Eight digits reach at most
                // 99999999, which fits into 32 bits.
                const int32_t id = name.size() == 8 ? name.toInt(&ok) : 0;
                if (ok)
                    FLaborCustomerIDList.push_back(id);
            }
        }
    } catch (const std::exception&) {
    }
    FVeskImportPath = AddPathDelimiter(x->VeskImportPath());
    FEnabledExportFilter = x->EnabledExportFilter();
    FEnabledSelectViewToolBarCustomizing = x->EnabledToolBarCustomizing();
    FMaxOrderCDSize = x->MaxOrderCDSize();
    FDeleteTempOrderData = x->DeleteOrder();
}

void TFotavexApplication::InitHistories()
{
    TFXHistory* history = FSettingHistories->Project();
    // The history is filled from the disk only while it is empty, so a list the user has built up
    // is left as it is.
    if (history->Count() > 0)
        return;
    TStringList files;
    FillFileNameList(ProjectPath(), QStringLiteral("*.PRJ"), files, fmSubDir | fmAbsPath | fmVisible);
    files.Sort();
    // Takes the last eleven names of the sorted list: with 30 files it runs from 19 to 29, with 5
    // files max(0, -6) makes it start at 0.
    for (int i = std::max(0, files.Count() - 11); i < files.Count(); ++i)
        history->Add(files[i]);
    if (history->Count() > 0)
        FSettingHistories->Save();
}

void TFotavexApplication::InitUserdata()
{
    const TSettingUserData* u = FSettingUserData;
    for (int i = 0; i < CorrectionTypCount; ++i)
        FCorrectionDeltas[size_t(i)] = u->GetCorrectionDelta(TCorrectionTyp(i));
    FSepiaRec = u->SepiaRec();
    FSepiaExample = u->SepiaExample();
    FExtendedPictSize = u->ExtendedPictSize();
    // The user's stored mode counts only if the lab allows a change. Otherwise the value from
    // InitServices stays, which is why that step has to run first.
    if (FLabCorrectionUserModify)
        FLabCorrectionMode = u->LabCorrectionMode();
    if (FLabRetuscheUserModify)
        FLabRetuscheMode = u->LabRetuscheMode();
    // Only the names are set here; the lists get their product definition and their folders later,
    // in InitProductTemplateList.
    FStandardProductTemplateList->SetCurrentTemplateName(u->StandardCurrentTemplateName());
    FOnlineShopProductTemplateList->SetCurrentTemplateName(u->OnlineShopCurrentTemplateName());
    FBilduploadProductTemplateList->SetCurrentTemplateName(u->BilduploadCurrentTemplateName());
    FBackTextMode = u->BackTextMode();
    FCopyRightText = u->CopyRightText();
}

// Fills a working copy, so changes to these templates do not touch the setting until
// SaveXMLExportTemplateList copies them back.
void TFotavexApplication::InitExportTemplateList() { FExportTemplateList->Load(FSettingExportTemplate->ExportTemplateList()); }

// The copy runs every template's recorder check, now against the recorders
// this machine really has; the settings file read before could not know them.
void TFotavexApplication::InitOrderTemplateList() { FOrderTemplateList->Load(FSettingOrderTemplate->OrderTemplateList()); }

void TFotavexApplication::InitProductTemplateList()
{
    ForceFolder(StandardProductTemplatePath());
    ForceFolder(OnlineShopProductTemplatePath());
    ForceFolder(BilduploadProductTemplatePath());
    // Templates of the older layout lay directly in the template folder.
    TStringList old;
    // The names come back without a folder, so the same name can be put behind both the old and
    // the new path.
    FillFileNameList(ProductTemplatePath(), QStringLiteral("*.pdt"), old, {});
    for (int i = 0; i < old.Count(); ++i) {
        const QString from = ProductTemplatePath() + old[i];
        const QString to = StandardProductTemplatePath() + old[i];
        // The old file is removed only once a file exists at the new place. If none is there, it
        // stays and the move is tried again at the next start.
        CopyFileData(from, to);
        if (QFileInfo::exists(to))
            QFile::remove(from);
    }
    // The lists receive a plain pointer and the definition remains owned by the application, so it
    // has to outlive them.
    for (TProductTemplateList* list :
         {FStandardProductTemplateList.get(), FOnlineShopProductTemplateList.get(), FBilduploadProductTemplateList.get()})
        list->SetProductDefinition(FProductDefinition.get());
    FStandardProductTemplateList->SetBasisPath(StandardProductTemplatePath());
    FOnlineShopProductTemplateList->SetBasisPath(OnlineShopProductTemplatePath());
    FBilduploadProductTemplateList->SetBasisPath(BilduploadProductTemplatePath());
}

void TFotavexApplication::InitFtpBarcode() { FFtpBarcode->InitFtpBarcode(); }

// Without a product definition or group list the answer is false, so both shops then stay switched
// off. Null entries in the list are passed over.
bool TFotavexApplication::HasProductGroupOfType(int AType) const
{
    if (!FProductDefinition || !FProductDefinition->DefProductGroupList())
        return false;
    const TDefProductGroupList* groups = FProductDefinition->DefProductGroupList();
    for (int i = 0; i < groups->Count(); ++i)
        if (const TDefProductGroup* g = groups->GetDefProductGroup(i); g && int(g->Typ()) == AType)
            return true;
    return false;
}

// The shop is on only if three things agree: no switch disabled it, the lab's mode is osmAlways,
// and the product definition has a group of type ptOnlineShop. It therefore needs InitProductDef
// first.
void TFotavexApplication::InitOnlineShop()
{
    FOnlineShopEnabled = false;
    if (FDisableOnlineShop || FSettingSystem->OnlineShopMode() != SelConst::TOnlineShopMode::osmAlways)
        return;
    FOnlineShopEnabled = HasProductGroupOfType(int(TProductTyp::ptOnlineShop));
    if (!FOnlineShopEnabled)
        return;
    FOnlineShopPoseList.clear();
    for (const QString& name : FotavexApplication::OnlineShopPoseNames()) {
        // Each name goes into the application's own list and into the input list's, so the two
        // hold the same poses from this step.
        FOnlineShopPoseList << name;
        FInputList->OnlineShopPoseList()->Add(name, true);
    }
}

// Follows the same three conditions as the online shop, but with its own switch, its own lab mode
// and the type ptBildupload.
void TFotavexApplication::InitBildupload()
{
    FBilduploadEnabled = false;
    if (FDisableBildupload || FSettingSystem->BilduploadMode() != SelConst::TOnlineShopMode::osmAlways)
        return;
    FBilduploadEnabled = HasProductGroupOfType(int(TProductTyp::ptBildupload));
    if (!FBilduploadEnabled)
        return;
    for (const QString& name : FotavexApplication::BildUploadPoseNames()) {
        FBildUploadPoseList << name;
        FInputList->BilduploadPoseList()->Add(name, true);
    }
}

void TFotavexApplication::InitNewsList()
{
    TStringList files;
    // Searches subfolders too. As the paths are absolute, the sorting below goes by folder first
    // and by file name second.
    FillFileNameList(CommonDataPath(), QStringLiteral("Newsletter.Fotavex.") + FSetupTyp + QStringLiteral("*.pdf"), files,
                     fmSubDir | fmAbsPath | fmVisible);
    files.Sort();
    FNewsList.clear();
    for (int i = 0; i < files.Count(); ++i)
        FNewsList << files[i];
}

void TFotavexApplication::InitQuorraDefinition()
{
    const QString mask = QStringLiteral("Settings.Fotavex.Quorra.") + FSetupTyp + QStringLiteral("*.xml");
    const QString found = GetFirstFileName(CommonDataPath(), mask, fmAbsPath);
    // The file is optional: if there is none, the definition stays null and QuorraAvailable is
    // false. A file that exists but cannot be loaded does raise an error below.
    if (found.isEmpty())
        return;
    try {
        FXMLQuorraDefinition = LoadQuorraDefinition(found);
        FQuorraPoseList.clear();
        FXMLQuorraBestellweg.reset();
        // Without a way named "Standard" the step ends quietly. The definition stays loaded, so
        // QuorraAvailable can be true although the pose list is empty.
        const IXMLBestellweg way = FXMLQuorraDefinition->FindBestellweg(QStringLiteral("Standard"));
        if (way.IsNull())
            return;
        FXMLQuorraBestellweg = way;
        for (int q = 0; q < way.Count(); ++q) {
            const IXMLQuorra quorra = way.Items(q);
            for (int p = 0; p < quorra.Count(); ++p) {
                const QString name = quorra.Pose(p).Name();
                // The same pose may occur in several entries. Letter case is ignored, so after
                // "Portrait" a later "portrait" is dropped and the first spelling stays.
                if (!FQuorraPoseList.contains(name, Qt::CaseInsensitive))
                    FQuorraPoseList << name;
            }
        }
    } catch (const Exception& e) {
        throw Exception(LoadFailedPrefix(mask) + e.Message());
    }
}

// An optional file as well: without it FXMLColorMap stays null, and the project's question for a
// first layout colour is answered with false.
void TFotavexApplication::InitColorMap()
{
    const QString mask = QStringLiteral("Settings.Fotavex.ColorMap.") + FSetupTyp + QStringLiteral("*.xml");
    const QString found = GetFirstFileName(CommonDataPath(), mask, fmAbsPath);
    if (found.isEmpty())
        return;
    try {
        FXMLColorMap = LoadColorMap(found, StartupWarning());
    } catch (const Exception& e) {
        throw Exception(LoadFailedPrefix(mask) + e.Message());
    }
}
