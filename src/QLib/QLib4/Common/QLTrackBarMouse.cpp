#include "QLTrackBarMouse.h"
#include "QLTrackBar.h"
#include "Platform/AppExceptionHandler.h"
#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdlib>

TQLTrackBarMouse::TQLTrackBarMouse(QObject* AParent)
    : QObject(AParent)
{
}

void TQLTrackBarMouse::Attach(TQLTrackBar* ABar)
{
    if (!ABar)
        return;
    ABar->installEventFilter(this);
    // The wheel over a repeat button counts as over the bar, whether or not
    // the button passes it on.
    ABar->LeftButton()->installEventFilter(this);
    ABar->RightButton()->installEventFilter(this);
}

bool TQLTrackBarMouse::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    auto* Bar = qobject_cast<TQLTrackBar*>(AWatched);
    const bool OnButton = !Bar && AWatched && (Bar = qobject_cast<TQLTrackBar*>(AWatched->parent())) != nullptr;
    if (!Bar || !Bar->isEnabled() || (OnButton && AEvent->type() != QEvent::Wheel))
        return QObject::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::Enter:
        Bar->setFocus(Qt::MouseFocusReason);
        break;
    case QEvent::Wheel: {
        const QPoint Angle = static_cast<QWheelEvent*>(AEvent)->angleDelta();
        const int Delta = Angle.y() != 0 ? Angle.y() : Angle.x();
        if (Delta == 0)
            return true;
        // Touchpads send fractions of a notch: each still moves one step.
        const int Steps = std::max(1, std::abs(Delta) / 120);
        AppExceptionHandler::Guarded([&] {
            for (int I = 0; I < Steps; ++I)
                Delta > 0 ? Bar->Increment() : Bar->Decrement();
        });
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // Double clicks on the buttons arrive at the buttons themselves; this
        // is the bar's own face.
        if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
            AppExceptionHandler::Guarded([&] { Bar->Clear(); });
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(AWatched, AEvent);
}
