/*
 * Builds a small frameless window from three labels and an endless progress bar and paints its own
 * gradient background. The setters write straight into the labels, which hold the texts, so there
 * is no second copy to keep in step. Each time the program shows the window, showEvent empties the
 * status line and centres the window anew.
 */
#include "DLG/SplashScreen.h"
#include "Platform/LabelMarkup.h"
#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>

TfrmSplashScreen::TfrmSplashScreen(QWidget* AOwner)
    : QWidget(AOwner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplashScreen"));
    setFixedSize(400, 150);
    const QString face = LabelMarkup::FontFamily(QStringLiteral("Tahoma"));

    Label2 = new QLabel(QStringLiteral("Startbildschirm"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setFont(QFont(face, 8));
    Label2->setGeometry(12, 8, 376, 16);

    Label1 = new QLabel(QStringLiteral("Anwendung"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    QFont big(face, 20);
    big.setBold(true);
    Label1->setFont(big);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(0, 36, 400, 44);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setTextFormat(Qt::PlainText);
    Label3->setFont(QFont(face, 8));
    Label3->setGeometry(20, 94, 360, 16);

    cxProgressBar1 = new QProgressBar(this);
    cxProgressBar1->setObjectName(QStringLiteral("cxProgressBar1"));
    // No range: the bar runs back and forth as long as it is shown.
    cxProgressBar1->setRange(0, 0);
    cxProgressBar1->setTextVisible(false);
    cxProgressBar1->setGeometry(20, 114, 360, 16);
}

QString TfrmSplashScreen::ApplName() const { return Label1->text(); }
void TfrmSplashScreen::SetApplName(const QString& AValue) { Label1->setText(AValue); }
QString TfrmSplashScreen::Caption() const { return Label2->text(); }
void TfrmSplashScreen::SetCaption(const QString& AValue) { Label2->setText(AValue); }
QString TfrmSplashScreen::Text() const { return Label3->text(); }

void TfrmSplashScreen::SetText(const QString& AValue)
{
    Label3->setText(AValue);
    // An immediate repaint makes sense only on screen; before that the label just keeps the text.
    if (isVisible())
        Label3->repaint();
}

void TfrmSplashScreen::showEvent(QShowEvent* AEvent)
{
    QWidget::showEvent(AEvent);
    // Spontaneous show events come from the window system, for instance on restoring a minimized
    // window. Text and position are then kept.
    if (AEvent->spontaneous())
        return;
    // A status text set before the window is shown is lost here, so SetText belongs after show.
    Label3->clear();
    // Centred on the main window, or on the screen while there is none.
    const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    // Stays invalid when there is neither a visible main window nor a screen; the window is then
    // not moved.
    QRect area;
    if (main && main->isVisible())
        area = main->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // On a free area of 1920 x 1080 at the origin the centres are (959, 539) and (199, 74), so the
    // window goes to (760, 465).
    if (area.isValid())
        move(area.center() - rect().center());
}

void TfrmSplashScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(250, 249, 248));
    g.setColorAt(1, QColor(190, 200, 215));
    p.fillRect(rect(), g);
    p.setPen(QColor(10, 36, 106));
    // A one pixel pen draws the right and bottom lines just outside the rectangle given, so it is
    // made one pixel smaller to keep the frame visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
