/*
 * Keeps one handler function for the whole process. Handle calls it or, while none is set, writes
 * to the debug output; HandleCurrent turns the exception being caught into a call of Handle.
 */
#include "Platform/AppExceptionHandler.h"
#include <QtGlobal>
#include <stdexcept>

namespace AppExceptionHandler {
namespace {
// Built at the first call, so it also serves code that runs during static initialisation.
THandler& Installed()
{
    static THandler handler;
    return handler;
}
}

THandler SetHandler(THandler AHandler)
{
    THandler previous = std::move(Installed());
    Installed() = std::move(AHandler);
    return previous;
}

void Handle(const std::exception& AError) noexcept
{
    try {
        if (Installed())
            Installed()(AError);
        else
            qWarning("Unhandled error: %s", AError.what());
    } catch (const std::exception& e) {
        qWarning("Error in the exception handler: %s (while showing: %s)", e.what(), AError.what());
    } catch (...) {
        qWarning("Unknown error in the exception handler (while showing: %s)", AError.what());
    }
}

void HandleCurrent() noexcept
{
    try {
        // Throws the exception being handled once more to learn its type, so it needs an active
        // one.
        throw;
    } catch (const std::exception& e) {
        Handle(e);
    } catch (...) {
        Handle(std::runtime_error("Unbekannter Fehler"));
    }
}
}
