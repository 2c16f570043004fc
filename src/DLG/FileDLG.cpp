/*
 * Runs a file-open dialog over a table model that lists one folder, shown by an icon view and a
 * report view that share one selection model. A changed selection starts a short timer, and its
 * end turns the selection into full file names and the text of the name field. OK settles a
 * waiting timer first, then either opens the folder named in the field or passes on to the base
 * dialog. Pictures are decoded in worker threads and collected by timers, so model and widgets are
 * touched in the GUI thread only. Filter, selection mode, path and settings file are set before
 * Execute, as ChooseFile does, because InitDialog builds on them.
 */
#include "DLG/FileDLG.h"
#include "DLG/FormInstance.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/QtFileDialog.h"
#include "QLib/QLib4/Common/QLib4XMLBinding.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlFileMask.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingsFotavexFileDialog.h"
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QRunnable>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <atomic>
#include <utility>

// Instance() prefers this dialog while it is set and asks FormInstance for one otherwise.
TdlgFileDialog* dlgFileDialog = nullptr;

using AppExceptionHandler::Guarded;

namespace {
constexpr int KTopHeight = 33;
constexpr int KBottomHeight = 73;
constexpr int KButtonWidth = 113;
constexpr int KButtonHeight = 28;
constexpr int KListMinimum = 180;
// Bounds both the decoding of the preview picture and the size it is shown at, so a preview panel
// wider than this does not enlarge the picture further.
constexpr int KPreviewSize = 400;
constexpr int KDefaultWidth = 550;
constexpr int KDefaultHeight = 400;
constexpr int KDefaultPreviewWidth = 179;
const QString KNewFolder = QStringLiteral("Neuer Ordner");

// Folders are kept with a closing slash so that folder + name is a full path everywhere. An empty
// folder stays empty: with a slash added, "no folder" would turn into the root.
QString WithSlash(const QString& AFolder)
{
    return AFolder.isEmpty() || AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

// History entries are kept as the shell quoted them.
QString Quoted(const QString& AText)
{
    // Inner quotes are doubled before the outer ones are added, so a"b becomes "a""b" and Dequoted
    // can restore it exactly.
    QString inner = AText;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The reverse of Quoted; text without the outer pair comes back unchanged, so unquoted history
// entries are accepted too. The length test matters for a single quote character, which both
// starts and ends with a quote but encloses nothing.
QString Dequoted(const QString& AText)
{
    if (AText.size() < 2 || !AText.startsWith(QLatin1Char('"')) || !AText.endsWith(QLatin1Char('"')))
        return AText;
    QString inner = AText.mid(1, AText.size() - 2);
    inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return inner;
}

// A caption shown as it is: '&' would otherwise become a hot key.
QString NoHotKey(const QString& AText)
{
    QString t = AText;
    t.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return t;
}

// Decides by the name alone, so it costs no disk access and takes a bare name as well as a full
// path. A file that only pretends to be a picture yields a null image later, in LoadScaled.
bool IsPictureName(const QString& AName)
{
    return RtlFileMask::MatchesMask(AName, QStringLiteral("*.jpg;*.jpeg;*.bmp;*.png;*.tif;*.tiff"));
}

QToolButton* MakeTool(QWidget* AParent, const QString& AName, const QString& AHint, QStyle::StandardPixmap AIcon)
{
    auto* b = new QToolButton(AParent);
    b->setObjectName(AName);
    b->setToolTip(AHint);
    b->setIcon(AParent->style()->standardIcon(AIcon));
    b->setAutoRaise(true);
    b->setFixedSize(28, 26);
    // A click on a tool leaves the focus in the list, so the keyboard goes on working there and
    // updViewMode can hand the focus to the view it switches to.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
}

// ------------------------------------------------------------------ the listing

// What the workers and the window share: the workers only ever touch this,
// so a worker that outlives the model harms nothing.
struct TFileListModel::TShared {
    // Guards Done, which the workers append to and CollectLoads empties.
    QMutex Lock;
    // The full file name with its picture. A null picture reports a failed load and is delivered
    // like any other, since CollectLoads counts the finished workers by these entries.
    std::vector<std::pair<QString, QImage>> Done;
};

TFileListModel::TFileListModel(QObject* AParent)
    : QAbstractTableModel(AParent)
    , FShared(std::make_shared<TShared>())
{
    FWatcher = new QFileSystemWatcher(this);
    FChanged = new QTimer(this);
    FChanged->setSingleShot(true);
    FChanged->setInterval(250);
    connect(FChanged, &QTimer::timeout, this, [this] { Guarded([this] { Refresh(); }); });
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A running timer is not restarted. A folder that changes without pause is therefore still
        // read again about 250 ms after the first change, where a restart would put the refresh
        // off for as long as the changes go on.
        if (!FChanged->isActive())
            FChanged->start();
    });
    FCollect = new QTimer(this);
    // The workers send no signal; this timer looks for their results. StartLoads switches it on
    // while loads are running and CollectLoads stops it after the last one.
    FCollect->setInterval(15);
    connect(FCollect, &QTimer::timeout, this, [this] { Guarded([this] { CollectLoads(); }); });
    // Two decoders keep the disk busy without taking the machine.
    FPool.setMaxThreadCount(std::max(2, std::min(4, QThread::idealThreadCount() / 2)));
    const QFileIconProvider icons;
    FFolderIcon = icons.icon(QFileIconProvider::Folder);
    FFileIcon = icons.icon(QFileIconProvider::File);
}

TFileListModel::~TFileListModel()
{
    // Loads that have not started are dropped, then the running ones are waited for, so at most a
    // few decodes delay the destruction.
    FPool.clear();
    FPool.waitForDone();
}

void TFileListModel::SetFolder(const QString& AFolder)
{
    const QString folder = WithSlash(AFolder);
    // The folder being left must not trigger refreshes of the new one.
    if (!FWatcher->directories().isEmpty())
        FWatcher->removePaths(FWatcher->directories());
    // Has to be set before Relist, because ReadEntries and the thumbnail keys take the folder from
    // here. FRunning is left alone: loads of the old folder are still under way and are counted
    // down when they come back.
    FFolder = folder;
    FQueue.clear();
    FRequested.clear();
    if (!folder.isEmpty())
        FWatcher->addPath(folder);
    Relist();
}

void TFileListModel::SetMask(const QString& AMask)
{
    // An unchanged mask must not relist, since the model reset would throw away the selection and
    // the scroll position.
    if (AMask == FMask)
        return;
    FMask = AMask;
    Relist();
}

bool TFileListModel::MatchesFilter(const QString& AFolder, const QString& AName, const QString& AMask)
{
    // An empty mask accepts every name. That is what SetFilter sets first, and what a description
    // without a mask ends up with.
    if (AMask.trimmed().isEmpty() || RtlFileMask::MatchesMask(AName, AMask))
        return true;
    // Programs here carry no ".exe": the mask means what the user may run.
    const QStringList parts = AMask.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // One "*.exe" among the parts is enough, so "*.jpg;*.exe" takes pictures by name and also any
    // file with the execute permission, such as "convert".
    const bool programs = std::any_of(parts.begin(), parts.end(),
                                      [](const QString& p) { return p.trimmed().compare(u"*.exe", Qt::CaseInsensitive) == 0; });
    if (!programs)
        return false;
    const QFileInfo info(AFolder + AName);
    // A folder often carries the execute permission as well, so the test for a plain file is
    // needed beside it.
    return info.isFile() && info.isExecutable();
}

std::vector<TFileListModel::TEntry> TFileListModel::ReadEntries() const
{
    std::vector<TEntry> entries;
    // No folder, or one that has vanished meanwhile, reads as an empty listing and not as an
    // error.
    if (FFolder.isEmpty() || !QFileInfo(FFolder).isDir())
        return entries;
    // Hidden entries stay out of sight, as in any file dialog.
    using RtlFileMask::lkVisible;
    // Folders are appended before files and nothing is sorted here. Merge walks two such lists
    // side by side and relies on the order of EntryLess, so the names have to arrive in that order
    // from ListFolder.
    for (const QString& name : RtlFileMask::ListFolder(FFolder, QStringLiteral("*"), RtlFileMask::lkFolders | lkVisible)) {
        TEntry e;
        e.Name = name;
        e.Folder = true;
        e.Modified = QFileInfo(FFolder + name).lastModified();
        entries.push_back(e);
    }
    for (const QString& name : RtlFileMask::ListFolder(FFolder, QStringLiteral("*"), RtlFileMask::lkFiles | lkVisible)) {
        // The mask applies to files alone. Folders are listed whatever it says, or the user could
        // not walk through them.
        if (!MatchesFilter(FFolder, name, FMask))
            continue;
        const QFileInfo info(FFolder + name);
        TEntry e;
        e.Name = name;
        e.Size = info.size();
        e.Modified = info.lastModified();
        entries.push_back(e);
    }
    return entries;
}

void TFileListModel::Relist()
{
    // The listing read now covers the change the timer was waiting for. This full reset is for a
    // new folder or mask, where old rows mean nothing; Refresh keeps the rows that stay.
    FChanged->stop();
    beginResetModel();
    FEntries = ReadEntries();
    endResetModel();
    emit Listed();
}

void TFileListModel::Refresh()
{
    FChanged->stop();
    // Merging reports single row changes, so the selection, the current item and the scroll
    // position survive a change on disk, which a model reset would lose.
    Merge(ReadEntries());
    emit Listed();
}

namespace {
// The order of a listing: folders first, then files, each by name.
bool EntryLess(const TFileListModel::TEntry& A, const TFileListModel::TEntry& B)
{
    if (A.Folder != B.Folder)
        return A.Folder;
    return RtlFileMask::NameLess(A.Name, B.Name);
}
}   // namespace

void TFileListModel::Merge(std::vector<TEntry>&& ANew)
{
    // Both lists are in listing order: one walk removes what went, inserts
    // what came (in runs, so that a folder of thousands stays quick) and
    // updates what changed.
    size_t i = 0;
    // i walks the shown rows and j the new list. With a, b, d shown and a, c, d read, a matches, b
    // sorts before c and row 1 is removed, c sorts before d and is inserted at row 1, then d
    // matches.
    size_t j = 0;
    while (i < FEntries.size() || j < ANew.size()) {
        // An old entry that sorts before the next new one can no longer appear in the new list.
        // Once the new list is used up, the whole rest is old.
        const bool oldOnly = j == ANew.size() || (i < FEntries.size() && EntryLess(FEntries[i], ANew[j]));
        if (oldOnly) {
            size_t k = i + 1;
            while (k < FEntries.size() && (j == ANew.size() || EntryLess(FEntries[k], ANew[j])))
                ++k;
            // The views must be told before the vector changes, and the last row is inclusive,
            // hence k - 1. i stays where it is because the next old entry has moved up to it.
            beginRemoveRows(QModelIndex(), int(i), int(k - 1));
            FEntries.erase(FEntries.begin() + qsizetype(i), FEntries.begin() + qsizetype(k));
            endRemoveRows();
            continue;
        }
        const bool newOnly = i == FEntries.size() || EntryLess(ANew[j], FEntries[i]);
        if (newOnly) {
            size_t k = j + 1;
            while (k < ANew.size() && (i == FEntries.size() || EntryLess(ANew[k], FEntries[i])))
                ++k;
            // The run of k - j entries takes the rows from i on: two entries at i = 3 become rows
            // 3 and 4. Afterwards i steps over them, so that it points again at the old entry they
            // were put in front of.
            beginInsertRows(QModelIndex(), int(i), int(i + (k - j) - 1));
            FEntries.insert(FEntries.begin() + qsizetype(i), std::make_move_iterator(ANew.begin() + qsizetype(j)),
                            std::make_move_iterator(ANew.begin() + qsizetype(k)));
            endInsertRows();
            i += k - j;
            j = k;
            continue;
        }
        TEntry& e = FEntries[i];
        // Neither entry sorts before the other here, so they count as the same one. A file
        // replaced by a folder of that name does not get here, as EntryLess tells the two apart;
        // it is removed and inserted.
        if (e.Size != ANew[j].Size || e.Modified != ANew[j].Modified) {
            e.Size = ANew[j].Size;
            e.Modified = ANew[j].Modified;
            // A file still being written gets its picture anew.
            FCache.remove(FFolder + e.Name);
            FRequested.remove(FFolder + e.Name);
            // Follows the removal from the cache, because a view that repaints asks data() for the
            // icon, and only a missing cache entry makes it request a new picture.
            emit dataChanged(index(int(i), 0), index(int(i), 3));
        }
        ++i;
        ++j;
    }
}

void TFileListModel::SetThumbnails(bool AValue, int ASize)
{
    if (AValue == FThumbnails && ASize == FThumbSize)
        return;
    FThumbnails = AValue;
    if (ASize != FThumbSize) {
        FCache.clear();
        FRequested.clear();
    }
    FThumbSize = ASize;
    FQueue.clear();
    // An empty listing has no last row to name. The range covers column 0 alone, the one with an
    // icon.
    if (!FEntries.empty())
        emit dataChanged(index(0, 0), index(int(FEntries.size()) - 1, 0), {Qt::DecorationRole});
}

// Compares exactly, with regard to case, and walks the whole list in the worst case. Rows shift
// with each refresh, so code that waits in between keeps the name and looks the row up again here.
int TFileListModel::RowOf(const QString& AName) const
{
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Name == AName)
            return int(i);
    return -1;
}

