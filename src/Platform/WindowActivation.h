#pragma once
// Gives the keyboard focus to windows as a desktop does: a window that is
// shown becomes the active one, and when the active window goes, the modal
// window still up, else the window that owned it, else the main window takes
// over. Without a window manager (a bare X server, a kiosk session) nobody
// else does it, and the photographer's keys would go nowhere after the first
// dialog closed. With a window manager the requests change nothing.
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace Platform {

class TWindowActivation : public QObject {
public:
    // Watches every window of the application while it lives; AMain is the
    // last resort for the focus.
    explicit TWindowActivation(QWidget* AMain);
    ~TWindowActivation() override;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Shown(QWidget* AWindow);
    void Hidden(QWidget* AWindow);
    QPointer<QWidget> FMain;
};

}   // namespace Platform
