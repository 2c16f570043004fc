#pragma once
// The hot folder: a small stay-on-top window beside the selection page that
// imports every JPEG arriving in the watched folder into the selection (one
// file at a time, on the main thread), lets the selection page show the
// newest picture, and moves the file into a time-stamped archive folder. The
// circle is green while it waits and red while it works.
//
// A picture after a card is linked to its person by the rule every link
// pass over the selection follows, with what the photographer said (a typed
// code, an assignment, a removal). A camera writes its files while they are
// listed already: a file is taken once it is no JPEG begun but not ended
// (its main picture's end marker after its last scan; the embedded
// thumbnail's marker does not count) and its writer let it go. Where the
// kernel tells that the writer closed the file or renamed it into the folder
// (a local disk), the file is taken at once; where it cannot tell (a network
// share, a file that was there before the watching began) or for a file
// written again after it was let go, only a file that held still for the
// settling time is taken: cameras append data after the main picture. A
// JPEG begun but not ended, or a file still empty, is waited for, and only
// reported once it held still for a long time; a file that is no JPEG at all
// is taken too, and its import reports it. A file leaves the hot folder only
// once it is safe elsewhere: imported without a failed step and unchanged
// since, and, with an archive, copied there and the copy equal to it byte
// for byte. A file whose picture is in the selection is not imported again,
// only archived and deleted: the picture keeps, with the selection, what its
// file was like when it was read, as long as the file waits in the hot
// folder, so this holds across a restart too. A failure is reported once
// per watching and state of the file, and the file is tried again some
// seconds later, or at once when it changes; a failure of a file that
// changed meanwhile is not reported. While the archive cannot be written
// nothing is taken.
//
// Before the watching ends (the selection bound or discarded, the project
// closed, the program ended) every shot that has landed is taken, a file
// still settling waited for; what cannot be taken then is named to the
// photographer, so that no class's last shot is left behind unseen.
//
// The import runs inside the timer, so keys and clicks given meanwhile wait
// in the window system's queue. They were given on the picture then shown:
// after the pass, with the newcomer's picture made ready, they are handled
// first, and only then does the page turn to it. No key or click is handled
// inside a pass, so that a dialog it opens leaves the watching going on.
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
    // The files of the hot folder whose pictures are not in the selection.
    QStringList WaitingFiles() const;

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
    // How often deleting a file from the hot folder is tried, and the pause
    // between two tries.
    int DeleteTries = 20;
    int DeleteRetryMs = 250;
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
    // what the import raised. AStamp: the file as it was taken.
    bool ImportFile(const QString& AFileName, const TFileStamp& AStamp, std::exception_ptr& AError);
    // The file as AStamp failed: given up until it changes or its retry is
    // due. True when this failure is to be reported (the first of this
    // state of the file).
    bool GiveUp(const QString& AFileName, const TFileStamp& AStamp);
    // The picture imported from the file as it is now, when it is in the
    // selection.
    TSelPict* InSelection(const QString& AFileName, const TFileStamp& AStamp) const;
    // The first listed file that is whole, or empty.
    QString ReadyFile(const TStringList& AFiles);
    // Why the archive of this watching cannot take a file; empty when it can.
    QString ArchiveProblem() const;
    // The copy's name.
    QString ArchiveFile(const QString& AFileName) const;
    static bool SameContent(const QString& AFileName, const QString& ACopy);
    // Shows the newcomer of the pass that ended as ATurn, unless a later one
    // came or the watching ended.
    void ShowNewcomer(quint64 ATurn);
    // False when the file stays (given up, reported once).
    bool DeleteFile(const QString& AFileName);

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
