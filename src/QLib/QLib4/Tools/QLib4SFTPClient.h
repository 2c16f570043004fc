#pragma once
// The SFTP session to the lab's server. The server is accepted only when its
// host key has the fingerprint that came with the lab's configuration; only
// then is the password sent. Offers the remote file operations of the order
// upload and a resumable upload in 32768-byte steps that keeps many writes in
// flight, and on a link with a long round trip spreads them over several
// SFTP channels of the one connection, so that the server's window per
// channel does not set the pace.
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStreams.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace QLib4SFTPClient {

// Every failure of the connection, the login, the host-key check or a remote
// operation.
FX_DECLARE_EXCEPTION(ESFTPError, Exception)

class TQLSFTPClient;

// Called once per uploaded step with the remote offset reached and the size of
// the stream. An exception thrown by the handler aborts the upload.
using TProgressEvent = std::function<void(TQLSFTPClient* Sender, int64_t ACurrent, int64_t ATotal)>;

// Open modes of a remote file: the flags of the SFTP protocol.
enum TQLSFTPOpenMode : uint32_t {
    foRead = 0x01,
    foWrite = 0x02,
    foAppend = 0x04,
    foCreate = 0x08,
    foTruncate = 0x10,
    foExclusive = 0x20,
};
using TQLSFTPOpenModes = uint32_t;

// The attributes a remote entry may carry; absent ones keep their flag off.
struct TQLSFTPFileAttributes {
    bool HasSize = false;
    int64_t Size = 0;
    bool HasPermissions = false;
    uint32_t Permissions = 0;
    bool HasTimes = false;
    uint32_t AccessTime = 0;   // seconds since 1970, UTC
    uint32_t ModifyTime = 0;
    bool IsFolder() const { return HasPermissions && (Permissions & 0170000u) == 0040000u; }
};

// An open remote file. Valid until FileClose or the end of its session.
class TQLSFTPHandle {
public:
    TQLSFTPHandle() = default;
    bool Valid() const { return !FHandle.isEmpty(); }

private:
    friend class TQLSFTPClient;
    QByteArray FHandle;
    uint64_t FSessionId = 0;
};

// One entry of a remote folder.
class TQLFileInfo {
public:
    TQLFileInfo(const QString& AName, bool AIsFolder, int64_t ASize)
        : FName(AName), FIsFolder(AIsFolder), FSize(ASize) {}
    const QString& Name() const { return FName; }
    bool IsFolder() const { return FIsFolder; }
    int64_t Size() const { return FSize; }   // -1 when the server sent none

private:
    QString FName;
    bool FIsFolder;
    int64_t FSize;
};

class TQLSFTPSession;

class TQLSFTPClient {
public:
    // AServerKey: "aa:bb:..." (MD5 of the host key, 16 lower-case hex pairs)
    // or "SHA256:<base64>". The key storage is not used: a host key is
    // accepted by its fingerprint and nothing else.
    TQLSFTPClient(const QString& AHost, const QString& AUser, const QString& APassword,
                  const QString& AServerKey, const QString& AKeyStoragePath = QString(),
                  const QString& AKeyStoragePW = QString());
    ~TQLSFTPClient();
    TQLSFTPClient(const TQLSFTPClient&) = delete;
    TQLSFTPClient& operator=(const TQLSFTPClient&) = delete;

    // Connection settings; change them before Open.
    int Port() const { return FPort; }
    void SetPort(int AValue) { FPort = AValue; }
    // The host-key type that the fingerprint belongs to ("ssh-rsa",
    // "ssh-ed25519", "ecdsa-sha2-nistp256", ...). Only that type is
    // negotiated, so a server with several keys shows the one we know.
    // Empty lets the library choose.
    const QString& ServerKeyType() const { return FServerKeyType; }
    void SetServerKeyType(const QString& AValue) { FServerKeyType = AValue; }
    // Upper bound for every blocking network call.
    int TimeoutMs() const { return FTimeoutMs; }
    void SetTimeoutMs(int AValue) { FTimeoutMs = AValue; }

    const QString& Host() const { return FHost; }
    const QString& User() const { return FUser; }
    const QString& ServerKey() const { return FServerKey; }

    bool Open();
    void Close();
    bool Active() const;

    // False when the server says the path is not there; a broken connection
    // fails instead, as it proves nothing either way.
    bool FileExists(const QString& AFileName);
    bool DirectoryExists(const QString& APath);   // any existing entry, a file as well
    int64_t FileSize(const QString& AFileName);
    int64_t FileSize(const TQLSFTPHandle& AHandle);
    TDateTime FileModifyTime(const QString& AFileName);
    TDateTime FileModifyTime(const TQLSFTPHandle& AHandle);
    TDateTime FileAccessTime(const QString& AFileName);
    TDateTime FileAccessTime(const TQLSFTPHandle& AHandle);
    TQLSFTPFileAttributes GetAttributes(const QString& AFileName);
    void CreateDir(const QString& ADir);
    bool Rename(const QString& AOldName, const QString& ANewName);
    // False when the server refused or the connection failed.
    bool FileDelete(const QString& AFileName);
    QString GetCurrentDir();
    void SetCurrentDir(const QString& ADir);   // always fails

    // Resumable upload of AStream into FileName. Resumes at the smaller of
    // APosition and the remote size when the remote bytes before that point
    // are the stream's; a remote file longer than the stream, one whose
    // fresh start was never confirmed, or one that differs is replaced from
    // 0. APosition ends at the stream's size; the remote size is checked.
    bool FileUpload(const QString& AFileName, TStream* AStream, int64_t& APosition);
    bool FileUpload(const QString& ASourceFileName, const QString& ADestinationFileName,
                    int64_t& APosition);
    // Whole remote file into a local one, replacing it (written beside and
    // renamed, so a failure leaves the old file).
    void FileDownload(const QString& ASource, const QString& ADestination);
    void FileCopy(const QString& ASource, const QString& ADestination)
    {
        FileDownload(ASource, ADestination);
    }
    // Appends AText and CR LF in Windows-1252, creating the file when missing.
    void AppendTextToFile(const QString& AFileName, const QString& AText);

    TQLSFTPHandle FileOpen(const QString& AFileName, TQLSFTPOpenModes AModes,
                           const TQLSFTPFileAttributes& AAttributes = TQLSFTPFileAttributes());
    void FileClose(TQLSFTPHandle& AHandle);
    // Reads up to ASize bytes from the start of the file.
    int32_t FileRead(const TQLSFTPHandle& AHandle, void* ABuffer, int32_t ASize);
    // 0 when the file does not exist.
    int32_t FileRead(const QString& AFileName, void* ABuffer, int32_t ASize);
    // Writes ASize bytes at the start of the file.
    void FileWrite(const TQLSFTPHandle& AHandle, const void* ABuffer, int32_t ASize);
    // A missing file is left alone.
    void FileWrite(const QString& AFileName, const void* ABuffer, int32_t ASize);

    // The entries of one remote folder but "." and "..".
    std::vector<TQLFileInfo> ReadFolder(const QString& APath);
    // Remote listings: files (or folders, with a trailing "/") whose name
    // matches AFilter, relative to ARoot or with ARoot in front
    // (fmAbsPath), walking subfolders with fmSubDir. Appended to
    // AListToAppend when given (fmAppend is not needed for that), else a
    // new list.
    IQLStrings GetFileNameList(const QString& ARoot, const QString& AFilter, TFillModes AMode,
                               IQLStrings AListToAppend = nullptr);
    IQLStrings GetFolderNameList(const QString& ARoot, const QString& AFilter, TFillModes AMode,
                                 IQLStrings AListToAppend = nullptr);

    const TProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(const TProgressEvent& AValue) { FOnProgress = AValue; }
    // Called while a request or the opening handshake waits for the
    // server, about every 10 ms; the connection must not be used from
    // inside it. An exception thrown by it ends the wait and leaves the
    // connection broken.
    const std::function<void()>& OnWait() const { return FOnWait; }
    void SetOnWait(const std::function<void()>& AValue);
    // From another thread: cuts the connection, so that a request blocked
    // in it (a write to a server that takes nothing more) fails at once.
    void Interrupt();
    // Remote offset after the last step written by the running or last upload.
    int64_t FilePos() const { return FFilePos; }
    // Where the running or last upload really started: the resume point it
    // accepted, 0 for a fresh start.
    int64_t UploadStart() const { return FUploadStart; }
    // The remote file of a fresh start whose truncating open was not
    // confirmed; its bytes are somebody else's. Empty otherwise.
    const QString& FreshPending() const { return FFreshPending; }
    // Text of the failure that ended the last upload write; empty otherwise.
    const QString& ErrorMsg() const { return FErrorMsg; }

private:
    TQLSFTPSession& Session();
    void CheckHandle(const TQLSFTPHandle& AHandle) const;
    // The attributes of the open file behind AHandle.
    TQLSFTPFileAttributes AttributesOf(const TQLSFTPHandle& AHandle);
    IQLStrings List(const QString& ARoot, const QString& AFilter, TFillModes AMode,
                    IQLStrings AListToAppend, bool AFolders);
    void Walk(const QString& ARoot, const QString& ARel, const QString& AFilter,
              TFillModes AMode, bool AFolders, TStringList& AList);
    void UploadSteps(const QString& AFileName, const QByteArray& AHandle, TStream* AStream,
                     int64_t ATotal);

    QString FHost, FUser, FPassword;
    QString FServerKey;
    QString FKeyStoragePath, FKeyStoragePW;
    QString FServerKeyType = QStringLiteral("ssh-rsa");
    int FPort = 22;
    int FTimeoutMs = 30000;
    std::unique_ptr<TQLSFTPSession> FSession;
    // The session's socket, for Interrupt; changed with the session, under
    // the lock, so that no other file's descriptor is ever cut.
    std::mutex FSocketLock;
    int FSocket = -1;
    void DropSession();
    TProgressEvent FOnProgress;
    std::function<void()> FOnWait;
    bool FAbort = false;
    int64_t FFilePos = 0;
    int64_t FUploadStart = 0;
    qint64 FRoundTripNs = 0;   // of the last upload's first request
    QString FErrorMsg;
    // The remote file of a fresh upload whose truncating open is not yet
    // confirmed: it holds somebody else's bytes and is never resumed.
    QString FFreshPending;
};

// "aa:bb:..." of the 16 bytes of an MD5 digest (lower case).
QString MD5Fingerprint(const QByteArray& AKeyBlob);
// "SHA256:" and the digest in base64 without padding, as OpenSSH shows it.
QString SHA256Fingerprint(const QByteArray& AKeyBlob);

}   // namespace QLib4SFTPClient
