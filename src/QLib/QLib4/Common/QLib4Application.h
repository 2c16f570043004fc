#pragma once
// The application base: the start-up sequence with its three start-up logs,
// one instance per user with the hand-over of a second start's command
// line, the switches, the settings files, the update hooks, the special
// folders and the version. The program's own application class derives
// from TQLApplication and fills the hooks.
#include "QLib/QLib4/Common/QLib4Log.h"
#include "QLib/QLib4/Common/QLib4Types.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Common/QLib4XMLBinding.h"
#include "QLib/RTL/RtlDateTime.h"
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace Platform {
class SingleInstance;
}
class TQLApplication;
class TQLSettingsHandler;

// The one application object; set by its constructor, cleared by its destructor.
extern TQLApplication* QLAppl;

enum TSettingsMode { smNone, smReadOnly, smReadWrite };
enum TSettingsExecuteMode { semPreUpdate, semPostUpdate };

// One XML settings file: named Prefix + Name + PostFix + ".xml" in Path,
// found by the mask Prefix + Name + PostFix + "*.xml".
class TQLSetting {
public:
    TQLSetting(const QString& AProgramName, TQLLog* ALog);
    virtual ~TQLSetting();
    TQLSetting(const TQLSetting&) = delete;
    TQLSetting& operator=(const TQLSetting&) = delete;

    TSettingsMode Mode() const { return FMode; }
    void SetMode(TSettingsMode AValue) { FMode = AValue; }
    TSettingsExecuteMode ExecuteMode() const { return FExecuteMode; }
    void SetExecuteMode(TSettingsExecuteMode AValue) { FExecuteMode = AValue; }
    bool MustExist() const { return FMustExist; }
    void SetMustExist(bool AValue) { FMustExist = AValue; }
    int32_t MaxTries() const { return FMaxTries; }
    void SetMaxTries(int32_t AValue) { FMaxTries = AValue; }
    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }
    const QString& Prefix() const { return FPrefix; }
    void SetPrefix(const QString& AValue) { FPrefix = AValue; }
    const QString& PostFix() const { return FPostFix; }
    void SetPostFix(const QString& AValue) { FPostFix = AValue; }
    const QString& PathPostFix() const { return FPathPostFix; }
    void SetPathPostFix(const QString& AValue) { FPathPostFix = AValue; }
    TQLApplFolderTyp ApplFolderTyp() const { return FApplFolderTyp; }
    void SetApplFolderTyp(TQLApplFolderTyp AValue) { FApplFolderTyp = AValue; }
    const QString& FileName() const { return FFileName; }
    TDateTime FileDateTime() const { return FFileDateTime; }
    TQLLog* LogTarget() const { return FLog; }
    TQLSettingsHandler* Owner() const { return FOwner; }
    void SetOwner(TQLSettingsHandler* AOwner) { FOwner = AOwner; }

    // The folder: the special folder of ApplFolderTyp + PathPostFix + "/".
    QString Path() const;
    // Defaults, then the file, then Loaded, when AMode is this file's phase.
    void Initialize(TSettingsExecuteMode AMode);
    // Saves; a failure is logged, never raised.
    void Finalize();
    void Load();
    // Writes the file (read-write files only); raises on failure.
    void Save();
    void Log(const QString& AMessage, const TQLLogTagList& ATags);
    virtual QString ClassName() const { return ClassNameOf(typeid(*this)); }

protected:
    friend class TQLSettingsHandler;
    virtual void SetDefaults() {}
    virtual void ReadXML(TQLXMLNode ARoot) { Q_UNUSED(ARoot); }
    virtual void WriteXML(TQLXMLNode ARoot) { Q_UNUSED(ARoot); }
    virtual void Loaded() {}
    // Save of a file that is not read-write: raise when the values changed
    // since reading, so that edits are not dropped without a word.
    virtual void CheckNotWritten() const {}

    // The application this setting belongs to (its handler's, else QLAppl).
    TQLApplication* Appl() const;
    // Raises unless ARoot is the element named Name (the file's binding).
    void CheckRoot(const TQLXMLNode& ARoot) const;

