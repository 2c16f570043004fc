#pragma once
// Finding the program's running instance, starting programs and shutting
// the machine down.
#include <QString>
#include <QStringList>

namespace QLib4Utils {
// True when a running instance of this user listens under exactly
// AClassName and calls itself exactly ACaption.
bool FindWindowByNames(const QString& ACaption, const QString& AClassName);

// Starts AFileName with the argument vector AParams (never through a
// shell) in the file's folder (the caller's when the name has none).
// Waiting: the exit code; not waiting: detached, the id in AProcessId.
// -1 when it cannot be started.
int RunProcess(const QString& AFileName, const QStringList& AParams, bool AWait,
               qint64* AProcessId = nullptr);

// Mode 0 shut down, 1 shut down and power off, 2 restart; true when the
// system accepted the request.
bool ShutdownWindows(int AMode);
}
