// The correction pages driven through their own controls: the values they
// write into the edited tone curve and the states of "Zurück setzen" and
// "Standartwerte" after each action, from a set of start values.
#include "DLG/DialogTestUtil.h"
#include "Frame/ColorModeFRM.h"
#include "Frame/CorrectionFRM.h"
#include "Frame/RotateFRM.h"
#include "Frame/ToneCurveFRM.h"
#include "QLib/QLib4/Common/QLSlider.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "support/TestProgramState.h"
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Shows AFrame as the dialog does: values set, Init, then the page activated.
template <class F>
struct THost {
    // Frame is a member, so a fresh page is built for each host and goes away with it; no state
    // passes from one case to the next.
    F Frame;
    int Changes = 0;
    explicit THost(const std::function<void(F&)>& ASetup)
    {
        // An empty std::function throws std::bad_function_call when called, so hosts built with
        // nullptr skip the setup.
        if (ASetup)
            ASetup(Frame);
        // Hooked up after ASetup, so setting the start values is not counted, but before Init and
        // Activate. Cases without an action expect Changes to be 0, so showing a page must not
        // report a change.
        Frame.SetOnDataChanged([this](QObject*) { ++Changes; });
        Frame.Init();
        Frame.resize(560, 300);
        Frame.show();
        // EXPECT rather than ASSERT, because the fatal form returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Frame));
        Frame.Activate();
    }
};

// ANotches whole notches, sent in events of AParts each (a touchpad's).
void Wheel(QWidget* AWidget, int ANotches, int AParts = 1)
{
    // The event takes its position in the widget's own coordinates and again in global ones; both
    // mean the centre.
    const QPointF pos(AWidget->width() / 2.0, AWidget->height() / 2.0);
    for (int i = 0; i < std::abs(ANotches) * AParts; ++i) {
        // Qt counts 120 for one whole notch. Three notches in eighths become 24 events of 15,
        // together 360. AParts has to divide 120, or the integer division loses a remainder and
        // the notches no longer add up.
        QWheelEvent e(pos, AWidget->mapToGlobal(pos), QPoint(), QPoint(0, (ANotches > 0 ? 120 : -120) / AParts),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(AWidget, &e);
    }
}

void DoubleClick(QWidget* AWidget)
{
    QTest::mouseDClick(AWidget, Qt::LeftButton, Qt::NoModifier, AWidget->rect().center());
}

// A radio button answers only on its mark and caption, not on the rest of
// the row it is stretched over.
void Click(QAbstractButton* AButton)
{
    // 8 pixels from the left edge, at half height, lies on the mark. Other buttons are hit in the
    // middle.
    const QPoint at = qobject_cast<QRadioButton*>(AButton) ? QPoint(8, AButton->height() / 2) : AButton->rect().center();
    QTest::mouseClick(AButton, Qt::LeftButton, Qt::NoModifier, at);
}

void TypeInto(QLineEdit* AEdit, const QString& AText)
{
    // The old text is selected first, so the typed text replaces it. keyClicks sends one key at a
    // time: for "200" the field holds 2, then 20, then 200, and the page may meet the values in
    // between.
    AEdit->setFocus();
    AEdit->selectAll();
    QTest::keyClicks(AEdit, AText);
}

void Leave(QWidget* AFrom, QWidget* ATo)
{
    (void)AFrom;
    // Giving ATo the focus is what takes it from AFrom, and the field's focus-out handling then
    // runs. AFrom just names the field being left at the place of the call.
    ATo->setFocus();
    QApplication::processEvents();
}
}

