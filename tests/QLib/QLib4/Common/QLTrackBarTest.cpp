#include "QLib/QLib4/Common/QLTrackBar.h"
#include <QApplication>
#include <algorithm>
#include <cmath>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class QLTrackBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        T.OnChanged = [this](QObject* ASender) {
            EXPECT_EQ(ASender, &T);
            ++Changes;
        };
    }

    TQLTrackBar T;
    int Changes = 0;
};

TEST_F(QLTrackBarTest, StepsAreClampedAndReportedButSetValueIsSilent)
{
    T.SetValue(250);
    EXPECT_EQ(T.Value(), 100);
    T.SetValue(-250);
    EXPECT_EQ(T.Value(), -100);
    EXPECT_EQ(Changes, 0);
    T.Decrement();
    EXPECT_EQ(T.Value(), -100);
    EXPECT_EQ(Changes, 1);
    T.SetDelta(30);
    T.Increment();
    T.Increment();
    EXPECT_EQ(T.Value(), -40);
    T.Clear();
    EXPECT_EQ(T.Value(), 0);
    EXPECT_EQ(Changes, 4);
}

TEST_F(QLTrackBarTest, DeltaIsAtLeastOneAndShownOnTheButtons)
{
    struct {
        int Given, Stored;
        const char *Minus, *Plus;
    } cases[] = {{0, 1, "-1", "+1"}, {-3, 1, "-1", "+1"}, {5, 5, "-5", "+5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Given);
        T.SetDelta(c.Given);
        EXPECT_EQ(T.Delta(), c.Stored);
        EXPECT_EQ(T.LeftButton()->text(), QString::fromLatin1(c.Minus));
        EXPECT_EQ(T.RightButton()->text(), QString::fromLatin1(c.Plus));
    }
}

TEST_F(QLTrackBarTest, RangeChangesWaitForTheNextStep)
{
    T.SetValue(10);
    T.SetMin(50);
    EXPECT_EQ(T.Value(), 10);
    T.Increment();
    EXPECT_EQ(T.Value(), 50);
}

TEST_F(QLTrackBarTest, LayoutKeepsRoomForBothButtons)
{
    EXPECT_EQ(T.size(), QSize(100, 24));
    EXPECT_EQ(T.LeftButton()->geometry(), QRect(1, 1, 32, 22));
    EXPECT_EQ(T.RightButton()->geometry(), QRect(100 - 32 - 1, 1, 32, 22));
    T.show();  // a hidden widget gets its resize events when shown
    T.resize(40, 10);
    EXPECT_EQ(T.size(), QSize(64, 16));
    T.SetButtonWidth(20);
    T.resize(45, 24);
    EXPECT_EQ(T.width(), 45);
    EXPECT_EQ(T.RightButton()->geometry(), QRect(45 - 20 - 1, 1, 20, 22));
}

TEST_F(QLTrackBarTest, TypesSetColoursAndGlyphsAndColourSettersMakeItUser)
{
    const QColor face = T.Color();
    struct {
        TQLTrackBarTyp Typ;
        QColor Left, Right;
    } cases[] = {
        {tb_Red, Qt::cyan, Qt::red},
        {tb_Green, Qt::magenta, Qt::green},
        {tb_Blue, Qt::yellow, Qt::blue},
        {tb_Intensity, face, face},
        {tb_Saturation, face, face},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typ);
        T.SetTyp(c.Typ);
        EXPECT_EQ(T.Typ(), c.Typ);
        EXPECT_EQ(T.ColorLeft(), c.Left);
        EXPECT_EQ(T.ColorRight(), c.Right);
    }
    T.SetColorRight(Qt::white);
    EXPECT_EQ(T.Typ(), tb_User);
}

TEST_F(QLTrackBarTest, PaintsBothSidesTheValueAndTheFocusFrame)
{
    T.SetTyp(tb_Red);
    T.SetValue(-37);
    QImage img = T.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Under the left button (inside its edge) and right of the right button's edge.
    EXPECT_EQ(QColor(img.pixel(3, 12)), QColor(Qt::cyan));
    EXPECT_EQ(QColor(img.pixel(97, 12)), QColor(Qt::red));
    EXPECT_EQ(QColor(img.pixel(0, 12)).rgb(), T.Color().rgb());
    // The value text sits in the middle.
    bool text = false;
    for (int x = 34; x < 66; ++x)
        for (int y = 2; y < 22; ++y)
            text = text || qGray(img.pixel(x, y)) < 100;
    EXPECT_TRUE(text);

    T.show();
    QApplication::setActiveWindow(&T);
    T.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return T.hasFocus(); }));
    img = T.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(QColor(img.pixel(0, 12)), QColor(Qt::black));
}

