#pragma once
// Handing a document to the program the desktop has for its kind, the way
// a double click in the file manager would.
#include <QString>

namespace Platform {
// Whether the desktop names a default program for the MIME type
// ("application/pdf"); false when that cannot be asked.
bool HasDesktopProgramFor(const QString& AMimeType);
// Opens the local file in the desktop's default program; false when the
// desktop refused.
bool OpenInDesktopProgram(const QString& AFileName);
}
