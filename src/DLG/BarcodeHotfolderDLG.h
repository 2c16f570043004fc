#pragma once
// The hot folder: a small stay-on-top window beside the selection page that
// imports every JPEG arriving in the watched folder into the selection (one
// file at a time, on the main thread), lets the selection page show the
// newest picture, and moves the file into a time-stamped archive folder. The
// circle is green while it waits and red while it works.
//
// A picture after a card is linked to its person by the rule every link
// pass over the selection follows, with what the photographer said (a typed
// code, an assignment, a removal), so the files are taken in the order they
// were shot: by their modification time, the name deciding between equal
// times (a camera's counter that wraps from 9999 to 0001 goes on in time,
// not in name). A file waits while one written before it still settles.
//
// A camera writes its files while they are listed already: a file is taken
// once it is no JPEG begun but not ended (its main picture's end marker
// after its last scan; the embedded thumbnail's marker does not count) and
// its writer let it go. Where the kernel tells that the writer closed the
// file or renamed it into the folder (a local disk), the file is taken at
// once; where it cannot tell (a network share, a file that was there before
// the watching began) or for a file written again after it was let go, only
// a file that held still for the settling time is taken: cameras append
// data after the main picture. A JPEG begun but not ended, or a file still
// empty, is waited for, and only reported once it held still for a long
// time; a file that is no JPEG at all is taken too, and its import reports
// it.
//
// A tethering tool may write a shot twice: the whole file, then, within a
// second of its close, a second version renamed in over it or written into
// it. That is one shot: its picture is shown at once, and a file written
// again within the rewrite time of its last version is read again into the
// same picture; the file is archived and deleted only once it held still
// for that time, so the archive holds its last version too.
//
// A file leaves the hot folder only once it is safe elsewhere: imported
// without a failed step and unchanged since, and, with an archive, copied
// there and the copy equal to it byte for byte. What the hot folder has
// taken is remembered until its file is gone (THotfolderTaken), through a
// binding and a restart: a file kept by a delete that failed or an archive
// that was full is never read a second time, and a shot archived whole is
// never archived again. A failure is reported once per watching and state
// of the file, and the file is tried again some seconds later, or at once
// when it changes; a failure of a file that changed meanwhile is not
// reported. While the archive cannot be written nothing is taken. No retry
// waits inside a pass: the page stands still only for one file's work.
//
// Every end of the watching ("Schließen", the selection bound or
// discarded, the project closed, the program ended) first takes every shot
// that has landed, a file still settling waited for; what cannot be taken
// then is named to the photographer, so that no class's last shot is left
// behind unseen.
//
// The import runs inside the timer, so keys and clicks given meanwhile wait
// in the window system's queue. They were given on the picture then shown:
// after the pass, with the newcomer's picture made ready, they are handled
// first, and only then does the page turn to it. No key or click is handled
// inside a pass, so that a dialog it opens leaves the watching going on.
// A damaged colour profile of a shot is told once per watching, at the
// first shot that has one, not in a box per shot.
#include "Data/HotfolderTaken.h"
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class TPose;
class TFolderWatch;
class TSelPict;
class TStringList;

// The window's title must read whole in the window manager's title bar,
// where Qt adds the program's name to it.
namespace BarcodeHotfolder {
QString ShownTitle(const QString& ATitle);
QFont TitleFont();
// At least the window's own 224 pixels.
int WidthForTitle(const QString& ATitle);
}

class TdlgBarcodeHotfolder : public QDialog {
    Q_OBJECT
public:
    explicit TdlgBarcodeHotfolder(QWidget* AOwner = nullptr);
    ~TdlgBarcodeHotfolder() override;

    // Starts watching (a new selection, a new archive folder) and shows the
    // window without making it modal.
    void Execute();
    // Refills the pose box, keeping the chosen pose when it is still there.
    void ResetPoseList();
    // Takes every file that has landed in the hot folder, waiting for one
    // still settling, before the watching ends; the files that cannot be
    // taken are named in one message. Nothing while no watching runs, or
    // from inside a pass.
    void TakeLandedFiles();
    // Ends the watching as every end does: the landed files taken first.
    void EndWatching();
    // The files of the hot folder whose shot, as the file is now, the hot
    // folder has not taken.
    QStringList WaitingFiles() const;
    // What the hot folder has taken and whose file is still there.
    const THotfolderTaken& Taken() const { return FTaken; }