private:
    // A read-write file that failed to read becomes "<file>.broken".
    void SetBrokenFileAside();

    TSettingsMode FMode = smNone;
    TSettingsExecuteMode FExecuteMode = semPreUpdate;
    QString FName;
    QString FPrefix;
    QString FPostFix;
    QString FPathPostFix;
    TQLApplFolderTyp FApplFolderTyp = ftApplDataCurrent;
    QString FFileName;
    TDateTime FFileDateTime = 0;
    bool FMustExist = false;
    int32_t FMaxTries = 40;
    TQLLog* FLog = nullptr;
    TQLSettingsHandler* FOwner = nullptr;
    // The file failed to read and could not be set aside: never saved over.
    bool FReadFailed = false;
};

class TQLSettingsHandler {
public:
    explicit TQLSettingsHandler(TQLApplication* AAppl) : FAppl(AAppl) {}
    ~TQLSettingsHandler();

    TQLApplication* Appl() const { return FAppl; }
    int Count() const { return int(FSettings.size()); }
    TQLSetting* Settings(int AIndex) const { return FSettings.at(size_t(AIndex)).get(); }

    // Raises "Settingclass already registerd" for a class registered before.
    TQLSetting* Register(std::type_index AClass, const std::function<std::unique_ptr<TQLSetting>()>& ACreate);
    void Initialize(TSettingsExecuteMode AMode);
    void Finalize();
    void Save();
    void Check();

private:
    TQLApplication* FAppl;
    std::vector<std::unique_ptr<TQLSetting>> FSettings;
    std::vector<std::type_index> FClasses;
};

class TQLApplication : public QObject {
    Q_OBJECT
public:
    TQLApplication();
    ~TQLApplication() override;

    bool DevelopMode() const { return FDevelopMode; }
    bool DisableAutoUpdate() const { return FDisableAutoUpdate; }
    const QString& CompanyName() const { return FCompanyName; }
    void SetCompanyName(const QString& AValue) { FCompanyName = AValue; }
    const QString& ProgramName() const { return FApplName; }
    void SetProgramName(const QString& AValue) { FApplName = AValue; }
    const QString& VersionName() const { return FVersionName; }
    void SetVersionName(const QString& AValue) { FVersionName = AValue; }
    bool RunOnlyOne() const { return FRunOnlyOne; }
    void SetRunOnlyOne(bool AValue) { FRunOnlyOne = AValue; }
    QString ExePath() const;
    QString UserName() const;
    const TVersion& ProgramVersion() const { return FProgramVersion; }
    QString ProgramVersionText() const;
    QString ApplPathPart() const;
    QString UserDataPath() const { return GetUserDataPath(); }
    TQLXMLLog* StartupSystemError() const { return FStartupSystemError.get(); }
    TQLXMLLog* StartupError() const { return FStartupError.get(); }
    TQLXMLLog* StartupWarning() const { return FStartupWarning.get(); }
    TQLSettingsHandler* SettingsHandler() const { return FSettingsHandler.get(); }
    bool StartupSequenz() const { return FStartupSequenz; }
    bool TerminateStartup() const { return FTerminateStartup; }
    const QString& UpdateInstallFileName() const { return FUpdateInstallFileName; }
    // The PEM public key that a downloaded installer's signature must match;
    // set from the update setting. Without one no installer is started.
    const QString& UpdatePublicKeyFile() const { return FUpdatePublicKeyFile; }
    void SetUpdatePublicKeyFile(const QString& AValue) { FUpdatePublicKeyFile = AValue; }
    // The command-line parameters after the program name.
    const QStringList& Parameters() const { return FParameters; }
    void SetParameters(const QStringList& AValue) { FParameters = AValue; }

    template <class T>
    T* RegisterSetting(TQLLog* ALog)
    {
        return static_cast<T*>(FSettingsHandler->Register(
            std::type_index(typeid(T)), [&] { return std::make_unique<T>(ProgramName(), ALog); }));
    }

    // The start-up sequence. False when the program must end now (a second
    // instance, an installer ready, fatal start-up errors); the caller then
    // runs Finalize and ends without creating a window.
    bool Initialize();
    // The end sequence: saves the read-write settings files when the start
    // completed, starts a verified downloaded installer.
    void Finalize();
    void ProcessParameterList();

