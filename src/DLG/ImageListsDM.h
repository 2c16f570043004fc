#pragma once
// The pictures the dialogs share: the four message icons and the status
// icons of the progress step list.
#include <QImage>
#include <QList>

namespace ImageListsDM {
// The 48 × 48 message icon: 0 warning, 1 error, 2 information,
// 3 confirmation; a null image for any other index.
QImage DialogMessage(int AIndex);
// The 24 × 24 status icons: 0 the current step, 1 a finished step.
QList<QImage> Status24();
}