// Runs each case on a new page and compares three things with one set of six numbers: the curve,
// the bars and the state of the two buttons.
TEST(CorrectionFrames, CorrectionBarsAndButtons)
{
    struct TCase {
        const char* Name;
        // Null leaves the curve as Init made it; otherwise the function changes it before the page
        // gets it.
        std::function<void(TQLGradation2&)> Start;
        std::function<void(TfrmCorrection&)> Act;
        std::array<int32_t, 6> Values;   // intensity, contrast, saturation, red, green, blue
        // Expected enabled states: Reset is on while the values differ from the start values,
        // SetNull while a value differs from 0. With Rot starting at 30 and double-clicked to 0,
        // Reset is on and SetNull is off.
        bool Reset, SetNull;
    };
    // A case captures this by reference, so it has to be declared before the table.
    auto master = [](TQLGradation2& g) { return g.GetChannel(cMaster); };
    // Traced for "back to the start": blue starts at -40, two notches bring green from 0 to 2, and
    // bReset returns green to 0. What is left is the start value -40, so Reset ends off and
    // SetNull on.
    const TCase cases[] = {
        {"neutral start", nullptr, nullptr, {0, 0, 0, 0, 0, 0}, false, false},
        {"five wheel notches on Helligkeit", nullptr, [](TfrmCorrection& f) { Wheel(f.tbIntensity, 5); },
         {5, 0, 0, 0, 0, 0}, true, true},
        {"wheel down on Kontrast", nullptr, [](TfrmCorrection& f) { Wheel(f.tbContrast, -3); },
         {0, -3, 0, 0, 0, 0}, true, true},
        {"touchpad: eighths of a notch on Helligkeit", nullptr, [](TfrmCorrection& f) { Wheel(f.tbIntensity, 3, 8); },
         {3, 0, 0, 0, 0, 0}, true, true},
        {"plus button of Sättigung", nullptr, [](TfrmCorrection& f) { Click(f.tbSaturation->RightButton()); },
         {0, 0, 1, 0, 0, 0}, true, true},
        {"double click sets Rot to 0", [](TQLGradation2& g) { g.GetChannel(cRed)->SetGamma100(30); },
         [](TfrmCorrection& f) { DoubleClick(f.tbRed); }, {0, 0, 0, 0, 0, 0}, true, false},
        {"all 0 but not the start",
         [&](TQLGradation2& g) { master(g)->SetIntensity(20); g.SetSaturation(-10); },
         [](TfrmCorrection& f) { Click(f.bSetNull); }, {0, 0, 0, 0, 0, 0}, true, false},
        {"back to the start",
         [](TQLGradation2& g) { g.GetChannel(cBlue)->SetGamma100(-40); },
         [](TfrmCorrection& f) { Wheel(f.tbGreen, 2); Click(f.bReset); }, {0, 0, 0, 0, 0, -40}, false, true},
    };
    for (const TCase& c : cases) {
        // g dies when this setup returns, while the checks below read the curve through
        // Gradation(). The page therefore has to work on a curve of its own, not on g.
        THost<TfrmCorrection> h([&](TfrmCorrection& f) {
            TQLGradation2 g;
            g.Init();
            if (c.Start)
                c.Start(g);
            f.SetGradation(&g);
        });
        if (c.Act)
            c.Act(h.Frame);
        const TQLGradation2* g = h.Frame.Gradation();
        // The order is that of TCase::Values, and the array of bars below follows it too; a change
        // to one means changing all three.
        const std::array<int32_t, 6> values{g->GetChannel(cMaster)->Intensity(), g->GetChannel(cMaster)->Contrast(),
                                            g->Saturation(), g->GetChannel(cRed)->Gamma100(),
                                            g->GetChannel(cGreen)->Gamma100(), g->GetChannel(cBlue)->Gamma100()};
        EXPECT_EQ(values, c.Values) << c.Name;
        const TQLTrackBar* bars[] = {h.Frame.tbIntensity, h.Frame.tbContrast, h.Frame.tbSaturation,
                                     h.Frame.tbRed, h.Frame.tbGreen, h.Frame.tbBlue};
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(bars[i]->Value(), c.Values[i]) << c.Name << " bar " << i;
        EXPECT_EQ(h.Frame.bReset->isEnabled(), c.Reset) << c.Name;
        EXPECT_EQ(h.Frame.bSetNull->isEnabled(), c.SetNull) << c.Name;
        // Just whether a change was reported, not how often: the touchpad case alone sends 24
        // events.
        EXPECT_EQ(h.Changes > 0, c.Act != nullptr) << c.Name;
    }
    // A separate page with two bars off zero, built for the picture alone.
    THost<TfrmCorrection> shot([](TfrmCorrection& f) {
        TQLGradation2 g;
        g.Init();
        g.GetChannel(cMaster)->SetIntensity(12);
        g.GetChannel(cRed)->SetGamma100(-8);
        f.SetGradation(&g);
    });
    EXPECT_TRUE(DlgTest::Screenshot(&shot.Frame, QStringLiteral("frmCorrection")));
}

