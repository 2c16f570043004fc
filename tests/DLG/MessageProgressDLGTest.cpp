#include "DLG/DialogTestUtil.h"
#include "DLG/MessageProgressDLG.h"
#include "DLG/ShutDownProgressDLG.h"
#include "Platform/HTMLLabel.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QLabel>
#include <QPushButton>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
const QString KDone = QStringLiteral("<FONT color=\"#000000\"  size=\"11\"  face=\"Tahoma\"><B>%1</B></FONT>");
const QString KDetail = QStringLiteral("<FONT color=\"#004080\"  size=\"8\"   face=\"Tahoma\"><B>%1</B></FONT>");
const QString KTodo = QStringLiteral("<FONT color=\"#808080\"  size=\"11\"  face=\"Tahoma\"><B>%1</B></FONT>");

// Feeds a report to the step list as the dialog does.
void Feed(TStepListState& AState, TQLCustomTask* ATask, TProgressMode AMode, const QString& AMsg, QString* AOut)
{
    const bool listed = AMode == pmOpend || AMode == pmProgress || AMode == pmEnded || AMode == pmWait
                        || (AMode == pmStarted && ATask->Level() > 0);
    if (listed)
        *AOut = BuildStepList(AState, ATask, AMsg);
}

// Polls AWhen every few milliseconds while a dialog runs and does AThen
// once it holds.
class TWhen {
public:
    TWhen(std::function<bool()> AWhen, std::function<void()> AThen)
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this, AWhen, AThen] {
            if (AWhen()) {
                FTimer.stop();
                Done = true;
                AThen();
            }
        });
        FTimer.start();
    }
    bool Done = false;

private:
    QTimer FTimer;
};
}

TEST(BuildStepListTest, WorkedExample)
{
    TQLTask root(nullptr, QStringLiteral("Auftrag"));
    root.Add([] {}, QStringLiteral("A"));
    TQLTask* b = root.Add();
    b->SetName(QStringLiteral("B"));
    root.AddWait(QStringLiteral("W"));
    root.Add([] {}, QStringLiteral("C"));
    b->Add([] {}, QStringLiteral("B1"));
    TQLCustomTask* b2 = nullptr;
    b2 = b->Add([&b2] { b2->Progress(pmProgress, QStringLiteral("M")); }, QStringLiteral("B2"));

    TStepListState state{1, 0, nullptr, false};
    QString last, atM, atLeafName;
    root.SetOnProgress([&](TQLCustomTask* Sender, TProgressMode AMode, const QString& AMsg, bool&) {
        Feed(state, Sender, AMode, AMsg, &last);
        if (Sender == b2 && AMsg == QStringLiteral("M"))
            atM = last;
        if (Sender == b2 && AMode == pmStarted)
            atLeafName = last;
    });
    ASSERT_EQ(root.Execute(), trOK);

    const QString d = QStringLiteral("<IND x=\"50\">%1<BR>");
    EXPECT_EQ(atM, KDone.arg(QStringLiteral("<IMG src=\"idx:1\"><IND x=\"30\">A<BR>"))
                       + KDone.arg(QStringLiteral("<IMG src=\"idx:0\"><IND x=\"30\">B<FONT color=\"#004080\" "
                                                  "size=\"8\">    2 von 2</FONT><BR>"))
                       + KDetail.arg(d.arg("B2") + d.arg("M") + d.arg(".") + d.arg(""))
                       + KTodo.arg(QStringLiteral("<IND x=\"30\">C<BR>")));
    // The leaf reporting its own name adds no message line.
    EXPECT_TRUE(atLeafName.contains(KDetail.arg(d.arg("B2") + d.arg(""))) ||
                atLeafName.contains(KDetail.arg(d.arg("B2") + d.arg(".") + d.arg(""))))
        << atLeafName.toStdString();
    EXPECT_FALSE(atLeafName.contains(QStringLiteral(">M<")));
    EXPECT_EQ(BuildStepList(state, nullptr, QStringLiteral("x")), QString());
}

TEST(BuildStepListTest, NamesAreInsertedAsText)
{
    TQLTask root(nullptr, QStringLiteral("Export <alle> & mehr"));
    TStepListState state{0, 0, nullptr, false};
    const QString html = BuildStepList(state, &root, QStringLiteral("Bild <b>1</b>"));
    EXPECT_TRUE(html.contains(QStringLiteral("Export &lt;alle&gt; &amp; mehr"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Bild &lt;b&gt;1&lt;/b&gt;"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<alle>")));
}

namespace {
// A task tree with a wait between two steps.
struct TWaitTree {
    TQLTask Root{nullptr, QStringLiteral("Bilder übernehmen")};
    bool SecondRan = false;
    TWaitTree()
    {
        Root.Add([] {}, QStringLiteral("Bilder kopieren"));
        Root.AddWait(QStringLiteral("Karte wechseln"));
        Root.Add([this] { SecondRan = true; }, QStringLiteral("Projekt speichern"));
    }
};
}

