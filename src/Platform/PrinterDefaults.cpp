/*
 * Asks for the default printer and lists the others only without one; AName is emptied first, so a
 * failure leaves no old name.
 */
#include "Platform/PrinterDefaults.h"
#include <QPrinterInfo>

namespace Platform {
bool CurrentPrinterName(QString& AName)
{
    AName.clear();
    QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull()) {
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        if (all.isEmpty())
            return false;
        printer = all.first();
    }
    AName = printer.printerName().left(256);
    return !AName.isEmpty();
}
}
