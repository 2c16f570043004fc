#pragma once
// File names and masks as Windows users knew them: masks match without
// regard to case, "*.*" also matches a name without a dot, listings come
// sorted by name without regard to case, and a named file is found whatever
// its case on disk. Every folder listing of the program goes through here.
#include <QString>
#include <QStringList>

namespace RtlFileMask {
// Masks may hold several patterns split by ';'. '*' and '?' as on Windows.
bool MatchesMask(const QString& AFileName, const QString& AMask);

// A listing holds every entry, hidden ones included: whoever deletes,
// copies or moves a folder must see all of it. lkVisible leaves strangers'
// entries out (IsStrangersName), for the scans that read what they find
// (pictures, projects, orders, help lines, templates): the "._" companions
// another system writes beside every file it touches are none of those, and
// a trash folder holds older, deleted copies.
enum ListKind { lkFiles = 1, lkFolders = 2, lkBoth = 3, lkVisible = 4 };
// Hidden names (starting with a dot: "._" companions, ".DS_Store",
// ".Trash-1000", ".Trashes", ".Spotlight-V100", ".fseventsd") and the
// trash and index folders of Windows ("$RECYCLE.BIN", "System Volume
// Information"), in any letter case.
bool IsStrangersName(const QString& AName);
constexpr ListKind operator|(ListKind A, ListKind B) { return ListKind(int(A) | int(B)); }
// Names (not paths) in AFolder matching AMask, sorted by name without regard
// to case (ties by exact name, so the order is the same on every machine).
// "." and ".." are never listed.
QStringList ListFolder(const QString& AFolder, const QString& AMask = QStringLiteral("*"),
                       ListKind AKind = lkFiles);
// The existing path that equals APath without regard to case, component by
// component; APath itself when it exists as written; empty when none does.
QString FindPathCaseInsensitive(const QString& APath);
// Orders names as listings do.
bool NameLess(const QString& A, const QString& B);
}
