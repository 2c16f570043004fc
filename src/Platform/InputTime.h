#pragma once
// When the photographer gave an input, on the program's own clock: the
// window system stamps every key with its own time, and a key read late
// (the program was busy) still tells when it was pressed. The two clocks
// are related by the smallest difference seen between an event's stamp
// and the moment it was read (an event is never read before it was made),
// and, on X, by one round trip to the server at first use; so a time found
// is never earlier than the real one, only, at worst, a little later.
#include <QtGlobal>

class QInputEvent;
class QWidget;

namespace InputTime {
// The monotonic clock of QElapsedTimer, in milliseconds.
qint64 Now();
// When AEvent was made, on that clock; -1 for an event without a stamp
// (one a program made itself).
qint64 EventTime(const QInputEvent* AEvent);
// The time of the input event being handled (see TScope); -1 when none is,
// or it carries no stamp.
qint64 Current();

// Every mouse button that AWidget gets is handled inside a TScope of its
// event, so that whatever the handling starts (a button's click, a menu it
// opens) knows when the photographer gave it.
void StampInput(QWidget* AWidget);

// Marks AEvent as the one being handled while the scope lasts.
class TScope {
public:
    explicit TScope(const QInputEvent* AEvent);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

private:
    qint64 FPrevious;
};
}
