#include "DLG/BarcodeHotfolderDLG.h"
#include "DLG/ErrorListDLG.h"
#include "DLG/FormInstance.h"
#include "DLG/FotavexMessageDLG.h"
#include "Data/CardCode.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Data/Task/CreateSelectListTask.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/FolderWatch.h"
#include "Platform/ScreenCursor.h"
#include "Platform/TerminationSignals.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <vector>
#include <utility>

namespace {
const QString NoPoseText = QStringLiteral("Keine Pose ausgewählt");

// The circle with its silver rim.
class TShape : public QWidget {
public:
    explicit TShape(QWidget* AParent) : QWidget(AParent) {}
    QColor Brush = Qt::green;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(192, 192, 192), 3));
        p.setBrush(Brush);
        p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    }
};

TdlgBarcodeHotfolder* Instance = nullptr;

// Keys and clicks wait meanwhile: a held key must not start the work again
// from inside it.
void Wait(int AMilliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(AMilliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

TdlgBarcodeHotfolder::TFileStamp StampOf(const QString& AFileName)
{
    const QFileInfo info(AFileName);
    return {info.exists() ? info.size() : -1, info.lastModified()};
}

QString ArchiveMessage(const QString& AFolder, const QString& AReason)
{
    return QStringLiteral("In das Archiv \"%1\" kann nicht geschrieben werden: %2").arg(AFolder, AReason);
}

// The file is still as it was when its shot was read.
bool SameFile(const THotfolderTaken::TEntry& ATaken, const TdlgBarcodeHotfolder::TFileStamp& ANow)
{
    return ATaken.Size == ANow.Size && ATaken.Time == ANow.Time.toMSecsSinceEpoch();
}

bool AllStepsOK(const TQLTask& ATask)
{
    if (ATask.TaskResult() != trOK)
        return false;
    for (int i = 0; i < ATask.Count(); ++i)
        if (ATask.Items(i)->TaskResult() != trOK)
            return false;
    return true;
}
}   // namespace

QString BarcodeHotfolder::ShownTitle(const QString& ATitle)
{
    // As Qt hands a title to the window manager: with the program's name.
    const QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty() || ATitle.endsWith(name))
        return ATitle;
    return ATitle.isEmpty() ? name : ATitle + QStringLiteral(" \u2014 ") + name;
}

QFont BarcodeHotfolder::TitleFont()
{
    // Window managers draw titles bold and somewhat larger than the text of
    // the windows.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    return font;
}

int BarcodeHotfolder::WidthForTitle(const QString& ATitle)
{
    // The title bar also holds the frame's edges and, on many window
    // managers, buttons a tool window does not ask for: room for three.
    const QFontMetrics metrics(TitleFont());
    const int bar = metrics.height() + 10;
    return std::max(224, metrics.horizontalAdvance(ShownTitle(ATitle)) + 3 * bar + 24);
}

TdlgBarcodeHotfolder::TdlgBarcodeHotfolder(QWidget* AOwner)
    : QDialog(AOwner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // It stands beside the selection page, which keeps the keys: pose keys
    // and Escape belong to the page, not to this window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("dlgBarcodeHotfolder"));
    setWindowTitle(QStringLiteral("Hotfolder"));
    const int width = BarcodeHotfolder::WidthForTitle(windowTitle());
    setFixedSize(width, 164);
    Shape1 = new TShape(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(10, 14, 40, 40);
    cxLabel1 = new QLabel(QStringLiteral("Hotfolder"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    QFont big = cxLabel1->font();
    big.setPixelSize(32);
    big.setBold(true);
    // As large as the window lets the word stand whole.
    while (big.pixelSize() > 12 && QFontMetrics(big).horizontalAdvance(cxLabel1->text()) > width - 62)
        big.setPixelSize(big.pixelSize() - 1);
    cxLabel1->setFont(big);
    cxLabel1->setGeometry(56, 12, width - 60, 44);
    cxLabel2 = new QLabel(QStringLiteral("Vorgabe Pose"), this);
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    cxLabel2->setGeometry(12, 70, width - 24, 18);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(12, 90, width - 24, 24);
    bClose = new QPushButton(QStringLiteral("Schließen"), this);
    bClose->setObjectName(QStringLiteral("bClose"));
    bClose->setAutoDefault(false);
    bClose->setGeometry(width - 100, 126, 88, 28);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { AppExceptionHandler::Guarded([this] { Timer1Timer(); }); });
    // A file its writer let go is taken at once, not at the next tick.
    FWatch = std::make_unique<TFolderWatch>();
    connect(FWatch.get(), &TFolderWatch::FileLetGo, this, [this] { PassSoon(); });
    connect(bClose, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { EndWatching(); }); });
    // A click into the box took the keys from the page: the choice made,
    // the page has them again.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ANow) {
        if (ANow && ANow->window() != this && ANow->window()->windowType() != Qt::Popup)
            FKeysOwner = ANow->window();
    });
    connect(ComboBox1, &QComboBox::activated, this, [this] { AppExceptionHandler::Guarded([this] { GiveKeysBack(); }); });
    ComboBox1->installEventFilter(this);
    bClose->installEventFilter(this);
    SetStateColor(Qt::green);
}