int TFileListModel::rowCount(const QModelIndex& AParent) const
{
    // A table has no children. A count for a valid parent would make the tree view believe in rows
    // below each file.
    return AParent.isValid() ? 0 : int(FEntries.size());
}

int TFileListModel::columnCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : 4;
}

QVariant TFileListModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= int(FEntries.size()))
        return {};
    const TEntry& e = FEntries[size_t(AIndex.row())];
    // The edit role gives the same text, so the rename editor opens with the current name.
    if (ARole == Qt::DisplayRole || ARole == Qt::EditRole) {
        switch (AIndex.column()) {
        case 0: return e.Name;
        case 1: return e.Folder ? QString() : QtFileDialog::SizeText(e.Size);
        case 2: return QtFileDialog::TypeText(e.Name, e.Folder);
        case 3: return QtFileDialog::DateText(e.Modified);
        default: return {};
        }
    }
    if (ARole == Qt::DecorationRole && AIndex.column() == 0) {
        if (e.Folder)
            return FFolderIcon;
        // The cache knows three states: a picture is shown, a null picture marks a failed load and
        // leaves the plain icon without another try, and a missing entry requests the load. The
        // plain icon stands in until CollectLoads announces the picture.
        if (FThumbnails && IsPictureName(e.Name)) {
            const QString file = FFolder + e.Name;
            const auto it = FCache.constFind(file);
            if (it != FCache.constEnd() && !it->isNull())
                return *it;
            if (it == FCache.constEnd())
                RequestThumbnail(file);
        }
        return FFileIcon;
    }
    if (ARole == Qt::ToolTipRole)
        return FFolder + e.Name;
    return {};
}

