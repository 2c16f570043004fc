/*
 * Builds a dialog whose left side is a striped column and whose remaining width is a plain client
 * widget for derived dialogs. The column and the client sit in a layout inside Client(), while the
 * emblem button belongs to the dialog itself and is placed by fixed coordinates. No layout keeps
 * the emblem on top, so it is raised again on each resize and whenever the client widget gains a
 * child.
 */
#include "DLG/FXLogoDLG.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {
constexpr int KColumnWidth = 92;
constexpr int KStripeHeight = 6;
constexpr int KStripeStep = 8;
constexpr int KEmblemSize = 116;
// From x = 34 the 116 pixel emblem ends at 150, so it reaches 58 pixels past the 92 pixel column.
const QPoint KEmblemPos(34, 165);

// The lab's emblem: a lens in a ring on a blue disc.
QPixmap EmblemPixmap()
{
    QPixmap pix(KEmblemSize, KEmblemSize);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 4 leaves room for the 4 pixel pen, half of which lies outside the ellipse;
    // without it the white rim would be cut at the pixmap's edge.
    const QRectF outer(4, 4, KEmblemSize - 8, KEmblemSize - 8);
    QLinearGradient g(outer.topLeft(), outer.bottomRight());
    g.setColorAt(0, QColor(70, 110, 190));
    g.setColorAt(1, QColor(20, 40, 110));
    p.setPen(QPen(Qt::white, 4));
    p.setBrush(g);
    p.drawEllipse(outer);
    const QRectF ring = outer.adjusted(22, 22, -22, -22);
    p.setPen(QPen(QColor(235, 235, 240), 6));
    p.setBrush(QColor(10, 20, 60));
    p.drawEllipse(ring);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QRectF(ring.left() + ring.width() * 0.25, ring.top() + ring.height() * 0.2, ring.width() * 0.22,
                         ring.height() * 0.22));
    return pix;
}

class TLogoColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        TdlgFXLogo::PaintBox1Paint(p, rect());
    }
};
}

TdlgFXLogo::TdlgFXLogo(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    auto* row = new QHBoxLayout(Client());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    PaintBox1 = new TLogoColumn(Client());
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setFixedWidth(KColumnWidth);
    row->addWidget(PaintBox1);
    FLogoClient = new QWidget(Client());
    FLogoClient->setObjectName(QStringLiteral("LogoClient"));
    row->addWidget(FLogoClient, 1);

    // A child of the dialog itself, so that it can reach over the column
    // into the client area.
    bKolvarEmblem = new QToolButton(this);
    bKolvarEmblem->setObjectName(QStringLiteral("bKolvarEmblem"));
    bKolvarEmblem->setAutoRaise(true);
    bKolvarEmblem->setFocusPolicy(Qt::NoFocus);
    const QPixmap emblem = EmblemPixmap();
    QIcon icon;
    icon.addPixmap(emblem, QIcon::Normal);
    // The button is disabled below. Without a picture of its own for that state QIcon would derive
    // a greyed one.
    icon.addPixmap(emblem, QIcon::Disabled);
    bKolvarEmblem->setIcon(icon);
    bKolvarEmblem->setIconSize(emblem.size());
    bKolvarEmblem->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    bKolvarEmblem->setGeometry(QRect(KEmblemPos, QSize(KEmblemSize, KEmblemSize)));
    bKolvarEmblem->setEnabled(false);
    // Controls of the client area under it still take their clicks.
    bKolvarEmblem->setAttribute(Qt::WA_TransparentForMouseEvents);
    FLogoClient->installEventFilter(this);

    setMinimumSize(255, 261);
    setMaximumWidth(982);
    resize(594, 335);
}

TdlgFXLogo::~TdlgFXLogo() = default;

void TdlgFXLogo::PaintBox1Paint(QPainter& APainter, const QRect& AClientRect)
{
    APainter.fillRect(AClientRect, Qt::white);
    const QColor stripe(216, 216, 220);
    // QRect::bottom() is top + height - 1, hence the + 1. A column 20 pixels high gets stripes at
    // 0, 8 and 16, the last one clipped by the widget.
    for (int top = AClientRect.top(); top < AClientRect.bottom() + 1; top += KStripeStep)
        APainter.fillRect(QRect(AClientRect.left(), top, KColumnWidth, KStripeHeight), stripe);
}

void TdlgFXLogo::resizeEvent(QResizeEvent* AEvent)
{
    TdlgFotavex::resizeEvent(AEvent);
    bKolvarEmblem->raise();
}

bool TdlgFXLogo::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Controls that a derived dialog adds later would cover the emblem.
    if (AWatched == FLogoClient && AEvent->type() == QEvent::ChildAdded)
        bKolvarEmblem->raise();
    return TdlgFotavex::eventFilter(AWatched, AEvent);
}
