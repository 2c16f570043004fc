/*
 * Asks logind over the system bus for an inhibitor lock on construction and gives it back on
 * destruction by closing the descriptor. Any failure is only logged and leaves FFd at -1, so the
 * caller's work goes on without the lock.
 */
#include "Platform/KeepAwake.h"
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QtDebug>
#include <unistd.h>

namespace Platform {
TKeepAwake::TKeepAwake(const QString& AWhy)
{
    QDBusConnection Bus = QDBusConnection::systemBus();
    if (!Bus.isConnected()) {
        qInfo("keep awake: no system bus, skipped");
        return;
    }
    QDBusMessage Call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    Call << QStringLiteral("sleep:idle") << QStringLiteral("Fotavex") << AWhy << QStringLiteral("block");
    // Blocks the calling thread for up to five seconds when logind does not answer.
    const QDBusReply<QDBusUnixFileDescriptor> Reply = Bus.call(Call, QDBus::Block, 5000);
    if (!Reply.isValid()) {
        qInfo("keep awake: logind refused or missing (%s), skipped", qPrintable(Reply.error().message()));
        return;
    }
    // the lock lasts as long as our duplicate of the descriptor is open
    FFd = ::dup(Reply.value().fileDescriptor());
}

TKeepAwake::~TKeepAwake()
{
    if (FFd >= 0)
        ::close(FFd);
}
}
