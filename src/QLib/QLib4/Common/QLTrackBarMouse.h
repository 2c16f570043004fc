#pragma once
// The mouse habits of the correction track bars, the same on every window
// that shows them: the bar under the mouse takes the focus (so the keys
// step it at once), the wheel over it steps it by its Delta (up raises,
// down lowers, one step per whole notch: the parts of a notch that a
// touchpad or a fine wheel sends are summed first) and the event goes no
// further, a double click on the bar (not on its buttons) sets it
// back to 0 through Clear, which fires OnChanged.
//
// How a window uses it:
//   auto* m = new TQLTrackBarMouse(this);      // owned by the window
//   m->Attach(tbBrightness);  m->Attach(tbContrast);
// A bar may be destroyed before the helper; the helper only filters events.
#include "Platform/WheelNotches.h"
#include <QObject>

class TQLTrackBar;

class TQLTrackBarMouse : public QObject {
    Q_OBJECT
public:
    explicit TQLTrackBarMouse(QObject* AParent = nullptr);
    void Attach(TQLTrackBar* ABar);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // Only compared, never used: the bar may be gone.
    const TQLTrackBar* FWheelBar = nullptr;
    TWheelNotches FNotches;
};