TEST(CorrectionFrames, HoverGivesATrackBarTheFocus)
{
    THost<TfrmCorrection> h(nullptr);
    // No click and no key is sent: moving the mouse over the bar has to be enough. The second move
    // shows that the focus also passes from one bar to another.
    QTest::mouseMove(h.Frame.tbContrast, h.Frame.tbContrast->rect().center());
    QApplication::processEvents();
    EXPECT_TRUE(h.Frame.tbContrast->hasFocus());
    QTest::mouseMove(h.Frame.tbBlue, h.Frame.tbBlue->rect().center());
    QApplication::processEvents();
    EXPECT_TRUE(h.Frame.tbBlue->hasFocus());
}

TEST(CorrectionFrames, ColorModeSepiaAndButtons)
{
    FxTest::TTestProgramState state;
    // Set before a page is built, so that each page finds this tone as its default. The constant
    // below repeats it for use as start value and as expectation.
    state.Rendering.DefaultSepiaRec = TSepiaRec{5, 10, -5, -10};
    const TSepiaRec configured{5, 10, -5, -10};
    struct TCase {
        const char* Name;
        TColorMode2 Mode;
        TSepiaRec Sepia;
        std::function<void(TfrmColorMode&)> Act;
        TColorMode2 ModeAfter;
        TSepiaRec SepiaAfter;
        // Reset follows the tone and not the mode: switching from colour to sepia leaves it off.
        // SetNull is on while the sepia group is shown and its tone differs from the configured
        // one, so {1, 2, 3, 4} in colour mode leaves it off.
        bool SepiaShown, Reset, SetNull;
    };
    const TCase cases[] = {
        {"colour", cmColor, {1, 2, 3, 4}, nullptr, cmColor, {1, 2, 3, 4}, false, false, false},
        {"black and white", cmGrayscale, {1, 2, 3, 4}, nullptr, cmGrayscale, {1, 2, 3, 4}, false, false, false},
        {"sepia at the configured tone", cmSepia, configured, nullptr, cmSepia, configured, true, false, false},
        {"switched to sepia", cmColor, {0, 0, 0, 0}, [](TfrmColorMode& f) { Click(f.rbColorMode_Sepia); }, cmSepia,
         {0, 0, 0, 0}, true, false, true},
        {"sepia bar moved", cmSepia, configured, [](TfrmColorMode& f) { Wheel(f.tbSepiaGreen, 2); }, cmSepia,
         {5, 10, -3, -10}, true, true, true},
        {"switched to sepia, bar moved, reset", cmColor, {1, 2, 3, 4},
         [](TfrmColorMode& f) {
             // The wheel moves red from 1 to 4 and bReset takes it back to 1. The mode stays sepia
             // although the page started in colour, so the reset covers the tone alone.
             Click(f.rbColorMode_Sepia);
             Wheel(f.tbSepiaRed, 3);
             Click(f.bReset);
         },
         cmSepia, {1, 2, 3, 4}, true, false, true},
        {"Standartwerte gives the configured tone", cmSepia, {1, 2, 3, 4},
         [](TfrmColorMode& f) { Click(f.bSetNull); }, cmSepia, configured, true, true, false},
        {"sepia to black and white", cmSepia, {1, 2, 3, 4},
         [](TfrmColorMode& f) { Click(f.rbColorMode_Grayscale); }, cmGrayscale, {1, 2, 3, 4}, false, false, false},
    };
    for (const TCase& c : cases) {
        THost<TfrmColorMode> h([&](TfrmColorMode& f) {
            // Written straight into the page's own curve, before Init runs in the host.
            f.Gradation()->SetColorMode(c.Mode);
            f.Gradation()->SetSepiaRec(c.Sepia);
        });
        if (c.Act)
            c.Act(h.Frame);
        EXPECT_EQ(h.Frame.Gradation()->ColorMode(), c.ModeAfter) << c.Name;
        EXPECT_EQ(h.Frame.Gradation()->SepiaRec(), c.SepiaAfter) << c.Name;
        EXPECT_EQ(h.Frame.gbSepia->isVisible(), c.SepiaShown) << c.Name;
        // The bar is compared just in the cases where its group is shown.
        if (c.SepiaShown) {
            EXPECT_EQ(h.Frame.tbSepiaRed->Value(), c.SepiaAfter.Red) << c.Name;
        }
        EXPECT_EQ(h.Frame.bReset->isEnabled(), c.Reset) << c.Name;
        EXPECT_EQ(h.Frame.bSetNull->isEnabled(), c.SetNull) << c.Name;
        EXPECT_EQ(h.Changes > 0, c.Act != nullptr) << c.Name;
        // True for one row of the table, the untouched sepia page, so the picture is written once.
        if (c.Mode == cmSepia && !c.Act) {
            EXPECT_TRUE(DlgTest::Screenshot(&h.Frame, QStringLiteral("frmColorMode")));
        }
    }
}

