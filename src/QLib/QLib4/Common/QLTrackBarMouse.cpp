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
        // A fine wheel reports one notch in several events; the rest of a
        // notch belongs to the bar it was turned on.
        if (Bar != FWheelBar) {
            FNotches.Reset();
            FWheelBar = Bar;
        }
        const int Notches = FNotches.Add(static_cast<QWheelEvent*>(AEvent)->angleDelta());
        AppExceptionHandler::Guarded([&] {
            for (int I = 0; I < std::abs(Notches); ++I)
                Notches > 0 ? Bar->Increment() : Bar->Decrement();
        });
        AEvent->accept();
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
