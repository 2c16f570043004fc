#pragma once
// Files replaced whole through QSaveFile. Where the file system cannot make
// an unnamed file, QSaveFile writes the new version beside the file under
// the file's name, a dot and six random letters, and renames it over the
// file when it commits. A save killed before that rename leaves the
// temporary behind, and nothing else ever removes it. So every commit that
// succeeded takes away the leftovers of its own file: names of exactly that
// form, plain files, untouched for ten minutes, so that a save of the same
// file still running elsewhere (a second machine on a shared folder) keeps
// its own.
#include <QString>

class QSaveFile;

namespace RtlSaveFile {
// Commits AFile when every byte written to it is on the disk; otherwise
// leaves the old file as it was and gives false. After a commit that put the
// new version in place, removes the stale temporaries beside it. Every
// QSaveFile of the program is committed here, never by commit() itself.
// On failure AReason (if given) receives the cause.
bool Commit(QSaveFile& AFile, QString* AReason = nullptr);
// Removes the stale temporaries of AFileName (see above); never fails.
void RemoveStaleTemporaries(const QString& AFileName);
// How long a temporary must have been left alone to count as stale.
inline constexpr int StaleSeconds = 600;
}