// Relative luminance and contrast ratio as the accessibility guidelines
// reckon them; 4.5 is the least for normal text.
double Luminance(QColor AColor)
{
    auto linear = [](double AChannel) {
        return AChannel <= 0.03928 ? AChannel / 12.92 : std::pow((AChannel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(AColor.redF()) + 0.7152 * linear(AColor.greenF()) + 0.0722 * linear(AColor.blueF());
}

double Contrast(QColor A, QColor B)
{
    const double a = Luminance(A), b = Luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The step on each button reads on every colour a side may take: the best
// contrast between the caption's pixels and the button's colour.
TEST_F(QLTrackBarTest, StepCaptionsReadOnEveryButtonColour)
{
    const QColor colours[] = {Qt::blue, Qt::red, Qt::green, Qt::cyan, Qt::magenta, Qt::yellow,
                              QColor(110, 110, 110), QColor(128, 128, 128), QColor(255, 128, 0), Qt::white,
                              QColor(0, 0, 128), Qt::black};
    for (const bool enabled : {true, false}) {
        T.setEnabled(enabled);
        for (const QColor& c : colours) {
            T.SetColorLeft(c);
            T.SetColorRight(c);
            const QImage img = T.grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (TQLTimerSpeedButton* b : {T.LeftButton(), T.RightButton()}) {
                double best = 1;
                const QRect r = b->geometry().adjusted(2, 2, -2, -2);
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        best = std::max(best, Contrast(QColor(img.pixel(x, y)), c));
                // A disabled step may be fainter, yet still seen.
                EXPECT_GE(best, enabled ? 4.5 : 2.0) << c.name().toStdString() << ' ' << b->text().toStdString()
                                                     << (enabled ? "" : " disabled");
            }
        }
    }
}

TEST_F(QLTrackBarTest, ClicksAndKeysStepTheValue)
{
    QWidget window;
    auto* bar = new TQLTrackBar(&window);
    auto* edit = new QLineEdit(&window);
    edit->move(0, 40);
    bar->SetFocusControl(edit);
    int changes = 0;
    bar->OnChanged = [&](QObject*) { ++changes; };
    window.show();
    QApplication::setActiveWindow(&window);

    QTest::mouseClick(bar->RightButton(), Qt::LeftButton);
    QTest::mouseClick(bar->RightButton(), Qt::LeftButton);
    QTest::mouseClick(bar->LeftButton(), Qt::LeftButton);
    EXPECT_EQ(bar->Value(), 1);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(bar->FocusedButton(), bar->LeftButton());
    // The click leaves the focus on the track bar.
    EXPECT_TRUE(bar->hasFocus());

    QTest::keyClick(bar, Qt::Key_Left);
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(bar->Value(), -1);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->FocusedButton(), bar->RightButton());
    EXPECT_EQ(bar->RightButton()->TimeBtnState() & TQLTimerSpeedButton::tbFocusRect,
              int(TQLTimerSpeedButton::tbFocusRect));
    EXPECT_EQ(bar->Value(), 0);
    bar->SetValue(40);
    QTest::keyClick(bar, Qt::Key_0, Qt::KeypadModifier);
    EXPECT_EQ(bar->Value(), 0);
    EXPECT_EQ(changes, 7);
    // The main-row 0 is no shortcut.
    bar->SetValue(40);
    QTest::keyClick(bar, Qt::Key_0);
    EXPECT_EQ(bar->Value(), 40);
}

// One tolerant timing check: a held button steps at once, again after
// 250 ms and then every 50 ms, and stops at Max and on release.
TEST_F(QLTrackBarTest, HeldButtonRepeats)
{
    // Timers never fire early (Qt's coarse timers by at most 5 %), but a
    // loaded machine may fire them late: the checks are lower bounds on the
    // gaps and an upper bound on the steps that the time held allows.
    T.show();
    T.SetMax(1000);
    QElapsedTimer clock;
    std::vector<qint64> at;
    T.OnChanged = [&](QObject*) { at.push_back(clock.elapsed()); };
    clock.start();
    QTest::mousePress(T.RightButton(), Qt::LeftButton);
    EXPECT_EQ(T.Value(), 1);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return at.size() >= 4; }, 10000));
    QTest::mouseRelease(T.RightButton(), Qt::LeftButton);
    const qint64 heldFor = clock.elapsed();
    const int held = T.Value();
    ASSERT_GE(at.size(), 4u);
    EXPECT_EQ(held, int(at.size()));
    // 250 ms before the first repeat, then steps of 50 ms.
    EXPECT_GE(at[1] - at[0], 235);
    for (size_t i = 2; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 45) << "step " << i;
    EXPECT_LE(held, 2 + int((heldFor - 235) / 45));
    QTest::qWait(150);
    EXPECT_EQ(T.Value(), held);

    // Held at the end of the range it stops there.
    T.SetMax(held + 2);
    QTest::mousePress(T.RightButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return T.Value() == held + 2; }, 10000));
    QTest::qWait(200);
    QTest::mouseRelease(T.RightButton(), Qt::LeftButton);
    EXPECT_EQ(T.Value(), held + 2);
}
}
