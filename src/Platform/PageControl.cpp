/*
 * Shows one page of a stack next to a row of tabs and lets a callback refuse a change before the
 * page moves. Clicks on a tab are taken by the event filter and go to SetActivePageIndex, just as
 * changes by code do: it asks OnChanging, sets FActive and the stack, lets the tab bar follow
 * through SyncTabBar and then tells OnChange. FActive decides, and the tab bar is a copy of it.
 * FSyncing marks the moments when code moves the tab bar, so that its signal is not taken for
 * input.
 */
#include "Platform/PageControl.h"
#include "Platform/AppExceptionHandler.h"
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabBar>

TPageControl::TPageControl(QWidget* AParent)
    : QWidget(AParent)
{
    FLayout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    FTabBar = new QTabBar(this);
    FTabBar->setDrawBase(true);
    FTabBar->setFocusPolicy(Qt::NoFocus);
    FTabBar->installEventFilter(this);
    FStack = new QStackedWidget(this);
    // Shown while FActive is -1. It holds stack index 0, so page 0 sits at stack index 1; that is
    // why the stack is switched by widget and not by number.
    FNoPage = new QWidget(FStack);
    FStack->addWidget(FNoPage);
    FLayout->addWidget(FTabBar);
    FLayout->addWidget(FStack, 1);
    connect(FTabBar, &QTabBar::currentChanged, this, &TPageControl::TabBarCurrentChanged);
}

QWidget* TPageControl::AddPage(const QString& ACaption)
{
    auto* page = new QWidget(FStack);
    FStack->addWidget(page);
    FPages.push_back(page);
    // Qt selects the first tab added to an empty bar and emits currentChanged(0); without the mark
    // that would activate the page.
    FSyncing = true;
    FTabBar->addTab(ACaption);
    FSyncing = false;
    SyncTabBar();
    return page;
}

QWidget* TPageControl::Page(int AIndex) const
{
    return AIndex >= 0 && AIndex < PageCount() ? FPages[AIndex] : nullptr;
}

bool TPageControl::SetActivePageIndex(int AIndex)
{
    if (AIndex < -1 || AIndex >= PageCount())
        return false;
    if (AIndex == FActive)
        return true;
    if (OnChanging && !OnChanging(AIndex))
        return false;
    // Set before SyncTabBar, which reads it, and before OnChange, whose handler may ask for the
    // active page.
    FActive = AIndex;
    FStack->setCurrentWidget(AIndex < 0 ? FNoPage : FPages[AIndex]);
    SyncTabBar();
    if (OnChange)
        OnChange();
    return true;
}

void TPageControl::SetTabPosition(QTabWidget::TabPosition APosition)
{
    QTabBar::Shape shape = QTabBar::RoundedNorth;
    QBoxLayout::Direction dir = QBoxLayout::TopToBottom;
    switch (APosition) {
    case QTabWidget::North: shape = QTabBar::RoundedNorth; dir = QBoxLayout::TopToBottom; break;
    // The tab bar was added to the layout first, so BottomToTop puts it under the pages.
    case QTabWidget::South: shape = QTabBar::RoundedSouth; dir = QBoxLayout::BottomToTop; break;
    case QTabWidget::West: shape = QTabBar::RoundedWest; dir = QBoxLayout::LeftToRight; break;
    case QTabWidget::East: shape = QTabBar::RoundedEast; dir = QBoxLayout::RightToLeft; break;
    }
    FTabBar->setShape(shape);
    // The tab row may be shorter than all its tabs (they are shortened then);
    // it never forces the pages' size.
    const bool vertical = APosition == QTabWidget::West || APosition == QTabWidget::East;
    FTabBar->setSizePolicy(vertical ? QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored)
                                    : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed));
    FLayout->setDirection(dir);
}

void TPageControl::SetTabsVisible(bool AValue)
{
    FTabBar->setVisible(AValue);
}

void TPageControl::SetNavigatorVisible(bool AValue)
{
    FTabBar->setUsesScrollButtons(AValue);
}

void TPageControl::SyncTabBar()
{
    if (FActive < 0)
        return;
    FSyncing = true;
    FTabBar->setCurrentIndex(FActive);
    FSyncing = false;
}

void TPageControl::TabBarCurrentChanged(int AIndex)
{
    if (FSyncing)
        return;
    // Input that got past the filter: offer it like a click, and put the tab
    // bar back when it is refused.
    try {
        if (!SetActivePageIndex(AIndex))
            SyncTabBar();
    } catch (...) {
        // If OnChanging threw, FActive is still the old page and the bar goes back to it; if
        // OnChange threw, the new page is already active and the bar stays there.
        SyncTabBar();
        AppExceptionHandler::HandleCurrent();
    }
}

bool TPageControl::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched != FTabBar)
        return QWidget::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(AEvent);
        if (me->button() == Qt::LeftButton) {
            const int index = FTabBar->tabAt(me->position().toPoint());
            if (index >= 0) {
                try {
                    SetActivePageIndex(index);
                } catch (...) {
                    AppExceptionHandler::HandleCurrent();
                }
            }
        }
        // Taken whatever came of it, as QTabBar would otherwise select the tab itself.
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return QWidget::eventFilter(AWatched, AEvent);
    }
}
