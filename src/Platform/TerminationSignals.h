#pragma once
// SIGTERM, SIGINT and SIGHUP end the program through its normal end
// sequence (the event loop quits, settings are saved) instead of killing it.
// Work that runs when the signal comes must not hold the end up: it asks
// TerminationRequested() and stops as if the user had cancelled it.
namespace Platform {
void QuitOnTerminationSignals();
// True from a termination signal until ResetTerminationRequest(). Safe on
// every thread; set by the signal handler itself, so a thread that does not
// turn the event loop sees it too.
bool TerminationRequested();
// The main loop has returned: what the end sequence itself runs (saving the
// project and the settings) is not to be cancelled.
void ResetTerminationRequest();
}
