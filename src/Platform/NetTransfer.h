#pragma once
// HTTP downloads and FTP sessions through libcurl. Every transfer has a
// connect time-out and a low-speed time-out, so a server that stalls ends
// the transfer instead of the program. User name and password go through
// the library's own options and never into an address, so no log or error
// text can carry them.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

namespace Platform {

struct TTransferLimits {
    long ConnectTimeoutSec = 15;
    // A transfer slower than one byte per second for this long is ended.
    long LowSpeedTimeSec = 30;
    // The largest body taken into memory.
    qint64 MaxBytes = qint64(1) << 30;
};

// Called again and again while a transfer runs (a place to keep the
// window alive); never from another thread than the one transferring.
using TTransferProgress = std::function<void()>;

struct THttpResult {
    bool Ok = false;      // the request got an answer (any status)
    long Status = 0;      // the HTTP status of that answer
    QString Error;        // the client's message when not Ok
};

// GET of AUrl ("http://" or "https://"; no redirect is followed) into ABody.
THttpResult HttpGet(const QString& AUrl, QByteArray& ABody, const TTransferLimits& ALimits = {},
                    const TTransferProgress& AProgress = {});

// The server part of a URL: "http://" is put in front of an address
// without a scheme; "http://" and "https://" stay.
QString WithHttpScheme(const QString& AAddress);

// One FTP session: connect and log in, any number of binary transfers in
// passive mode over the same control connection, quit.
class TFtpSession {
public:
    struct TOptions {
        // "host", "host:port", "ftp://host[:port]", or "ftps://host[:port]"
        // for explicit TLS (required then, never dropped to plain text).
        QString Server;
        QString User;
        QString Password;
        int KeepAliveSecs = 0;
        long TimeoutSec = 15;
    };

    TFtpSession();
    ~TFtpSession();
    TFtpSession(const TFtpSession&) = delete;
    TFtpSession& operator=(const TFtpSession&) = delete;

    bool Connect(const TOptions& AOptions, QString* AError);
    bool Connected() const;
    // Fetches ARemotePath (relative to the login folder, parts joined by
    // "/", sent as UTF-8) into ADest. False with the client's message when
    // the transfer failed; ADest may then hold part of the file.
    bool Get(const QString& ARemotePath, QIODevice& ADest, QString* AError);
    // Sends QUIT and closes the connection.
    void Quit();

    void SetProgress(const TTransferProgress& AProgress) { FProgress = AProgress; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    TTransferProgress FProgress;
};

}   // namespace Platform
