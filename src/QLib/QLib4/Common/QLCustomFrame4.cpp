/*
 * Registers DoUpdateMain with the frame's refresh dispatcher at construction, so that UpdateMain
 * only has to request it, while Change passes input changes to the OnChange callback.
 */
#include "QLib/QLib4/Common/QLCustomFrame4.h"

TQLCustomFrame4::TQLCustomFrame4(QWidget* AOwner)
    : QFrame(AOwner)
{
    RegisterUpd(&TQLCustomFrame4::DoUpdateMain, 0);
}

TQLCustomFrame4::~TQLCustomFrame4() = default;

void TQLCustomFrame4::UpdateMain()
{
    Upd(&TQLCustomFrame4::DoUpdateMain);
}

void TQLCustomFrame4::Change()
{
    if (OnChange)
        OnChange(this);
}

void TQLCustomFrame4::SetData(void*) {}
void TQLCustomFrame4::ShowFrame(bool) {}
void TQLCustomFrame4::HideFrame(bool) {}
