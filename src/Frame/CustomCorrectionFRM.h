#pragma once
// The base of the correction pages that edit a tone-curve object: the values
// being edited, and the values the dialog started with, which "Zurück
// setzen" brings back.
#include "DLG/ResetFrame.h"
#include "QLib/QLib4/Graphic/QLGradation2.h"
#include <memory>

class TQLTrackBar;

class TfrmCustomCorrection : public TfrmResetFrame {
    Q_OBJECT
public:
    explicit TfrmCustomCorrection(QWidget* AOwner = nullptr);
    ~TfrmCustomCorrection() override;

    TQLGradation2* Gradation() const { return FGradation.get(); }
    // Copies AValue into the edited values.
    void SetGradation(const TQLGradation2* AValue);
    const TQLGradation2* DefaultGradation() const { return FDefaultGradation.get(); }

    // Keeps the values as they are now as the target of "Zurück setzen".
    void Init() override;
    void DoReset() override;
    // Neutral channels and saturation; colour mode and sepia stay.
    void DoSetNull() override;

    // The area left of the button column, for the page's own controls.
    QWidget* Content() const { return FContent; }

protected:
    // Hover focus, wheel steps and double click to 0 for a track bar.
    static void InstallTrackBarMouse(TQLTrackBar* ATrackBar);

    std::unique_ptr<TQLGradation2> FGradation;
    std::unique_ptr<TQLGradation2> FDefaultGradation;

private:
    QWidget* FContent = nullptr;
};
