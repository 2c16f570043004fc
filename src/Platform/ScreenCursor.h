#pragma once
// One cursor for the whole screen, as the program knew it: setting a shape
// shows it over every window until the default is set again. Setting the
// default drops every shape set before, however many there were.
#include <Qt>
#include <optional>

namespace ScreenCursor {
// Shows AShape over every window of the program.
void Set(Qt::CursorShape AShape);
// Back to each window's own cursor.
void SetDefault();
// The shape shown over every window, none while the default is in effect.
std::optional<Qt::CursorShape> Current();

// The hourglass for a scope: the default comes back at its end, also when
// the scope is left by an exception.
class TWaitCursor {
public:
    TWaitCursor() { Set(Qt::WaitCursor); }
    ~TWaitCursor() { SetDefault(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
}
