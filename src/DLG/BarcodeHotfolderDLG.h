#pragma once
// The hot folder: a small stay-on-top window beside the selection page that
// imports every JPEG arriving in the watched folder into the selection (one
// file at a time, on the main thread), lets the selection page show the
// newest picture, and moves the file into a time-stamped archive folder. The
// circle is green while it waits and red while it works.
//
// The card code read last is carried from file to file, so pictures after a
// card stay linked to its person. A file leaves the hot folder only once it
// is safe elsewhere: copied into the archive, or, without an archive,
// imported without a failed step. A file that is not safe, or that cannot be
// deleted within the tries, stays where it is, is reported once and is not
// taken again in this watching: otherwise it would be imported anew on every
// tick.
#include <QDialog>
#include <QSet>
#include <exception>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class TPose;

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
    // The files of this watching that stay in the hot folder.
    const QSet<QString>& GivenUp() const { return FGivenUp; }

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
    void ArchiveFile(const QString& AFileName) const;
    void DeleteFile(const QString& AFileName);

    QString FHotfolder;
    QString FArchiv;
    QString FLastBarcodeID;
    QColor FStateColor;
    QSet<QString> FGivenUp;
};

// The program's one instance.
TdlgBarcodeHotfolder* dlgBarcodeHotfolder();
// Hides the window when there is one and it is shown; before the project is
// closed or the selection bound or discarded.
void HideBarcodeHotfolder();
// After the pose list changed: a shown window offers the new poses.
void ResetHotfolderPoseList();