TEST(CorrectionFrames, ToneCurveKnobsAndFields)
{
    struct TCase {
        const char* Name;
        std::function<void(TQLGradation2&)> Start;
        // The second argument takes the number of changes counted just before the mouse button is
        // released. Actions that don't drag leave it at -1.
        std::function<void(TfrmToneCurve&, int& AChangesBeforeRelease)> Act;
        // The channel the checks read, which need not be the one the page shows. The Standartwerte
        // case starts with green at 40 and never selects green, yet expects it back at 0.
        TChannel2 Channel;
        int32_t X1, X2;
        double Gamma;
        QString Min, Max, GammaText;
        bool Reset, SetNull;
    };
    // Drags knob AKnob of the slider to the x position AToX and stores the change count in ABefore
    // while the button is still down.
    auto drag = [](TfrmToneCurve& f, int AKnob, int AToX, int& AChanges, int* ABefore) {
        TQLSlider* s = f.RLSlider1;
        const QPoint from = s->ButtonRect(AKnob).center();
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, from);
        // Moves pixel by pixel in either direction, so the slider sees a path and not one jump.
        // The loop ends before sending AToX itself; the move after it does that.
        for (int x = from.x(); x != AToX; x += AToX > x ? 1 : -1)
            QTest::mouseMove(s, QPoint(x, from.y()));
        QTest::mouseMove(s, QPoint(AToX, from.y()));
        if (ABefore)
            *ABefore = AChanges;
        QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(AToX, from.y()));
    };
    // The cases are built before there is a page. Their lambda captures this variable by reference
    // and so sees the counter of the current host, which has to be set before Act is called.
    int* changes = nullptr;
    const TCase cases[] = {
        {"neutral", nullptr, nullptr, cMaster, 0, 255, 1.0, "0", "255", "1,00", false, false},
        {"black point dragged past the white point", [](TQLGradation2& g) { g.GetChannel(cMaster)->SetX2(100); },
         [&](TfrmToneCurve& f, int& ABefore) { drag(f, 0, f.RLSlider1->width() - 2, *changes, &ABefore); }, cMaster,
         99, 100, 1.0, "99", "100", "1,00", true, true},
        {"abc in Min changes nothing and the number returns",
         [](TQLGradation2& g) { g.GetChannel(cMaster)->SetX1(12); },
         [](TfrmToneCurve& f, int&) {
             // The letters stay in the field while it has the focus and X1 keeps its 12. Leaving
             // the field writes the 12 back, which the text check after the action then finds.
             TypeInto(f.eGradMin, QStringLiteral("abc"));
             EXPECT_EQ(f.eGradMin->text(), QStringLiteral("abc"));
             Leave(f.eGradMin, f.eGradMax);
         },
         cMaster, 12, 255, 1.0, "12", "255", "1,00", false, true},
        {"Min typed", nullptr, [](TfrmToneCurve& f, int&) { TypeInto(f.eGradMin, QStringLiteral("30")); }, cMaster, 30,
         255, 1.0, "30", "255", "1,00", true, true},
        {"Gamma typed with a comma", nullptr,
         [](TfrmToneCurve& f, int&) {
             // The comma is the decimal sign, so this gives 1.5. After the field is left the
             // number stands there with two places, as "1,50".
             TypeInto(f.eGradGamma, QStringLiteral("1,5"));
             Leave(f.eGradGamma, f.eGradMin);
         },
         cMaster, 0, 255, 1.5, "0", "255", "1,50", true, true},
        {"Max of the red channel", nullptr,
         [](TfrmToneCurve& f, int&) {
             // Red is selected first, so the 200 goes to red's X2; the master channel has to keep
             // its 255.
             Click(f.rbRed);
             TypeInto(f.eGradMax, QStringLiteral("200"));
         },
         cRed, 0, 200, 1.0, "0", "200", "1,00", true, true},
        {"Standartwerte", [](TQLGradation2& g) { g.GetChannel(cGreen)->SetX1(40); },
         [](TfrmToneCurve& f, int&) { Click(f.bSetNull); }, cGreen, 0, 255, 1.0, "0", "255", "1,00", true, false},
    };
    for (const TCase& c : cases) {
        THost<TfrmToneCurve> h([&](TfrmToneCurve& f) {
            TQLGradation2 g;
            g.Init();
            if (c.Start)
                c.Start(g);
            f.SetGradation(&g);
        });
        // Has to come before Act, since the drag reads the counter through this pointer.
        changes = &h.Changes;
        int before = -1;
        if (c.Act)
            c.Act(h.Frame, before);
        const TQLGradationChannel2* ch = h.Frame.Gradation()->GetChannel(c.Channel);
        EXPECT_EQ(ch->X1(), c.X1) << c.Name;
        EXPECT_EQ(ch->X2(), c.X2) << c.Name;
        // The value has a margin of 0.02, so 1.48 to 1.52 would pass for 1.5, while the text
        // further down has to match exactly.
        EXPECT_NEAR(ch->Gamma(), c.Gamma, 0.02) << c.Name;
        if (c.Channel != cMaster) {
            // Only the channel shown is edited.
            EXPECT_EQ(h.Frame.Gradation()->GetChannel(cMaster)->X2(), 255) << c.Name;
        }
        // Fields and knobs show one channel. When the page stands on another channel than the one
        // in the case, they say nothing about the expected values. Knob 0 belongs to X1 and knob 2
        // to X2.
        if (h.Frame.Channel() == c.Channel) {
            EXPECT_EQ(h.Frame.eGradMin->text(), c.Min) << c.Name;
            EXPECT_EQ(h.Frame.eGradMax->text(), c.Max) << c.Name;
            EXPECT_EQ(h.Frame.eGradGamma->text(), c.GammaText) << c.Name;
            EXPECT_EQ(h.Frame.RLSlider1->Buttons().GetItem(0)->Position(), c.X1) << c.Name;
            EXPECT_EQ(h.Frame.RLSlider1->Buttons().GetItem(2)->Position(), c.X2) << c.Name;
        }
        EXPECT_EQ(h.Frame.bReset->isEnabled(), c.Reset) << c.Name;
        EXPECT_EQ(h.Frame.bSetNull->isEnabled(), c.SetNull) << c.Name;
        // Still -1 when the case did not drag.
        if (before >= 0) {
            EXPECT_EQ(before, 0) << c.Name << ": the preview follows the release, not the drag";
        }
        if (c.Channel == cRed) {
            EXPECT_EQ(h.Frame.lGradMax->palette().color(QPalette::WindowText), QColor(255, 0, 0)) << c.Name;
        }
    }
}

