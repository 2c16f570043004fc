// Program entry: the application object runs the start-up (one instance,
// switches, start-up logs, settings, the named start-up steps); then the
// forms are created, the main window first, and the event loop runs until
// the main window closes.
#include "App/Main_Select.h"
#include "App/StartRegistration.h"
#include "DLG/SplashScreen.h"
#include "Platform/MemoryTuning.h"
#include "Platform/QtTranslation.h"
#include "Platform/TerminationSignals.h"
#include "Platform/UserSettingsFile.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include "Settings/FotavexApplication.h"
#include <QScreen>
#include <QTimer>
#include <exception>
#include <memory>

namespace {
void ConnectWindows(TFotavexApplication& AAppl, std::unique_ptr<TfrmSplashScreen>& ASplash)
{
    AAppl.OnShowSplash = [&ASplash](const QString& ACaption) {
        if (!ASplash) {
            ASplash = std::make_unique<TfrmSplashScreen>();
            ASplash->SetApplName(QStringLiteral("Fotavex II"));
        }
        ASplash->SetCaption(ACaption);
        ASplash->show();
        QCoreApplication::processEvents();
    };
    AAppl.OnSplashMessage = [&ASplash](const QString& AText) {
        if (!ASplash)
            return;
        ASplash->SetText(AText);
        QCoreApplication::processEvents();
    };
    AAppl.OnHideSplash = [&ASplash] { ASplash.reset(); };
    StartRegistration::ConnectDialogs(AAppl);
}
}

int main(int argc, char** argv)
{
    Platform::KeepLargeBlocksForReuse();
    TQLGuiApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(FOTAVEX_VERSION));
    QtTranslation::InstallGerman();
    Platform::KeepQtSettingsBesideOurs();
    Platform::QuitOnTerminationSignals();
    StartRegistration::RegisterAll();
    StartRegistration::InstallExceptionHandlers();

    std::unique_ptr<TfrmSplashScreen> splash;
    TFotavexApplication appl;
    ConnectWindows(appl, splash);
    try {
        appl.PreInitialize();
        if (!appl.Initialize()) {
            const bool fatal = appl.StartupSystemError()->Count() > 0;
            appl.Finalize();
            return fatal ? 1 : 0;
        }
    } catch (...) {
        TQLGuiApplication::HandleException(std::current_exception());
        appl.Finalize();
        return 1;
    }

    // A termination signal during the start found no loop to end: the start
    // ends here as the main loop would have ended, and the request must not
    // be left to cancel what the end sequence saves.
    if (Platform::TerminationRequested()) {
        Platform::ResetTerminationRequest();
        appl.Finalize();
        return 0;
    }

    int rc = 0;
    {
        TApplicationForms forms;
        appl.SetMainWindow(Form1);
        // Maximized; where no window manager maximizes, the screen's size.
        if (QScreen* screen = Form1->screen())
            Form1->setGeometry(screen->availableGeometry());
        Form1->setWindowState(Qt::WindowMaximized);
        Form1->show();
        Form1->activateWindow();
        splash.reset();
        if (QLUtils::DebugTraceActive()) {
            try {
                QLUtils::DebugTrace(QLUtils::dkMessage, QStringLiteral("Fenster geöffnet"));
            } catch (const std::exception&) {
            }
        }
        // A signal from here on whose wake-up was taken before the loop
        // runs still ends it, at its first turn.
        QTimer::singleShot(0, &app, [] {
            if (Platform::TerminationRequested())
                QCoreApplication::exit(0);
        });
        rc = app.exec();
        // What was running when a termination signal came has been
        // cancelled; saving at the end must not be.
        Platform::ResetTerminationRequest();
        // Closing the main window closed the project; a loop ended otherwise
        // (a termination signal) has not.
        if (Form1 && !Form1->isHidden())
            Form1->close();
        appl.CloseProjectAtEnd();
        appl.SetMainWindow(nullptr);
    }
    appl.Finalize();
    return rc;
}
