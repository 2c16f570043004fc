#pragma once
// The program and data update from the lab's web server: the update
// information of this setup type, the setup program with its signature,
// and the lab's data files in the common data folder. The application
// object owns one and forwards its update hooks to it; what it needs of the
// application comes through TUpdateHost, so it runs alone in a test.
#include "Platform/NetTransfer.h"
#include "QLib/QLib4/Common/QLib4Log.h"
#include "Settings/XMLFotavexUpdateInfoV4.h"
#include <QString>
#include <functional>

class TUpdateHost {
public:
    virtual ~TUpdateHost() = default;
    // Host name and path of the update server, with or without "http://"
    // or "https://"; empty when none is configured (then nothing is asked).
    virtual QString UpdateURL() const = 0;
    // "Kolvar/Fotavex/2.0/".
    virtual QString ApplPathPart() const = 0;
    virtual QString SetupTyp() const = 0;
    // The common data folder, ending in "/".
    virtual QString CommonDataPath() const = 0;
    // Where the setup program is downloaded, ending in "/".
    virtual QString UpdateFolder() const = 0;
    virtual QString ProgramVersionText() const = 0;
    virtual bool DisableDataUpdate() const = 0;
    virtual TQLLog* WarningLog() const = 0;
    virtual void SplashMessage(const QString& AText) = 0;
    // The standard message window.
    virtual void ShowMessage(const QString& AText) = 0;
    // Called while a download runs on the main thread; by default it
    // processes pending events, so the splash screen stays alive.
    virtual void KeepAlive();
};

// The switches of the program's command line that this part knows.
struct TFotavexSwitches {
    bool DisableDataUpdate = false;
    bool DisableBarcodeUpdate = false;
    bool LokalBarcodeTest = false;
    bool DisableOnlineShop = false;
    bool DisableBildupload = false;
};

class TFotavexUpdate {
public:
    explicit TFotavexUpdate(TUpdateHost& AHost) : FHost(AHost) {}

    // "\" to "/", blanks and the German umlauts and "ß" to their UTF-8
    // escapes; nothing else.
    static QString EncodeUpdateURL(QString AText);
    // Sets the switch a parameter names; shows the message of
    // "/ShowUpdateInfo:<version>". False when the base class must see the
    // parameter too.
    static bool ProcessParameter(const QString& AParam, TFotavexSwitches& ASwitches,
                                 const std::function<void(const QString&)>& AShowMessage);

    QString UpdateInfoAddress() const;
    QString SetupAddress(const QString& ASetupFile) const;
    QString DataFileAddress(const QString& AFileName) const;

    // The update hooks of the application object.
    bool CheckForUpdate(QString& AVersion, QString& AFileName);
    bool DownloadUpdate(const QString& AFileName);
    void DoDataUpdate();

    // The steps behind them, public for the application and its tests.
    // The server's answer as update information; raises when it is no XML
    // or its root is not "UpdateInfo".
    static IXMLUpdateInfo ParseUpdateInfo(const QByteArray& ABody);
    void LoadUpdateInfo(const QString& AAddress);
    void LoadUpdateFile();
    // One kind of data file: keeps or fetches the named file, deletes the
    // older ones. A required kind keeps its files when no name is given.
    void UpdateDataFiles(const QString& AFileName, const QString& AMask, const QString& AArchiveFolder,
                         bool ARequired);
    void UpdateNewsletters();
    bool DownloadDataFile(const QString& AFileName, const QString& AArchiveFolder);

    bool HasUpdateInfo() const { return !FUpdateInfo.IsNull(); }
    const IXMLUpdateInfo& UpdateInfo() const { return FUpdateInfo; }
    const QString& UpdateVersion() const { return FUpdateVersion; }
    const QString& UpdateFileName() const { return FUpdateFileName; }
    const QString& UpdateDestFileName() const { return FUpdateDestFileName; }

    // Shorter time-outs for tests.
    void SetLimits(const Platform::TTransferLimits& ALimits) { FLimits = ALimits; }

private:
    QString DataBase() const;
    // Raises unless AName is a bare file name that fits AMask.
    static void CheckServerName(const QString& AName, const QString& AMask);
    void ExtractArchive(const QString& AArchive, const QString& AFolder);

    TUpdateHost& FHost;
    Platform::TTransferLimits FLimits;
    IXMLUpdateInfo FUpdateInfo;
    QString FUpdateVersion;
    QString FUpdateFileName;
    QString FUpdateDestFileName;
};
