#pragma once
// Whole wheel notches from the angle deltas of a wheel. A mouse wheel sends
// 120 per notch, touchpads and fine-resolution wheels send parts of it
// (15..60 per event); taken one event at a time those parts are all lost, so
// they are summed until a notch is full. Turning back starts afresh.
#include <QPoint>

class TWheelNotches {
public:
    static constexpr int NotchDelta = 120;
    // The notches completed by ADelta (positive: away from the user).
    int Add(int ADelta)
    {
        if ((ADelta > 0 && FRest < 0) || (ADelta < 0 && FRest > 0))
            FRest = 0;
        FRest += ADelta;
        const int notches = FRest / NotchDelta;
        FRest -= notches * NotchDelta;
        return notches;
    }
    // The vertical delta, or the horizontal one of a sideways wheel.
    int Add(const QPoint& AAngleDelta) { return Add(AAngleDelta.y() != 0 ? AAngleDelta.y() : AAngleDelta.x()); }
    void Reset() { FRest = 0; }

private:
    int FRest = 0;
};