QVariant TFileListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole)
        return {};
    static const char* const names[] = {"Name", "Größe", "Typ", "Geändert am"};
    return ASection >= 0 && ASection < 4 ? QString::fromUtf8(names[ASection]) : QVariant();
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& AIndex) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(AIndex);
    // Only the name can be edited; a commit ends in setData and renames the file.
    if (AIndex.isValid() && AIndex.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TFileListModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole)
{
    if (!AIndex.isValid() || ARole != Qt::EditRole || AIndex.column() != 0)
        return false;
    const QString from = FEntries[size_t(AIndex.row())].Name;
    const QString to = AValue.toString().trimmed();
    // An emptied or unchanged name is a quiet cancel, without a message.
    if (to.isEmpty() || to == from)
        return false;
    bool done = false;
    // A delegate's commit: the refusal is shown, never thrown into the loop.
    Guarded([&] {
        // A slash would move the file to another folder instead of renaming it, and the two dot
        // names stand for folders themselves.
        if (to.contains(QLatin1Char('/')) || to == u"." || to == u"..")
            throw Exception(QStringLiteral("Der Name \"%1\" ist nicht zulässig.").arg(to));
        if (QFileInfo::exists(FFolder + to))
            throw Exception(QStringLiteral("\"%1\" existiert bereits.").arg(to));
        if (!QDir(FFolder).rename(from, to))
            throw Exception(QStringLiteral("\"%1\" kann nicht in \"%2\" umbenannt werden.").arg(from, to));
        done = true;
    });
    // The row still holds the old name at this point. The refresh may remove and insert rows, so
    // it waits until the view has finished its commit and control is back in the event loop.
    if (done)
        QTimer::singleShot(0, this, [this] { Guarded([this] { Refresh(); }); });
    return done;
}

// Runs in worker threads, hence QImage and not QPixmap, and uses nothing of the model. The picture
// fits a square of ASize: 4000 × 3000 with 96 gives 96 × 72. Smaller pictures are not enlarged,
// and an unreadable file gives a null image.
QImage TFileListModel::LoadScaled(const QString& AFileName, int ASize)
{
    QImageReader reader(AFileName);
    reader.setAutoTransform(true);
    // The size comes from the header, before the picture is decoded. It does not yet include the
    // rotation of the auto transform, which does no harm here because the limit is a square.
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > ASize || full.height() > ASize))
        // The JPEG reader decodes at 1/2..1/8 of the size straight away.
        reader.setScaledSize(full.scaled(ASize, ASize, Qt::KeepAspectRatio));
    QImage img = reader.read();
    if (img.isNull())
        return img;
    // Catches the formats whose reader could not tell the size beforehand, so that the limit holds
    // for them too.
    if (img.width() > ASize || img.height() > ASize)
        img = img.scaled(ASize, ASize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img;
}

void TFileListModel::RequestThumbnail(const QString& AName) const
{
    // data() asks at every repaint; without this check one visible file would be queued again and
    // again while it loads.
    if (FRequested.contains(AName))
        return;
    FRequested.insert(AName);
    // The newest need first: what the user scrolled to. What was scrolled
    // past long ago is dropped; it is asked for again when it shows.
    FQueue.push_back(AName);
    // The front holds the oldest wishes. A dropped name must leave FRequested as well, or the
    // check above would refuse it when it scrolls back into view.
    while (FQueue.size() > 256) {
        FRequested.remove(FQueue.front());
        FQueue.pop_front();
    }
    StartLoads();
}

void TFileListModel::StartLoads() const
{
    // No more loads are handed out than the pool has threads. The rest waits in FQueue, where the
    // newest can still overtake; inside the pool the order would be fixed.
    while (!FQueue.empty() && FRunning < FPool.maxThreadCount()) {
        const QString file = FQueue.back();
        FQueue.pop_back();
        ++FRunning;
        std::shared_ptr<TShared> shared = FShared;
        const int size = FThumbSize;
        // Everything the worker needs is captured by value. FThumbSize and the queue belong to the
        // GUI thread and must not be read from here.
        FPool.start([shared, file, size] {
            QImage img;
            // An exception must not leave the worker, and the entry in Done must follow even then:
            // without it FRunning would never go down and one loading place would be lost for
            // good.
            try {
                img = LoadScaled(file, size);
            } catch (...) {
            }
            QMutexLocker lock(&shared->Lock);
            shared->Done.emplace_back(file, img);
        });
    }
    if (FRunning > 0 && !FCollect->isActive())
        FCollect->start();
}

void TFileListModel::CollectLoads()
{
    std::vector<std::pair<QString, QImage>> done;
    {
        QMutexLocker lock(&FShared->Lock);
        // Swapping takes the results out in one step, so the lock is not held while the views are
        // told and no worker has to wait for them.
        done.swap(FShared->Done);
    }
    // A small cache: a folder of thousands keeps what was seen last.
    if (FCache.size() > 2000)
        FCache.clear();
    for (auto& [file, img] : done) {
        --FRunning;
        FCache.insert(file, img);
        // A late result of a folder left meanwhile is cached under its full name but has no row to
        // repaint.
        if (!file.startsWith(FFolder))
            continue;
        const int row = RowOf(file.mid(FFolder.size()));
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
    }
    // Finished loads have freed places, so the next wishes start before the test whether anything
    // is left to wait for.
    StartLoads();
    if (FRunning <= 0 && FQueue.empty())
        FCollect->stop();
}

// ------------------------------------------------------------------ the dialog

