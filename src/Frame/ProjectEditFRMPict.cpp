// Check page: the operations of the large picture's tool bar.
#include "Frame/ProjectEditFRM.h"

void TfrmProjectEdit::SetupPictCommands() {}
