#pragma once
// Lists of names in the object stream. The strings form and the string-list
// form may attach an object to every string; a list that holds names only
// (groups, help lines, protocol lines) owns none, so whatever a damaged or
// hostile file attaches there is read and freed at once.
#include "QLib/QLib3/QLClasses.h"

namespace QLClasses {
// The strings form into ANames; a failed read leaves it empty.
void ReadAnsiNames(TQLReader& AReader, TStringList& ANames);
// The string-list form (with its sort and duplicate flags) into ANames; a
// failed read leaves it empty.
void ReadAnsiNameList(TQLReader& AReader, TStringList& ANames);
}
