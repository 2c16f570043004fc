#pragma once
// The upload of an online order to the lab's SFTP server. The package is
// written into a staging folder "<name>.Upload/" and renamed to its final
// name only when the zip is complete on the server, so the lab never picks
// up half a package. An interrupted upload resumes at the size the server
// already holds; failed attempts are repeated after growing pauses. Every
// event goes into an upload log beside the zip, which is itself sent at the
// end.
//
// The final rename is the one step whose answer may be lost after the
// server did it (the program's end, a time-out). So the program records
// beside the zip that it asks for the rename before it asks, and decides
// from the server's folders: a staging folder gone after the rename was
// asked, or the zip whole in the final folder when an upload is resumed,
// is the delivered package, booked and never sent again.
//
// The host key expected of the server (its fingerprint and key type) comes
// with the lab's configuration (TSettingLab: HostKeyFingerprint,
// HostKeyType); the task reads it from the application object when one
// exists. A host text "name:port" selects a port other than 22.
#include "QLib/QLib4/Tools/QLib4SFTPClient.h"
#include "Order/OrderTask.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class TUploadTask;
class TFileUploadTask;

// A task that holds one SFTP session to the lab's server and an event log.
class TSFTPClientTask : public TCustomOrderTask {
public:
    TSFTPClientTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                    const QString& APassword);
    ~TSFTPClientTask() override;

    const QString& Host() const { return FHost; }
    const QString& UserName() const { return FUserName; }
    const QString& Password() const { return FPassword; }
    // nullptr before the first connection and after a disconnect.
    QLib4SFTPClient::TQLSFTPClient* SFTPClient() const { return FSFTPClient.get(); }
    const QStringList& LogList() const { return FLogList; }
    // Empty: the log is kept in memory only.
    const QString& LogFileName() const { return FLogFileName; }

    // The host key the server must show; taken from the lab's configuration
    // when the task is made, changed here only before the connection.
    const QString& ServerKey() const { return FServerKey; }
    const QString& ServerKeyType() const { return FServerKeyType; }
    void SetServerKey(const QString& AFingerprint, const QString& AKeyType);
    // Upper bound of every blocking network call of the session.
    int TimeoutMs() const { return FTimeoutMs; }
    void SetTimeoutMs(int AValue) { FTimeoutMs = AValue; }

    // Appends a stamped line to the log and, when a log file is named,
    // replaces that file with the whole log.
    void Log(const QString& AMsg);
    using TQLCustomTask::Log;
    // A new session in place of the old one.
    void ReConnect();
    void Connect();
    void Disconnect();
    // A Cancel reaches a task only with its reports, and a server that
    // stays silent brings none: the waits report from the running step now
    // and then (GUI thread only). Raises the user's abort.
    void AskForCancel();

protected:
    void Open(bool& ASkip) override;
    void AfterExecute() override;

    QString FHost;
    QString FUserName;
    QString FPassword;
    QString FServerKey;
    QString FServerKeyType;
    int FTimeoutMs = 30000;
    std::unique_ptr<QLib4SFTPClient::TQLSFTPClient> FSFTPClient;
    QStringList FLogList;
    QString FLogFileName;
    // The progress handler every new session of this task gets.
    QLib4SFTPClient::TProgressEvent FClientProgress;
    uint32_t FLastCancelAsk = 0;
    bool FCancelAsked = false;
    // While set, no report asks the window for a Cancel: a step that must
    // learn its outcome from the server first (the final rename).
    bool FCancelDeferred = false;
    friend class TFileUploadTask;
};

// The remote base folder and the package's final folder name.
class TCustomUploadTask : public TSFTPClientTask {
public:
    TCustomUploadTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                      const QString& APassword, bool ATestMode, const QString& ADstFolderName,
                      bool AEnableLog);

    // Ends in "/".
    const QString& BasisPath() const { return FBasisPath; }
    bool TestMode() const { return FTestMode; }
    // The final folder's name followed by "/".
    const QString& DstFolderName() const { return FDstFolderName; }
    bool EnableLog() const { return FEnableLog; }

    // The base folder below the login folder the server reports.
    static QString MakeBasisPath(const QString& ACurrentDir, bool ATestMode);

