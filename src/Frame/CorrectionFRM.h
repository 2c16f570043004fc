#pragma once
// The page "Korrektur": brightness, contrast and saturation of the whole
// picture and the balance of its three colours, each on a track bar.
#include "Frame/CustomCorrectionFRM.h"

class QGroupBox;
class QLabel;

class TfrmCorrection : public TfrmCustomCorrection {
    Q_OBJECT
public:
    explicit TfrmCorrection(QWidget* AOwner = nullptr);

    void updMain() override;
    void updButtons() override;
    virtual void updTrackBars();
    void DoReset() override;
    void DoSetNull() override;

    QGroupBox* gbCorrection = nullptr;
    TQLTrackBar* tbIntensity = nullptr;
    TQLTrackBar* tbContrast = nullptr;
    TQLTrackBar* tbSaturation = nullptr;
    TQLTrackBar* tbRed = nullptr;
    TQLTrackBar* tbGreen = nullptr;
    TQLTrackBar* tbBlue = nullptr;

private:
    void tbChanged(int ATag, int32_t AValue);
    // The six values in the order of the bars.
    static std::array<int32_t, 6> Values(const TQLGradation2* AGradation);
};
