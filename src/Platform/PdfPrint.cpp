#include "Platform/PdfPrint.h"
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryFile>

namespace Platform {

bool PrintPdf(const QByteArray& APdf, QPrinter& APrinter, QString* AError)
{
    auto fail = [&](const QString& AText) {
        if (AError)
            *AError = AText;
        return false;
    };
    // Loading from a file is synchronous; from a device it may not be.
    QTemporaryFile file;
    if (!file.open() || file.write(APdf) != APdf.size() || !file.flush())
        return fail(QStringLiteral("Das Dokument kann nicht zwischengespeichert werden."));
    file.close();
    QPdfDocument doc;
    if (doc.load(file.fileName()) != QPdfDocument::Error::None || doc.pageCount() <= 0)
        return fail(QStringLiteral("Das Dokument ist keine lesbare PDF-Datei."));
    QPainter painter;
    if (!painter.begin(&APrinter))
        return fail(QStringLiteral("Der Drucker kann nicht geöffnet werden."));
    const QRectF area = APrinter.pageLayout().paintRectPixels(APrinter.resolution());
    const QRectF target(0, 0, area.width(), area.height());
    // A page that cannot be drawn must not come out blank: the job is
    // dropped and the caller told.
    const auto failPage = [&](int APage) {
        APrinter.abort();
        painter.end();
        return fail(QStringLiteral("Die Seite %1 kann nicht gedruckt werden.").arg(APage + 1));
    };
    for (int page = 0; page < doc.pageCount(); ++page) {
        if (page > 0)
            APrinter.newPage();
        const QSizeF points = doc.pagePointSize(page);
        if (points.isEmpty())
            return failPage(page);
        const QSizeF fitted = points.scaled(target.size(), Qt::KeepAspectRatio);
        // Cards need no more than 300 dpi; a 1200-dpi page would take half a gigabyte.
        QSizeF pixels = fitted;
        const QSizeF cap = points * (300.0 / 72.0);
        if (pixels.width() > cap.width() || pixels.height() > cap.height())
            pixels = cap;
        const QImage image = doc.render(page, pixels.toSize());
        if (image.isNull())
            return failPage(page);
        const QRectF where(target.x() + (target.width() - fitted.width()) / 2,
                           target.y() + (target.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        painter.drawImage(where, image);
    }
    painter.end();
    return true;
}

}   // namespace Platform
