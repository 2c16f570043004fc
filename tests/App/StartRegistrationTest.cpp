// The program's exception handlers as the start installs them: what reaches
// the one guard is shown with its own message, an abort not at all.
#include "App/StartRegistration.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/FotavexMessageDLG.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/QLib4/Common/QLModalResult.h"
#include "QLib/RTL/RtlExceptions.h"
#include "Settings/FotavexApplication.h"
#include "support/DemoFolder.h"
#include "support/TestHelpers.h"
#include "support/TextRecorder.h"
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

TEST(StartRegistration, TheGuardShowsErrorsAndKeepsAbortsSilent)
{
    QStringList shown;
    TQLGuiApplication::SetOnException([&](const QString& AMessage) { shown << AMessage; });
    const AppExceptionHandler::THandler previous = AppExceptionHandler::SetHandler({});
    StartRegistration::InstallExceptionHandlers();

    AppExceptionHandler::Handle(EAbort(QStringLiteral("abgelehnt")));
    AppExceptionHandler::Guarded([] { throw EAbort(); });
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();

    AppExceptionHandler::Guarded([] { throw Exception(QStringLiteral("Datei \"ä.xml\" nicht gefunden.")); });
    AppExceptionHandler::Guarded([] { throw std::runtime_error("kaputt"); });
    EXPECT_EQ(shown, QStringList({QStringLiteral("Datei \"ä.xml\" nicht gefunden."), QStringLiteral("kaputt")}));

    AppExceptionHandler::SetHandler(previous);
    TQLGuiApplication::SetOnException({});
}

// A start whose system settings file is cut off ends with one long message
// that names the file and the place of the fault. On a 1024 × 768 screen the
// box, every line of it and its button lie inside the screen, and the whole
// text is there. The screen is the offscreen platform's, set up for a child
// run of this test.
TEST(StartRegistration, TheFatalStartMessageBreaksInsideA1024Screen)
{
    if (qEnvironmentVariableIsEmpty("FX_SCREEN_1024")) {
        QTemporaryDir Dir;
        const QString Config = Dir.filePath(QStringLiteral("screen.json"));
        ASSERT_TRUE(FxTest::WriteFile(Config, "{\"screens\": [{\"name\": \"klein\", \"x\": 0, \"y\": 0, \"width\": 1024, "
                                              "\"height\": 768, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}"));
        QProcess Child;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + Config);
        Env.insert(QStringLiteral("FX_SCREEN_1024"), QStringLiteral("1"));
        Child.setProcessEnvironment(Env);
        Child.setProcessChannelMode(QProcess::MergedChannels);
        Child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StartRegistration.TheFatalStartMessageBreaksInsideA1024Screen")});
        ASSERT_TRUE(Child.waitForFinished(120000));
        const QString Out = QString::fromUtf8(Child.readAll());
        EXPECT_EQ(Child.exitCode(), 0) << Out.toStdString();
        EXPECT_TRUE(Out.contains(QLatin1String("[  PASSED  ] 1 test"))) << Out.toStdString();
        return;
    }
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(Screen.width(), 1024);
    StartRegistration::RegisterAll();
    QTemporaryDir Root;
    ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
    const QString System =
        Root.path() + QStringLiteral("/common/Kolvar/Fotavex/2.0/Settings.Fotavex.System.Standard.xml");
    const QByteArray Whole = FxTest::ReadFile(System);
    ASSERT_GT(Whole.size(), 400);
    ASSERT_TRUE(FxTest::WriteFile(System, Whole.left(Whole.size() / 2)));

    TFotavexApplication Appl;
    StartRegistration::ConnectDialogs(Appl);
    QString Text;
    QRect Box;
    std::vector<QRect> Buttons;
    std::vector<FxTest::TDrawnLine> Lines;
    QPoint LabelAt;
    DlgTest::WhenModal<TdlgMessage>([&](TdlgMessage& M) {
        Text = M.Text();
        Box = M.frameGeometry();
        LabelAt = M.Label1->mapTo(&M, QPoint(0, 0));
        Lines = FxTest::DrawnLines(M.Label1);
        for (int i = 0; i < M.ButtonCount(); ++i)
            Buttons.push_back(QRect(M.Button(i)->mapTo(&M, QPoint(0, 0)), M.Button(i)->size()).translated(Box.topLeft()));
        EXPECT_TRUE(DlgTest::Screenshot(&M, QStringLiteral("Start_FatalMessage1024")));
        M.done(mrOk);
    });
    EXPECT_FALSE(Appl.Initialize());
    Appl.Finalize();
    qunsetenv("FOTAVEX_ROOT");

    ASSERT_TRUE(Text.startsWith(QStringLiteral("Es sind schwerwiegende Fehler aufgetreten."))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QLatin1String("Settings.Fotavex.System.Standard")) && Text.contains(QLatin1String("Zeile")))
        << Text.toStdString();
    EXPECT_TRUE(Screen.contains(Box)) << Box.width() << "x" << Box.height();
    ASSERT_EQ(Buttons.size(), 1u);
    EXPECT_TRUE(Box.contains(Buttons[0]));
    QString Shown;
    for (const FxTest::TDrawnLine& L : Lines) {
        EXPECT_LE(Box.left() + LabelAt.x() + L.Right, Screen.right()) << L.Text.toStdString();
        Shown += L.Text;
    }
    // every character of the message is on the screen, only the breaks differ
    EXPECT_EQ(Shown.remove(u' '), QString(Text).remove(u' ').remove(u'\r').remove(u'\n')) << Text.toStdString();
}
