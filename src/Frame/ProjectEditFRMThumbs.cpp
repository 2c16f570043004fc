// Check page: thumbnails of groups and poses, dragging pictures between persons and poses.
#include "Frame/ProjectEditFRM.h"

void TfrmProjectEdit::SetupThumbnails() {}
