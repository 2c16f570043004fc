#pragma once
// The lab's barcode projects on its FTP server: the start-up synchronises
// the local copies in UserDataPath + "BarcodeTemp/" with the server's
// index; on request one project file is fetched directly, or its cards
// PDF is printed or saved. What it needs of the application comes through
// TFtpBarcodeHost, so it runs alone in a test.
//
// Names on the server are sent as UTF-8; the index is read as UTF-8 when it
// is valid UTF-8, else as Windows-1252.
#include "Data/XMLFXBarcodeProjectV2.h"
#include "Platform/NetTransfer.h"
#include "QLib/QLib4/Common/QLib4Log.h"
#include "Settings/SettingFtpBarcode.h"
#include <QIODevice>
#include <QStringList>
#include <memory>

class QPrinter;

class TFtpBarcodeHost {
public:
    virtual ~TFtpBarcodeHost() = default;
    // Ends in "/".
    virtual QString UserDataPath() const = 0;
    virtual bool DisableBarcodeUpdate() const = 0;
    virtual bool LokalBarcodeTest() const = 0;
    virtual bool DeleteBarcodeData() const = 0;
    virtual TQLLog* WarningLog() const = 0;
    virtual void ShowSplash(const QString& ACaption) = 0;
    virtual void HideSplash() = 0;
    virtual void SplashMessage(const QString& AText) = 0;
    // Called while a transfer runs; by default it processes pending events.
    virtual void KeepAlive();
    // The save dialog; AFilter in the form "PDF-Datei|*.pdf". Empty when
    // cancelled. By default Qt's file dialog.
    virtual QString AskSaveFileName(const QString& ATitle, const QString& AFilter, const QString& ADefaultExt);
    // The printer dialog; false when cancelled. By default Qt's print dialog.
    virtual bool AskPrinter(QPrinter& APrinter);
    // Whether the desktop has a program for PDF files, and handing a file to
    // it; by default the desktop's registry of default programs.
    virtual bool HasPdfProgram() const;
    virtual bool OpenPdf(const QString& AFileName);
};

class TFotavexFtpBarcode {
public:
    TFotavexFtpBarcode(TSettingFtpBarcode& ASetting, TFtpBarcodeHost& AHost);
    ~TFotavexFtpBarcode();

    // The full names of the local barcode-project files, filled at start.
    const QStringList& BCAuftragList() const { return FBCAuftragList; }
    QString LocalFolder() const { return FHost.UserDataPath() + QStringLiteral("BarcodeTemp/"); }

    // The start-up step: synchronises when the access is enabled; any
    // failure switches the access off for this run.
    void InitFtpBarcode();

    void FtpConnect();
    void FtpDisconnect();
    // Fetches "FXBarcode/" + AName into ADest.
    void FtpGetFile(const QString& AName, QIODevice& ADest);
    void FtpSyncBarcodeProjects();
    // The server's index, one path below "FXBarcode/" a line, trimmed, "\"
    // read as "/", empty lines dropped.
    static QStringList IndexLines(const QByteArray& AIndex);
    // A line of the index that may be fetched: a relative path without ".."
    // whose file name is a barcode project's.
    static bool IsIndexEntry(const QString& ALine);

    XMLFXBarcodeProjectV2::IXMLFXBarcodeProject LoadBCProject(const QString& APath);
    void PrintBarcode(const QString& APath, const QString& APrjID);
    void SaveBarcode(const QString& APath, const QString& APrjID);

    // Shorter time-outs and pauses for tests.
    void SetTimeoutSec(long ASeconds) { FTimeoutSec = ASeconds; }
    void SetIndexRetryPauseMs(int AMs) { FIndexRetryPauseMs = AMs; }
    // At most this many project files are fetched by one synchronisation;
    // tests lower it.
    void SetMaxFetchedFiles(int ACount) { FMaxFetchedFiles = ACount; }

private:
    QByteArray FetchCards(const QString& APath, const QString& APrjID);
    // Connects, runs AWork, disconnects on every way out.
    template <class F>
    auto InSession(F AWork);

    TSettingFtpBarcode& FSetting;
    TFtpBarcodeHost& FHost;
    std::unique_ptr<Platform::TFtpSession> FftpBCClient;
    QStringList FBCAuftragList;
    long FTimeoutSec = 15;
    int FIndexRetryPauseMs = 500;
    int FMaxFetchedFiles = 500;
};
