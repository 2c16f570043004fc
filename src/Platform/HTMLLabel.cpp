/*
 * Shows marked-up text with images and links by laying it out in a QTextDocument. A new text,
 * image list, border or font goes through Rebuild, which fills the document afresh and asks the
 * layout for new room. The document's text width is shared state: resizeEvent and Rebuild set it
 * to the widget's inner width for painting and link lookup, while the size hints borrow it for a
 * trial layout and must put it back.
 */
#include "Platform/HTMLLabel.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/LabelMarkup.h"
#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QtMath>

TQHTMLabel::TQHTMLabel(QWidget* AParent)
    : QWidget(AParent)
{
    FDocument.setDocumentMargin(0);
    // As a word-wrapping QLabel: a fixed vertical policy would hold the
    // label to the height of its unwrapped text, and a layout that narrows
    // it would cut the lines that wrap.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, move events come only while a button is held, and the pointer would not
    // change over a link.
    setMouseTracking(true);
    Rebuild();
}

void TQHTMLabel::SetHTMLText(const QString& AMarkup)
{
    if (AMarkup == FHTMLText)
        return;
    FHTMLText = AMarkup;
    Rebuild();
}

void TQHTMLabel::SetImages(const QList<QImage>& AImages)
{
    FImages = AImages;
    Rebuild();
}

void TQHTMLabel::SetBorderWidth(int AValue)
{
    // Limited before the comparison, so that -3 on a border of 0 counts as no change.
    AValue = std::max(0, AValue);
    if (AValue == FBorderWidth)
        return;
    FBorderWidth = AValue;
    Rebuild();
}

void TQHTMLabel::SetColor(const QColor& AValue)
{
    // The colour takes no room, so a repaint is enough; an invalid colour leaves the background
    // unpainted.
    FColor = AValue;
    update();
}

void TQHTMLabel::Rebuild()
{
    FDocument.setDefaultFont(font());
    // Images are resources of the document under the names the markup uses.
    for (int i = 0; i < FImages.size(); ++i)
        FDocument.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("idx:%1").arg(i)),
                              QVariant(FImages[i]));
    FDocument.setHtml(LabelMarkup::ToRichText(FHTMLText));
    FDocument.setTextWidth(std::max(0, width() - 2 * FBorderWidth));
    updateGeometry();
    update();
}

int TQHTMLabel::heightForWidth(int AWidth) const
{
    const qreal old = FDocument.textWidth();
    // With a border of 4, a width of 200 leaves 192 for the text; a text 37.2 high there gives 38
    // + 8 = 46.
    FDocument.setTextWidth(std::max(0, AWidth - 2 * FBorderWidth));
    const int h = qCeil(FDocument.size().height()) + 2 * FBorderWidth;
    // paintEvent draws at whatever width is set here, so a trial width left behind would show
    // wrongly wrapped text.
    FDocument.setTextWidth(old);
    return h;
}

QSize TQHTMLabel::sizeHint() const
{
    const qreal old = FDocument.textWidth();
    // A width of -1 lays the text out without wrapping.
    FDocument.setTextWidth(-1);
    const QSizeF natural = FDocument.size();
    FDocument.setTextWidth(old);
    // Rounded up, since a fraction of a pixel too little would wrap the last word.
    const int w = qCeil(natural.width()) + 2 * FBorderWidth;
    return QSize(w, heightForWidth(w));
}

QSize TQHTMLabel::minimumSizeHint() const
{
    // The height of the unwrapped text; at a narrower width the layout asks
    // heightForWidth.
    return QSize(2 * FBorderWidth, sizeHint().height());
}

void TQHTMLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (FColor.isValid())
        p.fillRect(rect(), FColor);
    p.translate(FBorderWidth, FBorderWidth);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    // The document draws with the Text role, a label's colour is WindowText.
    ctx.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    ctx.clip = QRectF(0, 0, width() - 2 * FBorderWidth, height() - 2 * FBorderWidth);
    FDocument.documentLayout()->draw(&p, ctx);
}

void TQHTMLabel::resizeEvent(QResizeEvent*)
{
    FDocument.setTextWidth(std::max(0, width() - 2 * FBorderWidth));
}

void TQHTMLabel::changeEvent(QEvent* AEvent)
{
    // The document keeps its own default font and does not follow the widget's.
    if (AEvent->type() == QEvent::FontChange)
        Rebuild();
    QWidget::changeEvent(AEvent);
}

QString TQHTMLabel::AnchorAt(const QPoint& APos) const
{
    // Takes back the shift of paintEvent: with a border of 4, the point (10, 9) is (6, 5) in the
    // document.
    return FDocument.documentLayout()->anchorAt(QPointF(APos - QPoint(FBorderWidth, FBorderWidth)));
}

void TQHTMLabel::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (AnchorAt(AEvent->position().toPoint()).isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(AEvent);
}

void TQHTMLabel::mouseReleaseEvent(QMouseEvent* AEvent)
{
    const QString href = AEvent->button() == Qt::LeftButton ? AnchorAt(AEvent->position().toPoint())
                                                            : QString();
    if (!href.isEmpty() && OnAnchorClick) {
        try {
            OnAnchorClick(href);
        } catch (...) {
            // An exception must not travel on through Qt's event delivery.
            AppExceptionHandler::HandleCurrent();
        }
        return;
    }
    QWidget::mouseReleaseEvent(AEvent);
}
