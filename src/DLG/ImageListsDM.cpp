/*
 * Supplies small pictures as QImage, one source being the application's style and the other
 * QPainter strokes on transparent canvases. DialogMessage asks the style for one icon by index,
 * while the other functions return whole lists in which the position is the state number, so the
 * order of drawing is part of the interface. Nothing is cached: each call builds its images anew,
 * and a caller that needs them often should keep the result.
 */
#include "DLG/ImageListsDM.h"
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

QImage ImageListsDM::DialogMessage(int AIndex)
{
    // TdlgMessageProgress passes its message type straight in as AIndex, so reordering these
    // entries changes the icon of existing messages.
    static const QStyle::StandardPixmap KIcons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                    QStyle::SP_MessageBoxInformation,
                                                    QStyle::SP_MessageBoxQuestion};
    // The upper bound is written out and has to grow with the table. Without an application object
    // there is no style to ask.
    if (AIndex < 0 || AIndex > 3 || !qApp)
        return QImage();
    QImage image = QApplication::style()->standardIcon(KIcons[AIndex]).pixmap(48, 48).toImage();
    // Styles that have the icon only smaller still fill the 48 pixels.
    if (!image.isNull() && image.size() != QSize(48, 48))
        image = image.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A 32 × 32 icon leaves as 48 × 48, but one of 32 × 16 as 48 × 24, because the aspect ratio is
    // kept.
    return image;
}

QList<QImage> ImageListsDM::Status24()
{
    // A new QImage has undefined pixels, so the transparent fill has to come before any painting.
    QImage current(24, 24, QImage::Format_ARGB32_Premultiplied);
    current.fill(Qt::transparent);
    {
        // The block ends the painter before the image is put into the result list.
        QPainter p(&current);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath arrow;
        arrow.moveTo(7, 4);
        arrow.lineTo(19, 12);
        arrow.lineTo(7, 20);
        arrow.closeSubpath();
        p.fillPath(arrow, QColor(0, 64, 128));
    }
    QImage done(24, 24, QImage::Format_ARGB32_Premultiplied);
    done.fill(Qt::transparent);
    {
        QPainter p(&done);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 140, 60), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(5, 13), QPointF(10, 18), QPointF(19, 6)}));
    }
    // BuildStepList refers to these by position, as idx:0 and idx:1, so the order must stay.
    return {current, done};
}

namespace {
// Gives a cleared canvas to both 16-pixel lists; the fill is needed because QImage does not clear
// its memory.
QImage Blank16()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}
}

QList<QImage> ImageListsDM::ClippingState()
{
    QList<QImage> images;
    // A frame inside a picture: dashed grey (none), blue (from the pose),
    // orange with a corner handle (by hand).
    const QColor colors[] = {QColor(150, 150, 150), QColor(0, 90, 200), QColor(230, 120, 0)};
    for (int i = 0; i < 3; ++i) {
        QImage image = Blank16();
        QPainter p(&image);
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(QColor(250, 250, 250));
        // With a one-pixel pen the outline adds a pixel to each size: columns 0 to 15 and rows 2
        // to 13 are covered.
        p.drawRect(0, 2, 15, 11);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colors[i], 2, i == 0 ? Qt::DotLine : Qt::SolidLine));
        p.drawRect(4, 4, 8, 7);
        if (i == 2) {
            p.fillRect(10, 9, 4, 4, colors[i]);
        }
        p.end();
        images << image;
    }
    return images;
}

QList<QImage> ImageListsDM::BarcodeState()
{
    QList<QImage> images;
    // The list position is shop * 3 + state, so the linked shop card is 1 * 3 + 2 = 5.
    for (int shop = 0; shop < 2; ++shop) {
        const QColor ink = shop ? QColor(0, 120, 60) : QColor(0, 0, 0);
        for (int state = 0; state < 3; ++state) {
            QImage image = Blank16();
            QPainter p(&image);
            if (state == 2) {
                // Two chain links: a picture bound to the card before it.
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(ink, 2));
                p.drawRoundedRect(QRectF(1.5, 5.5, 8, 5), 2.5, 2.5);
                p.drawRoundedRect(QRectF(6.5, 5.5, 8, 5), 2.5, 2.5);
            } else {
                // State 0 ignores the ink, so images 0 and 3 look the same.
                const QColor bars = state == 0 ? QColor(175, 175, 175) : ink;
                static const int widths[] = {1, 2, 1, 1, 3, 1, 2, 1, 1};
                int x = 1;
                // Even entries are bars and odd ones gaps. The widths add up to 13, so bars start
                // at x = 1, 4, 6, 10 and 13 and the pattern ends before column 14.
                for (int i = 0; i < 9 && x < 15; ++i) {
                    if (i % 2 == 0)
                        p.fillRect(x, 2, widths[i], 12, bars);
                    x += widths[i];
                }
            }
            p.end();
            images << image;
        }
    }
    return images;
}
