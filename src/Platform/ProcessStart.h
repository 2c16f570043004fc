#pragma once
// Starting another program: always a program and its argument vector,
// never a command line for a shell.
#include <QString>
#include <QStringList>

namespace Platform {
// Starts AProgram with AArgs in AWorkingFolder (the caller's when empty).
// Waiting: returns the exit code once the program ended (-1 when it could
// not be started or crashed). Not waiting: the program runs detached,
// AProcessId receives its id; returns 0, or -1 when it could not be started.
int StartProcess(const QString& AProgram, const QStringList& AArgs, const QString& AWorkingFolder,
                 bool AWait, qint64* AProcessId = nullptr);
}