TdlgBarcodeHotfolder::~TdlgBarcodeHotfolder()
{
    ComboBox1->removeEventFilter(this);
    bClose->removeEventFilter(this);
    Timer1->stop();
    if (Instance == this)
        Instance = nullptr;
}

void TdlgBarcodeHotfolder::PassSoon()
{
    if (!Timer1->isActive() || FInPass)
        return;
    QTimer::singleShot(0, this, [this] {
        if (Timer1->isActive() && !FInPass)
            AppExceptionHandler::Guarded([this] { Timer1Timer(); });
    });
}

void TdlgBarcodeHotfolder::SetStateColor(const QColor& AColor)
{
    FStateColor = AColor;
    static_cast<TShape*>(Shape1)->Brush = AColor;
    Shape1->update();
}

void TdlgBarcodeHotfolder::Execute()
{
    const TSettingUserData* user = FotavexAppl ? FotavexAppl->SettingUserData() : nullptr;
    FHotfolder = QLib4UtilsFiles::AddPathDelimiter(user ? user->BarcodeHotfolder() : QString());
    FArchiv = QLib4UtilsFiles::AddPathDelimiter(user ? user->BarcodeArchiv() : QString());
    if (FotavexAppl && FotavexAppl->InputList())
        FotavexAppl->InputList()->NewSelection(nullptr);
    if (!FArchiv.isEmpty() && QFileInfo(FArchiv).isDir()) {
        // A folder that cannot be made is reported with the first file.
        FArchiv += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + u'/';
        QDir().mkpath(FArchiv);
    } else {
        FArchiv.clear();
    }
    // From now on the kernel tells which files their writers let go.
    FWatch->Watch(FHotfolder);
    // What the last watching gave up is tried again (and a failure said
    // once more); what the hot folder took before, in this run or an
    // earlier one, into this selection or one bound since, is only
    // archived and deleted.
    FGivenUp.clear();
    FSeen.clear();
    FReported.clear();
    FTakenNow.clear();
    FArchiveReported = false;
    FRecordReported = false;
    FProfileTold = false;
    LoadTaken();
    ResetPoseList();
    ComboBox1->setCurrentIndex(-1);
    if (QWidget* main = FotavexAppl ? FotavexAppl->MainWindow() : nullptr)
        move(main->geometry().center() - rect().center());
    // Where the system activates a shown window anyway, the window that
    // had the keys gets them back.
    QPointer<QWidget> active = QApplication::activeWindow();
    if (active && active != this)
        FKeysOwner = active.data();
    show();
    if (active && active != this)
        active->activateWindow();
}

void TdlgBarcodeHotfolder::LoadTaken()
{
    const QString folder = FotavexAppl ? FotavexAppl->SelectPath() : QString();
    // The record in memory is the newest, also where a save failed.
    if (folder != FTaken.Folder())
        FTaken.Load(folder);
    bool changed = false;
    for (const QString& file : FTaken.Entries().keys())
        if (!QFileInfo::exists(file)) {
            FTaken.Remove(file);
            changed = true;
        }
    // A selection saved by an earlier version kept this with its pictures.
    if (TInputList* list = FotavexAppl ? FotavexAppl->InputList() : nullptr)
        for (int i = 0; i < list->PictCount(); ++i)
            if (TSelPict* pict = list->GetSelPict(i); pict->HotfolderFile().Size >= 0) {
                if (!FTaken.Find(pict->OriginalFileName()))
                    FTaken.Set(pict->OriginalFileName(),
                               {pict->HotfolderFile().Size, pict->HotfolderFile().Time, pict->ID(), QString()});
                pict->SetHotfolderFile({});
                changed = true;
            }
    if (changed)
        AppExceptionHandler::Guarded([this] { SaveTaken(); });
}

void TdlgBarcodeHotfolder::ResetPoseList()
{
    const QString remembered = ComboBox1->currentText();
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    TPoseList* poses = FotavexAppl && FotavexAppl->InputList() ? FotavexAppl->InputList()->PoseList() : nullptr;
    for (int i = 0; poses && i < poses->Count(); ++i)
        ComboBox1->addItem(poses->GetPose(i)->Name(), poses->GetPose(i)->ID());
    if (ComboBox1->count() > 0)
        ComboBox1->addItem(NoPoseText, QVariant());
    ComboBox1->setCurrentIndex(remembered.isEmpty() ? -1 : ComboBox1->findText(remembered));
}

QString TdlgBarcodeHotfolder::LastBarcodeID() const
{
    const TInputList* list = FotavexAppl ? FotavexAppl->InputList() : nullptr;
    return list ? CardCode::CarriedCode(*list) : QString();
}

TPose* TdlgBarcodeHotfolder::DefaultPose() const
{
    const QVariant id = ComboBox1->currentData();
    TPoseList* poses = FotavexAppl && FotavexAppl->InputList() ? FotavexAppl->InputList()->PoseList() : nullptr;
    return id.isValid() && poses ? poses->GetPoseByID(id.toInt()) : nullptr;
}

void TdlgBarcodeHotfolder::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    SetStateColor(Qt::green);
    if (!FWatch->Active())
        FWatch->Watch(FHotfolder);
    Timer1->start();
}

void TdlgBarcodeHotfolder::hideEvent(QHideEvent* AEvent)
{
    Timer1->stop();
    FWatch->Stop();
    QDialog::hideEvent(AEvent);
}

