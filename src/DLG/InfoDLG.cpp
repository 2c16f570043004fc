/*
 * Builds a small box with a painted banner, fixed text lines and two values read at run time. The
 * constructor lays out the widgets on the client area of TdlgFXLogo, and InitDialog fills Label2
 * afterwards, so the values are fetched when the dialog is initialised and not when it is built.
 * InfoText does the formatting without touching any widget, which lets it be called without a
 * dialog.
 */
#include "DLG/InfoDLG.h"
#include "Platform/SystemInfo.h"
#include "Settings/FotavexApplication.h"
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr uint64_t KMegaByte = 1048510;   // the program has always divided by this

// Paints the banner in code, so no picture file is needed. The 300 × 70 size appears in the
// pixmap, the rectangle and the text box, and these must change together.
QPixmap BrandPixmap()
{
    QPixmap pix(300, 70);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 300, 0);
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    g.setColorAt(1, QColor(0x6f, 0xa8, 0xdc));
    p.setBrush(g);
    // Without this the default pen would draw an outline around the gradient.
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 300, 70), 8, 8);
    QFont f(QStringLiteral("Liberation Sans"), 28, QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 300, 70), Qt::AlignCenter, QStringLiteral("Fotavex"));
    return pix;
}
}   // namespace

TdlgInfo::TdlgInfo(QWidget* AOwner)
    : TdlgFXLogo(AOwner)
{
    setObjectName(QStringLiteral("dlgInfo"));
    setWindowTitle(QStringLiteral("Info"));
    resize(520, 330);
    auto* column = new QVBoxLayout(LogoClient());
    column->setContentsMargins(16, 12, 12, 8);
    iBGBrisol2 = new QLabel(LogoClient());
    iBGBrisol2->setObjectName(QStringLiteral("iBGBrisol2"));
    iBGBrisol2->setPixmap(BrandPixmap());
    iBGBrisol2->setScaledContents(false);
    column->addWidget(iBGBrisol2);
    Label1 = new QLabel(QStringLiteral("Fotavex\nDie Software für Schul- und Kindergartenfotografen\n"
                                       "Kolvar Fotolabor"),
                        LogoClient());
    Label1->setObjectName(QStringLiteral("Label1"));
    column->addWidget(Label1);
    Label2 = new QLabel(LogoClient());
    Label2->setObjectName(QStringLiteral("Label2"));
    column->addWidget(Label2);
    column->addStretch(1);
    // The inherited OK button serves as the close button, and hiding Cancel leaves it as the
    // single choice.
    bOK->setText(QStringLiteral("Schließen"));
    bCancel->hide();
}

// The division is on integers, so a fraction of a megabyte is dropped.
QString TdlgInfo::InfoText(uint64_t ATotalMemory, const QString& AVersion)
{
    return QStringLiteral(" Verfügbarer Speicher: %1 MB\r\nProgrammversion:%2\r\n")
        .arg(ATotalMemory / KMegaByte)
        .arg(AVersion);
}

// The base class is initialised first. Without an application object the version part stays empty.
void TdlgInfo::InitDialog()
{
    TdlgFXLogo::InitDialog();
    Label2->setText(InfoText(Platform::TotalPhysicalMemory(),
                             FotavexAppl ? FotavexAppl->ProgramVersionText() : QString()));
}

namespace InfoDLG {
void Execute(QWidget* AOwner)
{
    TdlgInfo dlg(AOwner);
    dlg.Execute();
}
}
