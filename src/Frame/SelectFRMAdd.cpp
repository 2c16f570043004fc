// Selection page: adding pictures, binding the selection into the project, discarding it.
#include "Frame/SelectFRM.h"

void TfrmSelect::SetupAddCommands() {}

void TfrmSelect::bSelectOpenClick() {}

void TfrmSelect::InsertSelection(bool AUseOnceMore)
{
    (void)AUseOnceMore;
}

void TfrmSelect::AbortSelection() {}