TdlgFileDialog::TdlgFileDialog(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgFileDialog"));
    setWindowTitle(QStringLiteral("Dateien öffnen"));
    setSizeGripEnabled(true);
    FModel = new TFileListModel(this);

    auto* column = new QVBoxLayout(Client());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Shader1 = new TQLPanel(Client());
    Shader1->setObjectName(QStringLiteral("Shader1"));
    SetFotavexGradient(Shader1, true);
    Shader1->setFixedHeight(KTopHeight);
    auto* top = new QHBoxLayout(Shader1);
    top->setContentsMargins(4, 3, 4, 3);
    top->setSpacing(4);
    bFavorite = new QToolButton(Shader1);
    bFavorite->setObjectName(QStringLiteral("bFavorite"));
    bFavorite->setText(QStringLiteral("Favoriten"));
    bFavorite->setIcon(style()->standardIcon(QStyle::SP_DirLinkIcon));
    bFavorite->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bFavorite->setFocusPolicy(Qt::NoFocus);
    bFavorite->setAutoRaise(true);
    pmFavorite = new QMenu(this);
    pmFavorite->setObjectName(QStringLiteral("pmFavorite"));
    top->addWidget(bFavorite);
    JamShellCombo1 = new QComboBox(Shader1);
    JamShellCombo1->setObjectName(QStringLiteral("JamShellCombo1"));
    JamShellCombo1->setEditable(true);
    JamShellCombo1->setInsertPolicy(QComboBox::NoInsert);
    // Also limits how many parent folders ShowFolderInCombo lists.
    JamShellCombo1->setMaxCount(20);
    JamShellCombo1->setCompleter(nullptr);
    JamShellCombo1->lineEdit()->installEventFilter(this);
    top->addWidget(JamShellCombo1, 1);
    Shader2 = new QWidget(Shader1);
    Shader2->setObjectName(QStringLiteral("Shader2"));
    auto* tools = new QHBoxLayout(Shader2);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(1);
    bParent = MakeTool(Shader2, QStringLiteral("bParent"), QStringLiteral("Übergeordneter Ordner"), QStyle::SP_FileDialogToParent);
    bFolderNew = MakeTool(Shader2, QStringLiteral("bFolderNew"), QStringLiteral("Neuen Ordner erstellen"),
                          QStyle::SP_FileDialogNewFolder);
    bViewMode = MakeTool(Shader2, QStringLiteral("bViewMode"), QStringLiteral("Ansicht"), QStyle::SP_FileDialogListView);
    bViewMode->setFixedSize(40, 26);
    pmViewMode = new QMenu(this);
    pmViewMode->setObjectName(QStringLiteral("pmViewMode"));
    // The group is exclusive: checking the action of the current mode in updViewMode unchecks the
    // one before.
    auto* modes = new QActionGroup(pmViewMode);
    auto addMode = [&](const QString& AName, const QString& ACaption, TViewMode AMode) {
        QAction* a = pmViewMode->addAction(ACaption);
        a->setObjectName(AName);
        a->setCheckable(true);
        modes->addAction(a);
        connect(a, &QAction::triggered, this, [this, AMode] { Guarded([this, AMode] { SetViewMode(AMode); }); });
        return a;
    };
    pmIcon = addMode(QStringLiteral("pmIcon"), QStringLiteral("Große Symbole"), vmIcon);
    pmSmallIcon = addMode(QStringLiteral("pmSmallIcon"), QStringLiteral("Kleine Symbole"), vmSmallIcon);
    pmList = addMode(QStringLiteral("pmList"), QStringLiteral("Liste"), vmList);
    pmReport = addMode(QStringLiteral("pmReport"), QStringLiteral("Details"), vmReport);
    pmThumbnail = addMode(QStringLiteral("pmThumbnail"), QStringLiteral("Miniaturansicht"), vmThumbs);
    bViewMode->setMenu(pmViewMode);
    // The button itself steps to the next mode through bViewModeClick; its arrow opens the menu.
    bViewMode->setPopupMode(QToolButton::MenuButtonPopup);
    connect(pmViewMode, &QMenu::aboutToShow, this, [this] { Guarded([this] { updViewMode(); }); });
    bSelectAll = MakeTool(Shader2, QStringLiteral("bSelectAll"), QStringLiteral("Alle Dateien auswählen"),
                          QStyle::SP_DialogApplyButton);
    bPreviewPict = MakeTool(Shader2, QStringLiteral("bPreviewPict"), QStringLiteral("Vorschau"), QStyle::SP_FileDialogContentsView);
    bPreviewPict->setCheckable(true);
    bPreviewInfo = MakeTool(Shader2, QStringLiteral("bPreviewInfo"), QStringLiteral("Bild Parameter"), QStyle::SP_FileDialogInfoView);
    bPreviewInfo->setCheckable(true);
    bPreviewInfo->hide();
    for (QToolButton* b : {bParent, bFolderNew, bViewMode, bSelectAll, bPreviewPict, bPreviewInfo})
        tools->addWidget(b);
    top->addWidget(Shader2);
    column->addWidget(Shader1);

    Splitter1 = new QSplitter(Qt::Horizontal, Client());
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    JamShellList1 = new QStackedWidget(Splitter1);
    JamShellList1->setObjectName(QStringLiteral("JamShellList1"));
    JamShellList1->setMinimumWidth(KListMinimum);
    lvFiles = new QListView(JamShellList1);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setModel(FModel);
    // Sizes from one item: no thumbnail is read to lay out the list.
    lvFiles->setUniformItemSizes(true);
    lvFiles->setResizeMode(QListView::Adjust);
    lvFiles->setEditTriggers(QAbstractItemView::EditKeyPressed);
    lvFiles->setWordWrap(true);
    tvFiles = new QTreeView(JamShellList1);
    tvFiles->setObjectName(QStringLiteral("tvFiles"));
    tvFiles->setModel(FModel);
    // One selection for both views. It survives a change of the view, the handlers below connect
    // to it once, and code may read it from lvFiles even while the report is shown.
    tvFiles->setSelectionModel(lvFiles->selectionModel());
    tvFiles->setRootIsDecorated(false);
    tvFiles->setUniformRowHeights(true);
    tvFiles->setItemsExpandable(false);
    tvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvFiles->setEditTriggers(QAbstractItemView::EditKeyPressed);
    tvFiles->header()->setStretchLastSection(false);
    tvFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The other columns as wide as their texts, so the names keep the room.
    for (int c = 1; c < 4; ++c)
        tvFiles->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    JamShellList1->addWidget(lvFiles);
    JamShellList1->addWidget(tvFiles);
    // Both views get the same handlers. The context menu passes on the view it was opened in,
    // since the position is relative to that view's viewport.
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(lvFiles), static_cast<QAbstractItemView*>(tvFiles)}) {
        v->installEventFilter(this);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& AIndex) { Guarded([this, AIndex] { DefaultCommand(AIndex.row()); }); });
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& APos) {
            Guarded([this, v, APos] { ShellMenu(v->viewport()->mapToGlobal(APos)); });
        });
    }
    pcPreview = new QStackedWidget(Splitter1);
    pcPreview->setObjectName(QStringLiteral("pcPreview"));
    tsPreviewPict = new QWidget(pcPreview);
    tsPreviewPict->setObjectName(QStringLiteral("tsPreviewPict"));
    auto* pict = new QVBoxLayout(tsPreviewPict);
    pict->setContentsMargins(4, 4, 4, 4);
    JamThumbnailImage1 = new QLabel(tsPreviewPict);
    JamThumbnailImage1->setObjectName(QStringLiteral("JamThumbnailImage1"));
    JamThumbnailImage1->setAlignment(Qt::AlignCenter);
    JamThumbnailImage1->setMinimumSize(60, 60);
    // The picture must not decide the size of its label, or a large preview would push the
    // splitter and the window apart.
    JamThumbnailImage1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pict->addWidget(JamThumbnailImage1);
    tsPreviewInfo = new QWidget(pcPreview);
    tsPreviewInfo->setObjectName(QStringLiteral("tsPreviewInfo"));
    pcPreview->addWidget(tsPreviewPict);
    pcPreview->addWidget(tsPreviewInfo);
    Splitter1->addWidget(JamShellList1);
    Splitter1->addWidget(pcPreview);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // Remembers the width the user dragged to, so that a preview hidden and shown again comes back
    // as wide.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        if (!pcPreview->isHidden())
            FPreviewWidth = pcPreview->width();
    });
    column->addWidget(Splitter1, 1);

    pBottom->setFixedHeight(KBottomHeight);
    lFileName = new QLabel(QStringLiteral("Dateiname"), pBottom);
    lFileName->setObjectName(QStringLiteral("lFileName"));
    cbFileName = new QComboBox(pBottom);
    cbFileName->setObjectName(QStringLiteral("cbFileName"));
    cbFileName->setEditable(true);
    cbFileName->setInsertPolicy(QComboBox::NoInsert);
    // A typed name is never completed to a history entry behind the user's back.
    cbFileName->setCompleter(nullptr);
    cbFileName->lineEdit()->installEventFilter(this);
    lFilter = new QLabel(QStringLiteral("Dateityp"), pBottom);
    lFilter->setObjectName(QStringLiteral("lFilter"));
    cbFilter = new QComboBox(pBottom);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    lFileName->setBuddy(cbFileName);
    lFilter->setBuddy(cbFilter);
    bOK->resize(KButtonWidth, KButtonHeight);
    bCancel->resize(KButtonWidth, KButtonHeight);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer starts anew with each change of the selection, so dragging over many files
    // rebuilds the names once, 100 ms after the last change.
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Upd(&TdlgFileDialog::updFileName); }); });
    // What the user types wins over a selection still waiting to be shown.
    connect(cbFileName->lineEdit(), &QLineEdit::textEdited, Timer1, &QTimer::stop);

    connect(bFavorite, &QToolButton::clicked, this, [this] {
        Guarded([this] { pmFavorite->popup(bFavorite->mapToGlobal(bFavorite->rect().bottomLeft())); });
    });
    connect(bParent, &QToolButton::clicked, this, [this] { Guarded([this] { bParentClick(); }); });
    connect(bFolderNew, &QToolButton::clicked, this, [this] { Guarded([this] { bFolderNewClick(); }); });
    connect(bViewMode, &QToolButton::clicked, this, [this] { Guarded([this] { bViewModeClick(); }); });
    connect(bSelectAll, &QToolButton::clicked, this, [this] { Guarded([this] { bSelectAllClick(); }); });
    // clicked brings the new state of the button: released means no preview at all. updPreview
    // then sets both buttons from the mode, which keeps them from being down together.
    connect(bPreviewPict, &QToolButton::clicked, this,
            [this](bool ADown) { Guarded([this, ADown] { SetPreviewMode(ADown ? pmPict : pmNone); }); });
    connect(bPreviewInfo, &QToolButton::clicked, this,
            [this](bool ADown) { Guarded([this, ADown] { SetPreviewMode(ADown ? pmInfo : pmNone); }); });
    connect(cbFilter, &QComboBox::currentIndexChanged, this, [this](int AIndex) { Guarded([this, AIndex] { cbFilterChange(AIndex); }); });
    connect(cbFileName, &QComboBox::activated, this, [this](int AIndex) { Guarded([this, AIndex] { cbFileNameCloseUp(AIndex); }); });
    connect(JamShellCombo1, &QComboBox::activated, this,
            [this](int AIndex) { Guarded([this, AIndex] { SetPath(JamShellCombo1->itemText(AIndex)); }); });
    connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Guarded([this] { SelectionChanged(); }); });
    connect(lvFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { Guarded([this] { UpdatePreviewPicture(); }); });
    connect(FModel, &TFileListModel::Listed, this, [this] { Guarded([this] { ShowFolderInCombo(); }); });

    RegisterUpd(&TdlgFileDialog::updViewMode, 0);
    RegisterUpd(&TdlgFileDialog::updPreview, 0);
    RegisterUpd(&TdlgFileDialog::updFavorites, 0);
    RegisterUpd(&TdlgFileDialog::updFileName, 0);

    setMinimumSize(500, 400);
    SetDefaults();
    PlaceButtons();
}

