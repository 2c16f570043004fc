#include "Data/QSClassIDs.h"

namespace {
// Two classes under one id would make old files read into the wrong class.
constexpr bool AllDistinct()
{
    for (size_t I = 0; I < QSClassID::All.size(); ++I)
        for (size_t J = I + 1; J < QSClassID::All.size(); ++J)
            if (QSClassID::All[I] == QSClassID::All[J])
                return false;
    return true;
}
static_assert(AllDistinct(), "a class id is listed twice");
static_assert(QSClassID::TQLObject == QLClasses::QLClassID_QLObject);
}   // namespace