    using TTryMethod = std::function<void()>;
    // Runs AMethod; an Exception is logged in ALog and swallowed (passed on
    // when ALog is null); anything else passes on.
    void TryMethod(const QString& ACaption, TQLLog* ALog, const TTryMethod& AMethod);
    bool AutoApplUpdate();
    bool ApplUpdate();
    bool ShutDown();

    QString GetSpecialPath(TQLApplFolderTyp AFolderTyp) const;
    QString GetUpdateFolder() const;
    static QString GetHTMLLog(const QList<TQLLog*>& ALogs);

    // The window that a second start brings to the front; when it does not
    // exist yet, it is raised as soon as it is set.
    void SetMainWindow(QWidget* AWindow);
    QWidget* MainWindow() const { return FMainWindow; }

    virtual void ProcessParameters(const QStringList& AParams);
    virtual void Check();
    virtual void DataUpdate();

protected:
    virtual QString GetApplicationID() const = 0;
    virtual QString GetUserDataPath() const;
    virtual void InitApplication() {}
    virtual void FinalizeApplication() {}
    virtual void ProcessParameter(const QString& AParam);
    virtual void ShowSplash(const QString& ACaption) { Q_UNUSED(ACaption); }
    virtual void HideSplash() {}
    virtual void SplashMessage(const QString& AText) { Q_UNUSED(AText); }
    virtual bool CheckForUpdate(QString& AVersion, QString& AFileName);
    virtual bool DownloadUpdate(const QString& AFileName) { Q_UNUSED(AFileName); return false; }
    virtual void DoDataUpdate() {}
    virtual bool ConfirmUpdate(const QString& AVersion) { Q_UNUSED(AVersion); return true; }
    virtual bool CanShutDown() { return true; }
    virtual void DoShutDown() {}
    virtual void CancelShutDown() { FUpdateInstallFileName.clear(); }
    // The standard message window of the start-up and the update.
    virtual void ShowMessage(const QString& AText);

private:
    bool ApplySingleInstance();
    void OnInstanceMessage(quint32 AKind, const QByteArray& AData);
    void BringToFront();
    bool RunUpdateSteps(bool AHonourSwitch);
    // Asks, downloads and notes the installer of an update that was found.
    bool LoadFoundUpdate(const QString& AVersion, const QString& AFileName);
    void StartInstaller();
    void EndHandling();

    QString FCompanyName;
    QString FApplName;
    QString FVersionName;
    bool FRunOnlyOne = false;
    TVersion FProgramVersion{0, 0, 0, 0};
    std::unique_ptr<TQLSettingsHandler> FSettingsHandler;
    bool FStartupSequenz = true;
    bool FTerminateStartup = false;
    bool FDevelopMode = false;
    std::unique_ptr<TQLXMLLog> FStartupSystemError;
    std::unique_ptr<TQLXMLLog> FStartupError;
    std::unique_ptr<TQLXMLLog> FStartupWarning;
    bool FDisableAutoUpdate = false;
    QString FUpdateInstallFileName;
    QString FUpdatePublicKeyFile;
    QStringList FParameters;
    std::unique_ptr<Platform::SingleInstance> FInstance;
    QPointer<QWidget> FMainWindow;
    bool FRaisePending = false;
};

// The Qt application object of the program: lets no exception cross the
// event loop. An exception thrown by a handler is shown (EAbort silently
// dropped) and the loop goes on.
class TQLGuiApplication : public QApplication {
public:
    TQLGuiApplication(int& argc, char** argv);
    bool notify(QObject* AReceiver, QEvent* AEvent) override;

    using TExceptionHandler = std::function<void(const QString& AMessage)>;
    // Where exceptions are shown; a message box unless set.
    static void SetOnException(const TExceptionHandler& AHandler);
    // Shows AError; call it from a catch block with std::current_exception().
    static void HandleException(std::exception_ptr AError);
    static QString ExceptionMessage(std::exception_ptr AError, bool* AIsAbort = nullptr);
};
