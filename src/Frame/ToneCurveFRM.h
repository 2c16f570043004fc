#pragma once
// The page "Tonwert": black point, gamma and white point of each channel,
// drawn as a curve over the preview picture's histogram. While a knob is
// dragged the curve and the fields follow; the preview follows on release.
#include "Frame/CustomCorrectionFRM.h"
#include "QLib/QLib4/Graphic/QLib4GraphicHistogram.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class TQLPanel;
class TQLSlider;

class TfrmToneCurve : public TfrmCustomCorrection {
    Q_OBJECT
public:
    explicit TfrmToneCurve(QWidget* AOwner = nullptr);

    // The preview's histogram before corrections; may be null (the curve
    // is then drawn alone). Not owned.
    QLib4GraphicHistogram::TQLHistogram* Histogram() const { return FHistogram; }
    void SetHistogram(QLib4GraphicHistogram::TQLHistogram* AValue);
    TChannel2 Channel() const { return FChannel; }

    void Init() override;
    void updMain() override;
    void updButtons() override;
    virtual void updSlider();
    virtual void updEdits();
    virtual void updHistogram();

    QRadioButton* rbMaster = nullptr;
    QRadioButton* rbRed = nullptr;
    QRadioButton* rbGreen = nullptr;
    QRadioButton* rbBlue = nullptr;
    TQLPanel* Panel1 = nullptr;
    QWidget* pbHistogram = nullptr;
    TQLSlider* RLSlider1 = nullptr;
    QLineEdit* eGradMin = nullptr;
    QLineEdit* eGradMax = nullptr;
    QLineEdit* eGradGamma = nullptr;
    QLabel* lGradMin = nullptr;
    QLabel* lGradMax = nullptr;
    QLabel* lGradGamma = nullptr;

    // Paints the histogram and the curve into APainter over ARect.
    void pbHistogramPaint(QPainter& APainter, const QRect& ARect) const;

private:
    void rbChannelClick(int ATag);
    void RLSlider1Changing(int AButton, int32_t& APosition);
    void RLSlider1Changed(int AButton, int32_t& APosition);
    void eGradChange(int ATag, const QString& AText);
    void eGradExit();
    TQLGradationChannel2* CurChannel() const { return FGradation->GetChannel(FChannel); }

    QLib4GraphicHistogram::TQLHistogram* FHistogram = nullptr;
    TChannel2 FChannel = cMaster;
};
