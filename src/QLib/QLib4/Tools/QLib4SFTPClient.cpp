#include "QLib/QLib4/Tools/QLib4SFTPClient.h"
#include "QLib/QLib4/Tools/QLib4SFTPReply.h"

#include "QLib/RTL/RtlFileMask.h"
#include "QLib/RTL/RtlWin1252.h"
#include "QLib/RTL/RtlSaveFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>

#include <libssh/libssh.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <exception>

#include <QThread>

namespace QLib4SFTPClient {

namespace {

using namespace Reply;

constexpr int64_t kStep = 32768;               // one progress step of the upload
constexpr int kMaxInFlight = 64;               // per channel: 2 MiB, as OpenSSH's sftp
constexpr int64_t kReadBlock = 1024 * 1024;    // read from the stream in large blocks
constexpr uint32_t kMaxPacket = 1024 * 1024;   // longer replies are hostile
constexpr uint32_t kReadChunk = 32768;

std::atomic<uint64_t> GSessionCounter{0};

class TPacketWriter {
public:
    explicit TPacketWriter(uint8_t AType)
    {
        FData.reserve(64);
        FData.append(4, '\0');
        FData.append(char(AType));
    }
    TPacketWriter& U32(uint32_t v)
    {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        FData.append(b, 4);
        return *this;
    }
    TPacketWriter& U64(uint64_t v)
    {
        U32(uint32_t(v >> 32));
        return U32(uint32_t(v));
    }
    TPacketWriter& Str(const QByteArray& s)
    {
        U32(uint32_t(s.size()));
        FData.append(s);
        return *this;
    }
    TPacketWriter& Str(const char* AData, int64_t ALen)
    {
        U32(uint32_t(ALen));
        FData.append(AData, ALen);
        return *this;
    }
    TPacketWriter& Attrs(const TQLSFTPFileAttributes& a)
    {
        uint32_t flags = 0;
        if (a.HasSize)
            flags |= ATTR_SIZE;
        if (a.HasPermissions)
            flags |= ATTR_PERMISSIONS;
        if (a.HasTimes)
            flags |= ATTR_ACMODTIME;
        U32(flags);
        if (a.HasSize)
            U64(uint64_t(a.Size));
        if (a.HasPermissions)
            U32(a.Permissions);
        if (a.HasTimes) {
            U32(a.AccessTime);
            U32(a.ModifyTime);
        }
        return *this;
    }
    QByteArray& Finish()
    {
        const uint32_t len = uint32_t(FData.size() - 4);
        FData[0] = char(len >> 24);
        FData[1] = char(len >> 16);
        FData[2] = char(len >> 8);
        FData[3] = char(len);
        return FData;
    }

private:
    QByteArray FData;
};

TDateTime UnixToDateTime(uint32_t ASeconds)
{
    return RtlDateTime::FromQDateTime(QDateTime::fromSecsSinceEpoch(ASeconds).toLocalTime());
}

QString HostKeyMethods(const QString& AType)
{
    // RSA keys sign with SHA-2 on current servers; "ssh-rsa" (SHA-1) stays
    // last for old ones.
    if (AType == QLatin1String("ssh-rsa"))
        return QStringLiteral("rsa-sha2-512,rsa-sha2-256,ssh-rsa");
    return AType;
}

}   // namespace

QString MD5Fingerprint(const QByteArray& AKeyBlob)
{
    const QByteArray d = QCryptographicHash::hash(AKeyBlob, QCryptographicHash::Md5).toHex();
    QString s;
    for (int i = 0; i < d.size(); i += 2) {
        if (i)
            s += QLatin1Char(':');
        s += QLatin1String(d.constData() + i, 2);
    }
    return s;
}

QString SHA256Fingerprint(const QByteArray& AKeyBlob)
{
    return QStringLiteral("SHA256:")
           + QString::fromLatin1(QCryptographicHash::hash(AKeyBlob, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::OmitTrailingEquals));
}

// One SSH connection with its SFTP channel. Any failure of the transport
// marks the session broken; the client then reports itself inactive.
// How long a read waits before the waiter gets a turn.
constexpr int kWaitSliceMs = 10;

class TQLSFTPSession {
public:
    TQLSFTPSession(const QString& AHost, int APort, int ATimeoutMs)
        : FHost(AHost), FPort(APort), FTimeoutMs(std::max(ATimeoutMs, 1)),
          FId(++GSessionCounter)
    {
    }
    ~TQLSFTPSession() { Disconnect(); }

    uint64_t Id() const { return FId; }
    bool Alive() const
    {
        return FSession && FChannel && !FBroken && ssh_is_connected(FSession)
               && ssh_channel_is_open(FChannel) && !ssh_channel_is_eof(FChannel);
    }