    // The folders of the current watching, each ending in "/"; the archive
    // is empty when none is made.
    const QString& Hotfolder() const { return FHotfolder; }
    const QString& Archiv() const { return FArchiv; }
    // The code the next picture takes from the card before it, by the rule
    // every link pass of the selection follows; empty for none.
    QString LastBarcodeID() const;
    // The pose the new pictures get; null for none.
    TPose* DefaultPose() const;
    // Green while waiting, red while working.
    QColor StateColor() const { return FStateColor; }

    // After a pass that imported a file: the newest picture's ID, to make
    // its picture ready while the one shown stays current; then, with the
    // input list's current index on it, the selection page shows it.
    std::function<void(int32_t AID)> OnPrepareHotfolder;
    std::function<void()> OnUpdateHotfolder;
    // The picture AID was read again from its file written anew.
    std::function<void(int32_t AID)> OnRereadHotfolder;
    // Where a key handed on to the window AOwner goes, whichever of its
    // fields had the focus: the page beside this window; nullptr: the
    // field with the focus.
    std::function<QWidget*(QWidget* AOwner)> OnKeysTarget;
    // How often deleting a file from the hot folder is tried before the
    // photographer is told, and the pause between two tries (the timer
    // tries again; the page is not held meanwhile).
    int DeleteTries = 20;
    int DeleteRetryMs = 250;
    // How long after its last version a file written again is the same
    // shot; it is archived and deleted only once it held still that long.
    int RewriteMs = 1500;
    // Deletes one file; by default from the disk. True when it is gone.
    std::function<bool(const QString& AFileName)> OnRemoveFile;
    // How long a file must hold still before it is taken, how long a JPEG
    // begun but not ended must hold still before it is reported, and after
    // how long a file given up is tried again.
    int SettleMs = 3000;
    int IncompleteMs = 30000;
    int RetryMs = 3000;
    // How much longer than the settling time the end of a watching waits
    // for files still being written.
    int LandedGraceMs = 2000;
    // Shows the message naming the files left behind; by default the
    // program's message box.
    std::function<void(const QString& AText)> OnTellWaiting;
    // What a file looked like when it was last seen.
    struct TFileStamp {
        qint64 Size = -1;
        QDateTime Time;
        bool operator==(const TFileStamp&) const = default;
    };
    // The files that failed and wait in the hot folder until they change or
    // their retry is due, as they were when they were given up.
    struct TGivenUp {
        TFileStamp Stamp;
        QElapsedTimer Since;
    };
    const QHash<QString, TGivenUp>& GivenUp() const { return FGivenUp; }
    // How far a JPEG file is written.
    enum class TJpegState { jsNoJpeg, jsBegun, jsWhole };
    static TJpegState JpegState(const QString& AFileName);

    QWidget* Shape1 = nullptr;
    QLabel* cxLabel1 = nullptr;
    QLabel* cxLabel2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* bClose = nullptr;
    QTimer* Timer1 = nullptr;

