/*
 * Runs small task trees with steps that fail on purpose, hands the root to the error list dialog
 * and compares the lines it shows. A failed direct step gives its name with a colon and then its
 * message, a root that failed in itself gives the message alone, and failures deeper down are left
 * out. The dialog blocks while it is open, so a TModalWatch has to exist before Execute to close
 * it. The last test checks the splash screen's texts and sizes on its own.
 */
#include "DLG/DialogTestUtil.h"
#include "DLG/ErrorListDLG.h"
#include "DLG/SplashScreen.h"
#include "QLib/QLib4/Common/QLib4Task.h"
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Closes whatever modal dialog opens next and tells whether one did.
class TModalWatch {
public:
    // The timer fires in the next event loop, normally the dialog's own. It holds a bare pointer
    // to this watch, so the watch must live until it has fired; where no dialog opens, the tests
    // call processEvents for that before the scope ends.
    explicit TModalWatch(const std::function<void(QWidget*)>& AInside = {})
    {
        QTimer::singleShot(0, [this, AInside] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                Opened = true;
                if (AInside)
                    AInside(w);
                w->close();
            }
        });
    }
    bool Opened = false;
};

// Lets a step fail from within a lambda; the task turns the exception into its error.
void Fail(const QString& AText)
{
    throw Exception(AText);
}
}

TEST(ErrorListDLGTest, ListsTheFailedDirectSteps)
{
    TQLTask root(nullptr, QStringLiteral("Bilder hinzufügen"));
    root.Add([] {}, QStringLiteral("IMG_0001.JPG"));
    // emContinue lets the root go on to the third step. Carriage return and line feed each become
    // a space, hence the two blanks in the expected line, and the angle brackets in the name must
    // come through as plain text.
    root.Add([] { Fail(QStringLiteral("Datei\r\nnicht lesbar")); }, QStringLiteral("IMG_<2>.JPG"))
        ->SetDefaultErrorMode(emContinue);
    root.Add([] { Fail(QStringLiteral("Exif fehlt")); }, QStringLiteral("IMG_0003.JPG"))
        ->SetDefaultErrorMode(emContinue);
    root.Execute();

    TdlgErrorList dlg;
    TModalWatch watch([](QWidget* w) { DlgTest::Screenshot(w, QStringLiteral("ErrorList")); });
    EXPECT_TRUE(dlg.Execute(&root));
    EXPECT_TRUE(watch.Opened);
    EXPECT_EQ(dlg.Lines(), QStringList({"IMG_<2>.JPG:", "Datei  nicht lesbar", "IMG_0003.JPG:", "Exif fehlt"}));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Fehlermeldung:"));
    EXPECT_EQ(dlg.bCancel->text(), QStringLiteral("Schließen"));
}

TEST(ErrorListDLGTest, ATaskThatFailedInItselfIsListedOnce)
{
    // Failed before any step ran: its own error is all there is to show.
    class TRefusing : public TQLTask {
    public:
        using TQLTask::TQLTask;

    protected:
        void Open(bool& ASkip) override
        {
            // The step is added before the exception, so the root has a child that never ran and
            // must not be listed.
            TQLTask::Open(ASkip);
            Add([] {}, QStringLiteral("erster"));
            Fail(QStringLiteral("Das Verzeichnis\r\nfehlt"));
        }
    };
    // An unnamed and a named root must give the same single line: the name of the root is not
    // shown.
    for (const QString& Name : {QString(), QStringLiteral("Löschen")}) {
        TRefusing root(nullptr, Name);
        root.SetDefaultErrorMode(emContinue);
        root.Execute();
        ASSERT_EQ(root.TaskResult(), trError);
        TdlgErrorList dlg;
        TModalWatch watch;
        EXPECT_TRUE(dlg.Execute(&root));
        EXPECT_TRUE(watch.Opened);
        EXPECT_EQ(dlg.Lines(), QStringList{"Das Verzeichnis  fehlt"});
    }
    // A step's failure that stopped its parent is not listed twice.
    TQLTask root(nullptr, QStringLiteral("Löschen"));
    root.SetDefaultErrorMode(emContinue);
    // Without emContinue on the step itself its failure ends the root too. The same error is then
    // known in two places but listed once, under the step's name, and "Projekt 2" does not appear.
    root.Add([] { Fail(QStringLiteral("nicht leer")); }, QStringLiteral("Projekt 1"));
    root.Add([] {}, QStringLiteral("Projekt 2"));
    root.Execute();
    ASSERT_EQ(root.TaskResult(), trError);
    TdlgErrorList dlg;
    TModalWatch watch;
    EXPECT_TRUE(dlg.Execute(&root));
    EXPECT_EQ(dlg.Lines(), QStringList({"Projekt 1:", "nicht leer"}));
}

TEST(ErrorListDLGTest, NothingToListShowsNothing)
{
    // Only a step two levels down failed; its parent went on.
    TQLTask root(nullptr, QStringLiteral("Auftrag"));
    auto* group = root.Add();
    group->SetName(QStringLiteral("Gruppe"));
    // The step's own mode lets its group finish with trOK, so the root has no failed direct step
    // and Execute returns false without opening a window.
    group->Add([] { Fail(QStringLiteral("kaputt")); }, QStringLiteral("tief"))->SetDefaultErrorMode(emContinue);
    root.Execute();
    ASSERT_EQ(group->TaskResult(), trOK);

    TdlgErrorList dlg;
    {
        TModalWatch watch;
        EXPECT_FALSE(dlg.Execute(&root));
        QApplication::processEvents();
        EXPECT_FALSE(watch.Opened);
    }
    {
        TModalWatch watch;
        EXPECT_FALSE(dlg.Execute(QStringList()));
        QApplication::processEvents();
        EXPECT_FALSE(watch.Opened);
    }
    TModalWatch watch;
    // Given a list of strings, the dialog shows them unchanged, with no names or colons added.
    EXPECT_TRUE(dlg.Execute(QStringList({"Zeile 1", "Zeile 2"})));
    EXPECT_TRUE(watch.Opened);
    EXPECT_EQ(dlg.Lines(), QStringList({"Zeile 1", "Zeile 2"}));
}

TEST(SplashScreenTest, ShowsNameCaptionAndStatus)
{
    TfrmSplashScreen splash;
    splash.SetApplName(QStringLiteral("Fotavex II"));
    splash.SetCaption(QStringLiteral("Programmstart"));
    // Set before show to prove that showing clears it; texts meant for the user have to be set
    // afterwards.
    splash.SetText(QStringLiteral("alt"));
    splash.show();
    EXPECT_EQ(splash.Text(), QString()) << "showing clears the status";
    splash.SetText(QStringLiteral("Initialisierung ..."));
    EXPECT_EQ(splash.size(), QSize(400, 150));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash.cxProgressBar1->maximum(), 0) << "a busy bar without range";
    EXPECT_EQ(splash.cxProgressBar1->width(), 360);
    EXPECT_EQ(splash.ApplName(), QStringLiteral("Fotavex II"));
    EXPECT_EQ(splash.Caption(), QStringLiteral("Programmstart"));
    EXPECT_EQ(splash.Text(), QStringLiteral("Initialisierung ..."));
    DlgTest::Screenshot(&splash, QStringLiteral("SplashScreen"));
}
