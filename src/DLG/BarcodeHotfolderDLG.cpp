#include "DLG/BarcodeHotfolderDLG.h"
#include "DLG/ErrorListDLG.h"
#include "DLG/FormInstance.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/Task/CreateSelectListTask.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingUserData.h"
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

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

bool EndsWithEndMarker(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 4 || !file.seek(file.size() - 2))
        return false;
    return file.read(2) == QByteArrayLiteral("\xFF\xD9");
}

QString ArchiveMessage(const QString& AFolder, const QString& AReason)
{
    return QStringLiteral("In das Archiv \"%1\" kann nicht geschrieben werden: %2").arg(AFolder, AReason);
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

TdlgBarcodeHotfolder::TdlgBarcodeHotfolder(QWidget* AOwner)
    : QDialog(AOwner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // It stands beside the selection page, which keeps the keys: pose keys
    // and Escape belong to the page, not to this window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("dlgBarcodeHotfolder"));
    setWindowTitle(QStringLiteral("Hotfolder"));
    setFixedSize(224, 164);
    Shape1 = new TShape(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(10, 14, 40, 40);
    cxLabel1 = new QLabel(QStringLiteral("Hotfolder"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    QFont big = cxLabel1->font();
    big.setPixelSize(32);
    big.setBold(true);
    // As large as the window lets the word stand whole.
    while (big.pixelSize() > 12 && QFontMetrics(big).horizontalAdvance(cxLabel1->text()) > 162)
        big.setPixelSize(big.pixelSize() - 1);
    cxLabel1->setFont(big);
    cxLabel1->setGeometry(56, 12, 164, 44);
    cxLabel2 = new QLabel(QStringLiteral("Vorgabe Pose"), this);
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    cxLabel2->setGeometry(12, 70, 200, 18);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(12, 90, 200, 24);
    bClose = new QPushButton(QStringLiteral("Schließen"), this);
    bClose->setObjectName(QStringLiteral("bClose"));
    bClose->setAutoDefault(false);
    bClose->setGeometry(124, 126, 88, 28);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { AppExceptionHandler::Guarded([this] { Timer1Timer(); }); });
    connect(bClose, &QPushButton::clicked, this, [this] { AppExceptionHandler::Guarded([this] { hide(); }); });
    SetStateColor(Qt::green);
}

TdlgBarcodeHotfolder::~TdlgBarcodeHotfolder()
{
    Timer1->stop();
    if (Instance == this)
        Instance = nullptr;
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
    FLastBarcodeID.clear();
    FGivenUp.clear();
    FSeen.clear();
    FArchiveReported = false;
    ResetPoseList();
    ComboBox1->setCurrentIndex(-1);
    if (QWidget* main = FotavexAppl ? FotavexAppl->MainWindow() : nullptr)
        move(main->geometry().center() - rect().center());
    // Where the system activates a shown window anyway, the window that
    // had the keys gets them back.
    QPointer<QWidget> active = QApplication::activeWindow();
    show();
    if (active && active != this)
        active->activateWindow();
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
    Timer1->start();
}

void TdlgBarcodeHotfolder::hideEvent(QHideEvent* AEvent)
{
    Timer1->stop();
    QDialog::hideEvent(AEvent);
}

void TdlgBarcodeHotfolder::Timer1Timer()
{
    Timer1->stop();
    SetStateColor(Qt::red);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto restart = [this] {
        SetStateColor(Qt::green);
        if (isVisible())
            Timer1->start();
    };
    ++FTick;
    try {
        TStringList files;
        // Hidden during any turn of the message loop (the error list, a
        // retry): the watching is over, the pass too.
        while (!FHotfolder.isEmpty() && isVisible()
               && QLib4UtilsFiles::FillFileNameList(FHotfolder, QStringLiteral("*.jpg"), files,
                                                    TFillModes(fmAbsPath) | fmVisible)) {
            const QString file = ReadyFile(files);
            if (file.isEmpty())
                break;
            if (!FArchiv.isEmpty()) {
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
            std::exception_ptr error;
            if (!ImportFile(file, error)) {
                // Its failure was listed; it stays as it is and is taken
                // again when it changes.
                FGivenUp.insert(file, stamp);
                if (error)
                    std::rethrow_exception(error);
                continue;
            }
            if (!FArchiv.isEmpty()) {
                try {
                    ArchiveFile(file);
                } catch (const Exception& e) {
                    FGivenUp.insert(file, stamp);
                    throw Exception(ArchiveMessage(FArchiv, e.Message()));
                } catch (const std::exception& e) {
                    FGivenUp.insert(file, stamp);
                    throw Exception(ArchiveMessage(FArchiv, QString::fromLocal8Bit(e.what())));
                } catch (...) {
                    FGivenUp.insert(file, stamp);
                    throw;
                }
            }
            FSeen.remove(file);
            DeleteFile(file);
        }
    } catch (...) {
        restart();
        throw;
    }
    restart();
}

QString TdlgBarcodeHotfolder::ReadyFile(const TStringList& AFiles)
{
    for (int i = 0; i < AFiles.Count(); ++i) {
        const QString& file = AFiles[i];
        const TFileStamp now = StampOf(file);
        if (auto given = FGivenUp.find(file); given != FGivenUp.end()) {
            if (given.value() == now)
                continue;
            FGivenUp.erase(given);
        }
        auto seen = FSeen.find(file);
        if (seen == FSeen.end() || seen->Stamp != now) {
            TSeen& entry = FSeen[file];
            entry.Stamp = now;
            entry.Tick = FTick;
            entry.Since.start();
            continue;
        }
        // Still as at an earlier tick; a camera that pauses in the middle
        // of a file is caught by the end marker or by the settling time.
        if (seen->Tick != FTick && (EndsWithEndMarker(file) || seen->Since.elapsed() >= SettleMs))
            return file;
    }
    return QString();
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

bool TdlgBarcodeHotfolder::ImportFile(const QString& AFileName, std::exception_ptr& AError)
{
    TInputList* list = FotavexAppl ? FotavexAppl->InputList() : nullptr;
    if (!list)
        throw Exception(QStringLiteral("Keine Bildauswahl für den Hotfolder"));
    TProject* project = FotavexAppl->Project();
    auto task = std::make_unique<TCreateSelectListTask>();
    task->SetHotfolderMode(true);
    task->SetInputList(list);
    task->SetProject(project);
    task->SetLastBarcodeID(FLastBarcodeID);
    task->SetDefaultPose(DefaultPose());
    task->SetSrcFileList({AFileName});
    task->SetColorSpace(project ? project->WorkingColorSpace() : nullptr);
    bool ok = false;
    try {
        task->Execute();
        ok = AllStepsOK(*task);
        TdlgErrorList errors;
        errors.Execute(task.get());
    } catch (...) {
        AError = std::current_exception();
        ok = false;
    }
    // Also after a failure: the picture that came in is shown, the card
    // code goes on.
    list->SetCurrentIndex(list->PictCount() - 1);
    FLastBarcodeID = task->LastBarcodeID();
    task.reset();
    if (OnUpdateHotfolder)
        OnUpdateHotfolder();
    return ok;
}

void TdlgBarcodeHotfolder::ArchiveFile(const QString& AFileName) const
{
    const QFileInfo source(AFileName);
    QString target = FArchiv + source.fileName();
    const QString suffix = source.suffix().isEmpty() ? QString() : u'.' + source.suffix();
    const QString base = FArchiv + source.completeBaseName();
    // One arg call: a "%" in the name must stay text.
    for (int i = 1; QFileInfo::exists(target); ++i)
        target = QStringLiteral("%1 (%2)%3").arg(base, QString::number(i), suffix);
    QLib4UtilsFiles::CopyFileData(AFileName, target);
}

void TdlgBarcodeHotfolder::DeleteFile(const QString& AFileName)
{
    for (int tries = 1;; ++tries) {
        if (!QFileInfo::exists(AFileName))
            return;
        if (OnRemoveFile ? OnRemoveFile(AFileName) : QFile::remove(AFileName))
            return;
        if (tries >= DeleteTries || !isVisible())
            break;
        Wait(DeleteRetryMs);
    }
    FGivenUp.insert(AFileName, StampOf(AFileName));
    throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht aus dem Hotfolder gelöscht werden.").arg(AFileName));
}

TdlgBarcodeHotfolder* dlgBarcodeHotfolder()
{
    Instance = FormInstance::Get<TdlgBarcodeHotfolder>();
    return Instance;
}

void HideBarcodeHotfolder()
{
    if (Instance && Instance->isVisible())
        Instance->hide();
}

void ResetHotfolderPoseList()
{
    if (Instance && Instance->isVisible())
        Instance->ResetPoseList();
}