    // One pass over the hot folder (the timer's work).
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void SetStateColor(const QColor& AColor);
    // A pass at the next turn of the loop, unless one runs or the watching
    // is over.
    void PassSoon();
    // The window that had the keys before this one gets them back.
    void GiveKeysBack();
    QWidget* KeysOwner() const;
    // Hands a key to the window that had the keys.
    void ForwardKey(QKeyEvent* AEvent);
    // True when the picture came in without a failed step; AError holds
    // what the import raised. AReread: the picture the file is read into
    // again; none for a new one.
    bool ImportFile(const QString& AFileName, const TFileStamp& AStamp, TSelPict* AReread, std::exception_ptr& AError);
    // The file as AStamp failed: given up until it changes or its retry is
    // due. True when this failure is to be reported (the first of this
    // state of the file).
    bool GiveUp(const QString& AFileName, const TFileStamp& AStamp);
    // Given up and not due again.
    bool GivenUpNow(const QString& AFileName, const TFileStamp& AStamp);
    // How far a file is towards being taken.
    enum class TReadiness { rWaits, rReady, rBegun };
    // Without ACheck only its settling is followed (a file that waits for
    // one shot before it): never ready then.
    TReadiness Readiness(const QString& AFileName, const TFileStamp& ANow, bool ACheck);
    // What one pass does next, and with which file.
    enum class TWork { wNone, wReread, wImport, wArchive };
    TWork NextWork(QString& AFileName);
    // The listed files, oldest first (the name deciding between equal times).
    QStringList FilesInShootingOrder() const;
    // Forgets the taken files that are gone; the listed files are AFiles.
    void ForgetGone(const QStringList& AFiles);
    // The taken shot AFileName as it is now: changed since it was read
    // (within the rewrite time: the same shot, to be read again), or due
    // for its archive and delete.
    struct TTakenNow;
    TTakenNow& Now(const QString& AFileName);
    bool Changed(const QString& AFileName, const THotfolderTaken::TEntry& AEntry, const TFileStamp& ANow);
    // Its rewrite time over, and not given up.
    bool ArchiveDue(const QString& AFileName, const TFileStamp& ANow);
    void RecordTaken(const QString& AFileName, const THotfolderTaken::TEntry& AEntry);
    void ForgetTaken(const QString& AFileName);
    // The record to the disk; a failure is said once per watching.
    void SaveTaken();
    // The record of the select folder, without the files gone since.
    void LoadTaken();
    // Why the archive of this watching cannot take a file; empty when it can.
    QString ArchiveProblem() const;
    // The copy's name.
    QString ArchiveFile(const QString& AFileName) const;
    static bool SameContent(const QString& AFileName, const QString& ACopy);
    // Shows the newcomer of the pass that ended as ATurn, unless a later one
    // came or the watching ended.
    void ShowNewcomer(quint64 ATurn);
    // Archives (once) and deletes a taken file; one try, no waiting.
    void ArchiveAndDelete(const QString& AFileName);
    // Work is left before the watching may end: a landed file not taken, a
    // taken one still to archive and delete.
    bool WorkLeft();

    QString FHotfolder;
    QString FArchiv;
    QColor FStateColor;
    struct TSeen {
        TFileStamp Stamp;
        quint64 Tick = 0;
        QElapsedTimer Since;
        bool Checked = false;
        TJpegState State = TJpegState::jsNoJpeg;
    };
    QHash<QString, TGivenUp> FGivenUp;
    QHash<QString, TSeen> FSeen;
    THotfolderTaken FTaken;
    // What this run knows of a taken file beside the record.
    struct TTakenNow {
        // The kernel's news of it when it was read, and of which epoch.
        quint64 Epoch = 0;
        quint64 Version = 0;
        // Since it was read, or last seen written again; invalid: long ago.
        QElapsedTimer Since;
        // Its last state seen.
        TFileStamp SeenStamp;
        quint64 SeenVersion = 0;
        // Written again within the rewrite time: read it again.
        bool Rewritten = false;
        int DeleteFailures = 0;
        QElapsedTimer SinceDeleteTry;
    };
    QHash<QString, TTakenNow> FTakenNow;
    bool FRecordReported = false;
    bool FProfileTold = false;
    // Failures shown in this watching, by the file's state then.
    QHash<QString, TFileStamp> FReported;
    // What the kernel says of the hot folder's files.
    std::unique_ptr<TFolderWatch> FWatch;
    quint64 FTick = 0;
    // The window that had the keys last, the page's.
    QPointer<QWidget> FKeysOwner;
    bool FArchiveReported = false;
    bool FInPass = false;
    // The pass imported a file the page is to show.
    bool FNewcomer = false;
    // The pass ended with work left for the next one.
    bool FMore = false;
    quint64 FTurn = 0;
    // The end of the watching takes the landed files: passes that take
    // every file, the page shown once at the end.
    bool FTakingLanded = false;
    bool FTookLanded = false;
};

// The program's one instance.
TdlgBarcodeHotfolder* dlgBarcodeHotfolder();
// Hides the window when there is one and it is shown, after taking the
// files that have landed; before the project is closed or the selection
// bound or discarded.
void HideBarcodeHotfolder();
// Takes the files that have landed while a watching runs (before the
// selection is checked for binding).
void TakeLandedHotfolderFiles();
// After the pose list changed: a shown window offers the new poses.
void ResetHotfolderPoseList();
