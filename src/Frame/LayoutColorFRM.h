#pragma once
// The layout colour of ID cards or report folders, picked from the lab's
// named colours or freely. The wizard copies the colour in and out itself.
#include "QLib/QLib4/Common/QLCustomFrame4.h"

#include <cstdint>

class QComboBox;
class QFrame;
class QToolButton;
class TXMLColorMap;

class TfrmLayoutColor : public TQLCustomFrame4 {
    Q_OBJECT
public:
    explicit TfrmLayoutColor(QWidget* AOwner = nullptr);

    // Red in the low byte, as the project stores it.
    uint32_t LayoutColor() const { return FLayoutColor; }
    void SetLayoutColor(uint32_t AValue) { FLayoutColor = AValue; }
    // The lab's colours; none leaves the list as it is.
    void SetColorMap(const TXMLColorMap* AValue) { FColorMap = AValue; }

    void DoUpdateMain() override;
    bool Check() override { return true; }
    void Done() {}

    // The name a colour shows with: its entry's name, else "r.g.b".
    QString ColorName(uint32_t AColor) const;

    QComboBox* ccbColor = nullptr;
    QToolButton* bMoreColors = nullptr;
    QFrame* sColorBackground = nullptr;

private:
    void ccbColorChange(int AIndex);
    void ChooseFreeColor();
    void SelectColor(uint32_t AColor);
    void PaintShape();

    uint32_t FLayoutColor = 0xFFFFFF;
    const TXMLColorMap* FColorMap = nullptr;
};
