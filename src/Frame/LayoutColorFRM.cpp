/*
 * Lets the user pick one colour from a combo box of named colours or from the colour dialog, and
 * shows it in a panel. FLayoutColor is the single value behind all of it: the handlers set it
 * first, then repaint the panel and report Change. DoUpdateMain rebuilds the list from the colour
 * map, if one is set, and SelectColor then finds or adds the entry that fits the value.
 */
#include "Frame/LayoutColorFRM.h"

#include "Platform/AppExceptionHandler.h"
#include "Settings/XMLColorMap.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QToolButton>

namespace {
// Red sits in the low byte, the reverse of Qt's own packed colours: 0xFF8040 gives red 64, green
// 128 and blue 255. FromQColor is the inverse and drops the alpha value.
QColor ToQColor(uint32_t AColor) { return QColor(int(AColor & 0xFF), int((AColor >> 8) & 0xFF), int((AColor >> 16) & 0xFF)); }
uint32_t FromQColor(const QColor& AColor)
{
    return uint32_t(AColor.red()) | (uint32_t(AColor.green()) << 8) | (uint32_t(AColor.blue()) << 16);
}
QIcon Swatch(uint32_t AColor)
{
    QPixmap Pix(20, 14);
    Pix.fill(ToQColor(AColor));
    QPainter P(&Pix);
    P.setPen(Qt::black);
    // drawRect puts its right and bottom lines one pixel outside the given size, so the rectangle
    // is reduced by one to keep the border inside the pixmap.
    P.drawRect(Pix.rect().adjusted(0, 0, -1, -1));
    return QIcon(Pix);
}
}

TfrmLayoutColor::TfrmLayoutColor(QWidget* AOwner)
    : TQLCustomFrame4(AOwner)
{
    setObjectName(QStringLiteral("frmLayoutColor"));
    auto* Layout = new QGridLayout(this);
    ccbColor = new QComboBox(this);
    ccbColor->setObjectName(QStringLiteral("ccbColor"));
    ccbColor->setMaxVisibleItems(24);
    ccbColor->setPlaceholderText(QStringLiteral("Keine Auswahl"));
    ccbColor->setMinimumWidth(220);
    Layout->addWidget(ccbColor, 0, 0);
    bMoreColors = new QToolButton(this);
    bMoreColors->setObjectName(QStringLiteral("bMoreColors"));
    bMoreColors->setText(QStringLiteral("..."));
    Layout->addWidget(bMoreColors, 0, 1);
    sColorBackground = new QFrame(this);
    sColorBackground->setObjectName(QStringLiteral("sColorBackground"));
    sColorBackground->setFrameShape(QFrame::Box);
    sColorBackground->setAutoFillBackground(true);
    sColorBackground->setMinimumSize(200, 120);
    Layout->addWidget(sColorBackground, 1, 0, 1, 2);
    Layout->setRowStretch(2, 1);
    Layout->setColumnStretch(2, 1);
    connect(ccbColor, &QComboBox::activated, this,
            [this](int AIndex) { AppExceptionHandler::Guarded([&] { ccbColorChange(AIndex); }); });
    connect(bMoreColors, &QToolButton::clicked, this, [this] { AppExceptionHandler::Guarded([&] { ChooseFreeColor(); }); });
}

// Falls back to the three parts when there is no map, no entry or an entry without a name:
// 0xFF8040 reads "64.128.255".
QString TfrmLayoutColor::ColorName(uint32_t AColor) const
{
    if (FColorMap)
        if (const int Index = FColorMap->IndexOfColor(AColor); Index >= 0 && !FColorMap->Color(Index).Name.isEmpty())
            return FColorMap->Color(Index).Name;
    return QStringLiteral("%1.%2.%3").arg(AColor & 0xFF).arg((AColor >> 8) & 0xFF).arg((AColor >> 16) & 0xFF);
}

// Rebuilding the list also drops free colours added earlier; SelectColor adds the current one
// again if the map lacks it. The blocker keeps the combo silent meanwhile.
void TfrmLayoutColor::DoUpdateMain()
{
    if (FColorMap) {
        const QSignalBlocker Block(ccbColor);
        ccbColor->clear();
        for (int i = 0; i < FColorMap->Count(); ++i) {
            const TColorMapEntry& Entry = FColorMap->Color(i);
            ccbColor->addItem(Swatch(Entry.Color()), Entry.Name, QVariant::fromValue<uint>(Entry.Color()));
        }
    }
    SelectColor(FLayoutColor);
}

// Expects FLayoutColor to hold AColor already, since PaintShape reads the field and not the
// parameter. White gets "no selection" only when the list has no white entry; a listed white is
// selected like any other colour.
void TfrmLayoutColor::SelectColor(uint32_t AColor)
{
    const QSignalBlocker Block(ccbColor);
    int Index = ccbColor->findData(QVariant::fromValue<uint>(AColor));
    if (Index < 0 && AColor == 0xFFFFFF) {
        // White is what a project holds before any colour was chosen: the
        // combo says so instead of naming it as a colour of the photographer's.
        ccbColor->setCurrentIndex(-1);
        PaintShape();
        return;
    }
    if (Index < 0) {
        // A colour of the photographer's own: listed under its parts.
        ccbColor->addItem(Swatch(AColor), ColorName(AColor), QVariant::fromValue<uint>(AColor));
        Index = ccbColor->count() - 1;
    }
    ccbColor->setCurrentIndex(Index);
    PaintShape();
}

// Connected to activated, which the combo sends for a user's choice only, so index changes made by
// SelectColor do not arrive here.
void TfrmLayoutColor::ccbColorChange(int AIndex)
{
    if (AIndex < 0)
        return;
    FLayoutColor = ccbColor->itemData(AIndex).toUInt();
    PaintShape();
    Change();
}

void TfrmLayoutColor::ChooseFreeColor()
{
    // A cancelled dialog returns an invalid colour; the old one then stays and no change is
    // reported.
    const QColor Chosen = QColorDialog::getColor(ToQColor(FLayoutColor), this);
    if (!Chosen.isValid())
        return;
    FLayoutColor = FromQColor(Chosen);
    SelectColor(FLayoutColor);
    Change();
}

void TfrmLayoutColor::PaintShape()
{
    QPalette Pal = sColorBackground->palette();
    Pal.setColor(QPalette::Window, ToQColor(FLayoutColor));
    sColorBackground->setPalette(Pal);
    sColorBackground->update();
}
