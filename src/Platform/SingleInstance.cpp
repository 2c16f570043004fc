/*
 * Lets a second start of the program find the first one and pass it messages over a local socket.
 * The first instance locks the name, then listens; a worker on its own thread accepts connections,
 * reads one framed request from each, answers it and passes messages on as a queued signal. The
 * asking side opens a socket for one request and one answer, blocking until the answer or a
 * timeout. Both sides derive the socket path from the same name and talk only to a process of the
 * same user.
 */
#include "Platform/SingleInstance.h"
#include "Platform/SpecialFolders.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace Platform {
namespace {
// Opens each request; answers go without it.
const QByteArray Magic("FXSI");
constexpr int PeerReadTimeoutMs = 5000;

// Asks the kernel, not the peer, which user runs the other end. Any failure counts as a different
// user.
bool PeerIsSameUser(const QLocalSocket& ASocket)
{
    const qintptr fd = ASocket.socketDescriptor();
    if (fd < 0)
        return false;
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == ::geteuid();
}

bool ReadExactly(QLocalSocket& ASocket, char* ABuffer, qint64 ACount, int ATimeoutMs)
{
    qint64 done = 0;
    while (done < ACount) {
        // Bytes already buffered are checked first, because waitForReadyRead waits for new ones.
        // The timeout applies to each wait, not to the whole read.
        if (ASocket.bytesAvailable() == 0 && !ASocket.waitForReadyRead(ATimeoutMs))
            return false;
        const qint64 n = ASocket.read(ABuffer + done, ACount - done);
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

bool ReadFrame(QLocalSocket& ASocket, const QByteArray* AMagic, quint32& AKind, QByteArray& AData,
               int ATimeoutMs)
{
    char head[12];
    // A request head is 4 bytes of magic, 4 of kind and 4 of length; an answer lacks the magic and
    // has 8.
    const int headSize = AMagic ? 12 : 8;
    if (!ReadExactly(ASocket, head, headSize, ATimeoutMs))
        return false;
    const char* p = head;
    if (AMagic) {
        if (QByteArray(head, 4) != *AMagic)
            return false;
        p += 4;
    }
    AKind = qFromLittleEndian<quint32>(p);
    const quint32 len = qFromLittleEndian<quint32>(p + 4);
    // The length is checked before the buffer is sized by it, so a wrong number cannot demand a
    // huge allocation.
    if (len > quint32(SingleInstance::MaxMessageSize))
        return false;
    AData.resize(qsizetype(len));
    return len == 0 || ReadExactly(ASocket, AData.data(), len, ATimeoutMs);
}

// Builds what ReadFrame takes apart, numbers in little-endian order: a request of kind 2 with
// "abc" is the magic, 02 00 00 00, 03 00 00 00 and the three letters, 15 bytes in all.
QByteArray Frame(const QByteArray* AMagic, quint32 AKind, const QByteArray& AData)
{
    QByteArray out;
    if (AMagic)
        out += *AMagic;
    char buf[8];
    qToLittleEndian<quint32>(AKind, buf);
    qToLittleEndian<quint32>(quint32(AData.size()), buf + 4);
    out.append(buf, 8);
    out += AData;
    return out;
}

// One request, one answer. -1 when nobody of this user answers.
int Exchange(const QString& AName, quint32 AKind, const QByteArray& AData, QByteArray* AAnswer,
             int ATimeoutMs)
{
    // ReadFrame at the other end would refuse anything longer.
    if (AData.size() > SingleInstance::MaxMessageSize)
        return -1;
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::SocketPath(AName));
    if (!socket.waitForConnected(ATimeoutMs))
        return -1;
    if (!PeerIsSameUser(socket))
        return -1;
    socket.write(Frame(&Magic, AKind, AData));
    // waitForBytesWritten also returns false when nothing is left to write, so only bytes still
    // pending count as a failure.
    if (!socket.waitForBytesWritten(ATimeoutMs) && socket.bytesToWrite() > 0)
        return -1;
    quint32 result = 0;
    QByteArray answer;
    if (!ReadFrame(socket, nullptr, result, answer, ATimeoutMs))
        return -1;
    if (AAnswer)
        *AAnswer = answer;
    socket.disconnectFromServer();
    return int(result);
}
}

// Lives on SingleInstance's thread, so its blocking socket waits do not hold up the thread that
// owns SingleInstance. Its methods are called there through invokeMethod, and it has no parent
// because moveToThread refuses an object with one.
class SingleInstanceWorker : public QObject {
    Q_OBJECT
public:
    SingleInstanceWorker(const QString& APath, const QString& ATitle) : FPath(APath), FTitle(ATitle) {}

    bool Listen(QString* AError)
    {
        FServer = new QLocalServer(this);
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        // A socket left behind by a crashed first instance answers nobody;
        // the caller holds the name's lock, so nobody else can be claiming it.
        QLocalServer::removeServer(FPath);
        if (!FServer->listen(FPath)) {
            if (AError)
                *AError = FServer->errorString();
            delete FServer;
            FServer = nullptr;
            return false;
        }
        connect(FServer, &QLocalServer::newConnection, this, &SingleInstanceWorker::OnNewConnection);
        return true;
    }