TEST(CorrectionFrames, ToneCurveDrawsTheCurveOverTheHistogram)
{
    QLib4GraphicUtils::TBitmap32 bmp(64, 64);
    // The three colours run from 40 to 229, from 60 to 186 and from 0 to 126. None wraps around in
    // its byte, and the values spread over many levels of the histogram.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            bmp.SetPixel(x, y, QLib4GraphicUtils::Color32(uint8_t(x * 3 + 40), uint8_t(y * 2 + 60), uint8_t(x + y)));
    // Declared before the host and so destroyed after it: the page is handed its address further
    // down.
    QLib4GraphicHistogram::TQLHistogram histo;
    histo.Calculate(&bmp);
    ASSERT_TRUE(histo.IsValid());
    THost<TfrmToneCurve> h([](TfrmToneCurve& f) {
        TQLGradation2 g;
        g.Init();
        g.GetChannel(cMaster)->SetX1(30);
        g.GetChannel(cMaster)->SetGamma256(150);
        f.SetGradation(&g);
    });
    // Counts the pixels that are exactly black. It runs before the histogram is set, so what it
    // finds comes from the curve and not from bars.
    auto countBlack = [&] {
        const QImage img = h.Frame.pbHistogram->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == Qt::black;
        return n;
    };
    const int curveOnly = countBlack();
    EXPECT_GT(curveOnly, 0);
    h.Frame.SetHistogram(&histo);
    const QImage withHisto = h.Frame.pbHistogram->grab().toImage();
    // Counts what is neither pure white nor pure black.
    int grey = 0;
    for (int y = 0; y < withHisto.height(); ++y)
        for (int x = 0; x < withHisto.width(); ++x)
            grey += withHisto.pixelColor(x, y) != Qt::white && withHisto.pixelColor(x, y) != Qt::black;
    EXPECT_GT(grey, 100) << "the histogram's bars";
    EXPECT_TRUE(DlgTest::Screenshot(&h.Frame, QStringLiteral("frmToneCurve")));
}

