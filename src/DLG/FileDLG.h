#pragma once
// The program's file picker "Dateien öffnen": a folder list with five view
// modes, a picture preview, favourite folders, a history of chosen files in
// the file-name field, a file-type filter, single or multiple selection.
//
// One instance serves every use; each use names its own settings file
// (XMLPersistentFileName), which is read at the start of a run and written
// at its end. A run starts from the form's defaults and takes over what the
// file holds, so no use sees another use's favourites or history; a value
// that cannot be read ends the reading and what was read before it stays.
//
// The caller sets Filter, MultiSelect, EnablePreview, optionally Path, and
// XMLPersistentFileName, runs Execute and reads FileName or FileNameList
// after true.
//
// The listing goes through RtlFileMask (folders first, names sorted as the
// program sorts them) and follows the folder on disk; thumbnails are decoded
// on worker threads, DCT-scaled, and never block the window.
#include "DLG/FotavexDLG.h"
#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <deque>
#include <memory>

class QAbstractItemView;
class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QListView;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeView;

// The entries of one folder for the file picker's views: the subfolders,
// then the files matching the mask; column 0 is the name, then size, type
// and date for the details view.
class TFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TEntry {
        QString Name;
        bool Folder = false;
        int64_t Size = 0;
        QDateTime Modified;
    };

    explicit TFileListModel(QObject* AParent = nullptr);
    ~TFileListModel() override;

    // The folder ("/" at its end) and its listing; empty lists nothing.
    QString Folder() const { return FFolder; }
    void SetFolder(const QString& AFolder);
    // Masks split by ';'; empty shows every file. "*.exe" also takes the
    // files the user may execute.
    QString Mask() const { return FMask; }
    void SetMask(const QString& AMask);
    // Lists the folder again. Rows that stay stay, so the views keep their
    // selection and position while a camera or a copy writes into the folder.
    void Refresh();

    // Thumbnails as decoration of the picture files.
    void SetThumbnails(bool AValue, int ASize = 96);
    bool Thumbnails() const { return FThumbnails; }
    // Loads of thumbnails still to come (queued or running).
    int PendingThumbnails() const { return int(FQueue.size()) + FRunning; }

    const TEntry& Entry(int ARow) const { return FEntries.at(size_t(ARow)); }
    int RowOf(const QString& AName) const;
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    // Renames the entry on disk.
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;

    // A picture that fits ASize, decoded scaled and turned upright; null
    // when it cannot be read. Safe on any thread.
    static QImage LoadScaled(const QString& AFileName, int ASize);
    static bool MatchesFilter(const QString& AFolder, const QString& AName, const QString& AMask);

signals:
    // After every listing (a new folder, a new mask, a change on disk).
    void Listed();

private:
    struct TShared;
    std::vector<TEntry> ReadEntries() const;
    // A listing from scratch: a new folder or a new mask.
    void Relist();
    void Merge(std::vector<TEntry>&& ANew);
    void RequestThumbnail(const QString& AName) const;
    void StartLoads() const;
    void CollectLoads();

    QString FFolder;
    QString FMask;
    std::vector<TEntry> FEntries;
    QFileSystemWatcher* FWatcher = nullptr;
    // A folder being written reports every block; one listing per interval.
    QTimer* FChanged = nullptr;
    bool FThumbnails = false;
    int FThumbSize = 96;
    QIcon FFolderIcon;
    QIcon FFileIcon;
    // Thumbnails by full name; mutable as the views ask for them in data().
    mutable QHash<QString, QImage> FCache;
    mutable QSet<QString> FRequested;
    mutable std::deque<QString> FQueue;
    mutable int FRunning = 0;
    std::shared_ptr<TShared> FShared;
    QTimer* FCollect = nullptr;
    mutable QThreadPool FPool;
};

class TdlgFileDialog : public TdlgFotavex {
    Q_OBJECT
public:
    enum TViewMode { vmIcon, vmSmallIcon, vmList, vmReport, vmThumbs };
    enum TPreviewMode { pmNone, pmPict, pmInfo };

    explicit TdlgFileDialog(QWidget* AOwner = nullptr);
    ~TdlgFileDialog() override;

