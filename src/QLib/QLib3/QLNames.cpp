/*
 * Reads string lists from the object stream and strips the attached objects; both entry points
 * hand their reader call to one helper that cleans up after it.
 */
#include "QLib/QLib3/QLNames.h"

namespace QLClasses {
namespace {
template <class TRead>
void ReadNamesOnly(TStringList& ANames, TRead ARead)
{
    try {
        ARead();
    } catch (...) {
        ClearNestedStrings(ANames);
        throw;
    }
    for (int I = 0; I < ANames.Count(); ++I) {
        auto* Object = static_cast<TObject*>(ANames.Objects(I));
        // Unhooked before the delete, so the list never points at a freed object.
        ANames.SetObjects(I, nullptr);
        delete Object;
    }
}
}   // namespace

void ReadAnsiNames(TQLReader& AReader, TStringList& ANames)
{
    ReadNamesOnly(ANames, [&] { AReader.ReadAnsiStrings(ANames); });
}

void ReadAnsiNameList(TQLReader& AReader, TStringList& ANames)
{
    ReadNamesOnly(ANames, [&] { AReader.ReadAnsiStringList(ANames); });
}
}   // namespace QLClasses
