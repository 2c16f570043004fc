#include "Platform/WindowActivation.h"
#include "Platform/AppExceptionHandler.h"
#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace Platform {

namespace {
// Windows that take the focus when shown; pop-ups, tool tips and the splash
// screen never do.
bool TakesFocus(const QWidget* AWindow)
{
    if (!AWindow || !AWindow->isWindow() || AWindow->testAttribute(Qt::WA_ShowWithoutActivating)
        || AWindow->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    const Qt::WindowType type = AWindow->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !(AWindow->windowFlags() & Qt::WindowDoesNotAcceptFocus);
}

// Whether AWindow belongs to AOwner, across windows.
bool Owns(const QWidget* AOwner, const QWidget* AWindow)
{
    for (const QWidget* w = AWindow ? AWindow->parentWidget() : nullptr; w; w = w->parentWidget())
        if (w == AOwner)
            return true;
    return false;
}

void Activate(QWidget* AWindow)
{
    if (AWindow && AWindow->isVisible() && !AWindow->isActiveWindow())
        AWindow->activateWindow();
}
}   // namespace

TWindowActivation::TWindowActivation(QWidget* AMain) : QObject(AMain), FMain(AMain)
{
    qApp->installEventFilter(this);
}

TWindowActivation::~TWindowActivation()
{
    qApp->removeEventFilter(this);
}

bool TWindowActivation::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    const QEvent::Type type = AEvent->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && AWatched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(AWatched);
        if (TakesFocus(w))
            AppExceptionHandler::Guarded([&] { type == QEvent::Show ? Shown(w) : Hidden(w); });
    }
    return QObject::eventFilter(AWatched, AEvent);
}

void TWindowActivation::Shown(QWidget* AWindow)
{
    // Once the window is on screen and a modal one has taken its place
    // among the modal windows.
    QPointer<QWidget> window(AWindow);
    QTimer::singleShot(0, this, [window] {
        AppExceptionHandler::Guarded([&] {
            if (!window || !window->isVisible())
                return;
            // A window behind a modal one stays behind it.
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != window && !Owns(modal, window))
                return;
            Activate(window);
        });
    });
}

void TWindowActivation::Hidden(QWidget* AWindow)
{
    QPointer<QWidget> owner = AWindow->parentWidget() ? AWindow->parentWidget()->window() : nullptr;
    // After the modal loop has ended and the next window may have come up.
    QTimer::singleShot(0, this, [this, owner] {
        AppExceptionHandler::Guarded([&] {
            if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
                return;
            if (QWidget* modal = QApplication::activeModalWidget())
                Activate(modal);
            else if (owner && owner->isVisible())
                Activate(owner);
            else
                Activate(FMain);
        });
    });
}

}   // namespace Platform
