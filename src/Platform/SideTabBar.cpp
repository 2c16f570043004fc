#include "Platform/SideTabBar.h"
#include <QStyleOptionTab>
#include <QStylePainter>

TSideTabBar::TSideTabBar(QWidget* AParent)
    : QTabBar(AParent)
{
    setShape(QTabBar::RoundedWest);
    // The captions are whole: the row is as wide as its longest one.
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(false);
}

QSize TSideTabBar::tabSizeHint(int AIndex) const
{
    // The style measures a tab of a side row along its text; across, the
    // text runs the other way.
    return QTabBar::tabSizeHint(AIndex).transposed();
}

QSize TSideTabBar::minimumTabSizeHint(int AIndex) const
{
    return tabSizeHint(AIndex);
}

void TSideTabBar::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        p.drawControl(QStyle::CE_TabBarTabShape, opt);
        // The caption as on a tab of a top row, in the tab's own rectangle.
        opt.shape = QTabBar::RoundedNorth;
        opt.text = tabText(i);
        p.drawControl(QStyle::CE_TabBarTabLabel, opt);
    }
}
