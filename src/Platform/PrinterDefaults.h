#pragma once
// The printers the system offers (CUPS through Qt's printer list).
#include <QString>

namespace Platform {
// The current printer's name (the system's default printer, else the first
// one listed), at most 256 characters; false and empty when there is none.
bool CurrentPrinterName(QString& AName);
}
