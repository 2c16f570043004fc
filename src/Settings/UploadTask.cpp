/*
 * Layers the SFTP upload tasks: host, user and password pass through the constructors to
 * TSFTPClientTask, while the levels above it keep the folder names and options. Open climbs the
 * same chain by reference, so a base class's decision to skip reaches the caller. TFileUploadTask
 * stands apart, derived straight from TQLTask. Its retry timing lives in two file-wide variables
 * shared by all its instances.
 */
#include "Settings/UploadTask.h"

TSFTPClientTask::TSFTPClientTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                                 const QString& APassword)
    : TCustomOrderTask(AParent), FHost(AHost), FUserName(AUserName), FPassword(APassword)
{
}

TSFTPClientTask::~TSFTPClientTask() = default;

void TSFTPClientTask::SetServerKey(const QString& AFingerprint, const QString& AKeyType)
{
    FServerKey = AFingerprint;
    FServerKeyType = AKeyType;
}

void TSFTPClientTask::Log(const QString& AMsg) { FLogList.append(AMsg); }
void TSFTPClientTask::ReConnect() {}
void TSFTPClientTask::Connect() {}
// Destroys the client if there is one; with none, reset does nothing, so a repeated call does no
// harm.
void TSFTPClientTask::Disconnect() { FSFTPClient.reset(); }
void TSFTPClientTask::Open(bool& ASkip) { TCustomOrderTask::Open(ASkip); }
// Releases the client as soon as the run is over instead of holding it until the task is
// destroyed.
void TSFTPClientTask::AfterExecute() { Disconnect(); }

// ADstFolderName is expected without a closing slash, as one is appended unconditionally: "4711"
// becomes "4711/".
TCustomUploadTask::TCustomUploadTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                                     const QString& APassword, bool ATestMode,
                                     const QString& ADstFolderName, bool AEnableLog)
    : TSFTPClientTask(AParent, AHost, AUserName, APassword), FTestMode(ATestMode),
      FDstFolderName(ADstFolderName + QLatin1Char('/')), FEnableLog(AEnableLog)
{
}

QString TCustomUploadTask::MakeBasisPath(const QString& ACurrentDir, bool) { return ACurrentDir; }
void TCustomUploadTask::Open(bool& ASkip) { TSFTPClientTask::Open(ASkip); }
void TCustomUploadTask::DetermineBasisPath() {}

// The upload folder is built from the argument, not from FDstFolderName, which already ends in a
// slash: "4711" gives "4711.Upload/", a sibling of "4711/" and not a folder inside it.
TCheckUploadTask::TCheckUploadTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                                   const QString& APassword, bool ATestMode,
                                   const QString& ADstFolderName)
    : TCustomUploadTask(AParent, AHost, AUserName, APassword, ATestMode, ADstFolderName, false),
      FUploadFolderName(ADstFolderName + QStringLiteral(".Upload/"))
{
}

void TCheckUploadTask::Open(bool& ASkip) { TCustomUploadTask::Open(ASkip); }
void TCheckUploadTask::CheckFolderExists() {}

TUploadTask::TUploadTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                         const QString& APassword, bool ATestMode, const QString& ADstFolderName,
                         bool AEnableLog, const QString& ASrcZipFileName, bool AReload)
    : TCustomUploadTask(AParent, AHost, AUserName, APassword, ATestMode, ADstFolderName, AEnableLog),
      FSrcZipFileName(ASrcZipFileName), FUploadFolderName(ADstFolderName + QStringLiteral(".Upload/")),
      FReload(AReload)
{
}

void TUploadTask::Open(bool& ASkip) { TCustomUploadTask::Open(ASkip); }
void TUploadTask::HandleError(QString& AMsg, TErrorMode& AErrorMode) { TCustomUploadTask::HandleError(AMsg, AErrorMode); }
// Keep the call to the base class when adding work here, since the client is released further up
// the chain.
void TUploadTask::AfterExecute() { TCustomUploadTask::AfterExecute(); }
void TUploadTask::InitConnection() {}
void TUploadTask::FinishUpload() {}

static int GPauseUnitMs = 1000;
static int GAttempts = 6;

TFileUploadTask::TFileUploadTask(TQLTask* AParent, const QString& ASrcFileName, bool AReload)
    : TQLTask(AParent), FSrcFileName(ASrcFileName), FReload(AReload)
{
}

TUploadTask* TFileUploadTask::UploadTask() const { return nullptr; }
QLib4SFTPClient::TQLSFTPClient* TFileUploadTask::SFTPClient() const { return nullptr; }
// Takes effect for all file upload tasks at once and lasts until ResetRetryTiming; the values are
// stored without a range check.
void TFileUploadTask::SetRetryTiming(int APauseUnitMs, int AAttempts) { GPauseUnitMs = APauseUnitMs; GAttempts = AAttempts; }
// Repeats the initial values of the two variables, so a new default has to be entered in both
// places.
void TFileUploadTask::ResetRetryTiming() { GPauseUnitMs = 1000; GAttempts = 6; }
int TFileUploadTask::PauseUnitMs() { return GPauseUnitMs; }
int TFileUploadTask::Attempts() { return GAttempts; }
void TFileUploadTask::Open(bool& ASkip) { TQLTask::Open(ASkip); }
void TFileUploadTask::Close() {}
void TFileUploadTask::ExecuteChildren() {}
void TFileUploadTask::DoProgress(int64_t, int64_t) {}
