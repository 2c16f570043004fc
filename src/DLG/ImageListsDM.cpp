#include "DLG/ImageListsDM.h"
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

QImage ImageListsDM::DialogMessage(int AIndex)
{
    static const QStyle::StandardPixmap KIcons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                    QStyle::SP_MessageBoxInformation,
                                                    QStyle::SP_MessageBoxQuestion};
    if (AIndex < 0 || AIndex > 3 || !qApp)
        return QImage();
    QImage image = QApplication::style()->standardIcon(KIcons[AIndex]).pixmap(48, 48).toImage();
    // Styles that have the icon only smaller still fill the 48 pixels.
    if (!image.isNull() && image.size() != QSize(48, 48))
        image = image.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QList<QImage> ImageListsDM::Status24()
{
    QImage current(24, 24, QImage::Format_ARGB32_Premultiplied);
    current.fill(Qt::transparent);
    {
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
    return {current, done};
}
