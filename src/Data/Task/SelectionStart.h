#pragma once
// What the program does with the select folder at its start, before it
// shows anything: a binding that was cut off ends from its note first, so
// that nothing reads the folders while a picture may be in two places; then
// the unfinished selection is read (from its newest readable backup when
// the file itself cannot be read whole), its project opened, and the
// containers that no list names are set aside once, where the photographer
// finds them. A selection that cannot be read changes nothing in the
// folders.
#include "Data/InputList.h"
#include "Data/Project.h"

namespace SelectionStart {

struct TReopened {
    // "Select.dat" was read: the list holds the selection (it may be empty
    // after the note let go of its last pictures) and its project is open.
    bool Selection = false;
    // What the photographer is told once, as a warning; empty when nothing.
    QString Told;
};

// Reopens the selection the last run left into AList and its project into
// AProject. Raises, with everything she is to be told, when the selection
// file cannot be read (the folders then stay as they are) or its project
// cannot be opened.
TReopened Reopen(TInputList& AList, TProject& AProject);
}