QWidget* TdlgBarcodeHotfolder::KeysOwner() const
{
    QWidget* owner = FKeysOwner ? FKeysOwner.data() : (FotavexAppl ? FotavexAppl->MainWindow() : nullptr);
    return owner && owner != this && owner->isVisible() ? owner : nullptr;
}

void TdlgBarcodeHotfolder::GiveKeysBack()
{
    if (QWidget* owner = KeysOwner())
        owner->activateWindow();
}

void TdlgBarcodeHotfolder::keyPressEvent(QKeyEvent* AEvent)
{
    // Escape would hide the window and end the watching without a word:
    // this key, like every other one that reaches the window, was meant for
    // the page beside it.
    ForwardKey(AEvent);
}

bool TdlgBarcodeHotfolder::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // A click or a drag of the window leaves the keys with its controls: the
    // pose box would take digits and open its list on Space. Only its open
    // list, a window of its own, keeps them.
    const QEvent::Type type = AEvent->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && (AWatched == ComboBox1 || AWatched == bClose)
        && !ComboBox1->view()->isVisible()) {
        if (type == QEvent::KeyPress)
            ForwardKey(static_cast<QKeyEvent*>(AEvent));
        return true;
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

void TdlgBarcodeHotfolder::ForwardKey(QKeyEvent* AEvent)
{
    AEvent->accept();
    QWidget* owner = KeysOwner();
    if (!owner)
        return;
    owner->activateWindow();
    QKeyEvent copy(AEvent->type(), AEvent->key(), AEvent->modifiers(), AEvent->text(), AEvent->isAutoRepeat(),
                   AEvent->count());
    // When it was pressed tells the page the picture it was meant for, and
    // the main window this key from the one before.
    copy.setTimestamp(AEvent->timestamp());
    // A pose key is no letter of the project's name the photographer typed
    // before she turned to this window.
    QWidget* target = OnKeysTarget ? OnKeysTarget(owner) : nullptr;
    if (!target)
        target = owner->focusWidget() ? owner->focusWidget() : owner;
    QCoreApplication::sendEvent(target, &copy);
}

namespace {
// Reads a file forward in blocks. It never maps the file: a writer that cuts
// it meanwhile ends the reading early instead of faulting on a vanished page.
class TBlockReader {
public:
    explicit TBlockReader(QFile& AFile) : FFile(AFile), FBlock(BlockSize, Qt::Uninitialized) {}
    // The byte at APos, or -1 where the file holds none now.
    int At(qint64 APos)
    {
        return Load(APos) ? int(uchar(FBlock.constData()[APos - FStart])) : -1;
    }
    // Where the next 0xFF at or after APos is, or -1 when the file ends first.
    qint64 FindFF(qint64 APos)
    {
        while (Load(APos)) {
            const char* d = FBlock.constData() + (APos - FStart);
            const size_t rest = size_t(FStart + FLength - APos);
            if (const void* hit = std::memchr(d, 0xFF, rest))
                return APos + (static_cast<const char*>(hit) - d);
            APos = FStart + FLength;
        }
        return -1;
    }

private:
    static constexpr qint64 BlockSize = 1 << 16;
    bool Load(qint64 APos)
    {
        if (APos >= FStart && APos < FStart + FLength)
            return true;
        FLength = 0;
        if (!FFile.seek(APos))
            return false;
        const qint64 got = FFile.read(FBlock.data(), BlockSize);
        FStart = APos;
        FLength = std::max<qint64>(got, 0);
        return FLength > 0;
    }
    QFile& FFile;
    QByteArray FBlock;
    qint64 FStart = 0;
    qint64 FLength = 0;
};

TdlgBarcodeHotfolder::TJpegState WalkJpeg(TBlockReader& AIn, qint64 ASize)
{
    using TState = TdlgBarcodeHotfolder::TJpegState;
    const qint64 n = ASize;
    // A camera that makes the file first and fills it later: what is there
    // so far may still become a JPEG.
    for (qint64 i = 0; i < 2; ++i) {
        if (i >= n)
            return TState::jsBegun;
        const int b = AIn.At(i);
        if (b < 0)
            return TState::jsBegun;
        if (b != (i == 0 ? 0xFF : 0xD8))
            return TState::jsNoJpeg;
    }
    // The segments are walked by their lengths, so that an end marker inside
    // one (the Exif thumbnail's) is not taken for the picture's end.
    bool scanned = false;
    qint64 pos = 2;
    while (pos < n) {
        int b = AIn.At(pos);
        if (b < 0)
            return TState::jsBegun;
        if (b != 0xFF)
            return TState::jsNoJpeg;
        while (pos < n && (b = AIn.At(pos)) == 0xFF)
            ++pos;
        if (pos >= n || b < 0)
            return TState::jsBegun;
        const uchar marker = uchar(b);
        ++pos;
        if (marker == 0xD9)
            return scanned ? TState::jsWhole : TState::jsNoJpeg;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (pos + 2 > n)
            return TState::jsBegun;
        const int hi = AIn.At(pos);
        const int lo = AIn.At(pos + 1);
        if (hi < 0 || lo < 0)
            return TState::jsBegun;
        const qint64 length = (qint64(hi) << 8) | lo;
        if (length < 2)
            return TState::jsNoJpeg;
        if (pos + length > n)
            return TState::jsBegun;
        pos += length;
        if (marker != 0xDA)
            continue;
        scanned = true;
        // The coded data: 0xFF is followed by a stuffed 0, a restart or a
        // fill byte; anything else is the next marker.
        for (;;) {
            const qint64 at = AIn.FindFF(pos);
            if (at < 0 || at + 1 >= n)
                return TState::jsBegun;
            const int next = AIn.At(at + 1);
            if (next < 0)
                return TState::jsBegun;
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                pos = at + 2;
            } else if (next == 0xFF) {
                pos = at + 1;
            } else {
                pos = at;
                break;
            }
        }
    }
    return TState::jsBegun;
}
}   // namespace

