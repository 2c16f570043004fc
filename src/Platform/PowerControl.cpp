/*
 * Asks logind over D-Bus to reboot or power off, once the system bus and the service are known to
 * be there.
 */
#include "Platform/PowerControl.h"
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace Platform {
bool RequestPower(TPowerRequest ARequest)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    static const QString service = QStringLiteral("org.freedesktop.login1");
    QDBusConnectionInterface* iface = bus.interface();
    if (!iface || !iface->isServiceRegistered(service).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        ARequest == TPowerRequest::Reboot ? QStringLiteral("Reboot") : QStringLiteral("PowerOff"));
    // interactive = true: polkit may ask the user, as Windows asked for the privilege.
    call << true;
    // Blocks the calling thread for up to 30 seconds, as the user may have to answer first; a
    // refusal or a time-out arrives as an error message and gives false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 30000);
    return reply.type() == QDBusMessage::ReplyMessage;
}
}
