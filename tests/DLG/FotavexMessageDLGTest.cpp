/*
 * Each test opens a real message box through Ask, which queues the work before ShowMessageDlg
 * starts to wait, so the checks run while the box is open and the call's result is compared after
 * it has closed. A parameterised suite runs a table of button sets through Enter, Escape and the
 * close button. The other tests click single buttons, check sizes, positions and text, nest a
 * second question inside the first, and overfill a box with sixty lines. They share no state:
 * every question opens its own box and hands back its own result.
 */
#include "DLG/FotavexMessageDLG.h"
#include "DLG/DialogTestUtil.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {
// Asks through ShowMessageDlg and lets AInside work on the open box; a box
// that AInside left open is closed through its close button.
int Ask(const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
        const std::function<void(TdlgMessage*)>& AInside)
{
    // Queued first because ShowMessageDlg does not return until the box is answered; the zero
    // timer fires inside the event loop that the box runs.
    QTimer::singleShot(0, [AInside] {
        auto* box = qobject_cast<TdlgMessage*>(QApplication::activeModalWidget());
        // In a lambda, ASSERT_NE leaves just the lambda, so Ask still goes on to return the result
        // of ShowMessageDlg.
        ASSERT_NE(box, nullptr) << "no message box open";
        AInside(box);
        // AInside may already have answered the box. Closing one that is still open lets the
        // waiting ShowMessageDlg call return instead of hanging the test.
        if (box->isVisible())
            box->close();
    });
    return ShowMessageDlg(AText, AType, AButtons);
}

// Reads the captions in index order, so comparing the list checks both the texts and the sequence
// of the buttons.
QStringList Captions(TdlgMessage* ABox)
{
    QStringList result;
    for (int i = 0; i < ABox->ButtonCount(); ++i)
        result << ABox->Button(i)->text();
    return result;
}

// Takes the place of a result: closing a box that a key left open would otherwise look like
// mrCancel.
constexpr int KStaysOpen = -1;

struct TButtonCase {
    const char* Name;
    // Several cases name the buttons in another order than Captions expects, for example {mbNo,
    // mbYes} for "&Ja", "&Nein": the box decides the order, not the caller.
    TMsgDlgButtons Buttons;
    QStringList Captions;
    int Enter;   // result of Enter, KStaysOpen when Enter does nothing
    int Escape;  // result of Escape, KStaysOpen likewise
};

// mbCancel and mbAbort share the caption "&Abbrechen", so the five-button case expects it twice.
// Enter can do nothing while Escape still answers, as with AbortRetryIgnore, and the empty set
// leaves the close button as the way out.
const TButtonCase KCases[] = {
    {"YesNo", MsgDlgButtons({mbNo, mbYes}), {"&Ja", "&Nein"}, mrYes, mrNo},
    {"OkCancel", MsgDlgButtons({mbCancel, mbOK}), {"&OK", "&Abbrechen"}, mrOk, mrCancel},
    {"OkCancelHelp", MsgDlgButtons({mbOK, mbCancel, mbHelp}), {"&OK", "&Abbrechen", "&Hilfe"}, mrOk, mrCancel},
    // several default and cancel buttons: the first of the fixed order wins
    {"YesNoOkCancelAbort", MsgDlgButtons({mbAbort, mbCancel, mbOK, mbNo, mbYes}),
     {"&Ja", "&Nein", "&OK", "&Abbrechen", "&Abbrechen"}, mrYes, mrNo},
    {"AbortRetryIgnore", MsgDlgButtons({mbIgnore, mbRetry, mbAbort}),
     {"&Abbrechen", "&Wiederholen", "&Ignorieren"}, KStaysOpen, mrAbort},
    {"AllAndClose", MsgDlgButtons({mbClose, mbYesToAll, mbNoToAll, mbAll}),
     {"&Alle", "&Alle Nein", "A&lle Ja", "Schließen"}, KStaysOpen, KStaysOpen},
    {"Empty", 0, {}, KStaysOpen, KStaysOpen},
};

class ButtonSets : public ::testing::TestWithParam<TButtonCase> {};
}

