#pragma once
// The application-wide place where an error that must not travel further is
// shown: refresh passes, dialog runs and event handlers hand their exceptions
// here instead of letting them cross the Qt event loop. The application object
// installs the handler that shows the message box; until then the message is
// written to the debug output.
#include <exception>
#include <functional>

namespace AppExceptionHandler {
using THandler = std::function<void(const std::exception& AError)>;

// Installs AHandler (an empty one restores the default) and returns the
// previous handler, so a test can put it back.
THandler SetHandler(THandler AHandler);

// Shows AError through the installed handler. Never throws: an exception of the
// handler itself is swallowed and written to the debug output.
void Handle(const std::exception& AError) noexcept;

// For a catch (...) block: hands the current exception on as Handle does; an
// object that is no std::exception is reported as an unknown error.
void HandleCurrent() noexcept;

// Runs AWork and hands whatever it throws to HandleCurrent: for handlers
// that run from the event loop, which nothing may leave.
template <class F>
void Guarded(F&& AWork) noexcept
{
    try {
        AWork();
    } catch (...) {
        HandleCurrent();
    }
}

// A slot for connect() that runs AWork guarded, whatever the signal passes.
template <class F>
auto GuardedSlot(F AWork)
{
    return [AWork](auto&&...) { Guarded(AWork); };
}
}
