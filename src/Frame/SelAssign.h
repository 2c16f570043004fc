#pragma once
// Where a picture given a pose is filed: the selection page and its
// thumbnails assign through the same two functions, so a pose lands in the
// same slot whichever page the photographer used.
#include <QString>
#include <cstdint>

class TInputList;
class TPose;
class TProject;

namespace SelAssign {
// The class and value a picture of APose is filed under: the pose's own, or
// the project's order slot when the pose lacks either; both 0 without a pose.
void GetAssignIDs(const TPose* APose, const TProject* AProject, int16_t& AClassID, int16_t& AValueID);
// The tree path of APose in AGroup (the list's current group when AGroup is
// empty) for the level AClassID; empty without a pose or for another level.
QString BuildAssignPath(const TInputList* AList, const TPose* APose, const QString& AGroup, int16_t AClassID);
}   // namespace SelAssign
