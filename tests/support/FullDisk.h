#pragma once
// A full stick for tests: a small tmpfs of its own, mounted on a folder and
// filled up to a few bytes, so that a write runs into ENOSPC the way it does
// on a full USB stick (the first write takes what fits, the next names the
// cause). Mounting needs the right to (root, as in CI); the mount goes when
// the object does.
#include <QString>

namespace FxTest {
class TFullDisk {
public:
    TFullDisk() = default;
    ~TFullDisk();
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    // Mounts on AFolder (made when missing) and leaves AFree bytes free,
    // rounded down to whole pages; false with AWhy when it cannot.
    bool Mount(const QString& AFolder, qint64 AFree, QString& AWhy);
    QString Folder() const { return FFolder; }
    // The file that fills it; the only entry of the folder after a save
    // that left nothing behind.
    static constexpr const char* FillName = "Belegt.bin";

private:
    QString FFolder;
};
}