TEST(CorrectionFrames, RotateChoicesOffsetAndButtons)
{
    // Angles are in hundredths of a degree: 9000 is a quarter turn to the right, -9000 one to the
    // left. Offsets are in whole degrees and fractions.
    struct TCase {
        const char* Name;
        int32_t Angle90;
        double Offset;
        std::function<void(TfrmRotate&)> Act;
        int32_t AngleAfter;
        double OffsetAfter;
        // Id of the checked button: 0 for no turn, 1 for left, 2 for right, 3 for 180. An angle
        // without a button of its own, such as 27000, checks 0 but keeps its value.
        int Checked;
        bool Reset, SetNull;
    };
    auto item = [](TfrmRotate& f, int i) { return f.RadioItems->button(i); };
    const TCase cases[] = {
        {"neutral", 0, 0.0, nullptr, 0, 0.0, 0, false, false},
        {"27000 shows 0 °", 27000, 0.0, nullptr, 27000, 0.0, 0, false, true},
        {"27000, right, reset", 27000, 0.0,
         [&](TfrmRotate& f) {
             // Right turns 27000 into 9000. The reset has to bring back 27000 itself and not the 0
             // of the button that stands for it.
             Click(item(f, 2));
             EXPECT_EQ(f.Angle90(), 9000);
             Click(f.bReset);
         },
         27000, 0.0, 0, false, true},
        {"9000 to left", 9000, 0.0, [&](TfrmRotate& f) { Click(item(f, 1)); }, -9000, 0.0, 1, true, true},
        {"180", 0, 0.0, [&](TfrmRotate& f) { Click(item(f, 3)); }, 18000, 0.0, 3, true, true},
        {"offset page up", 0, 1.5,
         [](TfrmRotate& f) {
             // Page up adds a whole degree, 1.5 to 2.5; the arrow key in the next case moves by a
             // tenth, 0 to -0.1.
             EXPECT_EQ(f.eAngleOffset->text(), QStringLiteral("1,5°"));
             f.eAngleOffset->setFocus();
             QTest::keyClick(f.eAngleOffset, Qt::Key_PageUp);
         },
         0, 2.5, 0, true, true},
        {"offset arrow down", -9000, 0.0,
         [](TfrmRotate& f) {
             f.eAngleOffset->setFocus();
             QTest::keyClick(f.eAngleOffset, Qt::Key_Down);
         },
         -9000, -0.1, 1, true, true},
        {"Standartwerte", 18000, -2.0, [](TfrmRotate& f) { Click(f.bSetNull); }, 0, 0.0, 0, true, false},
    };
    for (const TCase& c : cases) {
        THost<TfrmRotate> h([&](TfrmRotate& f) {
            f.SetAngle90(c.Angle90);
            f.SetAngleOffset(c.Offset);
        });
        if (c.Act)
            c.Act(h.Frame);
        EXPECT_EQ(h.Frame.Angle90(), c.AngleAfter) << c.Name;
        // Steps of 0.1 have no exact binary form, hence the small margin.
        EXPECT_NEAR(h.Frame.AngleOffset(), c.OffsetAfter, 1e-9) << c.Name;
        EXPECT_EQ(h.Frame.RadioItems->checkedId(), c.Checked) << c.Name;
        EXPECT_EQ(h.Frame.bReset->isEnabled(), c.Reset) << c.Name;
        EXPECT_EQ(h.Frame.bSetNull->isEnabled(), c.SetNull) << c.Name;
        EXPECT_EQ(h.Changes > 0, c.Act != nullptr) << c.Name;
        // The offset is the literal from the table, not a computed value, so comparing it exactly
        // is sound; one case has it.
        if (c.Offset == 1.5) {
            EXPECT_TRUE(DlgTest::Screenshot(&h.Frame, QStringLiteral("frmRotate")));
        }
    }
}
