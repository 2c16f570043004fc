/*
 * Lets the user choose a quarter turn from four radio buttons and a fine angle from a spin box.
 * Each of the two values is held beside its starting value, so the page can go back to the start
 * or to zero. An input handler stores the new value, asks for updMain and reports DataChanged;
 * updMain writes the stored values back into the controls. IsUpdating() keeps that writing back
 * from counting as input.
 */
#include "Frame/RotateFRM.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QToolButton>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Added to the 8 pixel margin, this leaves 147 pixels free at the right of the page's own boxes.
constexpr int KButtonColumn = 139;
// Hundredths of a degree by button id, so the order has to match the captions in the constructor:
// id 1 is -9000, 90 ° to the left.
constexpr int32_t KAngles[] = {0, -9000, 9000, 18000};
}

TfrmRotate::TfrmRotate(QWidget* AOwner)
    : TfrmResetFrame(AOwner)
{
    setObjectName(QStringLiteral("frmRotate"));
    auto* layout = new QVBoxLayout(pBackground);
    layout->setContentsMargins(8, 8, KButtonColumn + 8, 8);
    cxRadioGroup1 = new QGroupBox(QStringLiteral("Drehen"), pBackground);
    cxRadioGroup1->setObjectName(QStringLiteral("cxRadioGroup1"));
    RadioItems = new QButtonGroup(this);
    auto* items = new QVBoxLayout(cxRadioGroup1);
    const char* captions[] = {"0 °", "90 ° nach links", "90 ° nach rechts", "180 °"};
    for (int i = 0; i < 4; ++i) {
        auto* rb = new QRadioButton(QString::fromUtf8(captions[i]), cxRadioGroup1);
        rb->setObjectName(QStringLiteral("cxRadioGroup1Item%1").arg(i));
        RadioItems->addButton(rb, i);
        items->addWidget(rb);
    }
    // idClicked follows a click, not setChecked, so checking a button in updMain does not come
    // back here.
    connect(RadioItems, &QButtonGroup::idClicked, this,
            [this](int AIndex) { AppExceptionHandler::Guarded([&] { cxRadioGroup1Click(AIndex); }); });
    layout->addWidget(cxRadioGroup1);

    cxGroupBox1 = new QGroupBox(QStringLiteral("Winkel Offset"), pBackground);
    cxGroupBox1->setObjectName(QStringLiteral("cxGroupBox1"));
    auto* offset = new QHBoxLayout(cxGroupBox1);
    eAngleOffset = new QDoubleSpinBox(cxGroupBox1);
    eAngleOffset->setObjectName(QStringLiteral("eAngleOffset"));
    // The program's numbers read with a decimal comma.
    QLocale german(QLocale::German, QLocale::Germany);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    eAngleOffset->setLocale(german);
    eAngleOffset->setRange(-30.0, 30.0);
    eAngleOffset->setDecimals(1);
    eAngleOffset->setSingleStep(0.1);   // PageUp and PageDown step ten times as far
    eAngleOffset->setSuffix(QStringLiteral("°"));
    eAngleOffset->setAlignment(Qt::AlignCenter);
    eAngleOffset->setMinimumWidth(100);
    // Without this, typing 12,5 would report 1 and 12 before 12.5.
    eAngleOffset->setKeyboardTracking(false);
    connect(eAngleOffset, &QDoubleSpinBox::valueChanged, this, [this](double AValue) {
        AppExceptionHandler::Guarded([&] { eAngleOffsetPropertiesEditValueChanged(AValue); });
    });
    offset->addWidget(eAngleOffset);
    offset->addStretch(1);
    layout->addWidget(cxGroupBox1);
    layout->addStretch(1);
}

void TfrmRotate::SetAngle90(int32_t AValue)
{
    FAngle90 = FDefaultAngle90 = AValue;
}

void TfrmRotate::SetAngleOffset(double AValue)
{
    FAngleOffset = FDefaultAngleOffset = AValue;
}

void TfrmRotate::updMain()
{
    TfrmResetFrame::updMain();
    // Button 0 is also the fallback: for 4500 no entry matches, "0 °" is checked and FAngle90
    // keeps 4500.
    int index = 0;
    for (int i = 1; i < 4; ++i)
        if (FAngle90 == KAngles[i])
            index = i;
    RadioItems->button(index)->setChecked(true);
    eAngleOffset->setValue(FAngleOffset);
}

void TfrmRotate::updButtons()
{
    // Plain comparison of the doubles is enough, since DoReset copies the starting value itself.
    bReset->setEnabled(FAngle90 != FDefaultAngle90 || FAngleOffset != FDefaultAngleOffset);
    bSetNull->setEnabled(FAngle90 != 0 || FAngleOffset != 0.0);
}

void TfrmRotate::cxRadioGroup1Click(int AIndex)
{
    if (IsUpdating() || AIndex < 0 || AIndex > 3)
        return;
    FAngle90 = KAngles[AIndex];
    Upd(&TfrmPageFrame::updMain);
    DataChanged();
}

void TfrmRotate::eAngleOffsetPropertiesEditValueChanged(double AValue)
{
    // setValue in updMain rounds to one decimal and clamps to ±30; this guard keeps the altered
    // number out of FAngleOffset while updating.
    if (IsUpdating())
        return;
    FAngleOffset = AValue;
    Upd(&TfrmPageFrame::updMain);
    DataChanged();
}

void TfrmRotate::DoReset()
{
    FAngle90 = FDefaultAngle90;
    FAngleOffset = FDefaultAngleOffset;
    DataChanged();
}

void TfrmRotate::DoSetNull()
{
    FAngle90 = 0;
    FAngleOffset = 0.0;
    DataChanged();
}
