// The track bars' mouse habits: hover focus, wheel steps that stop at the
// bar, double click back to 0 on the bar's face only.
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "QLib/QLib4/Common/QLTrackBarMouse.h"
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {
struct TFixture {
    QWidget Window;
    QLineEdit* Other = new QLineEdit(&Window);
    TQLTrackBar* Bar = new TQLTrackBar(&Window);
    TQLTrackBarMouse Mouse{&Window};
    int Changes = 0;
    TFixture()
    {
        auto* L = new QVBoxLayout(&Window);
        L->addWidget(Other);
        L->addWidget(Bar);
        Bar->setMinimumWidth(300);
        Bar->SetDelta(5);
        Bar->OnChanged = [this](QObject*) { ++Changes; };
        Mouse.Attach(Bar);
        Window.show();
        Other->setFocus();
    }
    // A wheel event sent to AWidget, propagating as a real one does.
    bool Wheel(QWidget* AWidget, int ADelta)
    {
        const QPointF P(AWidget->width() / 2.0, AWidget->height() / 2.0);
        QWheelEvent E(P, AWidget->mapToGlobal(P), QPoint(), QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(AWidget, &E);
        return E.isAccepted();
    }
};
}   // namespace

TEST(QLTrackBarMouse, HoverGivesTheBarTheFocus)
{
    TFixture F;
    ASSERT_EQ(F.Window.focusWidget(), F.Other);
    QEnterEvent E(QPointF(5, 5), QPointF(5, 5), F.Bar->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(F.Bar, &E);
    EXPECT_EQ(F.Window.focusWidget(), F.Bar);
}

TEST(QLTrackBarMouse, WheelStepsByDeltaPerNotch)
{
    struct {
        int Angle;
        int Value;
    } Cases[] = {{120, 5}, {-120, -5}, {360, 15}, {-240, -10}, {30, 5}, {-15, -5}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Angle);
        TFixture F;
        EXPECT_TRUE(F.Wheel(F.Bar, C.Angle));
        EXPECT_EQ(F.Bar->Value(), C.Value);
        EXPECT_EQ(F.Changes, std::abs(C.Value) / 5);
    }
    // Over a repeat button the wheel reaches the bar all the same.
    TFixture F;
    F.Wheel(F.Bar->RightButton(), 120);
    EXPECT_EQ(F.Bar->Value(), 5);
}

TEST(QLTrackBarMouse, DoubleClickOnTheFaceClearsNotOnTheButtons)
{
    TFixture F;
    F.Bar->SetValue(50);
    QTest::mouseDClick(F.Bar->RightButton(), Qt::LeftButton, {}, F.Bar->RightButton()->rect().center());
    EXPECT_GT(F.Bar->Value(), 50);

    F.Changes = 0;
    QTest::mouseDClick(F.Bar, Qt::LeftButton, {}, F.Bar->rect().center());
    EXPECT_EQ(F.Bar->Value(), 0);
    EXPECT_EQ(F.Changes, 1);

    // A disabled bar keeps its value.
    F.Bar->SetValue(30);
    F.Bar->setEnabled(false);
    F.Wheel(F.Bar, 120);
    QTest::mouseDClick(F.Bar, Qt::LeftButton, {}, F.Bar->rect().center());
    EXPECT_EQ(F.Bar->Value(), 30);
}
