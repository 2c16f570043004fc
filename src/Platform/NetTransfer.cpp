/*
 * Fetches over HTTP and FTP with blocking curl transfers. HttpGet uses a fresh handle per call;
 * TFtpSession keeps one handle from Connect to Quit, so that Get can use the connection already
 * logged in. Both receive file data through WriteCallback and a TSink, and are polled by
 * ProgressCallback, which aborts them once the program is asked to terminate. Errors come back as
 * text, with curl's own detail where it gave any.
 */
#include "Platform/NetTransfer.h"
#include "Platform/TerminationSignals.h"
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace Platform {
namespace {

// curl_global_init has to be finished before the first handle is made; call_once also holds back a
// second thread until it is.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TSink {
    QByteArray* Buffer = nullptr;
    QIODevice* Device = nullptr;
    qint64 Max = 0;
    qint64 Written = 0;
    bool Overflow = false;
};

// Returning less than was offered makes curl end the transfer with a write error; Overflow tells
// the size limit from a failed write. With Max 100 and 90 written, a block of 20 is refused whole,
// while one of 10 still fits.
size_t WriteCallback(char* AData, size_t ASize, size_t ACount, void* AUser)
{
    auto* sink = static_cast<TSink*>(AUser);
    const size_t n = ASize * ACount;
    if (sink->Max > 0 && sink->Written + qint64(n) > sink->Max) {
        sink->Overflow = true;
        return 0;
    }
    if (sink->Buffer)
        sink->Buffer->append(AData, qsizetype(n));
    else if (sink->Device && sink->Device->write(AData, qint64(n)) != qint64(n))
        return 0;
    sink->Written += qint64(n);
    return n;
}

// curl calls this in the transferring thread, about once a second even when nothing arrives; a
// result other than 0 aborts the transfer.
int ProgressCallback(void* AUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* progress = static_cast<const TTransferProgress*>(AUser);
    if (progress && *progress)
        (*progress)();
    // The program's end must not wait for a server that stalls (the start's
    // update check and barcode fetch run before any loop it could end).
    return Platform::TerminationRequested() ? 1 : 0;
}

// curl does not fill the buffer for every error, hence the fallback, and hence the callers empty
// it before a transfer.
QString CurlMessage(CURLcode ACode, const char* ABuffer)
{
    const QString detail = QString::fromUtf8(ABuffer).trimmed();
    return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(ACode)) : detail;
}

// Sets no limit on the whole duration: a transfer is given up when it stays below 1 byte a second
// for ALowSpeed seconds. NOSIGNAL keeps curl from using signals for its timeouts, which matters in
// a program with threads.
void SetLimits(CURL* ACurl, long AConnect, long ALowSpeed)
{
    curl_easy_setopt(ACurl, CURLOPT_CONNECTTIMEOUT, AConnect);
    curl_easy_setopt(ACurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(ACurl, CURLOPT_LOW_SPEED_TIME, ALowSpeed);
    curl_easy_setopt(ACurl, CURLOPT_NOSIGNAL, 1L);
}

}   // namespace

QString WithHttpScheme(const QString& AAddress)
{
    if (AAddress.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || AAddress.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return AAddress;
    return QStringLiteral("http://") + AAddress;
}

// Ok means only that an answer arrived: an error page or a redirect, which is not followed, also
// gives Ok, so the caller must look at Status. ABody is emptied first and again on failure, so no
// partial answer is left in it.
THttpResult HttpGet(const QString& AUrl, QByteArray& ABody, const TTransferLimits& ALimits,
                    const TTransferProgress& AProgress)
{
    GlobalInit();
    THttpResult result;
    ABody.clear();
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.Error = QStringLiteral("HTTP client not available");
        return result;
    }
    char error[CURL_ERROR_SIZE] = {};
    TSink sink;
    sink.Buffer = &ABody;
    sink.Max = ALimits.MaxBytes;
    const QByteArray url = AUrl.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &AProgress);
    SetLimits(curl, ALimits.ConnectTimeoutSec, ALimits.LowSpeedTimeSec);
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        result.Ok = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.Status);
    } else {
        result.Error = sink.Overflow ? QStringLiteral("answer larger than %1 bytes").arg(ALimits.MaxBytes)
                                     : CurlMessage(code, error);
        ABody.clear();
    }
    curl_easy_cleanup(curl);
    return result;
}

// ---------------------------------------------------------------- FTP

