#pragma once
// The hot folder: a small stay-on-top window beside the selection page that
// imports every JPEG arriving in the watched folder into the selection (one
// file at a time, on the main thread), lets the selection page show the
// newest picture, and moves the file into a time-stamped archive folder. The
// circle is green while it waits and red while it works.
//
// The card code read last is carried from file to file, so pictures after a
// card stay linked to its person. A camera writes its files while they are
// listed already: a file is taken only when its size and time held still
// from one tick to the next and it ends in the JPEG end marker, or held
// still for a few seconds. A file leaves the hot folder only once it is safe
// elsewhere: imported without a failed step and, with an archive, copied
// there. A file whose import failed stays untouched, is reported once and is
// taken again when it changes; otherwise it would be imported anew on every
// tick. While the archive cannot be written nothing is taken.
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <exception>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class TPose;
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

    // The folders of the current watching, each ending in "/"; the archive
    // is empty when none is made.
    const QString& Hotfolder() const { return FHotfolder; }
    const QString& Archiv() const { return FArchiv; }
    const QString& LastBarcodeID() const { return FLastBarcodeID; }
    // The pose the new pictures get; null for none.
    TPose* DefaultPose() const;
    // Green while waiting, red while working.
    QColor StateColor() const { return FStateColor; }

    // Asked after every imported file: the selection page shows the newest
    // picture.
    std::function<void()> OnUpdateHotfolder;
    // How often deleting a file from the hot folder is tried, and the pause
    // between two tries.
    int DeleteTries = 20;
    int DeleteRetryMs = 250;
    // Deletes one file; by default from the disk. True when it is gone.
    std::function<bool(const QString& AFileName)> OnRemoveFile;
    // How long a file without the JPEG end marker must hold still.
    int SettleMs = 3000;
    // What a file looked like when it was last seen.
    struct TFileStamp {
        qint64 Size = -1;
        QDateTime Time;
        bool operator==(const TFileStamp&) const = default;
    };
    // The files of this watching that stay in the hot folder until they
    // change, as they were when they were given up.
    const QHash<QString, TFileStamp>& GivenUp() const { return FGivenUp; }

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

private:
    void SetStateColor(const QColor& AColor);
    // True when the picture came in without a failed step; AError holds
    // what the import raised.
    bool ImportFile(const QString& AFileName, std::exception_ptr& AError);
    // The first listed file that is whole, or empty.
    QString ReadyFile(const TStringList& AFiles);
    // Why the archive of this watching cannot take a file; empty when it can.
    QString ArchiveProblem() const;
    void ArchiveFile(const QString& AFileName) const;
    void DeleteFile(const QString& AFileName);

    QString FHotfolder;
    QString FArchiv;
    QString FLastBarcodeID;
    QColor FStateColor;
    struct TSeen {
        TFileStamp Stamp;
        quint64 Tick = 0;
        QElapsedTimer Since;
    };
    QHash<QString, TFileStamp> FGivenUp;
    QHash<QString, TSeen> FSeen;
    quint64 FTick = 0;
    bool FArchiveReported = false;
};

// The program's one instance.
TdlgBarcodeHotfolder* dlgBarcodeHotfolder();
// Hides the window when there is one and it is shown; before the project is
// closed or the selection bound or discarded.
void HideBarcodeHotfolder();
// After the pose list changed: a shown window offers the new poses.
void ResetHotfolderPoseList();
