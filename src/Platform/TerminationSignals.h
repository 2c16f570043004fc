#pragma once
// SIGTERM, SIGINT and SIGHUP end the program through its normal end
// sequence (the event loop quits, settings are saved) instead of killing it.
namespace Platform {
void QuitOnTerminationSignals();
}
