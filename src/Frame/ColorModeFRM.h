#pragma once
// The page "Farbmodus": colour, black and white or sepia, and the four tone
// values of the sepia mode. Its neutral values are the user's configured
// sepia tone, not zeros, and going back never changes the chosen mode.
#include "Frame/CustomCorrectionFRM.h"

class QGroupBox;
class QRadioButton;

class TfrmColorMode : public TfrmCustomCorrection {
    Q_OBJECT
public:
    explicit TfrmColorMode(QWidget* AOwner = nullptr);

    void updMain() override;
    void updButtons() override;
    virtual void updSepia();
    void DoReset() override;
    void DoSetNull() override;

    QGroupBox* cxGroupBox2 = nullptr;
    QRadioButton* rbColorMode_Color = nullptr;
    QRadioButton* rbColorMode_Grayscale = nullptr;
    QRadioButton* rbColorMode_Sepia = nullptr;
    QGroupBox* gbSepia = nullptr;
    TQLTrackBar* tbSepiaMaster = nullptr;
    TQLTrackBar* tbSepiaRed = nullptr;
    TQLTrackBar* tbSepiaGreen = nullptr;
    TQLTrackBar* tbSepiaBlue = nullptr;

private:
    void rbColorModeClick(int ATag);
    void tbSepiaChanged(int ATag, int32_t AValue);
};
