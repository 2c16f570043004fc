#pragma once
// What the kernel tells of the files of one folder (not its subfolders):
// whether the program that wrote a file has let it go. On a local disk the
// kernel reports when a writer closes a file it had open for writing, or
// renames a finished file into the folder; from then on the file is whole
// unless someone writes it again. Where the kernel cannot tell (a network
// share written by another machine, a file that was there before the
// watching began, a folder that cannot be watched) nothing is known of the
// file, and its caller has to judge by other means, such as how long it
// held still.
//
// The news are read on the thread that made the watch, by its event loop
// or by Poll; a caller deciding about a file polls first, so that it never
// judges by news the kernel has queued but nobody read yet.
//
// A folder deleted, or moved away, and made again is another folder to the
// kernel: its watch ended with the old one. Renew watches the folder of
// that name again once it is there (also one that did not exist when the
// watching began).
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

class TFolderWatch : public QObject {
    Q_OBJECT
public:
    explicit TFolderWatch(QObject* AParent = nullptr);
    ~TFolderWatch() override;

    // Watches AFolder from now on, forgetting what was known; false when
    // the system cannot watch it (then nothing is known of any file).
    bool Watch(const QString& AFolder);
    void Stop();
    bool Active() const { return FFd >= 0; }
    // The folder itself is watched (not lost with a folder gone).
    bool Watching() const { return FWd >= 0; }
    // Watches the folder again where its watch was lost and it is there
    // now; true when it is watched.
    bool Renew();

    enum class TFileNews {
        fnUnknown,       // nothing heard since the watching began
        fnWriting,       // made or written, not let go yet
        fnLetGo,         // its writer closed it or it was moved in, untouched since
        fnChangesAgain,  // written again after it had been let go
    };
    // AName without folder.
    TFileNews News(const QString& AName);
    bool LetGo(const QString& AName) { return News(AName) == TFileNews::fnLetGo; }
    // Grows with every news of AName (made, written, closed, moved in);
    // 0 for a name nothing is known of. A file written again since a
    // caller looked, even to the same size and time, has another value.
    quint64 Version(const QString& AName);
    // Changes whenever what was known is forgotten (a new watching, news
    // lost, the folder's watch lost or renewed): versions of two epochs
    // cannot be compared.
    quint64 Epoch() const { return FEpoch; }
    // Reads what the kernel has queued.
    void Poll();

signals:
    // A file of the folder was let go (AName without folder).
    void FileLetGo(const QString& AName);

private:
    void Read();
    // The folder's watch ended: its news say nothing of a folder made anew.
    void Lose();
    struct TNews {
        TFileNews State = TFileNews::fnUnknown;
        quint64 Version = 0;
    };
    int FFd = -1;
    int FWd = -1;
    QString FFolder;
    quint64 FVersion = 0;
    quint64 FEpoch = 0;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QHash<QString, TNews> FNews;
};