TdlgBarcodeHotfolder::TJpegState TdlgBarcodeHotfolder::JpegState(const QString& AFileName)
{
    const TFileStamp before = StampOf(AFileName);
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return TJpegState::jsNoJpeg;
    TBlockReader reader(file);
    const TJpegState state = WalkJpeg(reader, file.size());
    // A file that changed while it was read is one still being written,
    // whatever the bytes seen said.
    if (StampOf(AFileName) != before)
        return TJpegState::jsBegun;
    return state;
}

bool TdlgBarcodeHotfolder::GiveUp(const QString& AFileName, const TFileStamp& AStamp)
{
    TGivenUp& given = FGivenUp[AFileName];
    given.Stamp = AStamp;
    given.Since.start();
    auto reported = FReported.find(AFileName);
    if (reported != FReported.end() && reported.value() == AStamp)
        return false;
    FReported.insert(AFileName, AStamp);
    return true;
}

bool TdlgBarcodeHotfolder::GivenUpNow(const QString& AFileName, const TFileStamp& AStamp)
{
    auto given = FGivenUp.find(AFileName);
    if (given == FGivenUp.end())
        return false;
    if (given->Stamp == AStamp && given->Since.elapsed() < RetryMs)
        return true;
    FGivenUp.erase(given);
    return false;
}

