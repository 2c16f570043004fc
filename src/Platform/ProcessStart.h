#pragma once
// Starting another program: always a program and its argument vector,
// never a command line for a shell.
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

namespace Platform {
// Starts AProgram with AArgs in AWorkingFolder (the caller's when empty).
// Waiting: returns the exit code once the program ended (-1 when it could
// not be started or crashed). Not waiting: the program runs detached,
// AProcessId receives its id; returns 0, or -1 when it could not be started.
int StartProcess(const QString& AProgram, const QStringList& AArgs, const QString& AWorkingFolder,
                 bool AWait, qint64* AProcessId = nullptr);

// A placeholder and the text that replaces it, such as "%Ordner%" and a folder.
using TPlaceholders = QList<QPair<QString, QString>>;
// The argument vector of a parameter text the user configured: the text is
// split once as a command line (blanks separate, double quotes group), then
// every placeholder is replaced inside each argument, so a replaced value
// stays within its argument whatever characters it holds.
QStringList CommandArguments(const QString& AParameters, const TPlaceholders& APlaceholders);
// Starts ACommand with the arguments of AParameters, without a shell; as
// StartProcess otherwise.
int StartCommand(const QString& ACommand, const QString& AParameters, const TPlaceholders& APlaceholders,
                 const QString& AWorkingFolder, bool AWait, qint64* AProcessId = nullptr);
}
