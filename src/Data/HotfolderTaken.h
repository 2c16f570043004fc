#pragma once
// What the hot folder has taken: every camera file whose shot is in the
// program (in the selection, or bound into the project since) while the
// file still lies in the hot folder, as the file was when its picture was
// read, and the whole copy of it in the archive once one was made. A file
// that could not be deleted, or not archived, stays in the hot folder; this
// record keeps the hot folder from reading its shot a second time, after a
// binding and after a restart, and from archiving it a second time. An
// entry goes when its file is gone from the hot folder.
//
// Kept in "Hotfolder.dat" in the select folder, replaced whole at every
// change. A file that cannot be read counts as empty: then a kept shot is
// read once more, which loses nothing.
#include <QHash>
#include <QString>
#include <cstdint>

class THotfolderTaken {
public:
    struct TEntry {
        int64_t Size = -1;
        int64_t Time = 0;     // modification time, ms since the epoch
        int32_t PictID = -1;  // its picture in the selection while there
        QString Copy;         // its whole copy in the archive; empty: none yet
        bool operator==(const TEntry&) const = default;
    };

    // Reads the record of AFolder (ending in "/"); nothing there: empty.
    void Load(const QString& AFolder);
    const QString& Folder() const { return FFolder; }
    // Replaces the file with what is in memory; false with the reason when
    // that failed (memory keeps it all the same).
    bool Save(QString* AReason = nullptr) const;

    // By the file's full name.
    const TEntry* Find(const QString& AFileName) const;
    void Set(const QString& AFileName, const TEntry& AEntry);
    void Remove(const QString& AFileName);
    const QHash<QString, TEntry>& Entries() const { return FEntries; }

private:
    QString FFolder;
    QHash<QString, TEntry> FEntries;
};

namespace HotfolderTaken {
inline constexpr const char* FileName = "Hotfolder.dat";
}
