/*
 * Shows one image in a frameless tool window that sizes itself to the image on each show. The
 * close button and the loss of activation both end in hide, and hideEvent then passes the news on
 * through OnHide. SetBitmap has to come before show, since the size is taken from FImage only in
 * showEvent.
 */
#include "DLG/Thumbnail400DLG.h"

#include "Platform/AppExceptionHandler.h"

#include <QEvent>
#include <QLabel>
#include <QToolButton>

TdlgThumbnail400::TdlgThumbnail400(QWidget* AOwner)
    : QWidget(AOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("dlgThumbnail400"));
    setAutoFillBackground(true);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, QColor(0x96, 0x96, 0x96));
    setPalette(Pal);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setText(QStringLiteral("✕"));
    SpeedButton1->setFixedSize(20, 20);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { AppExceptionHandler::Guarded([&] { hide(); }); });
}

void TdlgThumbnail400::SetBitmap(const QImage& AImage)
{
    FImage = AImage;
    Image1->setPixmap(QPixmap::fromImage(AImage));
}

void TdlgThumbnail400::showEvent(QShowEvent* AEvent)
{
    // The margin is added on both sides: an image of 400 x 300 gives a window of 412 x 312.
    resize(FImage.width() + 2 * Margin, FImage.height() + 2 * Margin);
    QWidget::showEvent(AEvent);
}

void TdlgThumbnail400::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    Image1->setGeometry(rect().adjusted(Margin, Margin, -Margin, -Margin));
    SpeedButton1->move(width() - SpeedButton1->width() - 2, 2);
    // The button overlaps the image label's area, so it must lie on top to be seen and clicked.
    SpeedButton1->raise();
}

void TdlgThumbnail400::hideEvent(QHideEvent* AEvent)
{
    QWidget::hideEvent(AEvent);
    if (OnHide)
        AppExceptionHandler::Guarded([&] { OnHide(); });
}

void TdlgThumbnail400::changeEvent(QEvent* AEvent)
{
    QWidget::changeEvent(AEvent);
    // Gaining the activation sends the same event, so the window's present state decides.
    if (AEvent->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        hide();
}
