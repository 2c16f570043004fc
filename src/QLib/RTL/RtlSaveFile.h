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
//
// A full disk or a file-size limit lets a write through in part and names
// no cause: Qt then reports "Unknown error", or nothing at all for a short
// write. Every byte of a save therefore goes through Write or Save here,
// which try the rest once more so that the system names the cause, and
// every failure comes back as a German reason for the photographer.
#include <QByteArray>
#include <QString>

class QSaveFile;

namespace RtlSaveFile {
// Commits AFile when every byte written to it is on the disk; otherwise
// leaves the old file as it was and gives false. After a commit that put the
// new version in place, removes the stale temporaries beside it. Every
// QSaveFile of the program is committed here, never by commit() itself.
// On failure AReason (if given) receives the cause.
bool Commit(QSaveFile& AFile, QString* AReason = nullptr);
// Writes ASize bytes to AFile, open for writing. When the system takes them
// only in part, the save is given up: AReason receives the cause, AFile
// refuses every further write and its commit fails, so no cut file can
// replace the old one.
bool Write(QSaveFile& AFile, const char* AData, qint64 ASize, QString* AReason = nullptr);
inline bool Write(QSaveFile& AFile, const QByteArray& ABytes, QString* AReason = nullptr)
{
    return Write(AFile, ABytes.constData(), ABytes.size(), AReason);
}
// The whole save of ABytes: opens AFile for writing unless it is open,
// writes them, checks that the new file holds them all and commits. False
// with the cause in AReason when any of it failed; the old file then stays
// as it was and no temporary is left.
bool Save(QSaveFile& AFile, const QByteArray& ABytes, QString* AReason = nullptr);
// Puts the folder entry of AFileName (its name after a rename) on the disk.
// False with the cause in AReason when the disk refused it: a name the disk
// may not keep is no save. A folder that cannot be synced at all (one we may
// write into but not read, a file system without folder syncs) counts as
// synced: there is nothing more to ask of it.
bool SyncFolderOf(const QString& AFileName, QString* AReason = nullptr);
// Removes the stale temporaries of AFileName (see above); never fails.
void RemoveStaleTemporaries(const QString& AFileName);
// How long a temporary must have been left alone to count as stale.
inline constexpr int StaleSeconds = 600;
}