TEST_P(ButtonSets, OrderKeysAndCloseBox)
{
    const TButtonCase& c = GetParam();
    // Opens a fresh box per key, since a key that answers the box also ends it. The flag must be
    // read inside the callback, before Ask closes what is left open.
    auto press = [&c](Qt::Key AKey) {
        bool open = false;
        const int result = Ask(QStringLiteral("Frage?"), mtConfirmation, c.Buttons, [&](TdlgMessage* ABox) {
            EXPECT_EQ(Captions(ABox), c.Captions);
            QTest::keyClick(ABox, AKey);
            open = ABox->isVisible();
        });
        // A box that stayed open was closed by its close button afterwards.
        return open ? KStaysOpen : result;
    };
    EXPECT_EQ(press(Qt::Key_Return), c.Enter);
    EXPECT_EQ(press(Qt::Key_Escape), c.Escape);
    // Expected for all sets, also those without a cancel button and the empty one.
    EXPECT_EQ(Ask(QStringLiteral("Frage?"), mtConfirmation, c.Buttons, [](TdlgMessage* ABox) { ABox->close(); }),
              mrCancel)
        << "the close button answers mrCancel";
}

// The generator uses Name as the last part of the test name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(MessageBox, ButtonSets, ::testing::ValuesIn(KCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(FotavexMessageDLGTest, EveryButtonAnswersItsResultAndHelpDoesNotClose)
{
    const struct {
        TMsgDlgBtn Btn;
        int Result;
    } KAll[] = {{mbYes, mrYes},     {mbNo, mrNo},         {mbOK, mrOk},         {mbCancel, mrCancel},
                {mbAbort, mrAbort}, {mbRetry, mrRetry},   {mbIgnore, mrIgnore}, {mbAll, mrAll},
                {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}, {mbClose, mrClose}};
    // Pairs each button with mbHelp, so one box shows both that help leaves it open and that the
    // other button ends it with its own result.
    for (const auto& b : KAll) {
        const int result = Ask(QStringLiteral("x"), mtInformation, MsgDlgButtons({b.Btn, mbHelp}),
                               [](TdlgMessage* ABox) {
                                   ASSERT_EQ(ABox->ButtonCount(), 2);
                                   // Hilfe stands before Schließen, after all others
                                   const int help = ABox->Button(0)->text() == "&Hilfe" ? 0 : 1;
                                   QTest::mouseClick(ABox->Button(help), Qt::LeftButton);
                                   EXPECT_TRUE(ABox->isVisible()) << "Hilfe closes nothing";
                                   // With two buttons, 1 - help is the other index: for mbYes help
                                   // is 1 and the click goes to 0, for mbClose help is 0 and the
                                   // click goes to 1.
                                   QTest::mouseClick(ABox->Button(1 - help), Qt::LeftButton);
                               });
        EXPECT_EQ(result, b.Result) << int(b.Btn);
    }
}

TEST(FotavexMessageDLGTest, LayoutFollowsTextAndButtons)
{
    Ask(QStringLiteral("Kurz"), mtWarning, MsgDlgButtons({mbYes, mbNo}), [](TdlgMessage* ABox) {
        // Buttons advance by 120 from x = 16, so the second stands at 136, and 2 × 120 + 24 gives
        // the width of 264.
        EXPECT_EQ(ABox->width(), 264);
        EXPECT_EQ(ABox->height(), 128);
        EXPECT_EQ(ABox->Button(0)->x(), 16);
        EXPECT_EQ(ABox->Button(1)->x(), 136);
        EXPECT_EQ(ABox->windowTitle(), QStringLiteral("Warnung"));
        EXPECT_FALSE(ABox->Image1->pixmap().isNull());
        DlgTest::Screenshot(ABox, QStringLiteral("MessageBox_YesNo"));
    });
    // Five buttons need more room than the text: centred in 5 × 120 + 24.
    Ask(QStringLiteral("Kurz"), mtError, MsgDlgButtons({mbYes, mbNo, mbOK, mbCancel, mbAbort}),
        [](TdlgMessage* ABox) {
            EXPECT_EQ(ABox->width(), 624);
            EXPECT_EQ(ABox->Button(0)->x(), 16);
            // The fifth button is four steps on: 16 + 4 × 120 = 496.
            EXPECT_EQ(ABox->Button(4)->x(), 496);
        });
    const QString tall = QStringLiteral("Zeile 1\nZeile 2\nZeile 3\nZeile 4\nZeile 5");
    Ask(tall, mtInformation, MsgDlgButtons({mbOK}), [](TdlgMessage* ABox) {
        // The height rule below is checked with a label taller than 48; the 128 of the short box
        // equals 48 + 80.
        ASSERT_GT(ABox->Label1->height(), 48);
        EXPECT_EQ(ABox->height(), ABox->Label1->height() + 80);
        EXPECT_EQ(ABox->pBottom->y(), ABox->height() - 48);
        // One button is centred in the minimum width: (264 - 120 + 8) / 2 = 76, where 8 of the 120
        // step is the gap between buttons.
        EXPECT_EQ(ABox->Button(0)->x(), (264 - 120 + 8) / 2);
        DlgTest::Screenshot(ABox, QStringLiteral("MessageBox_Tall"));
    });
}

