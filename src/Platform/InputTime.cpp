#include "Platform/InputTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointer>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdint>
#include <optional>
#include <utility>

namespace {
// The smallest difference (our clock less the stamp) seen so far, taken
// modulo 2^32: X counts its milliseconds in 32 bits.
std::optional<qint64> GOffset;
qint64 GCurrent = -1;
bool GAskedServer = false;

qint64 Difference(qint64 ANow, quint64 AStamp)
{
    return qint64(int32_t(uint32_t(quint64(ANow)) - uint32_t(AStamp)));
}

void Learn(qint64 ADifference)
{
    if (!GOffset || ADifference < *GOffset)
        GOffset = ADifference;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The X server's time, asked by a property change on a window of a
// connection of our own: the server stamps its notice with its time.
void AskServer()
{
    GAskedServer = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    auto oldHandler = XSetErrorHandler(IgnoreXError);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                   CopyFromParent, CWEventMask, &attributes);
    const Atom atom = XInternAtom(dpy, "FOTAVEX_TIME", False);
    XChangeProperty(dpy, w, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(dpy, w, PropertyChangeMask, &e);
    Learn(Difference(InputTime::Now(), e.xproperty.time));
    XDestroyWindow(dpy, w);
    XSync(dpy, False);
    XSetErrorHandler(oldHandler);
    XCloseDisplay(dpy);
}
}

namespace {
// Delivers the widget's mouse buttons once more, from inside the scope: the
// whole way of the event (the widget's other filters, the widget, its
// parents) then runs knowing the event's time.
class TStamp : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            break;
        default:
            return false;
        }
        if (AEvent == FHandling)
            return false;
        const InputTime::TScope scope(static_cast<QInputEvent*>(AEvent));
        QPointer<TStamp> self(this);
        QEvent* outer = std::exchange(FHandling, AEvent);
        QCoreApplication::sendEvent(AWatched, AEvent);
        if (self)
            FHandling = outer;
        // It went its whole way in there.
        AEvent->accept();
        return true;
    }

private:
    QEvent* FHandling = nullptr;
};
}

void InputTime::StampInput(QWidget* AWidget)
{
    static const QString name = QStringLiteral("fxInputStamp");
    if (!AWidget || AWidget->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* stamp = new TStamp(AWidget);
    stamp->setObjectName(name);
    AWidget->installEventFilter(stamp);
}

qint64 InputTime::Now()
{
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}

qint64 InputTime::EventTime(const QInputEvent* AEvent)
{
    if (!AEvent || AEvent->timestamp() == 0)
        return -1;
    if (!GAskedServer)
        AskServer();
    const qint64 now = Now();
    const qint64 difference = Difference(now, AEvent->timestamp());
    Learn(difference);
    // How long the event waited before it was read.
    return now - (difference - *GOffset);
}

qint64 InputTime::Current()
{
    return GCurrent;
}

InputTime::TScope::TScope(const QInputEvent* AEvent) : FPrevious(GCurrent)
{
    GCurrent = EventTime(AEvent);
}

InputTime::TScope::~TScope()
{
    GCurrent = FPrevious;
}
