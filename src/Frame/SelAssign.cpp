/*
 * Works out the class and value IDs and the tree path under which a picture of a pose is filed;
 * callers pass the resulting class ID on to get the path.
 */
#include "Frame/SelAssign.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "QLib/RTL/RtlStringList.h"

namespace SelAssign {
void GetAssignIDs(const TPose* APose, const TProject* AProject, int16_t& AClassID, int16_t& AValueID)
{
    AClassID = 0;
    AValueID = 0;
    if (!APose)
        return;
    AClassID = APose->AssignClassID();
    AValueID = APose->AssignValueID();
    // The pair is replaced as a whole: a pose with class 103 and value 0 gets both numbers from
    // the project, not a mixture.
    if ((AClassID == 0 || AValueID == 0) && AProject) {
        AClassID = AProject->ProdClass();
        AValueID = AProject->ProdValue();
    }
}

QString BuildAssignPath(const TInputList* AList, const TPose* APose, const QString& AGroup, int16_t AClassID)
{
    if (!APose)
        return QString();
    QString group = AGroup;
    if (group.isEmpty() && AList) {
        const TStringList* groups = AList->GroupList();
        const int32_t index = AList->GroupIndex();
        if (groups && index >= 0 && index < groups->Count())
            group = groups->Strings(index);
    }
    const QString slash = QStringLiteral("/");
    // For group A and pose B the paths are "/", "/A/", "/A/B/" and "/A/B//".
    switch (AClassID) {
    case 101: return slash;
    case 102: return slash + group + slash;
    case 103: return slash + group + slash + APose->Name() + slash;
    case 104: return slash + group + slash + APose->Name() + QStringLiteral("//");
    default: return QString();
    }
}
}   // namespace SelAssign
