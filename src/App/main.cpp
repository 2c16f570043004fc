// Program entry: the application object runs the start-up (one instance,
// switches, start-up logs, settings, the named start-up steps); then a
// plain window names the open state until the main window exists.
#include "App/StartRegistration.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/PDFPreviewDLG.h"
#include "DLG/SplashScreen.h"
#include "Platform/MemoryTuning.h"
#include "Platform/QtTranslation.h"
#include "Platform/TerminationSignals.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include "Settings/FotavexApplication.h"
#include <QLabel>
#include <exception>
#include <memory>

namespace {
QString StateText(const TFotavexApplication& AAppl)
{
    const TProject* p = AAppl.Project();
    const QString project = p->IsOpen() ? QStringLiteral("Projekt %1 ist geöffnet.").arg(p->FormatedNr())
                                        : QStringLiteral("Kein Projekt geöffnet.");
    return QStringLiteral("Fotavex %1\n\nDatenverzeichnis: %2\nProduktdefinition: %3\n%4")
        .arg(AAppl.ProgramVersionText(), AAppl.DataPath(), AAppl.ProductDefName(), project);
}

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
    AAppl.OnShowMessage = [](const QString& AText) { ShowMessageOK(AText); };
    AAppl.OnAskYesNo = [](const QString& AQuestion) {
        return ShowMessageDlg(AQuestion, mtWarning, MsgDlgButtons({mbYes, mbNo})) == mrYes;
    };
    AAppl.OnAskYesCancelRetry = [](const QString& AQuestion) {
        const int Answer = ShowMessageDlg(AQuestion, mtConfirmation, MsgDlgButtons({mbYes, mbCancel, mbRetry}));
        return Answer == mrYes || Answer == mrRetry ? TModalResult(Answer) : mrCancel;
    };
    AAppl.OnOrderPreview = [](const QByteArray& APdf) {
        TdlgOrderPreview Preview;
        Preview.resize(800, Preview.height());
        return Preview.Execute(APdf, true);
    };
}
}

int main(int argc, char** argv)
{
    Platform::KeepLargeBlocksForReuse();
    TQLGuiApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(FOTAVEX_VERSION));
    QtTranslation::InstallGerman();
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

    QLabel window(StateText(appl));
    window.setWindowTitle(QStringLiteral("Fotavex"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(560, 260);
    appl.SetMainWindow(&window);
    window.show();
    splash.reset();
    if (QLUtils::DebugTraceActive()) {
        try {
            QLUtils::DebugTrace(QLUtils::dkMessage, QStringLiteral("Fenster geöffnet"));
        } catch (const std::exception&) {
        }
    }
    const int rc = app.exec();
    appl.CloseProjectAtEnd();
    appl.SetMainWindow(nullptr);
    appl.Finalize();
    return rc;
}
