/*
 * Drives the modal InputMessage dialog from inside its own event loop and checks what the caller
 * gets back. WhenShown queues the user's actions first, then InputMessage blocks until they close
 * the dialog. One text runs through three calls: extended in the edit field, replaced by a choice
 * from the list, and kept on cancel. The sequence runs once with dlgFXInputMessage set and once
 * with it null.
 */
#include "DLG/DialogTestUtil.h"
#include "DLG/FXInputMessage.h"
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Works on the input dialog once it shows; a dialog left open is cancelled.
void WhenShown(const std::function<void(TdlgFXInputMessage&)>& AInside)
{
    // The zero timer fires only once an event loop runs, here the dialog's own, so WhenShown must
    // be called before the blocking InputMessage.
    QTimer::singleShot(0, [AInside] {
        auto* d = qobject_cast<TdlgFXInputMessage*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        AInside(*d);
        if (d->isVisible())
            d->done(mrCancel);
    });
}
}

TEST(FXInputMessageTest, InputWithAndWithoutChoices)
{
    // The program's instance and a call before the forms exist behave alike.
    for (bool programInstance : {true, false}) {
        std::unique_ptr<TdlgFXInputMessage> instance;
        if (programInstance) {
            instance = std::make_unique<TdlgFXInputMessage>();
            dlgFXInputMessage = instance.get();
        }
        QString text = QStringLiteral("Sommer");
        WhenShown([](TdlgFXInputMessage& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Exporteinstellung"));
            EXPECT_EQ(d.cxLabel1->text(), QStringLiteral("Name der Einstellung:"));
            EXPECT_TRUE(d.cxTextEdit1->isVisible());
            EXPECT_FALSE(d.cxComboBox1->isVisible());
            EXPECT_EQ(d.cxTextEdit1->text(), QStringLiteral("Sommer"));
            EXPECT_EQ(d.focusWidget(), d.cxTextEdit1);
            EXPECT_EQ(d.cxTextEdit1->y(), d.cxLabel1->y() + d.cxLabel1->height() + 8);
            DlgTest::Screenshot(&d, QStringLiteral("FXInputMessage"));
            // End drops any selection and puts the cursor behind the text, so the typed characters
            // are appended instead of replacing it.
            QTest::keyClick(d.cxTextEdit1, Qt::Key_End);
            QTest::keyClicks(d.cxTextEdit1, QStringLiteral(" 2026"));
            QTest::keyClick(d.cxTextEdit1, Qt::Key_Return);
        });
        EXPECT_TRUE(InputMessage(QStringLiteral("Exporteinstellung"), QStringLiteral("Name der Einstellung:"), text));
        EXPECT_EQ(text, QStringLiteral("Sommer 2026"));

        const QStringList choices{QStringLiteral("Herbst"), QStringLiteral("Winter")};
        WhenShown([](TdlgFXInputMessage& d) {
            EXPECT_TRUE(d.cxComboBox1->isVisible());
            EXPECT_FALSE(d.cxTextEdit1->isVisible());
            EXPECT_EQ(d.cxComboBox1->count(), 2);
            // The passed text is not one of the two choices, yet the box has to show it.
            EXPECT_EQ(d.cxComboBox1->currentText(), QStringLiteral("Sommer 2026"));
            // An editable box may give the focus to its inner line edit, so either widget counts.
            EXPECT_TRUE(d.focusWidget() == d.cxComboBox1 || d.cxComboBox1->isAncestorOf(d.focusWidget()));
            d.cxComboBox1->setCurrentIndex(1);
            QTest::mouseClick(d.bOK, Qt::LeftButton);
        });
        EXPECT_TRUE(InputMessage(QStringLiteral("Kollektion"), QStringLiteral("Name:"), text, &choices));
        EXPECT_EQ(text, QStringLiteral("Winter"));

        // Cancelled: the caller's text stays; the list is gone for the next call.
        WhenShown([](TdlgFXInputMessage& d) {
            EXPECT_TRUE(d.cxTextEdit1->isVisible());
            d.cxTextEdit1->setText(QStringLiteral("verworfen"));
            QTest::mouseClick(d.bCancel, Qt::LeftButton);
        });
        EXPECT_FALSE(InputMessage(QStringLiteral("Kollektion"), QStringLiteral("Name:"), text));
        EXPECT_EQ(text, QStringLiteral("Winter"));
        // Cleared before instance deletes the dialog at the end of the round, so the global does
        // not dangle; the second round also relies on this null.
        dlgFXInputMessage = nullptr;
    }
}
