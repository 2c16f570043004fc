#pragma once
// The start-up screen: the program's name, what the start is doing and a
// busy bar, on top of everything until the main window comes.
#include <QWidget>

class QLabel;
class QProgressBar;

class TfrmSplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplashScreen(QWidget* AOwner = nullptr);

    QString ApplName() const;
    void SetApplName(const QString& AValue);
    QString Caption() const;
    void SetCaption(const QString& AValue);
    // The status line; painted at once, so it shows even while the start-up
    // keeps the event loop busy.
    QString Text() const;
    void SetText(const QString& AValue);

    QLabel* Label1 = nullptr;  // the program's name
    QLabel* Label2 = nullptr;  // the caption
    QLabel* Label3 = nullptr;  // the status text
    QProgressBar* cxProgressBar1 = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
};