TdlgFileDialog::~TdlgFileDialog()
{
    // The selection model must not call into a half-destroyed dialog.
    lvFiles->selectionModel()->disconnect(this);
    FModel->disconnect(this);
    Timer1->stop();
}

// Empties favorites and history as well, so between two runs these live in the settings file
// alone; a run without one starts with none.
void TdlgFileDialog::SetDefaults()
{
    resize(KDefaultWidth, KDefaultHeight);
    FViewMode = vmIcon;
    FPreviewMode = pmPict;
    FPreviewWidth = KDefaultPreviewWidth;
    FFavorite.clear();
    FHistory.clear();
}

void TdlgFileDialog::PlaceButtons()
{
    // Nothing can be placed before the constructor has created the controls of the bottom bar.
    if (!lFileName)
        return;
    const int w = pBottom->width();
    // With a bar 550 wide the buttons start at 550 - 7 - 113 = 430, and the combo boxes get 430 -
    // 12 - 68 = 350. The second button lies at 8 + 28 + 5 = 41 and ends at 69, within the bar's
    // 73.
    const int right = w - 7 - KButtonWidth;
    bOK->move(right, 8);
    bCancel->move(right, 8 + KButtonHeight + 5);
    const int labelWidth = 60;
    const int left = 8 + labelWidth;
    const int comboWidth = std::max(100, right - 12 - left);
    lFileName->setGeometry(8, 10, labelWidth, 22);
    cbFileName->setGeometry(left, 10, comboWidth, 24);
    lFilter->setGeometry(8, 41, labelWidth, 22);
    cbFilter->setGeometry(left, 41, comboWidth, 24);
}

void TdlgFileDialog::resizeEvent(QResizeEvent* AEvent)
{
    TdlgFotavex::resizeEvent(AEvent);
    PlaceButtons();
}

// ------------------------------------------------------------------ properties

void TdlgFileDialog::SetFavorite(const QStringList* AValue)
{
    FFavorite = AValue ? *AValue : QStringList();
    Upd(&TdlgFileDialog::updFavorites);
}

void TdlgFileDialog::SetFilter(const QString& AValue)
{
    FFilter = AValue;
    FModel->SetMask(QString());
    // Clearing and filling the box changes its current index while FFilterList is only half built.
    // The signal is held back and cbFilterChange is called once by hand when both lists match.
    const QSignalBlocker block(cbFilter);
    cbFilter->clear();
    FFilterList.clear();
    const QStringList parts = AValue.split(QLatin1Char('|'));
    // Descriptions and masks alternate: "Bilder|*.jpg|Alle|*" gives two entries with the masks
    // "*.jpg" and "*". An empty text still splits into one empty part, which the last condition
    // keeps out of the box.
    for (int i = 0; i + 1 <= parts.size() && !AValue.isEmpty(); i += 2) {
        cbFilter->addItem(parts[i]);
        // An odd count leaves the last description without a mask.
        FFilterList << (i + 1 < parts.size() ? parts[i + 1] : QString());
    }
    if (cbFilter->count() > 0) {
        cbFilter->setCurrentIndex(0);
        cbFilterChange(0);
    }
}

void TdlgFileDialog::cbFilterChange(int AIndex)
{
    // An index outside the list, such as -1 for no choice, means no mask, and all files are shown.
    FModel->SetMask(AIndex >= 0 && AIndex < FFilterList.size() ? FFilterList[AIndex] : QString());
}

void TdlgFileDialog::SetMultiSelect(bool AValue)
{
    FMultiSelect = AValue;
    const auto mode = AValue ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    lvFiles->setSelectionMode(mode);
    tvFiles->setSelectionMode(mode);
    Upd(&TdlgFileDialog::updMain);
}

QString TdlgFileDialog::Path() const
{
    return FModel->Folder();
}

void TdlgFileDialog::SetPath(const QString& AValue)
{
    if (AValue.isEmpty()) {
        FModel->SetFolder(QString());
    } else {
        const QString folder = RtlFileMask::FindPathCaseInsensitive(QDir::cleanPath(AValue));
        // A folder that does not exist leaves path, listing and selection as they were, without a
        // message. InitDialog counts on this when it looks for a fallback.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return;
        FModel->SetFolder(QDir(folder).absolutePath());
    }
    lvFiles->selectionModel()->clear();
    // Clearing the selection may have started the timer. The names are refreshed right below, so
    // the delayed pass has nothing left to do.
    Timer1->stop();
    Upd(&TdlgFileDialog::updFileName);
}

void TdlgFileDialog::SetViewMode(TViewMode AValue)
{
    FViewMode = AValue;
    Upd(&TdlgFileDialog::updViewMode);
}

void TdlgFileDialog::SetPreviewMode(TPreviewMode AValue)
{
    FPreviewMode = AValue;
    Upd(&TdlgFileDialog::updPreview);
}

QAbstractItemView* TdlgFileDialog::ShellView() const
{
    // The tree serves the report alone; the other modes are settings of the one list view.
    return FViewMode == vmReport ? static_cast<QAbstractItemView*>(tvFiles) : static_cast<QAbstractItemView*>(lvFiles);
}

namespace {
// The views tell whether an editor is open only to their own kind.
struct TViewState : QAbstractItemView {
    static bool Editing(const QAbstractItemView* AView)
    {
        // state() is protected in QAbstractItemView. Naming it through a derived class is allowed
        // and yields a pointer to the base's member, so it can be called on a view of any kind
        // without a cast.
        return (AView->*(&TViewState::state))() == EditingState;
    }
};
}

bool TdlgFileDialog::EditingCaption() const
{
    return TViewState::Editing(lvFiles) || TViewState::Editing(tvFiles);
}

int TdlgFileDialog::PreviewWidth() const
{
    // A hidden panel's own width says nothing useful, so the remembered one counts then.
    return pcPreview->isHidden() ? FPreviewWidth : pcPreview->width();
}

void TdlgFileDialog::SetPreviewWidth(int AValue)
{
    FPreviewWidth = std::max(0, AValue);
}

// ------------------------------------------------------------------ the run

void TdlgFileDialog::InitDialog()
{
    TdlgFotavex::InitDialog();
    LoadSettings();
    // The order of the start folders: the path set by the caller, then the first favorite, which
    // LoadSettings opens when no path is set, then the home folder.
    if (Path().isEmpty())
        SetPath(QDir::homePath());
    cbFileName->clear();
    for (const QString& h : FHistory)
        cbFileName->addItem(Dequoted(h));
    // The first entry added to an empty combo box becomes its current one. Without the reset the
    // dialog would open with the last used name in the field.
    cbFileName->setCurrentIndex(-1);
    cbFileName->setEditText(QString());
    bPreviewPict->setVisible(FEnablePreview);
    if (!FEnablePreview)
        FPreviewMode = pmNone;
    // The files of the previous run were kept for the caller after FinishDialog; from here on they
    // no longer count.
    FFileNameList.clear();
    Upd(&TdlgFileDialog::updMain);
}

