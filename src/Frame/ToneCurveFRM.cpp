/*
 * Lets the user shape one tone curve channel at a time through three coupled views: a slider with
 * three knobs, three text fields and a painted histogram with the curve. FChannel picks the
 * channel, and all three views read and write it in FGradation, so that object is the single
 * source of the values shown. An input handler stores its value in the channel and then runs Upd
 * for the views that must follow, leaving out the one the user is still working in. DataChanged is
 * called once a knob is released or a field holds a readable number, not during a drag.
 */
#include "Frame/ToneCurveFRM.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLSlider.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include <QToolButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

using QLib4GraphicUtils::TQLChannelTyp;

namespace {
// The master channel has no colour of its own, so the caller passes one that suits the use: white
// for the slider, black for label text.
QColor ChannelColor(TChannel2 AChannel, const QColor& AMaster)
{
    switch (AChannel) {
    case cRed: return QColor(255, 0, 0);
    case cGreen: return QColor(0, 128, 0);
    case cBlue: return QColor(0, 0, 255);
    default: return AMaster;
    }
}

// The paint box: everything it shows comes from the frame.
class THistogramBox : public QWidget {
public:
    explicit THistogramBox(TfrmToneCurve* AFrame, QWidget* AParent) : QWidget(AParent), FFrame(AFrame) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The painter lives outside the guarded call, so it is still ended properly if painting
        // throws. Qt does not support exceptions leaving an event handler, hence the guard.
        QPainter p(this);
        AppExceptionHandler::Guarded([&] { FFrame->pbHistogramPaint(p, rect()); });
    }

private:
    TfrmToneCurve* FFrame;
};

// A knob pointing up at its position; the bottom-left pixel's colour is the
// slider's transparent colour.
QImage KnobGlyph()
{
    QImage img(11, 12, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    // Smoothed edges would blend grey into magenta, and those mixed pixels would no longer equal
    // the transparent colour and would show as a fringe.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    p.setBrush(QColor(128, 128, 128));
    // The triangle ends at row 10 of 12, so row 11 stays pure magenta and the bottom-left pixel
    // keeps the key colour.
    const QPoint tri[] = {QPoint(5, 0), QPoint(10, 10), QPoint(0, 10)};
    p.drawPolygon(tri, 3);
    // The painter has to let go of the image before a pixel is written directly and the image is
    // returned.
    p.end();
    img.setPixelColor(0, 11, QColor(255, 0, 255));
    return img;
}

void SetLabelColor(QLabel* ALabel, const QColor& AColor)
{
    QPalette pal = ALabel->palette();
    pal.setColor(QPalette::WindowText, AColor);
    ALabel->setPalette(pal);
}
}

