/*
 * Edits six tone values of FGradation on track bars: intensity, contrast and saturation, then the
 * gamma of red, green and blue. A local table drives the construction, and each bar reports its
 * tag to tbChanged, which writes the matching value and calls DataChanged. Values() reads the six
 * back in a fixed order, which updTrackBars uses to set the bars and updButtons to compare states.
 */
#include "Frame/CorrectionFRM.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include <QToolButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

TfrmCorrection::TfrmCorrection(QWidget* AOwner)
    : TfrmCustomCorrection(AOwner)
{
    setObjectName(QStringLiteral("frmCorrection"));
    auto* outer = new QVBoxLayout(Content());
    outer->setContentsMargins(0, 0, 0, 0);
    gbCorrection = new QGroupBox(QStringLiteral("Korrektur"), Content());
    gbCorrection->setObjectName(QStringLiteral("gbCorrection"));
    outer->addWidget(gbCorrection);
    outer->addStretch(1);
    auto* grid = new QGridLayout(gbCorrection);
    struct TBar {
        TQLTrackBar** Bar;
        const char* Name;
        int Tag;
        const char* Label;
        QColor Left, Right;
    };
    // The tags must match the cases in tbChanged: 11 to 13 change the whole picture, 21 to 23 one
    // colour channel each. The order of the entries sets the grid rows.
    const TBar bars[] = {
        {&tbIntensity, "tbIntensity", 11, "Helligkeit", QColor(110, 110, 110), Qt::white},
        {&tbContrast, "tbContrast", 12, "Kontrast", QColor(128, 128, 128), Qt::white},
        {&tbSaturation, "tbSaturation", 13, "Sättigung", QColor(128, 128, 128), QColor(255, 128, 0)},
        {&tbRed, "tbRed", 21, "Rot", Qt::cyan, Qt::red},
        {&tbGreen, "tbGreen", 22, "Grün", Qt::magenta, Qt::green},
        {&tbBlue, "tbBlue", 23, "Blau", Qt::yellow, Qt::blue},
    };
    int row = 0;
    for (const TBar& b : bars) {
        auto* label = new QLabel(QString::fromUtf8(b.Label), gbCorrection);
        auto* tb = new TQLTrackBar(gbCorrection);
        tb->setObjectName(QLatin1String(b.Name));
        tb->setProperty("Tag", b.Tag);
        tb->SetMin(-100);
        tb->SetMax(100);
        tb->SetDelta(1);
        tb->SetColorLeft(b.Left);
        tb->SetColorRight(b.Right);
        tb->setMinimumHeight(22);
        label->setBuddy(tb);
        // The callback outlives the local table, so it captures a copy of the tag and not the
        // entry b.
        const int tag = b.Tag;
        tb->OnChanged = [this, tb, tag](QObject*) { tbChanged(tag, tb->Value()); };
        InstallTrackBarMouse(tb);
        grid->addWidget(label, row, 0);
        grid->addWidget(tb, row, 1);
        *b.Bar = tb;
        ++row;
    }
    grid->setColumnStretch(1, 1);
    RegisterUpd(&TfrmCorrection::updTrackBars, 0);
}

// Intensity and contrast come from the master channel, saturation from the gradation itself, and
// the balance from the Gamma100 of the three colour channels. The order has to stay the same as
// that of the bars array in updTrackBars.
std::array<int32_t, 6> TfrmCorrection::Values(const TQLGradation2* AGradation)
{
    return {AGradation->GetChannel(cMaster)->Intensity(), AGradation->GetChannel(cMaster)->Contrast(),
            AGradation->Saturation(),                     AGradation->GetChannel(cRed)->Gamma100(),
            AGradation->GetChannel(cGreen)->Gamma100(),   AGradation->GetChannel(cBlue)->Gamma100()};
}

void TfrmCorrection::updMain()
{
    TfrmCustomCorrection::updMain();
    Upd(&TfrmCorrection::updTrackBars, &TfrmPageFrame::updButtons);
}

void TfrmCorrection::updTrackBars()
{
    const auto v = Values(FGradation.get());
    TQLTrackBar* bars[] = {tbIntensity, tbContrast, tbSaturation, tbRed, tbGreen, tbBlue};
    for (size_t i = 0; i < 6; ++i)
        bars[i]->SetValue(v[i]);
}

// Compares just the six values of this page, so a difference in colour mode or sepia enables
// neither button. The empty array stands for six zeros: if contrast was 5 at the start and is 5
// now with the rest 0, reset is disabled and set-to-null is enabled.
void TfrmCorrection::updButtons()
{
    const auto now = Values(FGradation.get());
    const auto start = Values(FDefaultGradation.get());
    bReset->setEnabled(now != start);
    bSetNull->setEnabled(now != std::array<int32_t, 6>{});
}

void TfrmCorrection::tbChanged(int ATag, int32_t AValue)
{
    if (IsUpdating())
        return;
    switch (ATag) {
    case 11: FGradation->GetChannel(cMaster)->SetIntensity(AValue); break;
    case 12: FGradation->GetChannel(cMaster)->SetContrast(AValue); break;
    case 13: FGradation->SetSaturation(AValue); break;
    case 21: FGradation->GetChannel(cRed)->SetGamma100(AValue); break;
    case 22: FGradation->GetChannel(cGreen)->SetGamma100(AValue); break;
    case 23: FGradation->GetChannel(cBlue)->SetGamma100(AValue); break;
    // An unknown tag leaves before DataChanged, so no change is reported when nothing was written.
    default: return;
    }
    Upd(&TfrmPageFrame::updButtons);
    DataChanged();
}

void TfrmCorrection::DoReset()
{
    TfrmCustomCorrection::DoReset();
    DataChanged();
}

void TfrmCorrection::DoSetNull()
{
    TfrmCustomCorrection::DoSetNull();
    DataChanged();
}
