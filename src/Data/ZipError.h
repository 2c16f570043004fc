#pragma once
// libzip's errors for the photographer: a German reason chosen by libzip's
// code, with the system's cause in German where libzip names one, and
// libzip's own words in brackets for whoever supports the program.
#include <QString>
#include <zip.h>

namespace ZipError {
// "Die Datei kann nicht geschrieben werden: Die Datei ist zu groß
// (Write error: File too large)"
QString Text(zip_error_t* AError);
// the error zip_open reports as a bare code
QString TextOfCode(int ACode);
}