TfrmToneCurve::TfrmToneCurve(QWidget* AOwner)
    : TfrmCustomCorrection(AOwner)
{
    setObjectName(QStringLiteral("frmToneCurve"));
    auto* outer = new QHBoxLayout(Content());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    outer->addLayout(left, 1);

    auto* channels = new QHBoxLayout;
    QRadioButton** buttons[] = {&rbMaster, &rbRed, &rbGreen, &rbBlue};
    const char* names[] = {"rbMaster", "rbRed", "rbGreen", "rbBlue"};
    const char* captions[] = {"RGB", "Rot", "Grün", "Blau"};
    // The tag doubles as the TChannel2 value, both for the colour here and in rbChannelClick, so
    // the three arrays must stay in the order of that enum.
    for (int tag = 0; tag < 4; ++tag) {
        auto* rb = new QRadioButton(QString::fromUtf8(captions[tag]), Content());
        rb->setObjectName(QLatin1String(names[tag]));
        rb->setProperty("Tag", tag);
        if (tag > 0) {
            QPalette pal = rb->palette();
            pal.setColor(QPalette::WindowText, ChannelColor(TChannel2(tag), Qt::black));
            rb->setPalette(pal);
        }
        // clicked fires for user action only, not for setChecked, so code that checks a button
        // must set FChannel itself, as Init does.
        connect(rb, &QRadioButton::clicked, this,
                [this, tag] { AppExceptionHandler::Guarded([this, tag] { rbChannelClick(tag); }); });
        channels->addWidget(rb);
        *buttons[tag] = rb;
    }
    channels->addStretch(1);
    left->addLayout(channels);

    Panel1 = new TQLPanel(Content());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->SetShowCaption(false);
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(2, 2, 2, 2);
    panel->setSpacing(0);
    pbHistogram = new THistogramBox(this, Panel1);
    pbHistogram->setObjectName(QStringLiteral("pbHistogram"));
    pbHistogram->setMinimumSize(160, 100);
    // A plain QWidget does not fill itself from its palette unless this is on; it provides the
    // white ground the curve is drawn on when there is no histogram.
    pbHistogram->setAutoFillBackground(true);
    QPalette hp = pbHistogram->palette();
    hp.setColor(QPalette::Window, Qt::white);
    pbHistogram->setPalette(hp);
    panel->addWidget(pbHistogram, 1);
    RLSlider1 = new TQLSlider(Panel1);
    RLSlider1->setObjectName(QStringLiteral("RLSlider1"));
    RLSlider1->setFixedHeight(20);
    RLSlider1->SetDefaultGlyph(KnobGlyph());
    RLSlider1->SetLowPos(0);
    RLSlider1->SetHighPos(255);
    // The order of adding fixes the knob indices used everywhere else: 0 is X1, 1 is gamma, 2 is
    // X2. The positions are only a start until updSlider reads the channel.
    for (int32_t pos : {0, 127, 255})
        RLSlider1->Buttons().Add()->SetPosition(pos);
    RLSlider1->OnChanging = [this](TQLSlider*, int AButton, int32_t& APosition) {
        RLSlider1Changing(AButton, APosition);
    };
    RLSlider1->OnChanged = [this](TQLSlider*, int AButton, int32_t& APosition) {
        RLSlider1Changed(AButton, APosition);
    };
    panel->addWidget(RLSlider1);
    left->addWidget(Panel1, 1);

    auto* fields = new QGridLayout;
    QLineEdit** edits[] = {&eGradMin, &eGradMax, &eGradGamma};
    QLabel** labels[] = {&lGradMin, &lGradMax, &lGradGamma};
    const char* editNames[] = {"eGradMin", "eGradMax", "eGradGamma"};
    const char* labelNames[] = {"lGradMin", "lGradMax", "lGradGamma"};
    const char* labelTexts[] = {"Min", "Max", "Gamma"};
    for (int i = 0; i < 3; ++i) {
        // Field tags run 1 Min, 2 Max, 3 Gamma, which differs from the knob order, where gamma
        // sits in the middle. eGradChange relies on these numbers.
        const int tag = i + 1;
        auto* l = new QLabel(QLatin1String(labelTexts[i]), Content());
        l->setObjectName(QLatin1String(labelNames[i]));
        auto* e = new QLineEdit(Content());
        e->setObjectName(QLatin1String(editNames[i]));
        e->setProperty("Tag", tag);
        e->setFixedWidth(56);
        l->setBuddy(e);
        // textEdited is not emitted by setText, so updEdits can refill the fields without coming
        // back into eGradChange.
        connect(e, &QLineEdit::textEdited, this, [this, tag](const QString& AText) {
            AppExceptionHandler::Guarded([&] { eGradChange(tag, AText); });
        });
        connect(e, &QLineEdit::editingFinished, this, [this] { AppExceptionHandler::Guarded([this] { eGradExit(); }); });
        fields->addWidget(l, i, 0);
        fields->addWidget(e, i, 1);
        *edits[i] = e;
        *labels[i] = l;
    }
    fields->setRowStretch(3, 1);
    outer->addLayout(fields);

    rbMaster->setChecked(true);
    RegisterUpd(&TfrmToneCurve::updSlider, 0);
    RegisterUpd(&TfrmToneCurve::updEdits, 0);
    RegisterUpd(&TfrmToneCurve::updHistogram, 0);
}

// The pointer is kept and read again at each repaint, so the histogram must outlive its use here
// or be replaced by null first. update() only schedules the painting.
void TfrmToneCurve::SetHistogram(QLib4GraphicHistogram::TQLHistogram* AValue)
{
    FHistogram = AValue;
    pbHistogram->update();
}

void TfrmToneCurve::Init()
{
    TfrmCustomCorrection::Init();
    FChannel = cMaster;
    rbMaster->setChecked(true);
}

void TfrmToneCurve::updMain()
{
    TfrmCustomCorrection::updMain();
    Upd(&TfrmToneCurve::updSlider, &TfrmToneCurve::updEdits, &TfrmToneCurve::updHistogram,
        &TfrmPageFrame::updButtons);
}

// Moves the knobs to the channel's stored values. The gamma knob uses Gamma256, the same value on
// the slider's integer scale, while the text field shows Gamma with decimals.
void TfrmToneCurve::updSlider()
{
    RLSlider1->SetHighColor(ChannelColor(FChannel, Qt::white));
    const TQLGradationChannel2* c = CurChannel();
    RLSlider1->Buttons().GetItem(0)->SetPosition(c->X1());
    RLSlider1->Buttons().GetItem(1)->SetPosition(c->Gamma256());
    RLSlider1->Buttons().GetItem(2)->SetPosition(c->X2());
}

void TfrmToneCurve::updEdits()
{
    const TQLGradationChannel2* c = CurChannel();
    eGradMin->setText(QString::number(c->X1()));
    eGradGamma->setText(FloatToStrF(c->Gamma(), 2));
    eGradMax->setText(QString::number(c->X2()));
    const QColor color = ChannelColor(FChannel, Qt::black);
    for (QLabel* l : {lGradMin, lGradMax, lGradGamma})
        SetLabelColor(l, color);
}

