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

    enum class TFileNews {
        fnUnknown,       // nothing heard since the watching began
        fnWriting,       // made or written, not let go yet
        fnLetGo,         // its writer closed it or it was moved in, untouched since
        fnChangesAgain,  // written again after it had been let go
    };
    // AName without folder.
    TFileNews News(const QString& AName);
    bool LetGo(const QString& AName) { return News(AName) == TFileNews::fnLetGo; }
    // Reads what the kernel has queued.
    void Poll();

signals:
    // A file of the folder was let go (AName without folder).
    void FileLetGo(const QString& AName);

private:
    void Read();
    int FFd = -1;
    int FWd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QHash<QString, TFileNews> FNews;
};