void TdlgFileDialog::LoadSettings()
{
    // Every use starts from the defaults, never from the previous use.
    SetDefaults();
    if (FXMLPersistentFileName.isEmpty() || !QFileInfo::exists(FXMLPersistentFileName))
        return;
    QLib4XMLBinding::Guarded([this] {
        TXMLFileDialog doc = SettingsFotavexFileDialog::LoadFileDialog(FXMLPersistentFileName);
        const TXMLView view = doc.ViewNode();
        const int w = view.Width();
        const int h = view.Height();
        // A stored size below the minimum is raised to it.
        resize(std::max(w, minimumWidth()), std::max(h, minimumHeight()));
        const int mode = view.Mode();
        // Checked before the cast, as updViewMode indexes an array with the mode. The exception
        // ends the reading: the size already applied stays, while mode, preview, favorites and
        // history keep their defaults.
        if (mode < vmIcon || mode > vmThumbs)
            throw EConvertError(QStringLiteral("Ansicht %1 unbekannt").arg(mode));
        FViewMode = TViewMode(mode);
        const int preview = view.PreviewMode();
        if (preview < pmNone || preview > pmInfo)
            throw EConvertError(QStringLiteral("Vorschau %1 unbekannt").arg(preview));
        FPreviewMode = TPreviewMode(preview);
        SetPreviewWidth(view.PreviewWidth());
        const TXMLFavoriteList favorites = doc.FavoriteListNode();
        for (int i = 0; i < favorites.Count(); ++i)
            FFavorite << favorites.Items(i);
        if (Path().isEmpty() && !FFavorite.isEmpty())
            SetPath(FFavorite.first());
        const TXMLHistoryList history = doc.HistoryListNode();
        // A longer list in the file is cut at HistoryMax, the same limit ApplyDialog keeps.
        for (int i = 0; i < history.Count() && FHistory.size() < HistoryMax; ++i)
            FHistory << history.Items(i);
    });
}

void TdlgFileDialog::SaveSettings()
{
    if (FXMLPersistentFileName.isEmpty())
        return;
    // Settings that cannot be written are not worth an error in the user's way.
    try {
        TXMLFileDialog doc = SettingsFotavexFileDialog::NewFileDialog();
        TXMLView view = doc.View();
        view.SetWidth(width());
        view.SetHeight(height());
        view.SetMode(FViewMode);
        view.SetPreviewMode(FPreviewMode);
        // Taken through PreviewWidth and not from the panel, so a hidden preview keeps its last
        // width in the file.
        view.SetPreviewWidth(PreviewWidth());
        TXMLFavoriteList favorites = doc.FavoriteList();
        favorites.Clear();
        for (const QString& f : FFavorite)
            favorites.Add(QLib4XMLBinding::XmlSafeText(f));
        TXMLHistoryList history = doc.HistoryList();
        history.Clear();
        for (const QString& h : FHistory)
            history.Add(QLib4XMLBinding::XmlSafeText(h));
        SettingsFotavexFileDialog::SaveFileDialog(doc, FXMLPersistentFileName);
    } catch (...) {
    }
}

void TdlgFileDialog::done(int AResult)
{
    if (AResult == mrOk) {
        // A selection made just now counts, not the one of 100 ms ago.
        if (Timer1->isActive()) {
            // updFileName is called directly here, because the names must be in place before the
            // dialog is checked and closed.
            Timer1->stop();
            updFileName();
        }
        // A typed folder opens instead of closing.
        const QString text = cbFileName->currentText().trimmed();
        if (!text.isEmpty()) {
            // Returning without the base's done keeps the dialog open. A selected folder takes the
            // same way: its name stands in the field, so OK on "Bilder" finds Path() + "Bilder" to
            // be a folder and opens it.
            if (QDir::isAbsolutePath(text) && QFileInfo(text).isDir()) {
                SetPath(text);
                return;
            }
            if (!Path().isEmpty() && QFileInfo(Path() + text).isDir()) {
                SetPath(Path() + text);
                return;
            }
        }
    }
    TdlgFotavex::done(AResult);
}

bool TdlgFileDialog::CheckDialog()
{
    // The empty list has to be refused explicitly, since all_of is true for it. Testing each name
    // on disk also refuses selected folders and files deleted since they were selected.
    if (!TdlgFotavex::CheckDialog() || FFileNameList.isEmpty())
        return false;
    return std::all_of(FFileNameList.begin(), FFileNameList.end(), [](const QString& f) { return QFileInfo(f).isFile(); });
}

void TdlgFileDialog::ApplyDialog()
{
    // With several files allowed the folder is remembered, otherwise the file itself.
    // cbFileNameCloseUp tells the two apart by the closing slash.
    const QString entry = Quoted(FMultiSelect ? Path() : FileName());
    // Removing an equal entry first moves a repeated choice to the top and keeps the list free of
    // duplicates.
    FHistory.removeAll(entry);
    FHistory.insert(0, entry);
    while (FHistory.size() > HistoryMax)
        FHistory.removeLast();
    TdlgFotavex::ApplyDialog();
}

void TdlgFileDialog::FinishDialog()
{
    TdlgFotavex::FinishDialog();
    SaveSettings();
    // The caller reads the chosen files after the run: emptying the list
    // must not empty them.
    {
        // Held back, the selection's signals cannot start Timer1, whose pass would rebuild
        // FFileNameList from the empty selection.
        const QSignalBlocker block(lvFiles->selectionModel());
        FModel->SetFolder(QString());
        lvFiles->selectionModel()->clear();
    }
    Timer1->stop();
    // A preview still being decoded compares its file with this name and drops its picture when
    // they differ.
    FPreviewFile.clear();
    JamThumbnailImage1->clear();
}

// ------------------------------------------------------------------ refresh steps

void TdlgFileDialog::updMain()
{
    TdlgFotavex::updMain();
    bSelectAll->setVisible(FMultiSelect);
    Upd(&TdlgFileDialog::updViewMode, &TdlgFileDialog::updPreview, &TdlgFileDialog::updFavorites);
}

void TdlgFileDialog::updViewMode()
{
    QAbstractItemView* before = JamShellList1->currentWidget() == tvFiles ? static_cast<QAbstractItemView*>(tvFiles)
                                                                            : static_cast<QAbstractItemView*>(lvFiles);
    // Has to be read before the pages change, because a view that gets hidden loses the focus.
    const bool hadFocus = before->hasFocus();
    FModel->SetThumbnails(FViewMode == vmThumbs);
    switch (FViewMode) {
    case vmIcon:
    case vmThumbs: {
        const int size = FViewMode == vmThumbs ? 96 : 32;
        lvFiles->setViewMode(QListView::IconMode);
        lvFiles->setFlow(QListView::LeftToRight);
        lvFiles->setWrapping(true);
        lvFiles->setIconSize(QSize(size, size));
        // The grid leaves room for the caption around the icon: 76 × 72 for icons of 32 and 140 ×
        // 136 for thumbnails of 96.
        lvFiles->setGridSize(QSize(size + 44, size + 40));
        // Icon mode lets the user drag items about by default; Static keeps them in the order of
        // the listing.
        lvFiles->setMovement(QListView::Static);
        break;
    }
    case vmSmallIcon:
        lvFiles->setViewMode(QListView::ListMode);
        lvFiles->setFlow(QListView::LeftToRight);
        lvFiles->setWrapping(true);
        lvFiles->setIconSize(QSize(16, 16));
        lvFiles->setGridSize(QSize(160, 22));
        break;
    case vmList:
        lvFiles->setViewMode(QListView::ListMode);
        lvFiles->setFlow(QListView::TopToBottom);
        lvFiles->setWrapping(true);
        lvFiles->setIconSize(QSize(16, 16));
        // An empty size switches the grid off that another mode may have left, so each column
        // follows the length of its names.
        lvFiles->setGridSize(QSize());
        break;
    case vmReport: break;
    }
    JamShellList1->setCurrentWidget(ShellView());
    if (hadFocus)
        ShellView()->setFocus();
    QAction* items[] = {pmIcon, pmSmallIcon, pmList, pmReport, pmThumbnail};
    // The mode is the index, so the array has to list the actions in the order of the TViewMode
    // values.
    items[FViewMode]->setChecked(true);
}