TEST(MessageProgressDLGTest, CancelDuringAWaitAbortsTheTask)
{
    struct TCase {
        const char* Name;
        std::function<void(TdlgMessageProgress&)> Cancel;
    };
    const TCase cases[] = {
        {"Escape", [](TdlgMessageProgress& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"CloseBox", [](TdlgMessageProgress& d) { d.close(); }},
    };
    for (const TCase& c : cases) {
        TdlgMessageProgress dlg;
        TWaitTree tree;
        TWhen when([&] { return dlg.bOK->isVisible(); },
                   [&] {
                       EXPECT_EQ(dlg.bOK->text(), QStringLiteral("Weiter"));
                       EXPECT_FALSE(dlg.bCancel->isVisible()) << "Cancel hides during a wait";
                       c.Cancel(dlg);
                   });
        EXPECT_TRUE(dlg.Execute(&tree.Root, 1)) << c.Name;
        EXPECT_TRUE(when.Done) << c.Name;
        EXPECT_EQ(tree.Root.TaskResult(), trUserAbort) << c.Name;
        EXPECT_FALSE(tree.SecondRan) << c.Name;
        EXPECT_FALSE(dlg.isVisible()) << c.Name;
    }
}

TEST(CustomProgressDLGTest, CancelButtonDuringAWaitAndNoEndWhileRunning)
{
    TdlgCustomProgress dlg;
    TWaitTree tree;
    TWhen when([&] { return dlg.bOK->isVisible(); },
               [&] {
                   // Nothing but the task's end closes the dialog.
                   dlg.done(mrOk);
                   dlg.done(mrCancel);
                   EXPECT_TRUE(dlg.isVisible());
                   EXPECT_TRUE(dlg.Running());
                   QTest::mouseClick(dlg.bCancel, Qt::LeftButton);
               });
    EXPECT_TRUE(dlg.Execute(&tree.Root));
    EXPECT_EQ(tree.Root.TaskResult(), trUserAbort);
    EXPECT_FALSE(tree.SecondRan);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Bilder übernehmen"));
}

TEST(MessageProgressDLGTest, WeiterContinuesAndASecondRunStartsClean)
{
    TdlgMessageProgress dlg;
    {
        TQLTask deep(nullptr, QStringLiteral("Erster Lauf"));
        TQLTask* g = deep.Add();
        g->SetName(QStringLiteral("Gruppe"));
        TQLCustomTask* leaf = nullptr;
        leaf = g->Add([&leaf] { leaf->Progress(pmProgress, QStringLiteral("tief unten")); }, QStringLiteral("Blatt"));
        deep.AddWait(QStringLiteral("Warten"));
        TWhen when([&] { return dlg.bOK->isVisible(); }, [&] { QTest::mouseClick(dlg.bOK, Qt::LeftButton); });
        EXPECT_TRUE(dlg.Execute(&deep, 1));
        EXPECT_EQ(deep.TaskResult(), trOK) << "Weiter goes on";
    }

    // The same shallow tree in the used dialog and in a fresh one shows the
    // same list at its first step.
    auto firstList = [](TdlgMessageProgress& ADlg) {
        TQLTask t(nullptr, QStringLiteral("Zweiter Lauf"));
        QString seen;
        t.Add([&] { seen = ADlg.HTMLabel1->HTMLText(); }, QStringLiteral("Schritt"));
        ADlg.Execute(&t, 1);
        return seen;
    };
    TdlgMessageProgress fresh;
    const QString expected = firstList(fresh);
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(firstList(dlg), expected);
}

TEST(MessageProgressDLGTest, MessageStepWithoutOkShowsCancelOnItsPlace)
{
    TdlgMessageProgress dlg;
    TQLTask root(nullptr, QStringLiteral("Auftrag senden"));
    TQLProgressMessageTask* msg =
        root.AddProgressMessage(QStringLiteral("Hinweis"), QStringLiteral("Bitte <B>CD</B> einlegen"), mtWarning);
    msg->OKButton()->SetVisible(false);
    bool after = false;
    root.Add([&] { after = true; }, QStringLiteral("Brennen"));
    TWhen when([&] { return dlg.Image1->isVisible(); },
               [&] {
                   EXPECT_FALSE(dlg.bOK->isVisible());
                   EXPECT_TRUE(dlg.bCancel->isVisible());
                   EXPECT_EQ(dlg.bCancel->text(), QStringLiteral("Abbruch"));
                   EXPECT_EQ(dlg.bCancel->x(), dlg.pBottom->width() - 7 - 113);
                   EXPECT_EQ(dlg.HTMLabel1->HTMLText(), QStringLiteral("Bitte <B>CD</B> einlegen"));
                   EXPECT_FALSE(dlg.Image1->pixmap().isNull());
                   DlgTest::Screenshot(&dlg, QStringLiteral("MessageProgress_Message"));
                   QTest::mouseClick(dlg.bCancel, Qt::LeftButton);
               });
    EXPECT_TRUE(dlg.Execute(&root, 1));
    EXPECT_TRUE(when.Done);
    EXPECT_EQ(root.TaskResult(), trUserAbort);
    EXPECT_FALSE(after);
    EXPECT_FALSE(dlg.Image1->isVisible()) << "the message step ended";
}

TEST(MessageProgressDLGTest, MessageStepWithBothButtons)
{
    TdlgMessageProgress dlg;
    TQLTask root(nullptr, QStringLiteral("Auftrag senden"));
    root.AddProgressMessage(QStringLiteral("Frage"), QStringLiteral("Weitermachen?"), mtConfirmation);
    TWhen when([&] { return dlg.Image1->isVisible(); },
               [&] {
                   ASSERT_TRUE(dlg.bOK->isVisible() && dlg.bCancel->isVisible());
                   EXPECT_EQ(dlg.bOK->geometry().right() + 1 + 8, dlg.bCancel->x());
                   QTest::mouseClick(dlg.bOK, Qt::LeftButton);
               });
    EXPECT_TRUE(dlg.Execute(&root, 1));
    EXPECT_EQ(root.TaskResult(), trOK);
}

TEST(MessageProgressDLGTest, ScreenshotOfARunningStepList)
{
    TdlgMessageProgress dlg;
    TQLTask root(nullptr, QStringLiteral("Bestellung"));
    root.Add([] {}, QStringLiteral("Prüfen"));
    TQLTask* prep = root.Add();
    prep->SetName(QStringLiteral("Vorbereiten"));
    prep->Add([] {}, QStringLiteral("Bilder exportieren"));
    TQLCustomTask* sheet = nullptr;
    bool shot = false;
    sheet = prep->Add(
        [&] {
            sheet->Progress(pmProgress, QStringLiteral("Seite 1 von 2"));
            shot = DlgTest::Screenshot(&dlg, QStringLiteral("MessageProgress_Steps"));
            EXPECT_TRUE(dlg.AdvCircularProgress1->Turning());
        },
        QStringLiteral("Auftragsblatt"));
    root.Add([] {}, QStringLiteral("Senden"));
    root.Add([] {}, QStringLiteral("Abschließen"));
    EXPECT_TRUE(dlg.Execute(&root, 1));
    EXPECT_TRUE(shot);
}

TEST(ShutDownProgressDLGTest, ShutDownChoicePassesWaitsUnattended)
{
    TdlgShutDownProgress dlg;
    dlg.cbShutDown->setChecked(true);
    TWaitTree tree;
    bool clearedAtStart = true;
    tree.Root.Insert(0, [&] {
        clearedAtStart = !dlg.ShutDown();
        dlg.cbShutDown->setChecked(true);
    }, QStringLiteral("Start"));
    EXPECT_TRUE(dlg.Execute(&tree.Root, 1));
    EXPECT_TRUE(clearedAtStart) << "every run starts without the choice";
    EXPECT_EQ(tree.Root.TaskResult(), trOK);
    EXPECT_TRUE(tree.SecondRan);
    EXPECT_TRUE(dlg.ShutDown());
}

namespace {
class TInitProgress : public TdlgCustomProgress {
public:
    bool Fail = false;
    void InitDialog() override
    {
        TdlgCustomProgress::InitDialog();
        // What a derived dialog may do while preparing: events run before
        // the modal loop.
        QCoreApplication::processEvents();
        if (Fail)
            throw Exception(QStringLiteral("keine Daten"));
    }
};
}

TEST(CustomProgressDLGTest, TaskRunsOnlyInsideTheModalLoop)
{
    DlgTest::TShownErrors errors;
    TInitProgress dlg;
    bool ran = false;
    TQLTask root(nullptr, QStringLiteral("Sichern"));
    root.Add([&] { ran = dlg.isVisible(); }, QStringLiteral("Schritt"));
    EXPECT_TRUE(dlg.Execute(&root));
    EXPECT_TRUE(ran) << "the task ran while the dialog was shown";
    EXPECT_EQ(root.TaskResult(), trOK);

    dlg.Fail = true;
    ran = false;
    root.SetTaskResult(trNone);
    EXPECT_FALSE(dlg.Execute(&root));
    QCoreApplication::processEvents();
    EXPECT_EQ(root.TaskResult(), trNone) << "a failed preparation starts nothing";
    ASSERT_EQ(errors.Shown.size(), 1u);
    EXPECT_EQ(errors.Shown[0], "keine Daten");
}
