#pragma once
// The colour-space pop-up of the status bar: the working colour space, the
// open project's (when it differs) and the monitor profile. It stands above
// the point it is shown at and goes by itself after five seconds, at a click
// or when the mouse leaves it.
#include <QWidget>

class QLabel;
class QTimer;

class TdlgShowColorSpaceData : public QWidget {
    Q_OBJECT
public:
    explicit TdlgShowColorSpaceData(QWidget* AOwner = nullptr);

    const QString& WorkingColorSpace() const { return FWorkingColorSpace; }
    void SetWorkingColorSpace(const QString& AValue) { FWorkingColorSpace = AValue; }
    const QString& ProjectColorSpace() const { return FProjectColorSpace; }
    void SetProjectColorSpace(const QString& AValue) { FProjectColorSpace = AValue; }
    const QString& MonitorProfile() const { return FMonitorProfile; }
    void SetMonitorProfile(const QString& AValue) { FMonitorProfile = AValue; }

    // Shows the pop-up with its bottom at AScreenPos's top.
    void ShowAt(const QPoint& AScreenPos);
    void HideEvent();

    QWidget* pCaptionLeft = nullptr;
    QLabel* lWorkingCaption = nullptr;
    QLabel* lWorkingColorSpace = nullptr;
    QLabel* lProjectCaption = nullptr;
    QLabel* lProjectColorSpace = nullptr;
    QLabel* lMonitorCaption = nullptr;
    QLabel* lMonitorProfile = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QString FWorkingColorSpace;
    QString FProjectColorSpace;
    QString FMonitorProfile;
};

// The program's one instance.
TdlgShowColorSpaceData* dlgShowColorSpaceData();
// What the main window's status bar asks for.
void ShowColorSpaceData(const QString& AWorking, const QString& AProject, const QString& AMonitor,
                        const QPoint& AScreenPos);
