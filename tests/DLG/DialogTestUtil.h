#pragma once
// Shared by the dialog tests: screenshots kept in the build folder for a
// reader to look at, the exception handler of the tests, and work done on a
// modal window while it runs.
#include "DLG/FotavexDLG.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLModalResult.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DlgTest {
// Saves a picture of AWidget as <build>/screenshots/AName.png; true when
// written.
inline bool Screenshot(QWidget* AWidget, const QString& AName)
{
    const QString dir = QStringLiteral(FX_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return AWidget->grab().save(dir + QLatin1Char('/') + AName + QStringLiteral(".png"));
}

// Collects what the application's exception handler would show.
class TShownErrors {
public:
    TShownErrors()
    {
        FPrevious = AppExceptionHandler::SetHandler([this](const std::exception& e) { Shown.push_back(e.what()); });
    }
    ~TShownErrors() { AppExceptionHandler::SetHandler(FPrevious); }
    std::vector<std::string> Shown;

private:
    AppExceptionHandler::THandler FPrevious;
};

// Runs ADialog with AInside working on it once it is shown; a dialog left
// open is cancelled. With ALoopRuns, a dialog whose Execute returns before
// its loop ran fails the test.
inline bool RunDialog(TdlgFotavex& ADialog, const std::function<void()>& AInside, bool ALoopRuns = true)
{
    // Shared: where the loop does not run, the timer may still fire after
    // this returns.
    auto ran = std::make_shared<bool>(false);
    QTimer::singleShot(0, &ADialog, [&ADialog, ran, AInside] {
        *ran = true;
        if (!ADialog.isVisible())
            return;
        AInside();
        if (ADialog.isVisible())
            ADialog.done(mrCancel);
    });
    const bool result = ADialog.Execute();
    if (ALoopRuns) {
        EXPECT_TRUE(*ran);
    }
    return result;
}

// Works on the next modal window of type T once it shows; fails when none
// comes within AMs.
template <class T>
void WhenModal(const std::function<void(T&)>& AInside, int AMs = 10000)
{
    auto* poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, started, AInside, AMs] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w && started->elapsed() < AMs)
            return;
        poll->stop();
        poll->deleteLater();
        ASSERT_NE(w, nullptr) << "no modal window came";
        AInside(*w);
    });
    poll->start(10);
}
}
