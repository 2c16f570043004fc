#pragma once
// One running instance per user and program: the first start listens on a
// local socket under its name, a later start finds it there, hands over its
// messages and ends. The check and the claim run under a lock file, so two
// starts at the same moment cannot both become the first. The receiver runs
// on a thread of its own, so a second start gets its answer even while the
// first is still busy with its start-up; the messages reach the owner's
// thread through MessageReceived.
#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

namespace Platform {
class SingleInstanceWorker;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Kind 0 asks for the receiver's title; other kinds are the owner's.
    static constexpr quint32 KindQuery = 0;
    static constexpr int MaxMessageSize = 1 << 20;

    SingleInstance(const QString& AName, const QString& ATitle, QObject* AParent = nullptr);
    ~SingleInstance() override;

    // The socket of AName for this user: in the runtime folder, named
    // AName + "_" + the user id.
    static QString SocketPath(const QString& AName);

    // Holds the lock of the name until UnlockName or destruction.
    bool LockName(int ATimeoutMs = 20000);
    void UnlockName();
    // Starts the receiver; false with a reason when the socket cannot be made.
    bool Listen(QString* AError = nullptr);
    bool IsListening() const { return FListening; }

    // Client side. The title of the receiver under AName, or false when none
    // answers (or it is not run by this user).
    static bool Query(const QString& AName, QString* ATitle, int ATimeoutMs = 5000);
    // Sends one message; the receiver's answer, or -1 when none answered.
    static int Send(const QString& AName, quint32 AKind, const QByteArray& AData,
                    int ATimeoutMs = 10000);

signals:
    void MessageReceived(quint32 AKind, const QByteArray& AData);

private:
    QString FName;
    QString FTitle;
    std::unique_ptr<QLockFile> FLock;
    QThread FThread;
    SingleInstanceWorker* FWorker = nullptr;
    bool FListening = false;
};
}
