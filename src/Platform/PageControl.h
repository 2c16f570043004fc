#pragma once
// A page control whose page changes can be refused: every change, by code or
// by the user's tab clicks, wheel or keys, is first offered to OnChanging.
// Qt's own tab widget switches before anyone is asked, so the tab bar here is
// only shown, its input filtered, and the stack of pages switched by us.
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <vector>

class QStackedWidget;
class QTabBar;
class QBoxLayout;

class TPageControl : public QWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* AParent = nullptr);

    // Appends a page (a tab sheet, owned by the control) and returns it.
    QWidget* AddPage(const QString& ACaption);
    int PageCount() const { return static_cast<int>(FPages.size()); }
    QWidget* Page(int AIndex) const;

    // The active page, -1 when none is.
    int ActivePageIndex() const { return FActive; }
    // Makes page AIndex active (-1: none) when OnChanging agrees; true when
    // AIndex is the active page afterwards.
    bool SetActivePageIndex(int AIndex);

    void SetTabPosition(QTabWidget::TabPosition APosition);
    void SetTabsVisible(bool AValue);
    // The scroll buttons of a tab row that does not fit.
    void SetNavigatorVisible(bool AValue);
    QTabBar* TabBar() const { return FTabBar; }

    // Asked before every change with the new index; false refuses it.
    std::function<bool(int ANewIndex)> OnChanging;
    // After the active page changed.
    std::function<void()> OnChange;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void TabBarCurrentChanged(int AIndex);
    void SyncTabBar();

    QBoxLayout* FLayout = nullptr;
    QTabBar* FTabBar = nullptr;
    QStackedWidget* FStack = nullptr;
    QWidget* FNoPage = nullptr;
    std::vector<QWidget*> FPages;
    int FActive = -1;
    bool FSyncing = false;
};