protected:
    void Open(bool& ASkip) override;
    void DetermineBasisPath();

    QString FBasisPath;
    bool FTestMode;
    QString FDstFolderName;
    bool FEnableLog;
};

// Asks, before a package is built, whether one of that name is already on
// the server and the user wants to send it again.
class TCheckUploadTask : public TCustomUploadTask {
public:
    TCheckUploadTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                     const QString& APassword, bool ATestMode, const QString& ADstFolderName);

    const QString& UploadFolderName() const { return FUploadFolderName; }
    // The user does not want to send the package again.
    bool AbortUpload() const { return FAbortUpload; }

protected:
    void Open(bool& ASkip) override;
    void CheckFolderExists();

    QString FUploadFolderName;
    bool FAbortUpload = false;
};

// Sends one zip into the staging folder, then renames the folder to its
// final name.
class TUploadTask : public TCustomUploadTask {
public:
    TUploadTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                const QString& APassword, bool ATestMode, const QString& ADstFolderName,
                bool AEnableLog, const QString& ASrcZipFileName, bool AReload);

    const QString& SrcZipFileName() const { return FSrcZipFileName; }
    // The staging folder's name; the final one after success.
    const QString& UploadFolderName() const { return FUploadFolderName; }
    bool Reload() const { return FReload; }
    // The resumed upload found the package delivered by an earlier run and
    // sent nothing.
    bool FoundDelivered() const { return FFoundDelivered; }
    // The local record that the final rename of AZipFileName's package was
    // asked for; it goes with the zip once the order is booked.
    static QString RenameNoteFileName(const QString& AZipFileName);

protected:
    void Open(bool& ASkip) override;
    void HandleError(QString& AMsg, TErrorMode& AErrorMode) override;
    void AfterExecute() override;
    void InitConnection();
    void FinishUpload();
    // Whether an earlier run asked for the final rename of this very zip.
    bool RenameWasAsked() const;
    void NoteRenameAsked();

    QString FSrcZipFileName;
    QString FUploadFolderName;
    bool FReload;
    bool FFoundDelivered = false;
    // The lab took the delivered package's folder: no log goes after it.
    bool FFinalFolderGone = false;
};

// One local file into the upload task's current remote folder, with
// resume and repeated attempts.
class TFileUploadTask : public TQLTask {
public:
    TFileUploadTask(TQLTask* AParent, const QString& ASrcFileName, bool AReload);

    const QString& SrcFileName() const { return FSrcFileName; }
    const QString& DstFileName() const { return FDstFileName; }
    bool Reload() const { return FReload; }
    const QString& FileName() const { return FFileName; }
    const QString& Caption() const { return FCaption; }
    // The enclosing upload task and its session.
    TUploadTask* UploadTask() const;
    QLib4SFTPClient::TQLSFTPClient* SFTPClient() const;

    // Six attempts with pauses of 2, 8, 32, 128 and 512 steps of one
    // second. Tests shorten the step and may lower the number of attempts;
    // ResetRetryTiming restores both.
    static void SetRetryTiming(int APauseUnitMs, int AAttempts);
    static void ResetRetryTiming();
    static int PauseUnitMs();
    static int Attempts();

protected:
    void Open(bool& ASkip) override;
    void Close() override;
    void ExecuteChildren() override;
    void DoProgress(int64_t ACurrent, int64_t ATotal);
    static void Pause(int AMs);
    void Transfer(QLib4SFTPClient::TQLSFTPClient* AClient, TStream* AStream, int64_t& APosition);

    QString FSrcFileName;
    QString FDstFileName;
    bool FReload;
    QString FFileName;
    QString FCaption;
    uint32_t FLastNameTick = 0;
    bool FHaveNameTick = false;
};