    void Close()
    {
        if (FServer) {
            FServer->close();
            delete FServer;
            FServer = nullptr;
        }
    }

signals:
    void MessageReceived(quint32 AKind, const QByteArray& AData);

private:
    void OnNewConnection()
    {
        // One signal may stand for several waiting connections, so the queue is emptied. They are
        // served one after another.
        while (QLocalSocket* socket = FServer->nextPendingConnection()) {
            Serve(*socket);
            socket->disconnectFromServer();
            socket->deleteLater();
        }
    }

    void Serve(QLocalSocket& ASocket)
    {
        if (!PeerIsSameUser(ASocket))
            return;
        quint32 kind = 0;
        QByteArray data;
        if (!ReadFrame(ASocket, &Magic, kind, data, PeerReadTimeoutMs))
            return;
        QByteArray answerData;
        quint32 answer = 1;
        // A query is answered from the title held here, even while the owner's thread is busy. For
        // other kinds the answer 1 means the message was queued, not that it has been handled.
        if (kind == SingleInstance::KindQuery)
            answerData = FTitle.toUtf8();
        else
            emit MessageReceived(kind, data);
        ASocket.write(Frame(nullptr, answer, answerData));
        ASocket.waitForBytesWritten(PeerReadTimeoutMs);
    }

    QString FPath;
    QString FTitle;
    QLocalServer* FServer = nullptr;
};

SingleInstance::SingleInstance(const QString& AName, const QString& ATitle, QObject* AParent)
    : QObject(AParent), FName(AName), FTitle(ATitle)
{
    FThread.setObjectName(QStringLiteral("SingleInstance"));
}

SingleInstance::~SingleInstance()
{
    // The worker must close and be deleted on its own thread while that thread's event loop still
    // runs, hence before quit(). The name is unlocked last, when the socket is gone, so that a
    // successor does not meet a server still closing.
    if (FWorker) {
        QMetaObject::invokeMethod(FWorker, [w = FWorker] { w->Close(); delete w; },
                                  Qt::BlockingQueuedConnection);
        FWorker = nullptr;
    }
    FThread.quit();
    FThread.wait();
    UnlockName();
}

QString SingleInstance::SocketPath(const QString& AName)
{
    const QString folder = BaseFolder(TBaseFolder::Runtime);
    const QString uid = QString::number(::geteuid());
    const QString path = folder + AName + u'_' + uid;
    // A socket path holds at most 107 bytes; a long folder gets a short,
    // still unique name instead of a socket that cannot be made.
    if (QFile::encodeName(path).size() <= 100)
        return path;
    // The hash depends on the name alone, so both ends still compute the same path. Its first 24
    // hex digits keep the file name short: with user 1000 it has 32 characters.
    const QByteArray hash = QCryptographicHash::hash(AName.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return folder + QStringLiteral("fx-") + QString::fromLatin1(hash) + u'_' + uid;
}

bool SingleInstance::LockName(int ATimeoutMs)
{
    if (FLock)
        return true;
    const QString path = SocketPath(FName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Stays local until the lock is obtained, so a set FLock means the name is held.
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    if (!lock->tryLock(ATimeoutMs))
        return false;
    FLock = std::move(lock);
    return true;
}

void SingleInstance::UnlockName()
{
    if (FLock) {
        FLock->unlock();
        FLock.reset();
    }
}

// Call LockName first: the worker removes any socket found at the path, including one in use.
bool SingleInstance::Listen(QString* AError)
{
    if (FListening)
        return true;
    const QString path = SocketPath(FName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!FThread.isRunning())
        FThread.start();
    FWorker = new SingleInstanceWorker(path, FTitle);
    FWorker->moveToThread(&FThread);
    // Queued, so receivers run on the thread of this object and not on the worker's.
    connect(FWorker, &SingleInstanceWorker::MessageReceived, this, &SingleInstance::MessageReceived,
            Qt::QueuedConnection);
    bool ok = false;
    QString error;
    // Blocks until the worker has finished, which keeps the captured locals alive and makes the
    // result known here. Called from the worker's own thread it would deadlock.
    QMetaObject::invokeMethod(FWorker, [&] { ok = FWorker->Listen(&error); },
                              Qt::BlockingQueuedConnection);
    if (!ok) {
        // The thread keeps running after a failure, and the next Listen uses it with a new worker.
        QMetaObject::invokeMethod(FWorker, [w = FWorker] { delete w; }, Qt::BlockingQueuedConnection);
        FWorker = nullptr;
        if (AError)
            *AError = error;
        return false;
    }
    FListening = true;
    return true;
}

bool SingleInstance::Query(const QString& AName, QString* ATitle, int ATimeoutMs)
{
    QByteArray answer;
    // 1 is the answer the worker sends; -1 means none came.
    if (Exchange(AName, KindQuery, QByteArray(), &answer, ATimeoutMs) != 1)
        return false;
    if (ATitle)
        *ATitle = QString::fromUtf8(answer);
    return true;
}

// Returns 1 once the first instance has taken the message, -1 when none answered. KindQuery sent
// this way is answered as a query and raises no MessageReceived.
int SingleInstance::Send(const QString& AName, quint32 AKind, const QByteArray& AData, int ATimeoutMs)
{
    return Exchange(AName, AKind, AData, nullptr, ATimeoutMs);
}
}

#include "SingleInstance.moc"
