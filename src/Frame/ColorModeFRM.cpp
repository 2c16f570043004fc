/*
 * Lets the user choose colour, black and white or sepia and, for sepia, adjust four tone values.
 * The constructor builds the radio buttons and track bars; their handlers write into the inherited
 * FGradation, request through Upd the parts of the page that depend on the change, and then call
 * DataChanged. In the other direction, updMain and updSepia load the controls from FGradation. The
 * handlers return while IsUpdating() is true, so values loaded during a refresh are not taken for
 * input.
 */
#include "Frame/ColorModeFRM.h"
#include "Data/ProgramState.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include <QToolButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmColorMode::TfrmColorMode(QWidget* AOwner)
    : TfrmCustomCorrection(AOwner)
{
    setObjectName(QStringLiteral("frmColorMode"));
    auto* outer = new QVBoxLayout(Content());
    outer->setContentsMargins(0, 0, 0, 0);
    cxGroupBox2 = new QGroupBox(QStringLiteral("Modus"), Content());
    cxGroupBox2->setObjectName(QStringLiteral("cxGroupBox2"));
    auto* modes = new QHBoxLayout(cxGroupBox2);
    QRadioButton** buttons[] = {&rbColorMode_Color, &rbColorMode_Grayscale, &rbColorMode_Sepia};
    const char* names[] = {"rbColorMode_Color", "rbColorMode_Grayscale", "rbColorMode_Sepia"};
    const char* captions[] = {"Color", "Schwarzweiß", "Braunton"};
    // The tag is cast straight to TColorMode2 in rbColorModeClick, so the order of these three
    // arrays has to follow the numeric values of that enum.
    for (int tag = 0; tag < 3; ++tag) {
        auto* rb = new QRadioButton(QString::fromUtf8(captions[tag]), cxGroupBox2);
        rb->setObjectName(QLatin1String(names[tag]));
        rb->setProperty("Tag", tag);
        connect(rb, &QRadioButton::clicked, this,
                [this, tag] { AppExceptionHandler::Guarded([this, tag] { rbColorModeClick(tag); }); });
        modes->addWidget(rb);
        *buttons[tag] = rb;
    }
    outer->addWidget(cxGroupBox2);

    gbSepia = new QGroupBox(QStringLiteral("Braunton"), Content());
    gbSepia->setObjectName(QStringLiteral("gbSepia"));
    auto* grid = new QGridLayout(gbSepia);
    TQLTrackBar** bars[] = {&tbSepiaMaster, &tbSepiaRed, &tbSepiaGreen, &tbSepiaBlue};
    const char* barNames[] = {"tbSepiaMaster", "tbSepiaRed", "tbSepiaGreen", "tbSepiaBlue"};
    const char* labels[] = {"Helligkeit", "Rot", "Grün", "Blau"};
    const QColor left[] = {QColor(110, 110, 110), Qt::cyan, Qt::magenta, Qt::yellow};
    const QColor right[] = {Qt::white, Qt::red, Qt::green, Qt::blue};
    // The tag is both the grid row and the selector in tbSepiaChanged (0 master, 1 red, 2 green, 3
    // blue), so the five arrays and that switch must keep one order.
    for (int tag = 0; tag < 4; ++tag) {
        auto* label = new QLabel(QString::fromUtf8(labels[tag]), gbSepia);
        auto* tb = new TQLTrackBar(gbSepia);
        tb->setObjectName(QLatin1String(barNames[tag]));
        tb->setProperty("Tag", tag);
        tb->SetMin(-100);
        tb->SetMax(100);
        tb->SetDelta(1);
        tb->SetColorLeft(left[tag]);
        tb->SetColorRight(right[tag]);
        tb->setMinimumHeight(22);
        label->setBuddy(tb);
        tb->OnChanged = [this, tb, tag](QObject*) { tbSepiaChanged(tag, tb->Value()); };
        InstallTrackBarMouse(tb);
        grid->addWidget(label, tag, 0);
        grid->addWidget(tb, tag, 1);
        *bars[tag] = tb;
    }
    grid->setColumnStretch(1, 1);
    outer->addWidget(gbSepia);
    outer->addStretch(1);
    RegisterUpd(&TfrmColorMode::updSepia, 0);
}

// setChecked() emits no clicked signal, so showing the mode does not run rbColorModeClick. A mode
// that is neither grayscale nor sepia is shown as colour.
void TfrmColorMode::updMain()
{
    TfrmCustomCorrection::updMain();
    switch (FGradation->ColorMode()) {
    case cmGrayscale: rbColorMode_Grayscale->setChecked(true); break;
    case cmSepia: rbColorMode_Sepia->setChecked(true); break;
    default: rbColorMode_Color->setChecked(true); break;
    }
    Upd(&TfrmColorMode::updSepia);
}

void TfrmColorMode::updSepia()
{
    if (FGradation->ColorMode() != cmSepia) {
        gbSepia->hide();
        return;
    }
    gbSepia->show();
    tbSepiaMaster->SetValue(FGradation->SepiaMaster());
    tbSepiaRed->SetValue(FGradation->SepiaRed());
    tbSepiaGreen->SetValue(FGradation->SepiaGreen());
    tbSepiaBlue->SetValue(FGradation->SepiaBlue());
}

// Both buttons stay disabled outside sepia mode. In sepia, each is enabled when the current tone
// record differs from the one its action would load, so a button that would change nothing stays
// grey.
void TfrmColorMode::updButtons()
{
    bReset->setEnabled(false);
    bSetNull->setEnabled(false);
    if (FGradation->ColorMode() != cmSepia)
        return;
    bReset->setEnabled(FGradation->SepiaRec() != FDefaultGradation->SepiaRec());
    bSetNull->setEnabled(FGradation->SepiaRec() != ProgramState().SepiaRec());
}

void TfrmColorMode::rbColorModeClick(int ATag)
{
    if (IsUpdating())
        return;
    FGradation->SetColorMode(TColorMode2(ATag));
    // The mode decides whether the tone group is visible and whether the two buttons may be
    // enabled, so both parts are requested.
    Upd(&TfrmColorMode::updSepia, &TfrmPageFrame::updButtons);
    DataChanged();
}

void TfrmColorMode::tbSepiaChanged(int ATag, int32_t AValue)
{
    if (IsUpdating())
        return;
    switch (ATag) {
    case 0: FGradation->SetSepiaMaster(AValue); break;
    case 1: FGradation->SetSepiaRed(AValue); break;
    case 2: FGradation->SetSepiaGreen(AValue); break;
    case 3: FGradation->SetSepiaBlue(AValue); break;
    default: return;
    }
    Upd(&TfrmPageFrame::updButtons);
    DataChanged();
}

// Restores the sepia record alone instead of calling the inherited DoReset, which reads from the
// whole default object. updSepia is requested because the bars still stand at the discarded
// values.
void TfrmColorMode::DoReset()
{
    FGradation->SetSepiaRec(FDefaultGradation->SepiaRec());
    Upd(&TfrmColorMode::updSepia, &TfrmPageFrame::updButtons);
    DataChanged();
}

void TfrmColorMode::DoSetNull()
{
    FGradation->SetSepiaRec(ProgramState().SepiaRec());
    DataChanged();
}
