#include "QLib/QLib4/Common/QLCustomFrame4.h"

TQLCustomFrame4::TQLCustomFrame4(QWidget* AOwner)
    : QFrame(AOwner)
    , FUpd(std::make_unique<TQLUpdateHandler>())
{
    RegisterUpd(&TQLCustomFrame4::DoUpdateMain, 0);
}

TQLCustomFrame4::~TQLCustomFrame4() = default;

void TQLCustomFrame4::BeginUpdate()
{
    if (FUpd)
        FUpd->BeginUpdate();
}

void TQLCustomFrame4::EndUpdate()
{
    if (FUpd)
        FUpd->EndUpdate();
}

void TQLCustomFrame4::Upd(std::initializer_list<TUpdateProc> AUpdateList)
{
    if (FUpd)
        FUpd->Update(AUpdateList);
}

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
