#pragma once
// Prints a PDF held in memory: each page is rendered by QtPdf at the
// printer's resolution and drawn centred on the printable area.
#include <QByteArray>
#include <QString>

class QPrinter;

namespace Platform {
// False with the reason, a German sentence, when the PDF cannot be read or
// printed.
bool PrintPdf(const QByteArray& APdf, QPrinter& APrinter, QString* AError);
}