    QString XMLPersistentFileName() const { return FXMLPersistentFileName; }
    void SetXMLPersistentFileName(const QString& AValue) { FXMLPersistentFileName = AValue; }
    const QStringList& Favorite() const { return FFavorite; }
    // Null empties the list.
    void SetFavorite(const QStringList* AValue);
    const QStringList& History() const { return FHistory; }
    const QStringList& FileNameList() const { return FFileNameList; }
    QString FileName() const { return FFileNameList.isEmpty() ? QString() : FFileNameList.first(); }
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& AValue);
    bool EnablePreview() const { return FEnablePreview; }
    void SetEnablePreview(bool AValue) { FEnablePreview = AValue; }
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool AValue);
    // The list's folder with "/" at its end; empty when it shows none.
    QString Path() const;
    // Opens AValue when it is a folder; empty shows none.
    void SetPath(const QString& AValue);
    TViewMode ViewMode() const { return FViewMode; }
    void SetViewMode(TViewMode AValue);
    TPreviewMode PreviewMode() const { return FPreviewMode; }
    void SetPreviewMode(TPreviewMode AValue);
    // The lab's shell menu on the list: open, rename, to the wastebasket.
    void SetShellContextMenu(bool AValue) { FShellContextMenu = AValue; }
    bool ShellContextMenu() const { return FShellContextMenu; }
    static constexpr int HistoryMax = 10;

    // The list shown for the view mode.
    QAbstractItemView* ShellView() const;
    TFileListModel* Model() const { return FModel; }
    // A caption of the list is being edited.
    bool EditingCaption() const;

    void InitDialog() override;
    void ApplyDialog() override;
    void FinishDialog() override;
    bool CheckDialog() override;
    void done(int AResult) override;
    void updMain() override;
    // OK stays enabled: the close check says why it cannot close.
    void updButtons() override {}
    void updViewMode();
    void updPreview();
    void updFavorites();
    void updFileName();

    void LoadSettings();
    void SaveSettings();
    void AddFavorite();
    void GoToFavorite(const QString& AFolder);
    void RemoveFavorite(const QString& AFolder);
    void ClearFavorites();
    void bViewModeClick();
    void bSelectAllClick();
    void bParentClick();
    // The name of the folder made; empty when none.
    QString bFolderNewClick();
    void cbFileNameCloseUp(int AIndex);
    // Double click or Enter on an item: a folder opens, a file closes with OK.
    void DefaultCommand(int ARow);

    TQLPanel* Shader1 = nullptr;
    QToolButton* bFavorite = nullptr;
    QMenu* pmFavorite = nullptr;
    QComboBox* JamShellCombo1 = nullptr;
    QWidget* Shader2 = nullptr;
    QToolButton* bParent = nullptr;
    QToolButton* bFolderNew = nullptr;
    QToolButton* bViewMode = nullptr;
    QMenu* pmViewMode = nullptr;
    QAction* pmIcon = nullptr;
    QAction* pmSmallIcon = nullptr;
    QAction* pmList = nullptr;
    QAction* pmReport = nullptr;
    QAction* pmThumbnail = nullptr;
    QToolButton* bSelectAll = nullptr;
    QToolButton* bPreviewPict = nullptr;
    QToolButton* bPreviewInfo = nullptr;
    QSplitter* Splitter1 = nullptr;
    QStackedWidget* JamShellList1 = nullptr;
    QListView* lvFiles = nullptr;
    QTreeView* tvFiles = nullptr;
    QStackedWidget* pcPreview = nullptr;
    QWidget* tsPreviewPict = nullptr;
    QWidget* tsPreviewInfo = nullptr;
    QLabel* JamThumbnailImage1 = nullptr;
    QLabel* lFileName = nullptr;
    QComboBox* cbFileName = nullptr;
    QLabel* lFilter = nullptr;
    QComboBox* cbFilter = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void PlaceButtons() override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void SetDefaults();
    void cbFilterChange(int AIndex);
    void SelectionChanged();
    void ShowFolderInCombo();
    void UpdatePreviewPicture();
    void ShellMenu(const QPoint& AGlobalPos);
    QStringList SelectedNames() const;
    void SelectNames(const QStringList& ANames);
    int PreviewWidth() const;
    void SetPreviewWidth(int AValue);

    QString FXMLPersistentFileName;
    TViewMode FViewMode = vmIcon;
    TPreviewMode FPreviewMode = pmPict;
    QStringList FFavorite;
    QStringList FHistory;
    QStringList FFileNameList;
    QString FFilter;
    QStringList FFilterList;
    bool FEnablePreview = false;
    bool FMultiSelect = false;
    bool FShellContextMenu = false;
    int FPreviewWidth = 179;
    TFileListModel* FModel = nullptr;
    QString FPreviewFile;
};

// The program's one instance while the forms exist.
extern TdlgFileDialog* dlgFileDialog;

namespace FileDLG {
// The filters of the program's uses.
QString PictureFilter();        // JPEG and bitmaps
QString ExamplePictureFilter(); // JPEG only
QString ProgramFilter();
// The settings files of the uses, in the user-data folder.
QString PictOpenSettingsFile();
QString FileOpenSettingsFile();
// One file chosen with the program's instance: AFilter, starting in
// AStartFolder (when it exists), settings in ASettingsFile; the preview
// for pictures, none for programs. Empty when nothing was chosen.
QString ChooseFile(const QString& AFilter, const QString& AStartFolder, const QString& ASettingsFile);
// The program's instance; before the forms exist (and in tests that make
// none) one of its own, kept to the end of the program.
TdlgFileDialog& Instance();
}