struct TFtpSession::TImpl {
    CURL* Curl = nullptr;
    QByteArray Base;   // "ftp://host[:port]/"
    QByteArray User;
    QByteArray Password;
    bool Tls = false;
    // The handle keeps this address, so the buffer must live as long as Curl; the destructor body
    // frees the handle before the members go.
    char Error[CURL_ERROR_SIZE] = {};
    ~TImpl()
    {
        if (Curl)
            curl_easy_cleanup(Curl);
    }
};

TFtpSession::TFtpSession() = default;

TFtpSession::~TFtpSession()
{
    Quit();
}

bool TFtpSession::Connected() const
{
    return FImpl && FImpl->Curl;
}

// Ends an earlier session first and sets FImpl only after a successful login, so any failure
// leaves the session disconnected.
bool TFtpSession::Connect(const TOptions& AOptions, QString* AError)
{
    GlobalInit();
    Quit();
    auto impl = std::make_unique<TImpl>();
    QString host = AOptions.Server.trimmed();
    // The ftps prefix only sets Tls; the base still begins with ftp, so TLS is negotiated on the
    // ordinary FTP connection, and CURLUSESSL_ALL makes the login fail when the server refuses it.
    if (host.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive)) {
        impl->Tls = true;
        host = host.mid(7);
    } else if (host.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) {
        host = host.mid(6);
    }
    while (host.endsWith(u'/'))
        host.chop(1);
    // A host is one name with an optional port; anything else could steer
    // the request elsewhere.
    if (host.isEmpty() || host.contains(u'/') || host.contains(u'@') || host.contains(u'?') || host.contains(u'#')
        || host.contains(u' ')) {
        if (AError)
            *AError = QStringLiteral("invalid server name");
        return false;
    }
    impl->Base = "ftp://" + host.toUtf8() + '/';
    impl->User = AOptions.User.toUtf8();
    impl->Password = AOptions.Password.toUtf8();
    impl->Curl = curl_easy_init();
    if (!impl->Curl) {
        if (AError)
            *AError = QStringLiteral("FTP client not available");
        return false;
    }
    CURL* c = impl->Curl;
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, impl->Error);
    curl_easy_setopt(c, CURLOPT_USERNAME, impl->User.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, impl->Password.constData());
    if (impl->Tls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // Passive (EPSV, then PASV) is the library's default; binary too.
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, AOptions.TimeoutSec);
    SetLimits(c, AOptions.TimeoutSec, AOptions.TimeoutSec);
    if (AOptions.KeepAliveSecs > 0) {
        curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(c, CURLOPT_TCP_KEEPIDLE, long(AOptions.KeepAliveSecs));
        curl_easy_setopt(c, CURLOPT_TCP_KEEPINTVL, long(AOptions.KeepAliveSecs));
    }
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &FProgress);
    // Log in without a transfer: the login folder itself, no body.
    curl_easy_setopt(c, CURLOPT_URL, impl->Base.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    impl->Error[0] = 0;
    const CURLcode code = curl_easy_perform(c);
    // Get reuses this handle and needs the body again.
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    if (code != CURLE_OK) {
        if (AError)
            *AError = CurlMessage(code, impl->Error);
        return false;
    }
    FImpl = std::move(impl);
    return true;
}

// ADest must be open for writing; after a failure it may already hold the first part of the file.
bool TFtpSession::Get(const QString& ARemotePath, QIODevice& ADest, QString* AError)
{
    if (!Connected()) {
        if (AError)
            *AError = QStringLiteral("not connected");
        return false;
    }
    QByteArray path;
    // Each part is encoded by itself so that the slashes between them survive: "/my pics//a#1.jpg"
    // becomes "my%20pics/a%231.jpg", relative to the login folder.
    for (const QString& part : ARemotePath.split(u'/', Qt::SkipEmptyParts)) {
        if (!path.isEmpty())
            path += '/';
        path += QUrl::toPercentEncoding(part);
    }
    const QByteArray url = FImpl->Base + path;
    CURL* c = FImpl->Curl;
    TSink sink;
    sink.Device = &ADest;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    FImpl->Error[0] = 0;
    const CURLcode code = curl_easy_perform(c);
    // The sink ends with this call, so the handle must not keep its address.
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    if (code != CURLE_OK) {
        if (AError)
            *AError = CurlMessage(code, FImpl->Error);
        return false;
    }
    return true;
}

void TFtpSession::Quit()
{
    // Cleaning up the handle sends QUIT on the open control connection.
    FImpl.reset();
}

}   // namespace Platform
