#pragma once
// Input as the window system gives it: queued for the GUI thread and handed
// out only by a turn of the event loop that takes user input. A loop that
// runs with QEventLoop::ExcludeUserInputEvents leaves it waiting, as a key
// typed while the program works waits in the display's queue. QTest's keys
// are delivered at once and cannot show that.
//
// The window-system interface is Qt's platform API; Debian ships its header
// only with the private development files, so the one entry point used here
// is declared as the library exports it.
#include <QEvent>
#include <QPointF>
#include <QString>
#include <QWindow>

class Q_GUI_EXPORT QWindowSystemInterface {
public:
    class AsynchronousDelivery;
    template <typename Delivery>
    static bool handleKeyEvent(QWindow* AWindow, QEvent::Type AType, int AKey, Qt::KeyboardModifiers AMods,
                               const QString& AText = QString(), bool AAutoRepeat = false, ushort ACount = 1);
    template <typename Delivery>
    static bool handleMouseEvent(QWindow* AWindow, const QPointF& ALocal, const QPointF& AGlobal,
                                 Qt::MouseButtons AState, Qt::MouseButton AButton, QEvent::Type AType,
                                 Qt::KeyboardModifiers AMods = Qt::NoModifier,
                                 Qt::MouseEventSource ASource = Qt::MouseEventNotSynthesized);
};

namespace FxTest {
// A press and release of AKey queued for AWindow.
inline void QueueKeyClick(QWindow* AWindow, Qt::Key AKey, const QString& AText)
{
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        AWindow, QEvent::KeyPress, AKey, Qt::NoModifier, AText);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        AWindow, QEvent::KeyRelease, AKey, Qt::NoModifier, AText);
}
// A left click at APos, in AWindow's coordinates, queued for AWindow.
inline void QueueMouseClick(QWindow* AWindow, const QPointF& APos)
{
    const QPointF global = AWindow->mapToGlobal(APos);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        AWindow, APos, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        AWindow, APos, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}
}   // namespace FxTest
