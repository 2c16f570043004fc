/*
 * Drives the small dialogs around an order: extra texts, access code, the question after
 * activation, the preview popup, and saving and deleting templates. For the modal ones a test
 * first queues its steps with WhenModal and then calls Execute, which blocks while those steps
 * fill the fields and press a button; afterwards the test reads the result from the dialog object.
 * Several tests run the same object twice to see what a second run keeps or forgets. The popup is
 * not modal and is shown and hidden directly.
 */
#include "DLG/AddProdDataTemplateDLG.h"
#include "DLG/DelProdDataTemplateDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/OrderActivatedDLG.h"
#include "DLG/OrderInfoDLG.h"
#include "DLG/OrderPasswordDLG.h"
#include "DLG/Thumbnail400DLG.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Runs AInside once the next modal dialog is up.
void WhenModal(const std::function<void(QWidget*)>& AInside)
{
    // AInside is captured by value because WhenModal returns before the timer fires. What the
    // callback itself refers to stays valid as long as the caller waits in Execute, so WhenModal
    // has to come right before that call.
    QTimer::singleShot(0, [AInside] {
        QWidget* W = QApplication::activeModalWidget();
        ASSERT_NE(W, nullptr) << "no modal dialog opened";
        AInside(W);
    });
}
}

TEST(OrderDialogsTest, OrderTextsAreCutIntoLinesOfSeventy)
{
    TdlgOrderInfo Dlg;
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Bestell Zusatz Information"));
    // The texts use \r\n outside the dialog, while the editor works with \n; the dialog converts
    // in both directions.
    Dlg.SetOrderInfo1(QStringLiteral("alt\r\nzweite"));
    // 150 characters without a blank, so there is no place to break between words: the text is cut
    // hard into 70, 70 and 10. The empty lines before "Ende" are dropped, and each remaining line
    // ends with \r\n, the last one too.
    const QString Long = QString(70, u'a') + QString(70, u'b') + QString(10, u'c');
    WhenModal([&](QWidget* W) {
        EXPECT_EQ(Dlg.Memo1->toPlainText(), QStringLiteral("alt\nzweite"));
        EXPECT_EQ(Dlg.focusWidget(), Dlg.Memo1);
        Dlg.Memo1->setPlainText(Long + QStringLiteral("\n\n\nEnde"));
        Dlg.Memo2->setPlainText(QStringLiteral("Rechnung an die Schule"));
        DlgTest::Screenshot(W, QStringLiteral("OrderInfo"));
        QTest::mouseClick(Dlg.bOK, Qt::LeftButton);
    });
    ASSERT_TRUE(Dlg.Execute());
    EXPECT_EQ(Dlg.OrderInfo1(), QString(70, u'a') + QStringLiteral("\r\n") + QString(70, u'b') + QStringLiteral("\r\n") +
                                    QString(10, u'c') + QStringLiteral("\r\nEnde\r\n"));
    EXPECT_EQ(Dlg.OrderInfo2(), QStringLiteral("Rechnung an die Schule\r\n"));

    // Cancel keeps the texts.
    WhenModal([&](QWidget*) {
        Dlg.Memo1->setPlainText(QStringLiteral("verworfen"));
        QTest::mouseClick(Dlg.bCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(Dlg.Execute());
    EXPECT_TRUE(Dlg.OrderInfo1().startsWith(QString(70, u'a')));
}

TEST(OrderDialogsTest, AccessCodeEntryIsHiddenAndForgottenOnTheNextRun)
{
    TdlgOrderPassword Dlg;
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Bestelldaten bearbeiten"));
    EXPECT_EQ(Dlg.cxTextEdit1->echoMode(), QLineEdit::Password);
    WhenModal([&](QWidget* W) {
        QTest::keyClicks(Dlg.cxTextEdit1, QStringLiteral("12345678"));
        DlgTest::Screenshot(W, QStringLiteral("OrderPassword"));
        // Return in the field confirms the dialog and Escape, in the second run, cancels it. After
        // the cancelled run the code must be empty and not the one from the first run.
        QTest::keyClick(Dlg.cxTextEdit1, Qt::Key_Return);
    });
    ASSERT_TRUE(Dlg.Execute());
    EXPECT_EQ(Dlg.Password(), QStringLiteral("12345678"));
    WhenModal([&](QWidget*) {
        EXPECT_TRUE(Dlg.cxTextEdit1->text().isEmpty());
        QTest::keyClick(Dlg.cxTextEdit1, Qt::Key_Escape);
    });
    EXPECT_FALSE(Dlg.Execute());
    EXPECT_TRUE(Dlg.Password().isEmpty());
}

TEST(OrderDialogsTest, ActivatedQuestionEndsOnlyThroughItsThreeAnswers)
{
    TdglOrderActivated Dlg;
    EXPECT_FALSE(Dlg.windowFlags() & Qt::WindowCloseButtonHint);
    const struct {
        QPushButton* Button;
        int Result;
        QString Text;
    } Cases[] = {{Dlg.BitBtn1, 101, QStringLiteral("Projektverwaltung öffnen und Bestellung durchführen")},
                 {Dlg.BitBtn2, 102, QStringLiteral("Einen neuen Auftrag erstellen")},
                 {Dlg.BitBtn3, 103, QStringLiteral("Zum aktuellen Auftrag zurückkehren")}};
    for (const auto& C : Cases) {
        EXPECT_EQ(C.Button->text(), C.Text);
        WhenModal([&](QWidget* W) {
            // Neither Escape nor closing the window may end the question. It has to be visible
            // still, so that the result can come from the button clicked below.
            QTest::keyClick(W, Qt::Key_Escape);
            W->close();
            EXPECT_TRUE(W->isVisible());
            if (C.Result == 101)
                DlgTest::Screenshot(W, QStringLiteral("OrderActivated"));
            QTest::mouseClick(C.Button, Qt::LeftButton);
        });
        EXPECT_EQ(Dlg.Execute(), C.Result);
    }
}

TEST(OrderDialogsTest, PreviewPopupFitsItsPictureAndHidesWhenLeft)
{
    // Declared before the popup, which is its child. Locals are destroyed in reverse order, so the
    // popup goes first and leaves its parent; the other way round Page would delete an object on
    // the stack.
    QWidget Page;
    Page.resize(300, 200);
    Page.show();
    TdlgThumbnail400 Popup(&Page);
    QImage Picture(400, 280, QImage::Format_RGB32);
    Picture.fill(qRgb(40, 120, 200));
    Popup.SetBitmap(Picture);
    int Hidden = 0;
    Popup.OnHide = [&] { ++Hidden; };
    Popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Popup));
    // The picture of 400 x 280 plus 12 in each direction.
    EXPECT_EQ(Popup.size(), QSize(412, 292));
    EXPECT_TRUE(Popup.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Popup.windowFlags() & Qt::FramelessWindowHint);
    DlgTest::Screenshot(&Popup, QStringLiteral("Thumbnail400"));
    QTest::mouseClick(Popup.SpeedButton1, Qt::LeftButton);
    EXPECT_FALSE(Popup.isVisible());
    EXPECT_EQ(Hidden, 1);

    Popup.show();
    Popup.activateWindow();
    // The popup has to be the active window before it can lose that state to Page. Losing it hides
    // the popup just as the button did, and OnHide is called once more.
    QApplication::setActiveWindow(&Popup);
    QApplication::setActiveWindow(&Page);
    QApplication::processEvents();
    EXPECT_FALSE(Popup.isVisible());
    EXPECT_EQ(Hidden, 2);
}

TEST(OrderDialogsTest, TemplateNameWithAForbiddenCharacterKeepsOKDisabled)
{
    TdlgAddProdDataTemplate Dlg;
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Bestellvorlage speichern"));
    Dlg.GetList() = QStringList{QStringLiteral("Herbst"), QStringLiteral("Winter")};
    Dlg.SetName(QStringLiteral("Herbst"));
    WhenModal([&](QWidget* W) {
        EXPECT_EQ(Dlg.cxComboBox1->count(), 2);
        EXPECT_EQ(Dlg.cxComboBox1->currentText(), QStringLiteral("Herbst"));
        EXPECT_TRUE(Dlg.bOK->isEnabled());
        // With the old name selected, typing replaces it instead of adding to it.
        Dlg.cxComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(Dlg.cxComboBox1->lineEdit(), QStringLiteral("a/b"));
        QApplication::processEvents();
        EXPECT_FALSE(Dlg.bOK->isEnabled());
        EXPECT_EQ(Dlg.Label2->text(), QStringLiteral("Die Bezeichnung enthält eines der ungültigen Zeichen "
                                                     "\" \\ / : * ? \" < > | &\"."));
        DlgTest::Screenshot(W, QStringLiteral("AddProdDataTemplate"));
        // Two steps back remove "b" and the forbidden slash and leave "a", so the name becomes "a
        // Sommer". OK is released and the message disappears as soon as the text is valid again.
        QTest::keyClick(Dlg.cxComboBox1->lineEdit(), Qt::Key_Backspace);
        QTest::keyClick(Dlg.cxComboBox1->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(Dlg.cxComboBox1->lineEdit(), QStringLiteral(" Sommer"));
        QApplication::processEvents();
        EXPECT_TRUE(Dlg.bOK->isEnabled());
        EXPECT_TRUE(Dlg.Label2->text().isEmpty());
        QTest::mouseClick(Dlg.bOK, Qt::LeftButton);
    });
    ASSERT_TRUE(Dlg.Execute());
    EXPECT_EQ(Dlg.Name(), QStringLiteral("a Sommer"));
}

TEST(OrderDialogsTest, DeleteTemplatesReturnsTheMarkedOnesInListOrder)
{
    TdlgDelProdDataTemplate Dlg;
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Bestellvorlagen löschen"));
    EXPECT_EQ(Dlg.bOK->text(), QStringLiteral("Löschen"));
    // The same list is input and output: it offers the templates before the run and holds just the
    // marked ones after OK.
    Dlg.List() = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    WhenModal([&](QWidget* W) {
        EXPECT_EQ(Dlg.focusWidget(), Dlg.cxListBox1);
        // Marked from back to front on purpose: the result must still be A, C and not follow the
        // order of the clicks.
        Dlg.cxListBox1->item(2)->setSelected(true);
        Dlg.cxListBox1->item(0)->setSelected(true);
        DlgTest::Screenshot(W, QStringLiteral("DelProdDataTemplate"));
        QTest::mouseClick(Dlg.bOK, Qt::LeftButton);
    });
    ASSERT_TRUE(Dlg.Execute());
    EXPECT_EQ(Dlg.List(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
}
