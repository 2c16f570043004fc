#pragma once
// Renaming the program's own files. QFile::rename falls back to copying
// the file and removing the source when the rename itself fails, and that
// copy ignores its own failed writes: on a full or failing disk a container
// "renamed" so came out empty while the call said it had worked. A rename
// here is the system's rename or nothing; the file is never copied, and a
// failure leaves both names as they were, with errno saying why.
#include <QString>

namespace RtlRename {
enum TTarget {
    rtKeep,      // fail with EEXIST when ATo exists
    rtReplace,   // put AFrom in ATo's place in one step
};
// Gives false on failure, errno set; AReason (if given) then receives the
// system's text for it.
bool Rename(const QString& AFrom, const QString& ATo, TTarget ATarget = rtKeep, QString* AReason = nullptr);
}