TEST(FotavexMessageDLGTest, CustomTypeAndPlainText)
{
    // Holds tags, quotes and an ampersand, which rich text or mnemonic handling would swallow; the
    // box must return them unchanged.
    const QString text = QStringLiteral("Die Datei \"<b>Bild</b> & Co.jpg\" fehlt.");
    Ask(text, mtCustom, MsgDlgButtons({mbOK}), [&text](TdlgMessage* ABox) {
        EXPECT_EQ(ABox->windowTitle(), QStringLiteral("DLG_FotavexMessageDLGTest"));
        EXPECT_TRUE(ABox->Image1->pixmap().isNull());
        EXPECT_EQ(ABox->Label1->textFormat(), Qt::PlainText);
        EXPECT_EQ(ABox->Text(), text);
    });
}

TEST(FotavexMessageDLGTest, SecondQuestionWhileOneIsOpenGetsItsOwnBox)
{
    // Neither a key marker nor the expected mrCancel, so an inner question that never ran fails
    // the check at the end.
    int inner = -2;
    const int outer = Ask(QStringLiteral("Erste"), mtConfirmation, MsgDlgButtons({mbYes, mbNo}),
                          [&inner](TdlgMessage* AFirst) {
                              // Runs a second wait inside the first one's callback. It returns
                              // once the second box is closed, so the lines after it work on the
                              // first box again and show that its buttons and answer were not
                              // disturbed.
                              inner = Ask(QStringLiteral("Zweite"), mtWarning, MsgDlgButtons({mbOK, mbCancel}),
                                          [AFirst](TdlgMessage* ASecond) {
                                              EXPECT_NE(ASecond, AFirst);
                                              EXPECT_EQ(AFirst->Text(), QStringLiteral("Erste"));
                                              QTest::keyClick(ASecond, Qt::Key_Escape);
                                          });
                              EXPECT_EQ(Captions(AFirst), QStringList({"&Ja", "&Nein"}));
                              QTest::keyClick(AFirst, Qt::Key_Return);
                          });
    EXPECT_EQ(inner, mrCancel);
    EXPECT_EQ(outer, mrYes);
}

// The hot folder names 60 waiting files: the box stays on the screen, the
// names scroll inside it and its button can be pressed.
TEST(FotavexMessageDLGTest, SixtyFileNamesScrollAboveButtonsOnTheScreen)
{
    QStringList Lines{QStringLiteral("Folgende Dateien warten noch auf ihre Übernahme:")};
    for (int i = 1; i <= 60; ++i)
        Lines << QStringLiteral("/home/fotograf/Hotfolder/2026-05-11 Grundschule Nord/IMG_%1.JPG").arg(4700 + i);
    const int Result = Ask(Lines.join(u'\n'), mtInformation, MsgDlgButtons({mbOK}), [&](TdlgMessage* ABox) {
        const QRect Screen = ABox->screen()->availableGeometry();
        // frameGeometry includes the title bar and borders, which must fit on the screen as well.
        EXPECT_LE(ABox->frameGeometry().height(), Screen.height());
        EXPECT_TRUE(Screen.contains(ABox->frameGeometry())) << ABox->frameGeometry().y() << " " << ABox->height();
        QPushButton* OK = ABox->Button(0);
        EXPECT_TRUE(Screen.contains(QRect(OK->mapToGlobal(QPoint()), OK->size())));
        // One heading and 60 names make 61 lines, hence 60 line breaks: the text is complete, not
        // cut to fit.
        EXPECT_EQ(ABox->Label1->text().count(u'\n'), 60);
        ASSERT_TRUE(ABox->sbText->verticalScrollBar()->isVisible());
        EXPECT_GT(ABox->sbText->verticalScrollBar()->maximum(), 0);
        DlgTest::Screenshot(ABox, QStringLiteral("MessageBox_SixtyFiles"));
        QTest::mouseClick(OK, Qt::LeftButton);
    });
    EXPECT_EQ(Result, mrOk);
}
