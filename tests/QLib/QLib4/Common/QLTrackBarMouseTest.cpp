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
#include <vector>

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

TEST(QLTrackBarMouse, WheelStepsByDeltaPerWholeNotch)
{
    // A fine wheel or a touchpad reports a notch in parts (8 x 15, 4 x 30);
    // a turn back drops the part of a notch turned before.
    struct {
        std::vector<int> Angles;
        int Value;
    } Cases[] = {{{120}, 5},
                 {{-120}, -5},
                 {{360}, 15},
                 {{-240}, -10},
                 {std::vector<int>(8, 15), 5},
                 {std::vector<int>(7, 15), 0},
                 {std::vector<int>(16, -15), -10},
                 {{30, 30, 30, 30, 30}, 5},
                 {{60, -120}, -5},
                 {{90, -60, 90}, 0}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(::testing::PrintToString(C.Angles));
        TFixture F;
        for (int Angle : C.Angles)
            EXPECT_TRUE(F.Wheel(F.Bar, Angle));
        EXPECT_EQ(F.Bar->Value(), C.Value);
        EXPECT_EQ(F.Changes, std::abs(C.Value) / 5);
    }
    // Over a repeat button the wheel reaches the bar all the same, and the
    // parts sent there add up with those over the face.
    TFixture F;
    F.Wheel(F.Bar->RightButton(), 120);
    EXPECT_EQ(F.Bar->Value(), 5);
    for (int I = 0; I < 4; ++I) {
        F.Wheel(F.Bar, 15);
        F.Wheel(F.Bar->LeftButton(), 15);
    }
    EXPECT_EQ(F.Bar->Value(), 10);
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