    void Connect(const QString& AUser, const QString& APassword, const QString& AServerKey,
                 const QString& AKeyType)
    {
        FSession = ssh_new();
        if (!FSession)
            throw ESFTPError(QStringLiteral("SSH-Sitzung konnte nicht angelegt werden."));
        const QByteArray host = FHost.toUtf8();
        const QByteArray user = AUser.toUtf8();
        const unsigned int port = unsigned(FPort);
        const long timeoutSec = std::max<long>(1, (FTimeoutMs + 999) / 1000);
        const int yes = 1;
        const bool no = false;
        const int nolog = SSH_LOG_NOLOG;
        ssh_options_set(FSession, SSH_OPTIONS_LOG_VERBOSITY, &nolog);
        // Neither the user's ssh configuration nor any known_hosts file takes
        // part: the configured fingerprint alone decides.
        ssh_options_set(FSession, SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_options_set(FSession, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
        ssh_options_set(FSession, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
        ssh_options_set(FSession, SSH_OPTIONS_HOST, host.constData());
        ssh_options_set(FSession, SSH_OPTIONS_PORT, &port);
        ssh_options_set(FSession, SSH_OPTIONS_USER, user.constData());
        ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT, &timeoutSec);
        ssh_options_set(FSession, SSH_OPTIONS_NODELAY, &yes);
        ssh_options_set(FSession, SSH_OPTIONS_COMPRESSION, "no");
        // AES-GCM runs on the processor's AES instructions.
        ssh_options_set(FSession, SSH_OPTIONS_CIPHERS_C_S,
                        "aes128-gcm@openssh.com,aes256-gcm@openssh.com,"
                        "chacha20-poly1305@openssh.com,aes128-ctr,aes256-ctr");
        if (!AKeyType.isEmpty()) {
            const QByteArray methods = HostKeyMethods(AKeyType).toLatin1();
            if (ssh_options_set(FSession, SSH_OPTIONS_HOSTKEYS, methods.constData()) != SSH_OK)
                throw ESFTPError(
                    QStringLiteral("Unbekannter Typ des Server-Schlüssels: %1").arg(AKeyType));
        }
        // The handshake goes without blocking, in slices: a server that
        // takes the connection and then stays silent must not keep the
        // waiter (a cancel, the program's end) from its turns until the
        // time-out. A waiter that raises leaves a handshake half done.
        ssh_set_blocking(FSession, 0);
        QElapsedTimer clock;
        clock.start();
        auto again = [&](bool APending) {
            if (!APending)
                return false;
            if (clock.elapsed() >= FTimeoutMs)
                Fail(QStringLiteral("Zeitüberschreitung bei der Verbindung zu %1.").arg(FHost));
            QThread::usleep(500);
            if (OnWait)
                Waited();
            return true;
        };
        int rc = SSH_OK;
        while (again((rc = ssh_connect(FSession)) == SSH_AGAIN)) {
        }
        if (rc != SSH_OK)
            throw ESFTPError(QStringLiteral("Verbindung zu %1:%2 fehlgeschlagen: %3")
                                 .arg(FHost)
                                 .arg(FPort)
                                 .arg(QString::fromUtf8(ssh_get_error(FSession))));

        CheckHostKey(AServerKey, AKeyType);

        const QByteArray pw = APassword.toUtf8();
        while (again((rc = ssh_userauth_password(FSession, nullptr, pw.constData())) == SSH_AUTH_AGAIN)) {
        }
        // A refusal comes as "denied"; an error is the connection failing.
        if (rc == SSH_AUTH_ERROR || !ssh_is_connected(FSession))
            throw ESFTPError(TransportError());
        if (rc != SSH_AUTH_SUCCESS)
            throw ESFTPError(QStringLiteral("Anmeldung als %1 auf %2 fehlgeschlagen.")
                                 .arg(AUser, FHost));

        FChannel = ssh_channel_new(FSession);
        if (FChannel) {
            while (again((rc = ssh_channel_open_session(FChannel)) == SSH_AGAIN)) {
            }
            if (rc == SSH_OK)
                while (again((rc = ssh_channel_request_subsystem(FChannel, "sftp")) == SSH_AGAIN)) {
                }
        }
        if (!FChannel || rc != SSH_OK)
            throw ESFTPError(QStringLiteral("SFTP auf %1 nicht verfügbar: %2")
                                 .arg(FHost, QString::fromUtf8(ssh_get_error(FSession))));
        ssh_set_blocking(FSession, 1);

        // INIT carries no request id; VERSION answers it.
        QByteArray init = TPacketWriter(FXP_INIT).U32(3).Finish();
        SendRaw(init);
        const QByteArray reply = ReadPacket();
        if (reply.isEmpty() || uint8_t(reply[0]) != FXP_VERSION)
            throw ESFTPError(QStringLiteral("Der Server %1 spricht kein SFTP.").arg(FHost));
        ReadLimits(reply);
    }

    // Bytes one WRITE may carry: what the server announced, else one step.
    int64_t MaxWrite() const { return FMaxWrite; }

    // Up to ACount further SFTP channels on this connection, each with its
    // own server process and flow-control window, opened side by side so
    // that a long round trip is paid once; returns how many the server gave.
    int OpenExtraChannels(int ACount)
    {
        std::vector<ssh_channel> fresh;
        for (int i = 0; i < ACount; ++i)
            if (ssh_channel c = ssh_channel_new(FSession))
                fresh.push_back(c);
        // 0 opening, 1 asking for the subsystem, 2 ready, -1 refused
        std::vector<int> state(fresh.size(), 0);
        ssh_set_blocking(FSession, 0);
        QElapsedTimer t, turn;
        t.start();
        turn.start();
        for (bool busy = true; busy && t.elapsed() < FTimeoutMs;) {
            busy = false;
            for (size_t i = 0; i < fresh.size(); ++i) {
                if (state[i] == 0) {
                    const int rc = ssh_channel_open_session(fresh[i]);
                    state[i] = rc == SSH_OK ? 1 : rc == SSH_ERROR ? -1 : 0;
                }
                if (state[i] == 1) {
                    const int rc = ssh_channel_request_subsystem(fresh[i], "sftp");
                    state[i] = rc == SSH_OK ? 2 : rc == SSH_ERROR ? -1 : 1;
                }
                busy = busy || state[i] == 0 || state[i] == 1;
            }
            if (busy) {
                QThread::usleep(200);
                if (OnWait && turn.elapsed() >= kWaitSliceMs) {
                    Waited();
                    turn.restart();
                }
            }
        }
        ssh_set_blocking(FSession, 1);
        const size_t first = FExtra.size() + 1;
        for (size_t i = 0; i < fresh.size(); ++i) {
            if (state[i] == 2) {
                FExtra.push_back(fresh[i]);
            } else {
                if (ssh_channel_is_open(fresh[i]))
                    ssh_channel_close(fresh[i]);
                ssh_channel_free(fresh[i]);
            }
        }
        if (!ssh_is_connected(FSession))
            Fail(TransportError());
        QByteArray init = TPacketWriter(FXP_INIT).U32(3).Finish();
        for (size_t ch = first; ch <= FExtra.size(); ++ch)
            SendRaw(init, int(ch));
        for (size_t ch = first; ch <= FExtra.size(); ++ch) {
            const QByteArray reply = ReadPacket(int(ch));
            if (reply.isEmpty() || uint8_t(reply[0]) != FXP_VERSION) {
                CloseExtraChannels();
                return 0;
            }
        }
        return int(FExtra.size() + 1 - first);
    }

    void CloseExtraChannels() noexcept
    {
        for (ssh_channel c : FExtra) {
            if (!FBroken && ssh_channel_is_open(c)) {
                ssh_channel_send_eof(c);
                ssh_channel_close(c);
            }
            ssh_channel_free(c);
        }
        FExtra.clear();
    }

    void Disconnect() noexcept
    {
        CloseExtraChannels();
        if (FChannel) {
            if (!FBroken && ssh_channel_is_open(FChannel)) {
                ssh_channel_send_eof(FChannel);
                ssh_channel_close(FChannel);
            }
            ssh_channel_free(FChannel);
            FChannel = nullptr;
        }
        if (FSession) {
            // A broken connection is just dropped: saying goodbye over it
            // would wait for the timeout once more.
            if (!FBroken && ssh_is_connected(FSession))
                ssh_disconnect(FSession);
            ssh_free(FSession);
            FSession = nullptr;
        }
    }

    // --- requests ---------------------------------------------------------
    uint32_t NextId() { return ++FNextId; }

    void Send(QByteArray& APacket, int AChannel = 0) { SendRaw(APacket, AChannel); }

    // Sends a request and waits for its reply.
    TReply Call(TPacketWriter& AWriter, int AChannel = 0)
    {
        QByteArray& p = AWriter.Finish();
        const uint32_t id = PacketId(p);
        SendRaw(p, AChannel);
        for (;;) {
            TReply r = ReadReply(AChannel);
            if (r.Id == id)
                return r;
            // A late answer to an abandoned request; nothing waits for it.
        }
    }

    TReply ReadReply(int AChannel = 0)
    {
        const QByteArray p = ReadPacket(AChannel);
        if (p.size() < 5)
            Fail(QStringLiteral("Ungültige Antwort des SFTP-Servers."));
        return ParseReply(p);
    }

    // True when a reply can be read without waiting.
    bool ReplyWaiting(int AChannel = 0)
    {
        return ssh_channel_poll(Channel(AChannel), 0) > 0;
    }

    [[noreturn]] void Fail(const QString& AMessage)
    {
        FBroken = true;
        throw ESFTPError(AMessage);
    }

    const QString& Host() const { return FHost; }
    int Socket() const { return FSession ? int(ssh_get_fd(FSession)) : -1; }
    int TimeoutMs() const { return FTimeoutMs; }

private:
    static uint32_t PacketId(const QByteArray& p)
    {
        const auto* b = reinterpret_cast<const uint8_t*>(p.constData() + 5);
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    }

    // A server that tells its limits takes writes far larger than a step;
    // each write costs it a request and an answer, which on a fast link
    // its single process pays for in throughput.
    void ReadLimits(const QByteArray& AVersion)
    {
        if (!ParseVersionOffersLimits(AVersion))
            return;
        TPacketWriter w(FXP_EXTENDED);
        w.U32(NextId()).Str(QByteArray("limits@openssh.com"));
        const TReply r = Call(w);
        if (r.Type != FXP_EXTENDED_REPLY)
            return;
        // Our replies are capped at kMaxPacket, and so are our requests.
        FMaxWrite = ParseLimitsMaxWrite(r.Body, kStep, int64_t(kMaxPacket) - 1024);
    }

    void CheckHostKey(const QString& AServerKey, const QString& AKeyType)
    {
        ssh_key key = nullptr;
        if (ssh_get_server_publickey(FSession, &key) != SSH_OK || !key)
            throw ESFTPError(
                QStringLiteral("Der Server %1 hat keinen Schlüssel gezeigt.").arg(FHost));
        char* b64 = nullptr;
        const int rc = ssh_pki_export_pubkey_base64(key, &b64);
        const QString type = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
        ssh_key_free(key);
        if (rc != SSH_OK || !b64)
            throw ESFTPError(
                QStringLiteral("Der Schlüssel des Servers %1 ist nicht lesbar.").arg(FHost));
        const QByteArray blob = QByteArray::fromBase64(QByteArray(b64));
        ssh_string_free_char(b64);

        const bool sha = AServerKey.startsWith(QLatin1String("SHA256:"));
        const QString print = sha ? SHA256Fingerprint(blob) : MD5Fingerprint(blob);
        if (AServerKey.isEmpty() || print != AServerKey
            || (!AKeyType.isEmpty() && type != AKeyType))
            throw ESFTPError(QStringLiteral("Der Schlüssel des Servers %1 stimmt nicht mit dem "
                                            "eingestellten Fingerabdruck überein.")
                                 .arg(FHost));
    }

    ssh_channel Channel(int AIndex) const
    {
        return AIndex <= 0 ? FChannel : FExtra.at(size_t(AIndex - 1));
    }

    void SendRaw(const QByteArray& AData, int AChannel = 0)
    {
        ssh_channel channel = Channel(AChannel);
        const char* p = AData.constData();
        int64_t left = AData.size();
        // A link that takes nothing more lets the library's flush wait out
        // its timeout and report success; the clock here ends it.
        QElapsedTimer t;
        t.start();
        while (left > 0) {
            const int n = ssh_channel_write(channel, p, uint32_t(left));
            if (n <= 0)
                Fail(TransportError());
            p += n;
            left -= n;
            if (t.elapsed() >= FTimeoutMs)
                Fail(QStringLiteral("Zeitüberschreitung bei der Verbindung zu %1.").arg(FHost));
        }
    }

    void ReadExactly(char* ADest, uint32_t ACount, int AChannel)
    {
        ssh_channel channel = Channel(AChannel);
        QElapsedTimer t;
        t.start();
        while (ACount > 0) {
            // With a waiter the wait goes in short slices, so that the
            // caller's window turns while a slow server answers.
            int rest = int(std::max<qint64>(1, FTimeoutMs - t.elapsed()));
            if (OnWait)
                rest = std::min(rest, kWaitSliceMs);
            const int n = ssh_channel_read_timeout(channel, ADest, ACount, 0, rest);
            if (n == SSH_ERROR)
                Fail(TransportError());
            if (n == 0 || n == SSH_AGAIN) {
                if (ssh_channel_is_eof(channel) || !ssh_channel_is_open(channel))
                    Fail(QStringLiteral("Die Verbindung zu %1 wurde getrennt.").arg(FHost));
                if (t.elapsed() >= FTimeoutMs)
                    Fail(QStringLiteral("Zeitüberschreitung bei der Verbindung zu %1.").arg(FHost));
                if (OnWait)
                    Waited();
                continue;
            }
            ADest += n;
            ACount -= uint32_t(n);
        }
    }

    QByteArray ReadPacket(int AChannel = 0)
    {
        char lenBytes[4];
        ReadExactly(lenBytes, 4, AChannel);
        const auto* b = reinterpret_cast<const uint8_t*>(lenBytes);
        const uint32_t len =
            (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        if (len == 0 || len > kMaxPacket)
            Fail(QStringLiteral("Ungültige Antwort des SFTP-Servers."));
        QByteArray p(qsizetype(len), Qt::Uninitialized);
        ReadExactly(p.data(), len, AChannel);
        return p;
    }

    // A waiter that raises (the program ends) leaves a request half read:
    // the connection cannot be used any more.
    void Waited()
    {
        try {
            OnWait();
        } catch (...) {
            FBroken = true;
            throw;
        }
    }

    QString TransportError() const
    {
        const char* e = FSession ? ssh_get_error(FSession) : nullptr;
        QString msg = QStringLiteral("Die Verbindung zu %1 ist unterbrochen").arg(FHost);
        if (e && *e)
            msg += QStringLiteral(": ") + QString::fromUtf8(e);
        return msg + QLatin1Char('.');
    }

public:
    std::function<void()> OnWait;

private:
    QString FHost;
    int FPort;
    int FTimeoutMs;
    uint64_t FId;
    ssh_session FSession = nullptr;
    ssh_channel FChannel = nullptr;
    std::vector<ssh_channel> FExtra;
    uint32_t FNextId = 0;
    bool FBroken = false;
    int64_t FMaxWrite = kStep;
};

// ---------------------------------------------------------------------------

namespace {

[[noreturn]] void RaiseStatus(const TReply& AReply, const QString& AWhat, const QString& APath)
{
    QString detail = QStringLiteral("Unerwartete Antwort des Servers");
    if (AReply.Type == FXP_STATUS)
        detail = StatusText(ParseStatus(AReply.Body));
    throw ESFTPError(QStringLiteral("%1 \"%2\" fehlgeschlagen: %3").arg(AWhat, APath, detail));
}

void ExpectOk(const TReply& AReply, const QString& AWhat, const QString& APath)
{
    if (AReply.Type != FXP_STATUS || ParseStatus(AReply.Body).Code != FX_OK)
        RaiseStatus(AReply, AWhat, APath);
}

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

// STAT (of a path) or FSTAT (of a handle) and its answer.
TQLSFTPFileAttributes QueryAttributes(TQLSFTPSession& s, uint8_t AType, const QByteArray& AWhat,
                                      const QString& APath)
{
    TPacketWriter w(AType);
    w.U32(s.NextId()).Str(AWhat);
    const TReply r = s.Call(w);
    if (r.Type != FXP_ATTRS)
        RaiseStatus(r, QStringLiteral("Abfrage von"), APath);
    return ParseAttrs(r.Body);
}

TQLSFTPFileAttributes HandleAttributes(TQLSFTPSession& s, const QByteArray& AHandle)
{
    return QueryAttributes(s, FXP_FSTAT, AHandle, QStringLiteral("<Datei>"));
}

int64_t SizeOf(const TQLSFTPFileAttributes& a) { return a.HasSize ? a.Size : 0; }
TDateTime ModifyTimeOf(const TQLSFTPFileAttributes& a)
{
    return a.HasTimes ? UnixToDateTime(a.ModifyTime) : 0.0;
}
TDateTime AccessTimeOf(const TQLSFTPFileAttributes& a)
{
    return a.HasTimes ? UnixToDateTime(a.AccessTime) : 0.0;
}

// One READ at AOffset; empty at the end of the file.
QByteArray ReadChunk(TQLSFTPSession& s, const QByteArray& AHandle, uint64_t AOffset, uint32_t AWant,
                     const QString& APath)
{
    TPacketWriter w(FXP_READ);
    w.U32(s.NextId()).Str(AHandle).U64(AOffset).U32(AWant);
    const TReply r = s.Call(w);
    if (r.Type == FXP_STATUS && ParseStatus(r.Body).Code == FX_EOF)
        return QByteArray();
    if (r.Type != FXP_DATA)
        RaiseStatus(r, QStringLiteral("Lesen von"), APath);
    return ParseData(r.Body);
}

// Cuts the remote file behind AHandle to ASize bytes.
TReply SetRemoteSize(TQLSFTPSession& s, const QByteArray& AHandle, int64_t ASize)
{
    TQLSFTPFileAttributes cut;
    cut.HasSize = true;
    cut.Size = ASize;
    TPacketWriter w(FXP_FSETSTAT);
    w.U32(s.NextId()).Str(AHandle).Attrs(cut);
    return s.Call(w);
}

// Runs ABody on the opened AHandle and closes it after. When ABody fails, a
// failing close is passed over: the first error is the one that counts.
template <class F>
void WithOpenHandle(TQLSFTPClient& AClient, TQLSFTPHandle& AHandle, F&& ABody)
{
    try {
        ABody();
    } catch (...) {
        try {
            AClient.FileClose(AHandle);
        } catch (...) {
        }
        throw;
    }
    AClient.FileClose(AHandle);
}

}   // namespace

TQLSFTPClient::TQLSFTPClient(const QString& AHost, const QString& AUser,
                             const QString& APassword, const QString& AServerKey,
                             const QString& AKeyStoragePath, const QString& AKeyStoragePW)
    : FHost(AHost), FUser(AUser), FPassword(APassword), FServerKey(AServerKey),
      FKeyStoragePath(AKeyStoragePath), FKeyStoragePW(AKeyStoragePW)
{
}

TQLSFTPClient::~TQLSFTPClient() = default;

bool TQLSFTPClient::Open()
{
    DropSession();
    auto s = std::make_unique<TQLSFTPSession>(FHost, FPort, FTimeoutMs);
    s->OnWait = FOnWait;
    s->Connect(FUser, FPassword, FServerKey, FServerKeyType);
    std::lock_guard<std::mutex> lock(FSocketLock);
    FSocket = s->Socket();
    FSession = std::move(s);
    return true;
}

void TQLSFTPClient::Close() { DropSession(); }

void TQLSFTPClient::DropSession()
{
    std::lock_guard<std::mutex> lock(FSocketLock);
    FSocket = -1;
    FSession.reset();
}

void TQLSFTPClient::Interrupt()
{
    std::lock_guard<std::mutex> lock(FSocketLock);
    if (FSocket >= 0)
        ::shutdown(FSocket, SHUT_RDWR);
}

void TQLSFTPClient::SetOnWait(const std::function<void()>& AValue)
{
    FOnWait = AValue;
    if (FSession)
        FSession->OnWait = AValue;
}

bool TQLSFTPClient::Active() const { return FSession && FSession->Alive(); }

TQLSFTPSession& TQLSFTPClient::Session()
{
    if (!FSession)
        throw ESFTPError(QStringLiteral("Keine Verbindung zum SFTP-Server."));
    if (!FSession->Alive()) {
        const QString host = FSession->Host();
        DropSession();
        throw ESFTPError(QStringLiteral("Die Verbindung zu %1 ist unterbrochen.").arg(host));
    }
    return *FSession;
}

void TQLSFTPClient::CheckHandle(const TQLSFTPHandle& AHandle) const
{
    if (!AHandle.Valid() || !FSession || AHandle.FSessionId != FSession->Id())
        throw ESFTPError(QStringLiteral("Ungültige Dateikennung."));
}

TQLSFTPFileAttributes TQLSFTPClient::GetAttributes(const QString& AFileName)
{
    return QueryAttributes(Session(), FXP_STAT, Utf8(AFileName), AFileName);
}

TQLSFTPFileAttributes TQLSFTPClient::AttributesOf(const TQLSFTPHandle& AHandle)
{
    CheckHandle(AHandle);
    return HandleAttributes(Session(), AHandle.FHandle);
}

bool TQLSFTPClient::FileExists(const QString& AFileName)
{
    try {
        GetAttributes(AFileName);
        return true;
    } catch (const Exception&) {
        // Only the server's answer says that a file is missing. A connection
        // that broke on the way says nothing about it, and taken as "no
        // file" it would make an upload start afresh over good bytes.
        if (!Active())
            throw;
        return false;
    }
}

// The same test as FileExists: the upload stages rely on a file answering
// true here as well.
bool TQLSFTPClient::DirectoryExists(const QString& APath) { return FileExists(APath); }

int64_t TQLSFTPClient::FileSize(const QString& AFileName) { return SizeOf(GetAttributes(AFileName)); }

int64_t TQLSFTPClient::FileSize(const TQLSFTPHandle& AHandle) { return SizeOf(AttributesOf(AHandle)); }

TDateTime TQLSFTPClient::FileModifyTime(const QString& AFileName)
{
    return ModifyTimeOf(GetAttributes(AFileName));
}

TDateTime TQLSFTPClient::FileModifyTime(const TQLSFTPHandle& AHandle)
{
    return ModifyTimeOf(AttributesOf(AHandle));
}

TDateTime TQLSFTPClient::FileAccessTime(const QString& AFileName)
{
    return AccessTimeOf(GetAttributes(AFileName));
}

TDateTime TQLSFTPClient::FileAccessTime(const TQLSFTPHandle& AHandle)
{
    return AccessTimeOf(AttributesOf(AHandle));
}

void TQLSFTPClient::CreateDir(const QString& ADir)
{
    TQLSFTPSession& s = Session();
    TPacketWriter w(FXP_MKDIR);
    w.U32(s.NextId()).Str(Utf8(ADir)).U32(0);
    ExpectOk(s.Call(w), QStringLiteral("Anlegen des Verzeichnisses"), ADir);
}

bool TQLSFTPClient::Rename(const QString& AOldName, const QString& ANewName)
{
    try {
        TQLSFTPSession& s = Session();
        TPacketWriter w(FXP_RENAME);
        w.U32(s.NextId()).Str(Utf8(AOldName)).Str(Utf8(ANewName));
        const TReply r = s.Call(w);
        return r.Type == FXP_STATUS && ParseStatus(r.Body).Code == FX_OK;
    } catch (const Exception&) {
        return false;
    }
}

bool TQLSFTPClient::FileDelete(const QString& AFileName)
{
    try {
        TQLSFTPSession& s = Session();
        TPacketWriter w(FXP_REMOVE);
        w.U32(s.NextId()).Str(Utf8(AFileName));
        const TReply r = s.Call(w);
        return r.Type == FXP_STATUS && ParseStatus(r.Body).Code == FX_OK;
    } catch (const Exception&) {
        return false;
    }
}

QString TQLSFTPClient::GetCurrentDir()
{
    TQLSFTPSession& s = Session();
    TPacketWriter w(FXP_REALPATH);
    w.U32(s.NextId()).Str(QByteArray("."));
    const TReply r = s.Call(w);
    if (r.Type != FXP_NAME)
        RaiseStatus(r, QStringLiteral("Abfrage des Verzeichnisses"), QStringLiteral("."));
    const std::vector<TNameEntry> names = ParseNames(r.Body);
    if (names.empty())
        RaiseStatus(r, QStringLiteral("Abfrage des Verzeichnisses"), QStringLiteral("."));
    return names.front().Name;
}

void TQLSFTPClient::SetCurrentDir(const QString&)
{
    throw Exception(QStringLiteral("not implemented"));
}

TQLSFTPHandle TQLSFTPClient::FileOpen(const QString& AFileName, TQLSFTPOpenModes AModes,
                                      const TQLSFTPFileAttributes& AAttributes)
{
    TQLSFTPSession& s = Session();
    TPacketWriter w(FXP_OPEN);
    w.U32(s.NextId()).Str(Utf8(AFileName)).U32(AModes).Attrs(AAttributes);
    const TReply r = s.Call(w);
    if (r.Type != FXP_HANDLE)
        RaiseStatus(r, QStringLiteral("Öffnen von"), AFileName);
    TQLSFTPHandle h;
    h.FHandle = ParseHandle(r.Body);
    h.FSessionId = s.Id();
    return h;
}

void TQLSFTPClient::FileClose(TQLSFTPHandle& AHandle)
{
    if (!AHandle.Valid())
        return;
    const QByteArray handle = AHandle.FHandle;
    const bool ours = FSession && AHandle.FSessionId == FSession->Id();
    AHandle = TQLSFTPHandle();
    if (!ours)
        return;   // its session is gone and the server closed it with it
    TQLSFTPSession& s = Session();
    TPacketWriter w(FXP_CLOSE);
    w.U32(s.NextId()).Str(handle);
    ExpectOk(s.Call(w), QStringLiteral("Schließen von"), QStringLiteral("<Datei>"));
}

int32_t TQLSFTPClient::FileRead(const TQLSFTPHandle& AHandle, void* ABuffer, int32_t ASize)
{
    CheckHandle(AHandle);
    TQLSFTPSession& s = Session();
    auto* dest = static_cast<char*>(ABuffer);
    int32_t done = 0;
    while (done < ASize) {
        const uint32_t want = uint32_t(std::min<int64_t>(kReadChunk, ASize - done));
        const QByteArray data = ReadChunk(s, AHandle.FHandle, uint64_t(done), want, QStringLiteral("<Datei>"));
        if (data.isEmpty())
            break;
        // Never more than asked, whatever the server sends.
        const int32_t n = int32_t(std::min<int64_t>(data.size(), want));
        std::memcpy(dest + done, data.constData(), size_t(n));
        done += n;
    }
    return done;
}

int32_t TQLSFTPClient::FileRead(const QString& AFileName, void* ABuffer, int32_t ASize)
{
    if (!FileExists(AFileName))
        return 0;
    TQLSFTPHandle h = FileOpen(AFileName, foRead);
    int32_t n = 0;
    WithOpenHandle(*this, h, [&] { n = FileRead(h, ABuffer, ASize); });
    return n;
}

namespace {
void WriteAt(TQLSFTPSession& s, const QByteArray& AHandle, int64_t AOffset, const char* AData,
             int64_t ACount)
{
    int64_t done = 0;
    do {
        const int64_t n = std::min<int64_t>(kStep, ACount - done);
        TPacketWriter w(FXP_WRITE);
        w.U32(s.NextId()).Str(AHandle).U64(uint64_t(AOffset + done)).Str(AData + done, n);
        ExpectOk(s.Call(w), QStringLiteral("Schreiben in"), QStringLiteral("<Datei>"));
        done += n;
    } while (done < ACount);
}
}   // namespace

void TQLSFTPClient::FileWrite(const TQLSFTPHandle& AHandle, const void* ABuffer, int32_t ASize)
{
    CheckHandle(AHandle);
    WriteAt(Session(), AHandle.FHandle, 0, static_cast<const char*>(ABuffer),
            std::max<int32_t>(ASize, 0));
}

void TQLSFTPClient::FileWrite(const QString& AFileName, const void* ABuffer, int32_t ASize)
{
    if (!FileExists(AFileName))
        return;
    TQLSFTPHandle h = FileOpen(AFileName, foWrite);
    WithOpenHandle(*this, h, [&] { FileWrite(h, ABuffer, ASize); });
}

void TQLSFTPClient::AppendTextToFile(const QString& AFileName, const QString& AText)
{
    const QByteArray bytes = RtlWin1252::FromUnicode(AText) + QByteArray("\r\n");
    TQLSFTPHandle h = FileOpen(AFileName, foRead | foWrite | foAppend | foCreate);
    WithOpenHandle(*this, h, [&] {
        const int64_t size = FileSize(h);
        WriteAt(Session(), h.FHandle, size, bytes.constData(), bytes.size());
    });
}

void TQLSFTPClient::FileDownload(const QString& ASource, const QString& ADestination)
{
    QSaveFile out(ADestination);
    if (!out.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("Datei \"%1\" kann nicht angelegt werden.").arg(ADestination));
    TQLSFTPHandle h = FileOpen(ASource, foRead);
    try {
        TQLSFTPSession& s = Session();
        uint64_t offset = 0;
        for (;;) {
            const QByteArray data = ReadChunk(s, h.FHandle, offset, kReadChunk, ASource);
            if (data.isEmpty())
                break;
            QString reason;
            if (!RtlSaveFile::Write(out, data, &reason))
                throw EWriteError(
                    QStringLiteral("Fehler beim Schreiben von \"%1\".\r\n%2").arg(ADestination, reason));
            offset += uint64_t(data.size());
        }
    } catch (...) {
        out.cancelWriting();
        try {
            FileClose(h);
        } catch (...) {
        }
        throw;
    }
    FileClose(h);
    QString reason;
    if (!RtlSaveFile::Commit(out, &reason))
        throw EWriteError(QStringLiteral("Fehler beim Schreiben von \"%1\".\r\n%2").arg(ADestination, reason));
}

std::vector<TQLFileInfo> TQLSFTPClient::ReadFolder(const QString& APath)
{
    TQLSFTPSession& s = Session();
    TPacketWriter ow(FXP_OPENDIR);
    ow.U32(s.NextId()).Str(Utf8(APath));
    const TReply opened = s.Call(ow);
    if (opened.Type != FXP_HANDLE)
        RaiseStatus(opened, QStringLiteral("Lesen des Verzeichnisses"), APath);
    const QByteArray handle = ParseHandle(opened.Body);

    std::vector<TQLFileInfo> entries;
    std::exception_ptr failure;
    try {
        for (;;) {
            TPacketWriter w(FXP_READDIR);
            w.U32(s.NextId()).Str(handle);
            const TReply r = s.Call(w);
            if (r.Type == FXP_STATUS && ParseStatus(r.Body).Code == FX_EOF)
                break;
            if (r.Type != FXP_NAME)
                RaiseStatus(r, QStringLiteral("Lesen des Verzeichnisses"), APath);
            for (const TNameEntry& e : ParseNames(r.Body)) {
                if (e.Name == QLatin1String(".") || e.Name == QLatin1String(".."))
                    continue;
                const TQLSFTPFileAttributes& a = e.Attributes;
                const bool folder = a.HasPermissions ? a.IsFolder() : e.LongName.startsWith('d');
                entries.emplace_back(e.Name, folder, a.HasSize ? a.Size : -1);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (FSession && FSession->Alive()) {
        try {
            TPacketWriter cw(FXP_CLOSE);
            cw.U32(s.NextId()).Str(handle);
            s.Call(cw);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return entries;
}

void TQLSFTPClient::Walk(const QString& ARoot, const QString& ARel, const QString& AFilter,
                         TFillModes AMode, bool AFolders, TStringList& AList)
{
    std::vector<TQLFileInfo> entries = ReadFolder(ARoot + ARel);
    std::sort(entries.begin(), entries.end(), [](const TQLFileInfo& a, const TQLFileInfo& b) {
        return RtlFileMask::NameLess(a.Name(), b.Name());
    });
    const QString prefix = AMode.testFlag(fmAbsPath) ? ARoot : QString();
    for (const TQLFileInfo& e : entries) {
        if (!e.IsFolder()) {
            if (!AFolders && RtlFileMask::MatchesMask(e.Name(), AFilter))
                AList.Add(prefix + ARel + e.Name());
            continue;
        }
        if (AFolders && RtlFileMask::MatchesMask(e.Name(), AFilter))
            AList.Add(prefix + ARel + e.Name() + QLatin1Char('/'));
        if (AMode.testFlag(fmSubDir))
            Walk(ARoot, ARel + e.Name() + QLatin1Char('/'), AFilter, AMode, AFolders, AList);
    }
}

IQLStrings TQLSFTPClient::List(const QString& ARoot, const QString& AFilter, TFillModes AMode,
                               IQLStrings AListToAppend, bool AFolders)
{
    IQLStrings list = AListToAppend ? AListToAppend : TQLStringList::Create();
    if (ARoot.isEmpty())
        return list;
    const QString root = ARoot.endsWith(QLatin1Char('/')) ? ARoot : ARoot + QLatin1Char('/');
    // Collected apart, so that a failing folder leaves the caller's list alone.
    TStringList found;
    Walk(root, QString(), AFilter, AMode, AFolders, found);
    for (int i = 0; i < found.Count(); ++i)
        list->Add(found[i]);
    return list;
}

IQLStrings TQLSFTPClient::GetFileNameList(const QString& ARoot, const QString& AFilter,
                                          TFillModes AMode, IQLStrings AListToAppend)
{
    return List(ARoot, AFilter, AMode, std::move(AListToAppend), false);
}

IQLStrings TQLSFTPClient::GetFolderNameList(const QString& ARoot, const QString& AFilter,
                                            TFillModes AMode, IQLStrings AListToAppend)
{
    return List(ARoot, AFilter, AMode, std::move(AListToAppend), true);
}

// ---------------------------------------------------------------------------
// The upload. Steps of 32768 bytes are sent back to back, several in one
// write where the server takes larger writes, with up to 64 steps
// unanswered per channel; a step counts as written when the answer to its
// write arrives, in order, and then reports progress. The server grants each
// channel a window of its own (OpenSSH: 2 MiB), which caps one channel at a
// window per round trip, so a large upload spreads its steps over several
// SFTP channels of the one connection, more the longer the round trip, up
// to kMaxChannels or what the server allows.

namespace {
constexpr int kMaxChannels = 8;
constexpr int64_t kMaxWindow = int64_t(kMaxChannels) * kMaxInFlight * kStep;
constexpr int64_t kGrowMinRest = 8 * 1024 * 1024;   // not worth a channel below
constexpr int kMinChannels = 4;
constexpr qint64 kChannelRoundTripNs = 7000000;      // of round trip per channel

constexpr int64_t kMaxStepsPerWrite = 8;
constexpr qsizetype kBatchBytes = 256 * 1024;   // handed to the library at once

// Appends one WRITE request of ALen bytes at AOffset to AOut.
void AppendWrite(QByteArray& AOut, uint32_t AId, const QByteArray& AHandle, uint64_t AOffset,
                 const char* AData, int64_t ALen)
{
    const auto u32 = [&](uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        AOut.append(b, 4);
    };
    if (AOut.capacity() < kBatchBytes + ALen + 64)
        AOut.reserve(kBatchBytes + ALen + 64);
    u32(uint32_t(1 + 4 + 4 + AHandle.size() + 8 + 4 + ALen));
    AOut.append(char(FXP_WRITE));
    u32(AId);
    u32(uint32_t(AHandle.size()));
    AOut.append(AHandle);
    u32(uint32_t(AOffset >> 32));
    u32(uint32_t(AOffset));
    u32(uint32_t(ALen));
    AOut.append(AData, ALen);
}

// The remote bytes from AFrom on, read with many requests in flight; ends
// early at the first short answer or the end of the file.
QByteArray ReadRange(TQLSFTPSession& s, const QByteArray& AHandle, int64_t AFrom, int64_t ACount)
{
    struct TRead {
        uint32_t Id;
        uint32_t Want;
    };
    std::deque<TRead> queue;
    std::map<uint32_t, TReply> early;
    QByteArray out;
    int64_t next = AFrom;
    const int64_t end = AFrom + ACount;
    bool stop = false;
    while (!stop || !queue.empty()) {
        while (!stop && next < end && int(queue.size()) < kMaxInFlight) {
            const uint32_t want = uint32_t(std::min<int64_t>(kStep, end - next));
            TPacketWriter w(FXP_READ);
            const uint32_t id = s.NextId();
            w.U32(id).Str(AHandle).U64(uint64_t(next)).U32(want);
            s.Send(w.Finish());
            queue.push_back({id, want});
            next += want;
        }
        if (queue.empty())
            break;
        const TRead head = queue.front();
        queue.pop_front();
        auto found = early.find(head.Id);
        TReply r;
        if (found != early.end()) {
            r = found->second;
            early.erase(found);
        } else {
            for (r = s.ReadReply(); r.Id != head.Id; r = s.ReadReply())
                early[r.Id] = r;
        }
        if (stop)
            continue;   // only collecting the answers still on their way
        if (r.Type != FXP_DATA) {
            stop = true;
            continue;
        }
        const QByteArray data = ParseData(r.Body);
        out += data.left(head.Want);
        if (data.size() < qsizetype(head.Want))
            stop = true;
    }
    return out;
}

// Where a resume at AStart may really go on: the remote bytes before it
// must be the stream's. The tail that an upload over several channels may
// have left with holes is read back and compared step by step, and the
// upload goes on at the first step that differs. A tail that differs from
// its first step on is somebody else's file: start again from 0.
int64_t CheckedResume(TQLSFTPSession& s, const QByteArray& AHandle, TStream* AStream, int64_t AStart)
{
    if (AStart <= 0)
        return 0;
    const int64_t from = AStart - std::min<int64_t>(AStart, kMaxWindow + kStep);
    const int64_t count = AStart - from;
    QByteArray local(qsizetype(count), Qt::Uninitialized);
    AStream->SetPosition(from);
    if (AStream->Read(local.data(), count) != count)
        return 0;
    const QByteArray remote = ReadRange(s, AHandle, from, count);
    int64_t same = 0;
    while (same < remote.size()) {
        const int64_t n = std::min<int64_t>(kStep, remote.size() - same);
        if (std::memcmp(remote.constData() + same, local.constData() + same, size_t(n)) != 0)
            break;
        same += n;
    }
    if (same < count)
        same -= same % kStep;
    return same == 0 ? 0 : from + same;
}
}

bool TQLSFTPClient::FileUpload(const QString& AFileName, TStream* AStream, int64_t& APosition)
{
    if (!AStream)
        throw ESFTPError(QStringLiteral("Kein Datenstrom zum Hochladen."));
    // A new upload counts from 0: whoever resumes from FilePos() after this
    // one failed early must not get the end of an earlier upload.
    FFilePos = 0;
    FUploadStart = 0;
    FAbort = false;
    FErrorMsg.clear();
    TQLSFTPSession& s = Session();
    const int64_t total = AStream->Size();
    int64_t remote = 0;
    // One plain request and its answer: the round trip of the link.
    QElapsedTimer roundTrip;
    roundTrip.start();
    const bool exists = FileExists(AFileName);
    FRoundTripNs = roundTrip.nsecsElapsed();
    if (exists)
        remote = FileSize(AFileName);
    if (APosition > remote)
        APosition = remote;
    if (APosition < 0)
        APosition = 0;
    if (APosition > total)
        APosition = total;
    // Only our own earlier bytes may be resumed: never a longer remote file,
    // nor one that a fresh start of ours has not yet cut.
    if (remote > total || FFreshPending == AFileName)
        APosition = 0;

    TQLSFTPHandle h;
    if (APosition > 0) {
        h = FileOpen(AFileName, foRead | foWrite | foCreate);
        int64_t from = 0;
        try {
            from = CheckedResume(s, h.FHandle, AStream, APosition);
        } catch (const ESFTPError&) {
            if (!Active())
                throw;
        }
        APosition = from;
        if (from == 0)
            FileClose(h);
    }
    const int64_t start = APosition;
    if (start == 0) {
        // A fresh start replaces whatever is there; until the server has
        // confirmed the truncating open, a retry starts fresh again.
        FFreshPending = AFileName;
        h = FileOpen(AFileName, foWrite | foCreate | foTruncate);
        FFreshPending.clear();
    }

    AStream->SetPosition(start);
    FFilePos = start;
    FUploadStart = start;
    try {
        UploadSteps(AFileName, h.FHandle, AStream, total);
        // Bytes of a longer leftover beyond our end would corrupt the file.
        int64_t size = HandleAttributes(s, h.FHandle).Size;
        if (size > total) {
            ExpectOk(SetRemoteSize(s, h.FHandle, total), QStringLiteral("Kürzen von"), AFileName);
            size = HandleAttributes(s, h.FHandle).Size;
        }
        if (size != total) {
            FErrorMsg = QStringLiteral("Die Datei \"%1\" hat auf dem Server %2 statt %3 Bytes.")
                            .arg(AFileName)
                            .arg(size)
                            .arg(total);
            throw ESFTPError(FErrorMsg);
        }
    } catch (...) {
        if (Active()) {
            try {
                FileClose(h);
            } catch (...) {
            }
        }
        throw;
    }
    FileClose(h);
    APosition = FFilePos;
    return true;
}

void TQLSFTPClient::UploadSteps(const QString& AFileName, const QByteArray& AHandle,
                                TStream* AStream, int64_t ATotal)
{
    TQLSFTPSession& s = Session();
    struct TPending {
        uint32_t Id;
        int64_t Size;
        int Channel;
        bool Done;
        bool Sent;
    };
    std::deque<TPending> pending;
    // Per channel: the remote file's handle there and its requests in flight.
    // Steps go to the channel with the fewest in flight; the window counts
    // from the oldest unconfirmed step, so everything sent lies within
    // kMaxWindow of what is confirmed in order.
    std::vector<QByteArray> handles{AHandle};
    std::vector<int> inFlight{0};
    // Per channel: write requests not yet handed to the library. A request
    // of one step is a little longer than the server's largest channel
    // packet, so sending each alone splits it into a full packet and a tiny
    // one; sent together they fill every packet, which halves the packets
    // the server has to decrypt.
    std::vector<QByteArray> batch(1);
    std::vector<int> batched{0};
    // A write carries as many whole steps as the server takes at once; the
    // window counts steps, so the bytes in flight stay the same either way.
    const int64_t writeSize = std::clamp<int64_t>(s.MaxWrite() / kStep, 1, kMaxStepsPerWrite) * kStep;
    // The first window goes out in single steps. A step fits whole into the
    // pipe to the server's SFTP process, a larger write may still lie in
    // the server's buffers when the connection breaks; so a connection that
    // breaks early leaves written steps to resume from.
    int64_t writeNow = kStep;
    const int64_t firstWindowEnd = FFilePos + int64_t(kMaxInFlight) * kStep;
    int window = kMaxInFlight;
    // A whole number of writes, so that no write spans two blocks.
    const int64_t readBlock = std::max<int64_t>(1, kReadBlock / writeSize) * writeSize;
    QByteArray block(qsizetype(readBlock), Qt::Uninitialized);
    int64_t blockFill = 0, blockUsed = 0;
    bool streamEnd = false, lastSent = false;
    int64_t sendPos = FFilePos;
    std::exception_ptr failure;
    bool handlerAbort = false;


    auto nextWrite = [&](const char*& AData) -> int64_t {
        if (blockUsed == blockFill && !streamEnd) {
            blockFill = AStream->Read(block.data(), readBlock);
            if (blockFill < 0)
                blockFill = 0;
            blockUsed = 0;
            if (blockFill < readBlock)
                streamEnd = true;
        }
        const int64_t n = std::min<int64_t>(writeNow, blockFill - blockUsed);
        AData = block.constData() + blockUsed;
        blockUsed += n;
        return n;
    };

    auto takeReply = [&](int AChannel) {
        const TReply r = s.ReadReply(AChannel);
        auto it = std::find_if(pending.begin(), pending.end(),
                               [&](const TPending& p) { return p.Id == r.Id && !p.Done; });
        if (it == pending.end())
            return;   // answer to a request that is no longer waited for
        if (r.Type != FXP_STATUS || ParseStatus(r.Body).Code != FX_OK) {
            const QString detail = r.Type == FXP_STATUS ? StatusText(ParseStatus(r.Body))
                                                        : QStringLiteral("Unerwartete Antwort");
            FErrorMsg = QStringLiteral("Schreiben auf den Server fehlgeschlagen: %1").arg(detail);
            throw ESFTPError(FErrorMsg);
        }
        it->Done = true;
        --inFlight[size_t(it->Channel)];
        while (!pending.empty() && pending.front().Done) {
            // Progress goes by steps, however many a write carried.
            const int64_t size = pending.front().Size;
            pending.pop_front();
            int64_t done = 0;
            do {
                const int64_t step = std::min<int64_t>(kStep, size - done);
                FFilePos += step;
                done += step;
                if (FOnProgress) {
                    try {
                        FOnProgress(this, FFilePos, ATotal);
                    } catch (...) {
                        handlerAbort = true;
                        throw;
                    }
                }
            } while (done < size);
        }
    };

    // More channels with the file open for writing, as many as the round
    // trip asks for and the server gives.
    auto widen = [&](int AWanted) {
        const int got = s.OpenExtraChannels(AWanted);
        std::vector<uint32_t> ids;
        for (int ch = 1; ch <= got; ++ch) {
            TPacketWriter w(FXP_OPEN);
            const uint32_t id = s.NextId();
            w.U32(id).Str(Utf8(AFileName)).U32(foWrite).Attrs(TQLSFTPFileAttributes());
            s.Send(w.Finish(), ch);
            ids.push_back(id);
        }
        std::vector<QByteArray> opened;
        for (int ch = 1; ch <= got; ++ch) {
            TReply r;
            for (r = s.ReadReply(ch); r.Id != ids[size_t(ch - 1)]; r = s.ReadReply(ch)) {
            }
            if (r.Type == FXP_HANDLE)
                opened.push_back(ParseHandle(r.Body));
        }
        if (int(opened.size()) != got) {
            // All or none: a channel without the file is of no use.
            s.CloseExtraChannels();
            return;
        }
        for (const QByteArray& h : opened) {
            handles.push_back(h);
            inFlight.push_back(0);
            batch.emplace_back();
            batched.push_back(0);
            window += kMaxInFlight;
        }
    };

    auto flush = [&](size_t ACh) {
        if (batch[ACh].isEmpty())
            return;
        s.Send(batch[ACh], int(ACh));
        batch[ACh].resize(0);   // keeps its capacity
        for (auto it = pending.rbegin(); it != pending.rend() && batched[ACh] > 0; ++it)
            if (it->Channel == int(ACh) && !it->Sent) {
                it->Sent = true;
                --batched[ACh];
            }
    };
    auto flushAll = [&]() {
        for (size_t ch = 0; ch < batch.size(); ++ch)
            flush(ch);
    };

    auto closeExtras = [&]() {
        for (size_t ch = 1; ch < handles.size(); ++ch) {
            TPacketWriter cw(FXP_CLOSE);
            cw.U32(s.NextId()).Str(handles[ch]);
            s.Call(cw, int(ch));
        }
        handles.resize(1);
        s.CloseExtraChannels();
    };

    try {
        // A channel carries one window (2 MiB on OpenSSH) per round trip,
        // so the window grows with the round trip by one channel per 7 ms.
        // The server works each channel in a process of its own, which
        // gains even on a local link: never fewer than kMinChannels.
        if (ATotal - FFilePos > kGrowMinRest) {
            const qint64 wanted = (FRoundTripNs + kChannelRoundTripNs - 1) / kChannelRoundTripNs;
            widen(int(std::clamp<qint64>(wanted, kMinChannels, kMaxChannels) - 1));
        }
        while (!lastSent || !pending.empty()) {
            if (FFilePos >= firstWindowEnd)
                writeNow = writeSize;
            while (!lastSent && sendPos - FFilePos + writeNow <= int64_t(window) * kStep) {
                // The channel with the fewest requests in flight.
                const int ch = int(std::min_element(inFlight.begin(), inFlight.end()) - inFlight.begin());
                const char* data = nullptr;
                const int64_t n = nextWrite(data);
                const uint32_t id = s.NextId();
                AppendWrite(batch[size_t(ch)], id, handles[size_t(ch)], uint64_t(sendPos), data, n);
                pending.push_back({id, n, ch, false, false});
                ++inFlight[size_t(ch)];
                sendPos += n;
                // A short last step ends the upload; after a whole one an
                // empty write confirms the end.
                if (n % kStep != 0 || n == 0)
                    lastSent = true;
                ++batched[size_t(ch)];
                if (batch[size_t(ch)].size() >= kBatchBytes)
                    flush(size_t(ch));
                if (s.ReplyWaiting(ch))
                    break;
            }
            flushAll();
            bool took = false;
            for (size_t ch = 0; ch < inFlight.size(); ++ch)
                while (inFlight[ch] > 0 && s.ReplyWaiting(int(ch))) {
                    takeReply(int(ch));
                    took = true;
                }
            if (!took && !pending.empty())
                takeReply(pending.front().Channel);
            // One more channel each time a window's worth of steps came
            // back, while the round trip is long.
        }
        closeExtras();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        return;

    // Collect the answers still on their way, so that the handle can be
    // closed and the session stays usable; the remote file keeps only what
    // was confirmed in order, leaving no hole for a resume to skip.
    if (!handlerAbort && FErrorMsg.isEmpty()) {
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& e) {
            FErrorMsg = e.Message();
        } catch (const std::exception& e) {
            FErrorMsg = QString::fromLocal8Bit(e.what());
        } catch (...) {
            FErrorMsg = QStringLiteral("Unbekannter Fehler");
        }
    }
    // Requests that never left wait for no answer.
    pending.erase(std::remove_if(pending.begin(), pending.end(), [](const TPending& p) { return !p.Sent; }),
                  pending.end());
    try {
        if (Active()) {
            QElapsedTimer t;
            t.start();
            for (;;) {
                auto open = std::find_if(pending.begin(), pending.end(),
                                         [](const TPending& p) { return !p.Done; });
                if (open == pending.end() || t.elapsed() >= s.TimeoutMs())
                    break;
                const TReply r = s.ReadReply(open->Channel);
                for (TPending& p : pending)
                    if (p.Id == r.Id)
                        p.Done = true;
            }
            if (!handlerAbort)
                SetRemoteSize(s, AHandle, FFilePos);
            closeExtras();
        }
    } catch (...) {
    }
    if (FSession)
        FSession->CloseExtraChannels();
    std::rethrow_exception(failure);
}

bool TQLSFTPClient::FileUpload(const QString& ASourceFileName,
                               const QString& ADestinationFileName, int64_t& APosition)
{
    TFileStream stream(ASourceFileName, fmOpenRead | fmShareDenyWrite);
    return FileUpload(ADestinationFileName, &stream, APosition);
}

}   // namespace QLib4SFTPClient
