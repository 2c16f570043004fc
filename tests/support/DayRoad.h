#pragma once
// What the road through the real main window needs on a real X display:
// waiting for what the photographer would see, working on a window once it
// shows, dragging with the mouse, screenshots of the whole screen, and a
// meter of the longest gap between two turns of the main thread's event loop.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QObject>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>

namespace FxTest {

// Turns the event loop until ADone holds or AMs have passed.
inline bool WaitFor(const std::function<bool()>& ADone, int AMs = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (!ADone()) {
        if (waited.elapsed() > AMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The visible top-level window of type T, if one is up.
template <class T>
T* ShownWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Runs AInside on the next window of type T once it is shown. The poll runs
// in whatever event loop is turning, also the nested one of a modal window
// that the test's own click opened. Fails when none comes within AMs.
template <class T>
void WhenShown(const std::function<void(T*)>& AInside, int AMs = 20000, const char* AWhat = "window")
{
    auto* poll = new QTimer;
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [poll, waited, AInside, AMs, AWhat] {
        T* w = ShownWindow<T>();
        if (!w && waited->elapsed() < AMs)
            return;
        poll->stop();
        poll->deleteLater();
        if (!w) {
            ADD_FAILURE() << AWhat << " not shown";
            return;
        }
        // The photographer's keys go to the new window: the program gives
        // it the focus also where no window manager runs (Xvfb).
        if (!WaitFor([w] { return w->isActiveWindow(); }, 3000))
            ADD_FAILURE() << AWhat << " did not get the keys";
        AInside(w);
    });
    poll->start(10);
}

// A drag with the left button from AStart in AFrom, pulled by APull (the
// offsets from AStart that start it), onto ADrop in ATo, reached in steps of
// AApproach. The drag runs its own loop: the moves and the release come from
// inside it, and Escape ends a drag that found no target. Only while this
// drag runs: the mouse move that starts it returns once it has ended.
inline void DragByMouse(QWidget* AFrom, const QPoint& AStart, std::initializer_list<QPoint> APull, QWidget* ATo,
                        const QPoint& ADrop, const QPoint& AApproach)
{
    QTimer::singleShot(150, ATo, [ATo, ADrop, AApproach] {
        for (int i = 5; i >= 0; --i) {
            QTest::mouseMove(ATo, ADrop + AApproach * i);
            QTest::qWait(20);
        }
        QTest::mouseRelease(ATo, Qt::LeftButton, {}, ADrop);
    });
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::focusWidget())
            QTest::keyClick(w, Qt::Key_Escape);
    });
    stuck.start(5000);
    QTest::mousePress(AFrom, Qt::LeftButton, {}, AStart);
    for (const QPoint& pull : APull)
        QTest::mouseMove(AFrom, AStart + pull);
    stuck.stop();
}

// The whole X screen, as the photographer sees it, into
// build/screenshots/<AName>.png.
inline bool ScreenShot(const QString& AName)
{
    const QString dir = QStringLiteral(FX_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(dir + QLatin1Char('/') + AName + QStringLiteral(".png"));
}

// A timer on the main thread that notes the longest time between two of
// its turns: a window that freezes shows as a long gap.
class TLoopGapMeter {
public:
    TLoopGapMeter()
    {
        FTimer.setInterval(5);
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            FLongest = std::max(FLongest, FSince.restart());
        });
    }
    void Start()
    {
        FLongest = 0;
        FSince.start();
        FTimer.start();
    }
    // The test's own heavy work (screenshots) is no gap of the program's.
    void Pause()
    {
        FLongest = std::max(FLongest, FSince.elapsed());
        FTimer.stop();
    }
    void Resume()
    {
        FSince.restart();
        FTimer.start();
    }
    // The longest gap in milliseconds since Start.
    qint64 Stop()
    {
        FTimer.stop();
        FLongest = std::max(FLongest, FSince.elapsed());
        return FLongest;
    }

private:
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
};

}   // namespace FxTest