void TfrmToneCurve::updHistogram()
{
    pbHistogram->update();
}

// Looks at all four channels, not just the visible one, since a change in a hidden channel must
// also enable the buttons. Reset compares with the default gradation, SetNull with the neutral
// curve 0, 128, 255. If default and current are both 10, 128, 255, bReset is off but bSetNull is
// on.
void TfrmToneCurve::updButtons()
{
    bool differs = false;
    bool notNeutral = false;
    for (TChannel2 ch : {cMaster, cRed, cGreen, cBlue}) {
        const TQLGradationChannel2* c = FGradation->GetChannel(ch);
        const TQLGradationChannel2* d = FDefaultGradation->GetChannel(ch);
        differs |= c->X1() != d->X1() || c->Gamma256() != d->Gamma256() || c->X2() != d->X2();
        notNeutral |= c->X1() != 0 || c->Gamma256() != 128 || c->X2() != 255;
    }
    bReset->setEnabled(differs);
    bSetNull->setEnabled(notNeutral);
}

void TfrmToneCurve::rbChannelClick(int ATag)
{
    if (IsUpdating())
        return;
    FChannel = TChannel2(ATag);
    Upd(&TfrmToneCurve::updSlider, &TfrmToneCurve::updEdits, &TfrmToneCurve::updHistogram);
}

// Runs during the drag and writes straight into the channel. updSlider is left out because the
// slider is handling its own knob, and DataChanged waits for RLSlider1Changed.
void TfrmToneCurve::RLSlider1Changing(int AButton, int32_t& APosition)
{
    TQLGradationChannel2* c = CurChannel();
    // The knob stops where the channel's limits put the value.
    switch (AButton) {
    case 0: c->SetX1(APosition); APosition = c->X1(); break;
    case 1: c->SetGamma256(APosition); break;
    case 2: c->SetX2(APosition); APosition = c->X2(); break;
    default: return;
    }
    Upd(&TfrmToneCurve::updEdits, &TfrmToneCurve::updHistogram);
}

// Does not store APosition: the value shown comes from the channel, where RLSlider1Changing put
// it. What remains is to refresh knobs and buttons and report the change.
void TfrmToneCurve::RLSlider1Changed(int AButton, int32_t& APosition)
{
    Upd(&TfrmToneCurve::updSlider, &TfrmPageFrame::updButtons);
    DataChanged();
    // The slider sets the released knob's position after this handler.
    const TQLGradationChannel2* c = CurChannel();
    APosition = AButton == 0 ? c->X1() : AButton == 1 ? c->Gamma256() : c->X2();
}

// Text that is not a number leaves the channel as it was, so "abc" in Min changes nothing and
// eGradExit puts the old value back. The fields are not refreshed here, as that would rewrite the
// text under the user's cursor.
void TfrmToneCurve::eGradChange(int ATag, const QString& AText)
{
    if (IsUpdating())
        return;
    TQLGradationChannel2* c = CurChannel();
    int32_t i = 0;
    double d = 0;
    switch (ATag) {
    case 1:
        if (!TryStrToInt(AText.trimmed(), i))
            return;
        c->SetX1(i);
        break;
    case 2:
        if (!TryStrToInt(AText.trimmed(), i))
            return;
        c->SetX2(i);
        break;
    case 3:
        if (!TryStrToFloat(AText.trimmed(), d))
            return;
        c->SetGamma(d);
        break;
    default: return;
    }
    Upd(&TfrmToneCurve::updSlider, &TfrmToneCurve::updHistogram, &TfrmPageFrame::updButtons);
    DataChanged();
}

// Now that typing is over, the fields show what the channel really holds, which may differ from
// the text if a setter limited it or the text was unreadable.
void TfrmToneCurve::eGradExit()
{
    Upd(&TfrmToneCurve::updSlider, &TfrmToneCurve::updEdits, &TfrmToneCurve::updHistogram);
}

void TfrmToneCurve::pbHistogramPaint(QPainter& APainter, const QRect& ARect) const
{
    const auto r = QLib4GraphicUtils::Rect(ARect.left(), ARect.top(), ARect.right(), ARect.bottom());
    if (FHistogram) {
        if (FChannel == cMaster) {
            FHistogram->Show(QLib4GraphicUtils::ctMaster, APainter, r);
        } else {
            const TQLGradationChannel2* master = FGradation->GetChannel(cMaster);
            // A colour channel's histogram is shown through the master curve, so it reflects what
            // the master correction does to it. The master view passes no such mapping. The cast
            // needs TChannel2 and TQLChannelTyp to number the channels alike.
            FHistogram->Show(TQLChannelTyp(FChannel), APainter, r, [master](double X) { return master->GetY(X); });
        }
    }
    FGradation->Show(FChannel, APainter, Qt::black, r);
}
