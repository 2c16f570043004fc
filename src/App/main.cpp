// Program entry: the application object runs the start-up (one instance,
// switches, start-up logs, settings); until the main window exists the
// program shows a small placeholder window, so that a start is visible.
#include "App/StartApplication.h"
#include "App/StartRegistration.h"
#include "Platform/MemoryTuning.h"
#include "Platform/QtTranslation.h"
#include "Platform/TerminationSignals.h"
#include <QLabel>
#include <exception>

int main(int argc, char** argv)
{
    Platform::KeepLargeBlocksForReuse();
    TQLGuiApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0.0"));
    QtTranslation::InstallGerman();
    Platform::QuitOnTerminationSignals();
    StartRegistration::RegisterAll();
    StartRegistration::InstallExceptionHandlers();

    TStartApplication appl;
    try {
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

    QLabel window(QStringLiteral("Fotavex %1\n\nDas Hauptfenster folgt.").arg(appl.ProgramVersionText()));
    window.setWindowTitle(QStringLiteral("Fotavex"));
    window.setAlignment(Qt::AlignCenter);
    window.setGeometry(appl.SettingPlaceholder()->Geometry);
    appl.SetMainWindow(&window);
    window.show();
    const int rc = app.exec();
    appl.SettingPlaceholder()->Geometry = window.geometry();
    appl.SetMainWindow(nullptr);
    appl.Finalize();
    return rc;
}