QStringList TdlgBarcodeHotfolder::FilesInShootingOrder() const
{
    TStringList files;
    if (FHotfolder.isEmpty()
        || !QLib4UtilsFiles::FillFileNameList(FHotfolder, QStringLiteral("*.jpg"), files, TFillModes(fmAbsPath) | fmVisible))
        return {};
    // The listing comes by name: a stable sort by time keeps that order
    // between files of the same time.
    std::vector<std::pair<qint64, QString>> timed;
    timed.reserve(size_t(files.Count()));
    for (int i = 0; i < files.Count(); ++i)
        timed.emplace_back(QFileInfo(files[i]).lastModified().toMSecsSinceEpoch(), files[i]);
    std::stable_sort(timed.begin(), timed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    QStringList ordered;
    ordered.reserve(qsizetype(timed.size()));
    for (auto& t : timed)
        ordered << std::move(t.second);
    return ordered;
}

QStringList TdlgBarcodeHotfolder::WaitingFiles() const
{
    QStringList waiting;
    for (const QString& file : FilesInShootingOrder()) {
        const TFileStamp now = StampOf(file);
        const THotfolderTaken::TEntry* taken = FTaken.Find(file);
        if (now.Size >= 0 && (!taken || !SameFile(*taken, now)))
            waiting << file;
    }
    return waiting;
}

TdlgBarcodeHotfolder::TTakenNow& TdlgBarcodeHotfolder::Now(const QString& AFileName)
{
    auto it = FTakenNow.find(AFileName);
    if (it == FTakenNow.end()) {
        // Read by an earlier watching or run: what the kernel says from now
        // on is compared, and its rewrite time is over.
        it = FTakenNow.insert(AFileName, TTakenNow());
        const THotfolderTaken::TEntry* taken = FTaken.Find(AFileName);
        it->SeenStamp = taken ? TFileStamp{taken->Size, QDateTime::fromMSecsSinceEpoch(taken->Time)} : TFileStamp();
        it->Epoch = FWatch->Epoch();
        it->Version = it->SeenVersion = FWatch->Version(QFileInfo(AFileName).fileName());
    }
    return it.value();
}

bool TdlgBarcodeHotfolder::Changed(const QString& AFileName, const THotfolderTaken::TEntry& AEntry, const TFileStamp& ANow)
{
    TTakenNow& t = Now(AFileName);
    const quint64 version = FWatch->Version(QFileInfo(AFileName).fileName());
    if (t.Epoch != FWatch->Epoch()) {
        // The kernel forgot what it knew: its news start anew.
        t.Epoch = FWatch->Epoch();
        t.Version = t.SeenVersion = version;
    }
    if (SameFile(AEntry, ANow) && version == t.Version)
        return false;
    if (ANow != t.SeenStamp || version != t.SeenVersion) {
        t.SeenStamp = ANow;
        t.SeenVersion = version;
        // Written again within the rewrite time of its last version: the
        // same shot, and the time counts from this version.
        if (t.Rewritten || (t.Since.isValid() && t.Since.elapsed() < RewriteMs)) {
            t.Rewritten = true;
            t.Since.start();
        }
    }
    return true;
}

void TdlgBarcodeHotfolder::SaveTaken()
{
    QString reason;
    if (FTaken.Save(&reason) || FRecordReported)
        return;
    FRecordReported = true;
    throw Exception(QStringLiteral("Die Liste der aus dem Hotfolder eingelesenen Bilder kann nicht gespeichert werden: %1")
                        .arg(reason));
}

void TdlgBarcodeHotfolder::RecordTaken(const QString& AFileName, const THotfolderTaken::TEntry& AEntry)
{
    FTaken.Set(AFileName, AEntry);
    SaveTaken();
}

void TdlgBarcodeHotfolder::ForgetTaken(const QString& AFileName)
{
    FTakenNow.remove(AFileName);
    if (!FTaken.Find(AFileName))
        return;
    FTaken.Remove(AFileName);
    SaveTaken();
}

void TdlgBarcodeHotfolder::ForgetGone(const QStringList& AFiles)
{
    const QSet<QString> listed(AFiles.cbegin(), AFiles.cend());
    QStringList gone;
    for (auto it = FTaken.Entries().cbegin(); it != FTaken.Entries().cend(); ++it)
        if (!listed.contains(it.key()) && (it.key().startsWith(FHotfolder) || !QFileInfo::exists(it.key())))
            gone << it.key();
    for (const QString& file : gone) {
        FTaken.Remove(file);
        FTakenNow.remove(file);
        FSeen.remove(file);
        FReported.remove(file);
    }
    if (!gone.isEmpty())
        SaveTaken();
}

TdlgBarcodeHotfolder::TReadiness TdlgBarcodeHotfolder::Readiness(const QString& AFileName, const TFileStamp& ANow,
                                                                 bool ACheck)
{
    if (auto reported = FReported.find(AFileName); reported != FReported.end() && reported.value() != ANow)
        FReported.erase(reported);
    // Its writer closed it, or renamed it into the folder, and nobody
    // wrote it since: it is whole as it stands.
    const bool letGo = FWatch->LetGo(QFileInfo(AFileName).fileName());
    auto seen = FSeen.find(AFileName);
    if (seen == FSeen.end() || seen->Stamp != ANow) {
        seen = FSeen.insert(AFileName, TSeen());
        seen->Stamp = ANow;
        seen->Tick = FTick;
        seen->Since.start();
        if (!letGo)
            return TReadiness::rWaits;
    } else if (!letGo && seen->Tick == FTick) {
        // Still as at an earlier tick; a camera that pauses in the
        // middle of a file leaves a JPEG begun but not ended.
        return TReadiness::rWaits;
    }
    if (!ACheck)
        return TReadiness::rWaits;
    if (!seen->Checked) {
        seen->State = JpegState(AFileName);
        seen->Checked = true;
    }
    switch (seen->State) {
    case TJpegState::jsWhole:
    case TJpegState::jsNoJpeg:
        // Cameras append a second, larger preview after the main
        // picture's end marker: where the kernel cannot tell that the
        // writer let the file go, only stillness tells that nothing
        // follows.
        return letGo || seen->Since.elapsed() >= SettleMs ? TReadiness::rReady : TReadiness::rWaits;
    case TJpegState::jsBegun:
        if (seen->Since.elapsed() >= IncompleteMs && GiveUp(AFileName, ANow))
            throw Exception(
                (ANow.Size == 0 ? QStringLiteral("Die Datei \"%1\" ist leer; sie wird eingelesen, sobald sie "
                                                 "geschrieben ist.")
                                : QStringLiteral("Die Datei \"%1\" ist unvollständig; sie wird eingelesen, sobald "
                                                 "sie ganz geschrieben ist."))
                    .arg(AFileName));
        break;
    }
    return TReadiness::rBegun;
}

bool TdlgBarcodeHotfolder::ArchiveDue(const QString& AFileName, const TFileStamp& ANow)
{
    const TTakenNow& t = Now(AFileName);
    if (t.Since.isValid() && t.Since.elapsed() < RewriteMs)
        return false;
    if (t.DeleteFailures > 0 && t.SinceDeleteTry.isValid() && t.SinceDeleteTry.elapsed() < DeleteRetryMs)
        return false;
    return !GivenUpNow(AFileName, ANow);
}

TdlgBarcodeHotfolder::TWork TdlgBarcodeHotfolder::NextWork(QString& AFileName)
{
    // What the kernel has queued counts, not only what the loop read.
    FWatch->Poll();
    const QStringList files = FilesInShootingOrder();
    ForgetGone(files);
    const TInputList* list = FotavexAppl ? FotavexAppl->InputList() : nullptr;
    QString reread, import, archive;
    // A file shot before that still settles comes first: the later ones wait.
    bool blocked = false;
    for (const QString& file : files) {
        const TFileStamp now = StampOf(file);
        if (now.Size < 0)
            continue;
        if (const THotfolderTaken::TEntry* taken = FTaken.Find(file)) {
            if (!Changed(file, *taken, now)) {
                if (archive.isEmpty() && ArchiveDue(file, now))
                    archive = file;
                continue;
            }
            const TSelPict* pict = list ? list->GetSelPictByID(taken->PictID) : nullptr;
            if (Now(file).Rewritten && pict && pict->OriginalFileName() == file) {
                if (reread.isEmpty() && !GivenUpNow(file, now) && Readiness(file, now, true) == TReadiness::rReady)
                    reread = file;
                continue;
            }
            // Written long after its shot was read: another shot of that name.
            ForgetTaken(file);
        }
        if (GivenUpNow(file, now)) {
            Readiness(file, now, false);
            continue;
        }
        switch (Readiness(file, now, !blocked)) {
        case TReadiness::rReady:
            if (!blocked)
                import = file;
            blocked = true;
            break;
        case TReadiness::rWaits:
            blocked = true;
            break;
        case TReadiness::rBegun:
            break;
        }
    }
    if (!reread.isEmpty()) {
        AFileName = reread;
        return TWork::wReread;
    }
    if (!import.isEmpty()) {
        AFileName = import;
        return TWork::wImport;
    }
    AFileName = archive;
    return archive.isEmpty() ? TWork::wNone : TWork::wArchive;
}

bool TdlgBarcodeHotfolder::WorkLeft()
{
    for (const QString& file : FilesInShootingOrder()) {
        const TFileStamp now = StampOf(file);
        if (now.Size < 0 || GivenUpNow(file, now))
            continue;
        const THotfolderTaken::TEntry* taken = FTaken.Find(file);
        if (!taken || !SameFile(*taken, now))
            return true;
        // Taken, and not yet tried for its archive and delete: one that
        // cannot be deleted stays in the record.
        const TTakenNow& t = Now(file);
        if (t.DeleteFailures == 0)
            return true;
    }
    return false;
}

void TdlgBarcodeHotfolder::Timer1Timer()
{
    // A dialog of the page runs its own loop; a tick inside a pass must not
    // take a second file within the first one's.
    if (FInPass)
        return;
    FInPass = true;
    Timer1->stop();
    SetStateColor(Qt::red);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto restart = [this] {
        FInPass = false;
        const bool newcomer = std::exchange(FNewcomer, false);
        const bool more = std::exchange(FMore, false);
        SetStateColor(Qt::green);
        if (!isVisible())
            return;
        Timer1->start();
        if (newcomer && FTakingLanded) {
            FTookLanded = true;
        } else if (newcomer) {
            // The next pass follows once the page shows the newcomer.
            const quint64 turn = ++FTurn;
            QTimer::singleShot(0, this, [this, turn] { AppExceptionHandler::Guarded([this, turn] { ShowNewcomer(turn); }); });
        } else if (more) {
            PassSoon();
        }
    };
    ++FTick;
    // A hot folder made anew is another folder to the kernel.
    if (!FHotfolder.isEmpty())
        FWatch->Renew();
    try {
        // Hidden during any turn of the message loop (the error list, the
        // program's end): the watching is over, the pass too. A pass does
        // one file's work, so that the page stands still for no more, and
        // brings at most one newcomer, so that the page shows each: the
        // newcomer is shown before its file is archived, by a later pass.
        while (!FHotfolder.isEmpty() && isVisible() && (!FNewcomer || FTakingLanded)) {
            // A folder being added stays one run of pictures; the file waits.
            if (TInputList* adding = FotavexAppl ? FotavexAppl->InputList() : nullptr; adding && adding->AddInProcess())
                break;
            QString file;
            const TWork work = NextWork(file);
            if (work == TWork::wNone)
                break;
            if (work == TWork::wArchive) {
                ArchiveAndDelete(file);
            } else {
                if (work == TWork::wImport && !FArchiv.isEmpty()) {
                    // Without a copy in the archive the file must not go: it
                    // waits until the archive can be written again, said once.
                    if (const QString problem = ArchiveProblem(); !problem.isEmpty()) {
                        if (FArchiveReported)
                            break;
                        FArchiveReported = true;
                        throw Exception(ArchiveMessage(FArchiv, problem));
                    }
                    FArchiveReported = false;
                }
                const TFileStamp stamp = StampOf(file);
                const quint64 version = FWatch->Version(QFileInfo(file).fileName());
                // The rewrite time counts from the version read.
                QElapsedTimer since;
                since.start();
                TInputList* list = FotavexAppl ? FotavexAppl->InputList() : nullptr;
                THotfolderTaken::TEntry entry;
                if (const THotfolderTaken::TEntry* taken = FTaken.Find(file))
                    entry = *taken;
                TSelPict* reread = work == TWork::wReread && list ? list->GetSelPictByID(entry.PictID) : nullptr;
                std::exception_ptr error;
                if (!ImportFile(file, stamp, reread, error)) {
                    // Changed meanwhile, the camera still writes it: it is
                    // waited for anew, not reported.
                    if (StampOf(file) != stamp)
                        continue;
                    if (GiveUp(file, stamp) && error)
                        std::rethrow_exception(error);
                    continue;
                }
                if (!reread && list && list->PictCount() > 0)
                    entry.PictID = list->GetSelPict(list->PictCount() - 1)->ID();
                entry.Size = stamp.Size;
                entry.Time = stamp.Time.toMSecsSinceEpoch();
                // A copy of an earlier version is not this shot's.
                entry.Copy.clear();
                TTakenNow& t = Now(file);
                t = TTakenNow();
                t.Epoch = FWatch->Epoch();
                t.Version = t.SeenVersion = version;
                t.SeenStamp = stamp;
                t.Since = since;
                RecordTaken(file, entry);
                if (reread && OnRereadHotfolder)
                    OnRereadHotfolder(entry.PictID);
            }
            if (!FTakingLanded) {
                FMore = true;
                break;
            }
        }
    } catch (...) {
        restart();
        throw;
    }
    restart();
}

void TdlgBarcodeHotfolder::TakeLandedFiles()
{
    // A program ended by a signal ends at once; from inside a pass the
    // files are that pass's.
    if (!isVisible() || FInPass || FTakingLanded || FHotfolder.isEmpty() || Platform::TerminationRequested())
        return;
    ScreenCursor::TWaitCursor wait;
    QPointer<TdlgBarcodeHotfolder> self(this);
    FTakingLanded = true;
    FTookLanded = false;
    QElapsedTimer waited;
    waited.start();
    auto end = [&] {
        if (!self)
            return;
        FTakingLanded = false;
        // A newcomer shown by an earlier pass would come after these.
        ++FTurn;
        if (std::exchange(FTookLanded, false) && isVisible()) {
            TInputList* list = FotavexAppl ? FotavexAppl->InputList() : nullptr;
            if (list && list->PictCount() > 0) {
                list->SetCurrentIndex(list->PictCount() - 1);
                if (OnUpdateHotfolder)
                    OnUpdateHotfolder();
            }
        }
    };
    try {
        for (;;) {
            // A failure is shown as the timer shows it; the others go on.
            AppExceptionHandler::Guarded([this] { Timer1Timer(); });
            if (!self || !isVisible())
                break;
            // One given up has been said already; one the kernel or the
            // settling time will let go soon is waited for, and a shot
            // read is archived and deleted once its rewrite time is over.
            if (!WorkLeft() || waited.elapsed() >= std::max(SettleMs, RewriteMs) + LandedGraceMs)
                break;
            Wait(25);
            if (!self || Platform::TerminationRequested())
                break;
        }
    } catch (...) {
        end();
        throw;
    }
    end();
    const QStringList waiting = self ? WaitingFiles() : QStringList();
    if (waiting.isEmpty())
        return;
    QStringList names;
    for (const QString& file : waiting)
        names << QFileInfo(file).fileName();
    const QString text =
        QStringLiteral("Diese Bilder sind noch im Hotfolder \"%1\" und wurden nicht eingelesen:\r\n%2\r\n"
                       "Sie werden eingelesen, sobald der Hotfolder wieder überwacht wird.")
            .arg(FHotfolder, names.join(QStringLiteral("\r\n")));
    if (OnTellWaiting)
        OnTellWaiting(text);
    else
        ShowMessageDlg(text, mtWarning, MsgDlgButtons({mbOK}));
}

void TdlgBarcodeHotfolder::EndWatching()
{
    if (!isVisible())
        return;
    QPointer<TdlgBarcodeHotfolder> self(this);
    // Whatever the taking raised, the watching ends.
    AppExceptionHandler::Guarded([this] { TakeLandedFiles(); });
    if (self && isVisible())
        hide();
}

void TdlgBarcodeHotfolder::closeEvent(QCloseEvent* AEvent)
{
    // The window manager's close is one more end of the watching.
    EndWatching();
    AEvent->accept();
}

void TdlgBarcodeHotfolder::ShowNewcomer(quint64 ATurn)
{
    TInputList* list = FotavexAppl ? FotavexAppl->InputList() : nullptr;
    if (ATurn != FTurn || !isVisible() || !list || list->PictCount() == 0)
        return;
    const int32_t id = list->GetSelPict(list->PictCount() - 1)->ID();
    // The newcomer's picture is made ready while the one shown stays
    // current; keys and clicks given until it can be drawn were meant for
    // the picture on screen then.
    if (OnPrepareHotfolder)
        OnPrepareHotfolder(id);
    QPointer<TdlgBarcodeHotfolder> self(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Ended meanwhile (the project closed), or a later newcomer was shown
    // from inside a dialog those events opened.
    if (!self || ATurn != FTurn || !isVisible())
        return;
    list = FotavexAppl ? FotavexAppl->InputList() : nullptr;
    int index = list ? list->PictCount() - 1 : -1;
    while (index >= 0 && list->GetSelPict(index)->ID() != id)
        --index;
    if (index < 0)
        return;
    ++FTurn;
    list->SetCurrentIndex(index);
    if (OnUpdateHotfolder)
        OnUpdateHotfolder();
    // Its file is archived later, the next file taken next.
    if (self)
        PassSoon();
}

QString TdlgBarcodeHotfolder::ArchiveProblem() const
{
    const QFileInfo folder(FArchiv);
    if (!folder.isDir())
        return QStringLiteral("Der Ordner ist nicht vorhanden.");
    if (!folder.isWritable())
        return QStringLiteral("Der Ordner ist schreibgeschützt.");
    return QString();
}

bool TdlgBarcodeHotfolder::ImportFile(const QString& AFileName, const TFileStamp& AStamp, TSelPict* AReread,
                                      std::exception_ptr& AError)
{
    TInputList* list = FotavexAppl ? FotavexAppl->InputList() : nullptr;
    if (!list)
        throw Exception(QStringLiteral("Keine Bildauswahl für den Hotfolder"));
    TProject* project = FotavexAppl->Project();
    auto task = std::make_unique<TCreateSelectListTask>();
    task->SetHotfolderMode(true);
    task->SetInputList(list);
    task->SetProject(project);
    task->SetDefaultPose(DefaultPose());
    task->SetRereadPict(AReread);
    task->SetSrcFileList({AFileName});
    task->SetColorSpace(project ? project->WorkingColorSpace() : nullptr);
    bool ok = false;
    try {
        task->Execute();
        ok = AllStepsOK(*task);
        // A failure of a file that changed meanwhile, or one shown already
        // for this state of it, is not shown again. A damaged colour
        // profile is told at the first shot of the watching that has one.
        const auto reported = FReported.constFind(AFileName);
        const bool tellFailure =
            !ok && StampOf(AFileName) == AStamp && (reported == FReported.constEnd() || reported.value() != AStamp);
        const QStringList notes = FProfileTold ? QStringList() : task->Warnings();
        if (tellFailure || !notes.isEmpty()) {
            FProfileTold = FProfileTold || !notes.isEmpty();
            TdlgErrorList errors;
            errors.Execute(task.get(), notes);
        }
    } catch (...) {
        AError = std::current_exception();
        ok = false;
    }
    // Also after a failure: the picture that came in is shown once the pass
    // is over. A shot read again is no newcomer.
    if (!AReread)
        FNewcomer = true;
    return ok;
}

QString TdlgBarcodeHotfolder::ArchiveFile(const QString& AFileName) const
{
    const QFileInfo source(AFileName);
    QString target = FArchiv + source.fileName();
    const QString suffix = source.suffix().isEmpty() ? QString() : u'.' + source.suffix();
    const QString base = FArchiv + source.completeBaseName();
    // One arg call: a "%" in the name must stay text.
    for (int i = 1; QFileInfo::exists(target); ++i)
        target = QStringLiteral("%1 (%2)%3").arg(base, QString::number(i), suffix);
    QLib4UtilsFiles::CopyFileData(AFileName, target);
    return target;
}

bool TdlgBarcodeHotfolder::SameContent(const QString& AFileName, const QString& ACopy)
{
    QFile a(AFileName);
    QFile b(ACopy);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    constexpr qint64 block = 1 << 20;
    for (;;) {
        const QByteArray x = a.read(block);
        const QByteArray y = b.read(block);
        if (x != y)
            return false;
        if (x.isEmpty())
            return a.atEnd() && b.atEnd();
    }
}

void TdlgBarcodeHotfolder::ArchiveAndDelete(const QString& AFileName)
{
    const TFileStamp stamp = StampOf(AFileName);
    const THotfolderTaken::TEntry* taken = FTaken.Find(AFileName);
    if (!taken)
        return;
    THotfolderTaken::TEntry entry = *taken;
    if (!FArchiv.isEmpty()) {
        // A shot archived whole is not archived again, whatever watching
        // made its copy.
        if (entry.Copy.isEmpty() || !QFileInfo(entry.Copy).isFile() || !SameContent(AFileName, entry.Copy)) {
            QString copy;
            try {
                copy = ArchiveFile(AFileName);
            } catch (const Exception& e) {
                if (GiveUp(AFileName, stamp))
                    throw Exception(ArchiveMessage(FArchiv, e.Message()));
                return;
            } catch (const std::exception& e) {
                if (GiveUp(AFileName, stamp))
                    throw Exception(ArchiveMessage(FArchiv, QString::fromLocal8Bit(e.what())));
                return;
            } catch (...) {
                if (GiveUp(AFileName, stamp))
                    throw;
                return;
            }
            // The camera's file goes only when the archive holds every
            // byte of it.
            if (!SameContent(AFileName, copy)) {
                QFile::remove(copy);
                if (StampOf(AFileName) != stamp || !GiveUp(AFileName, stamp))
                    return;
                throw Exception(ArchiveMessage(
                    FArchiv, QStringLiteral("Die Kopie von \"%1\" stimmt nicht mit der Datei überein.").arg(AFileName)));
            }
            entry.Copy = copy;
            RecordTaken(AFileName, entry);
        }
    }
    // Written again meanwhile: the next pass sees what became of it.
    if (StampOf(AFileName) != stamp)
        return;
    if (!QFileInfo::exists(AFileName) || (OnRemoveFile ? OnRemoveFile(AFileName) : QFile::remove(AFileName))) {
        // The file is gone: one of the same name that comes later is
        // another shot.
        ForgetTaken(AFileName);
        FSeen.remove(AFileName);
        FReported.remove(AFileName);
        return;
    }
    // Tried again by the timer, the page going on meanwhile; the
    // photographer hears of it after a number of tries.
    TTakenNow& t = Now(AFileName);
    t.SinceDeleteTry.start();
    if (++t.DeleteFailures % DeleteTries != 0)
        return;
    if (GiveUp(AFileName, StampOf(AFileName)))
        throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht aus dem Hotfolder gelöscht werden.").arg(AFileName));
}

TdlgBarcodeHotfolder* dlgBarcodeHotfolder()
{
    Instance = FormInstance::Get<TdlgBarcodeHotfolder>();
    return Instance;
}

void HideBarcodeHotfolder()
{
    if (Instance)
        Instance->EndWatching();
}

void TakeLandedHotfolderFiles()
{
    if (Instance && Instance->isVisible())
        Instance->TakeLandedFiles();
}

void ResetHotfolderPoseList()
{
    if (Instance && Instance->isVisible())
        Instance->ResetPoseList();
}