void TdlgFileDialog::updPreview()
{
    const bool shown = FPreviewMode != pmNone;
    // The width must be taken before the panel is hidden in the next step.
    if (!shown && !pcPreview->isHidden())
        FPreviewWidth = pcPreview->width();
    pcPreview->setVisible(shown);
    pcPreview->setCurrentWidget(FPreviewMode == pmInfo ? tsPreviewInfo : tsPreviewPict);
    JamThumbnailImage1->setEnabled(FPreviewMode == pmPict);
    bPreviewPict->setChecked(FPreviewMode == pmPict);
    bPreviewInfo->setChecked(FPreviewMode == pmInfo);
    if (shown) {
        // Before the first show the splitter has no width of its own yet.
        const int client = isVisible() ? Splitter1->width() : width();
        int w = FPreviewWidth;
        // The list must keep some room. In a window 550 wide a width of 179 stays as it is, while
        // 600 is more than 500 and becomes 550 / 3 = 183.
        if (w > client - 50)
            w = client / 3;
        FPreviewWidth = w;
        Splitter1->setSizes({std::max(KListMinimum, client - w), w});
    }
    // Comes last, since it depends on the mode and on whether the panel is shown.
    UpdatePreviewPicture();
}

void TdlgFileDialog::updFavorites()
{
    // The menu is built anew after each change of the list. The actions hold their folder by
    // value, so they stay right when FFavorite changes under them.
    pmFavorite->clear();
    for (const QString& f : FFavorite) {
        QAction* a = pmFavorite->addAction(NoHotKey(f));
        a->setData(f);
        connect(a, &QAction::triggered, this, [this, f] { Guarded([this, f] { GoToFavorite(f); }); });
    }
    if (!FFavorite.isEmpty())
        pmFavorite->addSeparator();
    QAction* add = pmFavorite->addAction(QStringLiteral("Hinzufügen"));
    connect(add, &QAction::triggered, this, [this] { Guarded([this] { AddFavorite(); }); });
    if (FFavorite.isEmpty())
        return;
    QMenu* remove = pmFavorite->addMenu(QStringLiteral("Entfernen"));
    for (const QString& f : FFavorite) {
        QAction* a = remove->addAction(NoHotKey(f));
        a->setData(f);
        connect(a, &QAction::triggered, this, [this, f] { Guarded([this, f] { RemoveFavorite(f); }); });
    }
    QAction* all = pmFavorite->addAction(QStringLiteral("Alle Entfernen"));
    connect(all, &QAction::triggered, this, [this] { Guarded([this] { ClearFavorites(); }); });
}

void TdlgFileDialog::updFileName()
{
    const QStringList names = SelectedNames();
    // Names and text come from the same selection, in listing order, and replace what was there.
    // Selected folders are included; CheckDialog sorts them out.
    FFileNameList.clear();
    for (const QString& n : names)
        FFileNameList << Path() + n;
    cbFileName->setEditText(names.join(QStringLiteral("; ")));
}

// ------------------------------------------------------------------ handlers

void TdlgFileDialog::AddFavorite()
{
    if (Path().isEmpty())
        return;
    FFavorite.insert(0, Path());
    Upd(&TdlgFileDialog::updFavorites);
}

void TdlgFileDialog::GoToFavorite(const QString& AFolder)
{
    // AFolder must not be a reference into FFavorite, as the entry is removed before it is
    // inserted again; the menu passes its own copy. The folder used last moves to the front, and
    // the first favorite is also the start folder when none is given.
    SetPath(AFolder);
    FFavorite.removeOne(AFolder);
    FFavorite.insert(0, AFolder);
    Upd(&TdlgFileDialog::updFavorites);
}

void TdlgFileDialog::RemoveFavorite(const QString& AFolder)
{
    FFavorite.removeOne(AFolder);
    Upd(&TdlgFileDialog::updFavorites);
}

void TdlgFileDialog::ClearFavorites()
{
    FFavorite.clear();
    Upd(&TdlgFileDialog::updFavorites);
}

void TdlgFileDialog::bViewModeClick()
{
    // Steps through the modes in the order of their values and returns from the last, vmThumbs, to
    // the first.
    SetViewMode(TViewMode((FViewMode + 1) % (vmThumbs + 1)));
}

void TdlgFileDialog::bSelectAllClick()
{
    ShellView()->selectAll();
}

void TdlgFileDialog::bParentClick()
{
    const QString path = Path();
    if (path.isEmpty() || path == u"/")
        return;
    // The name is taken before the path changes, so that the folder can be found again among the
    // entries of its parent.
    const QString child = QDir(path).dirName();
    QDir up(path);
    if (!up.cdUp())
        return;
    SetPath(up.absolutePath());
    // The folder just left stays in sight.
    const int row = FModel->RowOf(child);
    if (row >= 0)
        ShellView()->setCurrentIndex(FModel->index(row, 0));
}

QString TdlgFileDialog::bFolderNewClick()
{
    const QString path = Path();
    if (path.isEmpty())
        return QString();
    QString name = KNewFolder;
    // Counts up until the name is free: with "Neuer Ordner" and "Neuer Ordner (1)" present it
    // becomes "Neuer Ordner (2)".
    for (int i = 1; QFileInfo::exists(path + name); ++i)
        name = QStringLiteral("Neuer Ordner (%1)").arg(i);
    if (!QDir(path).mkdir(name))
        throw Exception(QStringLiteral("Der Ordner \"%1\" kann nicht erstellt werden.").arg(path + name));
    // The watcher would report the new folder only after a delay. Refreshing here gives it a row
    // at once, which the rename editor below needs.
    FModel->Refresh();
    const int row = FModel->RowOf(name);
    if (row >= 0) {
        const QModelIndex index = FModel->index(row, 0);
        ShellView()->setCurrentIndex(index);
        ShellView()->setFocus();
        ShellView()->edit(index);
    }
    return name;
}

void TdlgFileDialog::cbFileNameCloseUp(int AIndex)
{
    if (AIndex < 0 || AIndex >= cbFileName->count())
        return;
    const QString full = cbFileName->itemText(AIndex);
    // "/a/b/x.jpg" splits into the folder "/a/b/" and the name "x.jpg". An entry that is a folder
    // ends with the slash and leaves an empty name, so the folder opens and nothing is selected.
    const int slash = full.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? full.left(slash + 1) : QString();
    const QString name = slash >= 0 ? full.mid(slash + 1) : full;
    if (!folder.isEmpty())
        SetPath(folder);
    QItemSelection selection;
    // The name is looked up without regard to case, and the whole row is selected to match the row
    // selection of the report. A file hidden by the current mask is not found.
    for (int row = 0; row < FModel->rowCount(); ++row)
        if (!name.isEmpty() && FModel->Entry(row).Name.compare(name, Qt::CaseInsensitive) == 0)
            selection.select(FModel->index(row, 0), FModel->index(row, FModel->columnCount() - 1));
    lvFiles->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!selection.isEmpty())
        ShellView()->setCurrentIndex(selection.indexes().first());
    // The selection made above has started the timer; its work is done right here instead.
    Timer1->stop();
    updFileName();
    if (selection.isEmpty())
        cbFileName->setEditText(QString());
}

void TdlgFileDialog::DefaultCommand(int ARow)
{
    if (ARow < 0 || ARow >= FModel->rowCount())
        return;
    const TFileListModel::TEntry& e = FModel->Entry(ARow);
    if (e.Folder) {
        // The full path is put together before SetPath resets the listing. e refers into that
        // listing and must not be used after the call.
        SetPath(Path() + e.Name);
        return;
    }
    // A double click has just changed the selection, so the timer may still be waiting; done
    // settles it before the dialog is checked.
    done(mrOk);
}

