#pragma once
// A row of tabs down the left side of pages whose captions read across, as
// a list of steps does. Captions turned on their side need the length of
// their text each: nine of them are taller than a small screen, where
// captions that read across take one line each.
#include <QTabBar>

class TSideTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TSideTabBar(QWidget* AParent = nullptr);

protected:
    QSize tabSizeHint(int AIndex) const override;
    QSize minimumTabSizeHint(int AIndex) const override;
    void paintEvent(QPaintEvent* AEvent) override;
};
