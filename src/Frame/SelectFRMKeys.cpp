// Selection page: keys, mouse on the views, navigation, jump history and marks.
#include "Frame/SelectFRM.h"

void TfrmSelect::SetupKeyCommands() {}

void TfrmSelect::DoKeyDown(QObject*, int&, Qt::KeyboardModifiers) {}

void TfrmSelect::GoFirst() {}
void TfrmSelect::GoPrev() {}
void TfrmSelect::GoNext() {}
void TfrmSelect::GoLast() {}

void TfrmSelect::JumpToMark(int32_t AMark)
{
    (void)AMark;
}

void TfrmSelect::ToggleMark(int32_t AMark)
{
    (void)AMark;
}

void TfrmSelect::ToggleViewReference() {}
void TfrmSelect::CycleViewMode() {}
