/*
 * Builds a small grey frame with a bold white label above a plain one. Each setter writes its
 * label and then resizes the frame, so a caller can place the box right after setting the texts.
 */
#include "Frame/HIntFrame.h"
#include "Platform/LabelMarkup.h"
#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel* MakeLabel(QWidget* AParent, const QString& AName, bool ABold)
{
    auto* l = new QLabel(AParent);
    l->setObjectName(AName);
    // Titles and texts come from pictures and lists: never markup.
    l->setTextFormat(Qt::PlainText);
    QFont f(LabelMarkup::FontFamily(QStringLiteral("Tahoma")), 8);
    f.setBold(ABold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    // Inside a list's viewport the roles would follow the list's base.
    l->setForegroundRole(QPalette::WindowText);
    return l;
}
}

TfrmHInt::TfrmHInt(QWidget* AParent)
    : QFrame(AParent)
{
    setObjectName(QStringLiteral("frmHInt"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    // Ties the frame to its layout's size hint, so the box shrinks again after a shorter text and
    // cannot be stretched by a resize.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    lTitle = MakeLabel(this, QStringLiteral("lTitle"), true);
    lText = MakeLabel(this, QStringLiteral("lText"), false);
    layout->addWidget(lTitle);
    layout->addWidget(lText);
}

QString TfrmHInt::Title() const
{
    return lTitle->text();
}

void TfrmHInt::SetTitle(const QString& AValue)
{
    lTitle->setText(AValue);
    // The layout alone would follow with a later event; adjustSize gives the new size at once,
    // before the box is positioned.
    adjustSize();
}

QString TfrmHInt::Text() const
{
    return lText->text();
}

void TfrmHInt::SetText(const QString& AValue)
{
    lText->setText(AValue);
    adjustSize();
}
