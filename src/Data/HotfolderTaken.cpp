/*
 * Holds the table of taken camera files in memory, keyed by full file name, and moves it to and
 * from one JSON document in the folder. Load sets the folder and fills the table, and Save writes
 * to that same folder, so Load has to come first; without a folder Save does nothing and reports
 * success. Set and Remove change memory alone and reach the disk with the next Save.
 */
#include "Data/HotfolderTaken.h"
#include "QLib/RTL/RtlSaveFile.h"
#include <QFile>
#include <QSaveFile>
#include <nlohmann/json.hpp>

using TJson = nlohmann::json;

namespace {
// Save writes this number and Load compares it. A file with another number is read as empty, so
// raising it drops the records already on disk.
constexpr int KVersion = 1;
}

void THotfolderTaken::Load(const QString& AFolder)
{
    FFolder = AFolder;
    FEntries.clear();
    QFile file(AFolder + QLatin1String(HotfolderTaken::FileName));
    if (AFolder.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // The last argument turns parse exceptions off: broken JSON yields a discarded value, which is
    // no object and so ends in the return below.
    const TJson doc = TJson::parse(file.readAll().toStdString(), nullptr, false);
    if (!doc.is_object() || doc.value("Version", 0) != KVersion || !doc.contains("Files") || !doc["Files"].is_array())
        return;
    for (const TJson& f : doc["Files"]) {
        if (!f.is_object() || !f.contains("File") || !f["File"].is_string())
            continue;
        TEntry e;
        // A missing number takes the same default that a fresh TEntry has.
        e.Size = f.value("Size", int64_t(-1));
        e.Time = f.value("Time", int64_t(0));
        e.PictID = f.value("PictID", int32_t(-1));
        e.Copy = QString::fromStdString(f.value("Copy", std::string()));
        FEntries.insert(QString::fromStdString(f["File"].get<std::string>()), e);
    }
}

bool THotfolderTaken::Save(QString* AReason) const
{
    if (FFolder.isEmpty())
        return true;
    const QString name = FFolder + QLatin1String(HotfolderTaken::FileName);
    // An empty table is kept as no file at all, which Load reads back as empty.
    if (FEntries.isEmpty()) {
        if (!QFile::exists(name) || QFile::remove(name))
            return true;
        if (AReason)
            *AReason = QStringLiteral("Die Datei \"%1\" kann nicht gelöscht werden.").arg(name);
        return false;
    }
    TJson files = TJson::array();
    for (auto it = FEntries.cbegin(); it != FEntries.cend(); ++it)
        files.push_back({{"File", it.key().toStdString()},
                         {"Size", it->Size},
                         {"Time", it->Time},
                         {"PictID", it->PictID},
                         {"Copy", it->Copy.toStdString()}});
    const TJson doc = {{"Version", KVersion}, {"Files", files}};
    QSaveFile file(name);
    return RtlSaveFile::Save(file, QByteArray::fromStdString(doc.dump(1)), AReason);
}

const THotfolderTaken::TEntry* THotfolderTaken::Find(const QString& AFileName) const
{
    // The pointer leads into the hash itself, so it must not be kept across a Set, Remove or Load.
    const auto it = FEntries.constFind(AFileName);
    return it == FEntries.cend() ? nullptr : &it.value();
}

void THotfolderTaken::Set(const QString& AFileName, const TEntry& AEntry)
{
    FEntries.insert(AFileName, AEntry);
}

void THotfolderTaken::Remove(const QString& AFileName)
{
    FEntries.remove(AFileName);
}