void TdlgFileDialog::SelectionChanged()
{
    Timer1->start();
}

QStringList TdlgFileDialog::SelectedNames() const
{
    QList<int> rows;
    // The report selects all four cells of a row, the list view only the name. Column 0 gives each
    // row once in both cases, and sorting brings the names into listing order whatever order they
    // were clicked in.
    for (const QModelIndex& i : lvFiles->selectionModel()->selectedIndexes())
        if (i.column() == 0)
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList names;
    for (int r : rows)
        names << FModel->Entry(r).Name;
    return names;
}

void TdlgFileDialog::ShowFolderInCombo()
{
    const QSignalBlocker block(JamShellCombo1);
    JamShellCombo1->clear();
    QString path = Path();
    if (path.isEmpty())
        return;
    QDir dir(path);
    // Lists the folder and then its parents up to the root: for "/home/a/" these are "/home/a/",
    // "/home/" and "/". The box's own maximum ends the walk in very deep paths.
    while (JamShellCombo1->count() < JamShellCombo1->maxCount()) {
        JamShellCombo1->addItem(style()->standardIcon(QStyle::SP_DirIcon), WithSlash(dir.absolutePath()));
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    JamShellCombo1->setCurrentIndex(0);
}

void TdlgFileDialog::UpdatePreviewPicture()
{
    // Forgetting the file as well makes the picture load again when the preview is switched back
    // on.
    if (FPreviewMode != pmPict || pcPreview->isHidden()) {
        FPreviewFile.clear();
        JamThumbnailImage1->clear();
        return;
    }
    const QModelIndex current = lvFiles->selectionModel()->currentIndex();
    QString file;
    if (current.isValid() && !FModel->Entry(current.row()).Folder)
        file = Path() + FModel->Entry(current.row()).Name;
    // The same file is not decoded twice. This comes after the check of the mode, so several
    // refresh steps may call here at little cost.
    if (file == FPreviewFile)
        return;
    FPreviewFile = file;
    JamThumbnailImage1->clear();
    if (file.isEmpty() || !IsPictureName(file))
        return;
    // Decoded beside the window; only the newest wish is shown.
    auto result = std::make_shared<QImage>();
    auto* watcher = new QTimer(this);
    auto done = std::make_shared<std::atomic<bool>>(false);
    QThreadPool::globalInstance()->start([result, done, file] {
        try {
            *result = TFileListModel::LoadScaled(file, KPreviewSize);
        } catch (...) {
        }
        // Set after the picture is written, on failure too. The timer reads the picture only once
        // it sees the flag, which makes a lock unnecessary.
        done->store(true);
    });
    watcher->setInterval(10);
    connect(watcher, &QTimer::timeout, this, [this, watcher, result, done, file] {
        if (!done->load())
            return;
        watcher->stop();
        watcher->deleteLater();
        // Another file has been chosen meanwhile, or this one could not be read: the label keeps
        // what it shows now.
        if (file != FPreviewFile || result->isNull())
            return;
        const QSize room = JamThumbnailImage1->size().boundedTo(QSize(KPreviewSize, KPreviewSize));
        JamThumbnailImage1->setPixmap(QPixmap::fromImage(result->scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    });
    watcher->start();
}

void TdlgFileDialog::ShellMenu(const QPoint& AGlobalPos)
{
    if (!FShellContextMenu)
        return;
    QAbstractItemView* view = ShellView();
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return;
    // The listing follows the disk while the menu is open, so rows move:
    // the commands act on the entries the menu was opened on, by name.
    const QString name = FModel->Entry(current.row()).Name;
    const QStringList selected = SelectedNames();
    QMenu menu(this);
    QAction* open = menu.addAction(QStringLiteral("Öffnen"));
    QAction* rename = menu.addAction(QStringLiteral("Umbenennen"));
    QAction* trash = menu.addAction(QStringLiteral("In den Papierkorb"));
    // exec runs an event loop of its own, so refreshes go on while it waits. It gives null when
    // the menu is closed without a choice, and then none of the branches applies.
    QAction* chosen = menu.exec(AGlobalPos);
    const int row = FModel->RowOf(name);
    if (chosen == open && row >= 0)
        DefaultCommand(row);
    else if (chosen == rename && row >= 0)
        view->edit(FModel->index(row, 0));
    else if (chosen == trash) {
        // Acts on the whole selection, while the other commands take the current entry. The first
        // failure ends the loop; entries moved before it stay in the trash.
        for (const QString& entry : selected)
            if (!QFile::moveToTrash(Path() + entry))
                throw Exception(QStringLiteral("\"%1\" kann nicht in den Papierkorb verschoben werden.").arg(Path() + entry));
        FModel->Refresh();
    }
}

bool TdlgFileDialog::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(AEvent);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        // The combo box keeps Enter from the dialog; here it is OK, which
        // opens a typed folder.
        if (enter && AWatched == cbFileName->lineEdit()) {
            Guarded([this] { bOKClick(); });
            return true;
        }
        if (enter && AWatched == JamShellCombo1->lineEdit()) {
            const QString text = JamShellCombo1->currentText();
            Guarded([this, text] { SetPath(text); });
            return true;
        }
        // Enter on an item is its default command, not the dialog's OK;
        // while a caption is edited the editor keeps its keys.
        if (enter && (AWatched == lvFiles || AWatched == tvFiles) && !EditingCaption()) {
            // Without a current item the key goes on to the base class.
            const QModelIndex current = static_cast<QAbstractItemView*>(AWatched)->currentIndex();
            if (current.isValid()) {
                const int row = current.row();
                Guarded([this, row] { DefaultCommand(row); });
                return true;
            }
        }
    }
    return TdlgFotavex::eventFilter(AWatched, AEvent);
}

// ------------------------------------------------------------------ the program's uses

namespace FileDLG {
QString PictureFilter()
{
    // Pairs of description and mask as SetFilter splits them; the first pair is the one selected
    // at the start.
    return QStringLiteral("JPEG-Grafikdatei  (*.jpg;*.jpeg)|*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp|Alle Dateien (*.*)|*.*");
}

QString ExamplePictureFilter()
{
    return QStringLiteral("JPEG-Grafikdatei  (*.jpg;*.jpeg)|*.jpg;*.jpeg|Alle Dateien (*.*)|*.*");
}

QString ProgramFilter()
{
    // The "*.exe" has two effects: MatchesFilter lets executable files through without that
    // ending, and ChooseFile switches the preview off.
    return QStringLiteral("Ausführbare Programme (*.exe)|*.exe|Alle Dateien (*.*)|*.*");
}

QString PictOpenSettingsFile()
{
    // Without the application object the name is empty, and the dialog then neither loads nor
    // saves settings.
    return FotavexAppl ? FotavexAppl->UserDataPath() + QStringLiteral("Settings.Fotavex.Dialog.PictOpen.Standard.xml")
                       : QString();
}

QString FileOpenSettingsFile()
{
    return FotavexAppl ? FotavexAppl->UserDataPath() + QStringLiteral("Settings.Fotavex.Dialog.FileOpen.xml") : QString();
}

TdlgFileDialog& Instance()
{
    return dlgFileDialog ? *dlgFileDialog : *FormInstance::Get<TdlgFileDialog>();
}

// Sets each property on every call, since the dialog may have been used before with others. All of
// it comes before Execute, because InitDialog reads path, preview and settings file. A start
// folder that does not exist is passed over in favor of the first favorite or the home folder, and
// a cancelled dialog gives an empty name.
QString ChooseFile(const QString& AFilter, const QString& AStartFolder, const QString& ASettingsFile)
{
    TdlgFileDialog& dlg = Instance();
    dlg.SetFilter(AFilter);
    dlg.SetMultiSelect(false);
    dlg.SetEnablePreview(!AFilter.contains(QStringLiteral("*.exe")));
    dlg.SetPath(AStartFolder);
    dlg.SetXMLPersistentFileName(ASettingsFile);
    return dlg.Execute() ? dlg.FileName() : QString();
}
}
