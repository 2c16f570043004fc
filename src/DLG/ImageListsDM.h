#pragma once
// The pictures the dialogs and views share: the four message icons, the
// status icons of the progress step list, the crop and card states.
#include <QImage>
#include <QList>

namespace ImageListsDM {
// The 48 × 48 message icon: 0 warning, 1 error, 2 information,
// 3 confirmation; a null image for any other index.
QImage DialogMessage(int AIndex);
// The 24 × 24 status icons: 0 the current step, 1 a finished step.
QList<QImage> Status24();
// The 16 × 16 crop-frame states: 0 none, 1 taken from the pose, 2 by hand.
QList<QImage> ClippingState();
// The 16 × 16 card states: 0 no card, 1 a card, 2 linked to a card; 3..5
// the same for online-shop password cards.
QList<QImage> BarcodeState();
}
