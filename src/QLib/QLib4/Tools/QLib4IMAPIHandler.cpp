/*
 * Burns a folder onto a blank disc through a disc master and turns result codes into German
 * exceptions. The handler opens the master, picks a format and wraps each drive found in a
 * recorder object. A recording rereads the drive's data, checks format, drive and medium, then
 * activates the drive, builds a folder tree, adds it to the image and records it. Meanwhile a sink
 * passes the master's notifications to the caller's handler; the recorder's abort flag and
 * percentage are the state they share. Master, drive and sink are released in one cleanup step on
 * success and on failure.
 */
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"

#include "QLib/RTL/RtlFileMask.h"
#include "QLib/RTL/RtlFormatSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

using namespace QLib4DiscMaster;

namespace QLib4IMAPIHandler {

namespace {

// One result code and its message. Each step has its own table because the same code reads
// differently by step: 0x8004021C is "voll, Readonly oder Audioformat" when selecting the
// recorder, but plain "CD ist voll" when adding.
struct TResultText {
    TDRResult Result;
    // UTF-8 with umlauts, so it has to go through QString::fromUtf8 before it is shown.
    const char* Text;
};

// Selecting the recorder.
constexpr TResultText KActivateTexts[] = {
    {0x8004020Bu, "Imapi wurde nicht initialisiert"},
    {0x8004020Fu, "Kein medium eingelegt"},
    {0x80040213u, "Gerät wurde aus dem System entfernt"},
    {0x8004021Cu, "CD ist voll, Readonly oder Audioformat"},
    {0x8004021Fu, "Kein Format ausgewählt"},
    {0x80040225u, "Ein anderer Recorder wurde bereits ausgewählt"},
};

// Adding the content to the image.
constexpr TResultText KAddTexts[] = {
    {0x8004020Bu, "IMAPI nicht geöffnet"},
    {0x8004021Cu, "CD ist voll"},
    {0x8004021Du, "Ungültiger name"},
    {0x80040224u, "Datei existiert bereits"},
};

// Recording.
constexpr TResultText KRecordTexts[] = {
    {0x8004020Bu, "IMAPI nicht geööfnet"},
    {0x8004020Du, "IMAPI USERABORT"},
    {0x8004020Eu, "IMAPIGENERIC "},
    {0x8004020Fu, "IMAPI MEDIUM_NOTPRESENT"},
    {0x80040212u, "IMAPIDEVICE_NOTACCESSIBLE "},
    {0x80040215u, "IMAPI_E_INITIALIZE_WRITE "},
    {0x80040216u, "IMAPI_E_INITIALIZE_ENDWRITE "},
    {0x80040217u, "IMAPI_E_FILESYSTEM "},
    {0x80040219u, "IMAPI_E_DISCINFO "},
    {0x8004021Bu, "IMAPI_E_TRACKOPEN "},
    {0x8004021Eu, "IMAPI_E_INVALIDIMAGE "},
    {0x8004021Fu, "IMAPI NOACTIVEFORMAT"},
    {0x80040220u, "IMAPI NOACTIVERECORDER"},
    {0x80040223u, "IMAPI WRONGDISC"},
    {0x80040227u, "IMAPI_E_LOSS_OF_STREAMING "},
    {0x80040228u, "IMAPI_E_COMPRESSEDSTASH "},
    {0x80040229u, "IMAPI_E_ENCRYPTEDSTASH "},
    {0x8004022Au, "IMAPI_E_NOTENOUGHDISKFORSTASH "},
    {0x8004022Bu, "IMAPI REMOVABLESTASH"},
};

// The table size N is deduced from the array reference, so tables can grow without a count to
// maintain. DR_OK stands in none of them and therefore gives nullptr.
template <size_t N>
const char* FindText(const TResultText (&ATable)[N], TDRResult AResult)
{
    for (const TResultText& t : ATable)
        if (t.Result == AResult)
            return t.Text;
    // No text does not mean success: callers still have to test Failed() for codes the table
    // lacks.
    return nullptr;
}

QString WithDetail(const QString& AText, const QString& ADetail)
{
    return ADetail.isEmpty() ? AText : AText + QStringLiteral("\r\n") + ADetail;
}

// The library's own account of a failure without a text of ours.
[[noreturn]] void RaisePlatform(TDRResult AResult, const QString& ADetail)
{
    // The code is shown as eight upper-case hex digits, so DR_E_FAIL gives "Fehler beim Brennen
    // (0x80004005)".
    const QString code = QStringLiteral("Fehler beim Brennen (0x%1)")
                             .arg(QString::number(AResult, 16).toUpper().rightJustified(8, '0'));
    throw Exception(WithDetail(code, ADetail));
}

}   // namespace

QString PropertyText(const QVariant& AValue)
{
    // An unset value becomes empty text, so the property list still gets its entry, as "Name=".
    if (!AValue.isValid() || AValue.isNull())
        return QString();
    switch (AValue.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(AValue.toLongLong());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // The cast to uint8_t shows single bytes as 0 to 255; a signed char of -1 comes out as
        // "255".
        return QString::number(uint8_t(AValue.toInt()));
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned types keep their own branch because a 64-bit value above the signed maximum
        // would turn negative through toLongLong.
        return QString::number(AValue.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return FloatToStr(AValue.toDouble());
    case QMetaType::Bool:
        return AValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QString:
        return AValue.toString();
    default:
        // Types without a case, such as byte arrays or lists, give empty text rather than an
        // error.
        return QString();
    }
}

// ---------------------------------------------------------------------------

// The progress sink of one recording. Nothing thrown by a progress handler
// may reach the recording library: it is taken as a cancel request.
class TCallBackObj : public IQLDiscProgressSink {
public:
    explicit TCallBackObj(TQLIMAPIRecorder* AOwner) : FOwner(AOwner) {}
    // Not owned. It is set to null when the recording ends, after which every callback answers
    // DR_E_NOTIMPL and no longer touches the recorder.
    TQLIMAPIRecorder* FOwner;

    TDRResult QueryCancel(bool& ACancel) override
    {
        if (!FOwner)
            return DR_E_NOTIMPL;
        // Hands on the flag that the progress handler set through its AAbort reference, or that
        // Report set after an exception. This is how a cancel reaches a recording already running.
        ACancel = FOwner->FAbort;
        return DR_OK;
    }
    TDRResult NotifyPnPActivity() override
    {
        return Report(QStringLiteral("Liste der Recorder geändert"));
    }
    TDRResult NotifyAddProgress(int32_t ACompletedSteps, int32_t ATotalSteps) override
    {
        return Report(Exception::Fmt(QStringLiteral("AddProgress %d von %d"), ACompletedSteps,
                                     ATotalSteps));
    }
    TDRResult NotifyBlockProgress(int32_t ACompleted, int32_t ATotal) override
    {
        // Tested here as well as in Report, because the percentage is written to the owner before
        // Report is called.
        if (!FOwner)
            return DR_E_NOTIMPL;
        // Without a total the last percentage stands.
        if (ATotal > 0)
            FOwner->FPercent = double(ACompleted) / double(ATotal) * 100.0;
        // The percentage is stored first, so the handler sees the new value with this message: 50
        // of 200 blocks gives 25.0. The casts to double keep the division from being cut to 0.
        return Report(
            Exception::Fmt(QStringLiteral("BlockProgress %d von %d"), ACompleted, ATotal));
    }
    TDRResult NotifyTrackProgress(int32_t, int32_t) override { return DR_E_NOTIMPL; }
    TDRResult NotifyPreparingBurn(int32_t AEstimatedSeconds) override
    {
        return Report(
            Exception::Fmt(QStringLiteral("Brennen beginnt in %d sec"), AEstimatedSeconds));
    }
    TDRResult NotifyClosingDisc(int32_t) override
    {
        return Report(QStringLiteral("CD wird abgeschlossen. Bitte warten ..."));
    }
    TDRResult NotifyBurnComplete(TDRResult) override
    {
        // The status is not evaluated here; whether the recording succeeded is decided by what
        // RecordDisc returns.
        return Report(QStringLiteral("Brennen abgeschlossen"));
    }
    TDRResult NotifyEraseComplete(TDRResult) override
    {
        return Report(QStringLiteral("Löschen der CD abgeschlossen"));
    }

private:
    // Common path of the notifications that carry a message. It returns DR_OK even after the
    // handler threw, since the cancel travels through FAbort and is picked up by QueryCancel or by
    // the check before recording.
    TDRResult Report(const QString& AMsg)
    {
        if (!FOwner)
            return DR_E_NOTIMPL;
        try {
            FOwner->Progress(AMsg);
        } catch (...) {
            FOwner->FAbort = true;
        }
        return DR_OK;
    }
};

// ---------------------------------------------------------------------------

TQLIMAPIHandler::TQLIMAPIHandler(std::unique_ptr<IQLDiscMaster> AMaster)
{
    // The handler takes ownership of a master passed in; without one it creates the libburn master
    // with no extra drives.
    FDiscMaster = AMaster ? std::move(AMaster) : NewLibburnDiscMaster();
    if (Failed(FDiscMaster->Open())) {
        FDiscMaster.reset();
        throw Exception(
            QStringLiteral("Imapi wird von der aktuellen Windows Version nicht unterstützt"));
    }
    // If the formats cannot be listed the set stays empty, no format becomes active, and
    // RecordDisk later refuses because Joliet is not active.
    std::vector<TDiscFormatId> formats;
    if (!Failed(FDiscMaster->EnumDiscMasterFormats(formats))) {
        for (TDiscFormatId f : formats) {
            if (f == dfRedbook)
                FDiscMasterFormats |= 1u << dmfRedbookDiscMaster;
            else if (f == dfJoliet)
                FDiscMasterFormats |= 1u << dmfJolietDiscMaster;
        }
    }
    // Joliet is preferred because RecordDisk works only with it. Redbook is merely the fallback,
    // and it too is refused by SetDiscMasterFormat when the master did not offer it.
    SetDiscMasterFormat(HasFormat(FDiscMasterFormats, dmfJolietDiscMaster) ? dmfJolietDiscMaster
                                                                           : dmfRedbookDiscMaster);
    std::vector<std::shared_ptr<IQLDiscRecorder>> recorders;
    FDiscMaster->EnumDiscRecorders(recorders);
    for (const auto& r : recorders)
        FRecorderList.push_back(std::make_unique<TQLIMAPIRecorder>(this, r));
    if (FRecorderList.empty()) {
        // The destructor does not run when a constructor throws, so the opened master has to be
        // closed here.
        FDiscMaster->Close();
        throw Exception(QStringLiteral("kein Recorder gefunden"));
    }
}

TQLIMAPIHandler::~TQLIMAPIHandler()
{
    // The recorders hold drive interfaces that came from the master, so they are dropped before it
    // is closed.
    FRecorderList.clear();
    FRedbookDiscMaster = false;
    FJolietDiscMaster = false;
    if (FDiscMaster)
        FDiscMaster->Close();
}

void TQLIMAPIHandler::SetDiscMasterFormat(TDiscMasterFormat AValue)
{
    // Does nothing for the current format, for dmfNone or for a format the master did not list. No
    // error is raised, so a caller who needs the change must check DiscMasterFormat() afterwards.
    if (AValue == FDiscMasterFormat || AValue == dmfNone || !HasFormat(FDiscMasterFormats, AValue))
        return;
    if (Failed(FDiscMaster->SetActiveDiscMasterFormat(
            AValue == dmfJolietDiscMaster ? dfJoliet : dfRedbook)))
        return;
    // Flags and format change only after the master accepted the choice; on a refusal the previous
    // format stays in force. At most one of the two flags is true.
    FJolietDiscMaster = AValue == dmfJolietDiscMaster;
    FRedbookDiscMaster = AValue == dmfRedbookDiscMaster;
    FDiscMasterFormat = AValue;
}

TQLIMAPIRecorder* TQLIMAPIHandler::GetRecorder(int AIndex) const
{
    // Valid indexes run from 0 to RecorderCount() - 1. The returned pointer belongs to the handler
    // and dies with it.
    if (AIndex < 0 || AIndex >= RecorderCount())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"),
                                        AIndex));
    return FRecorderList[size_t(AIndex)].get();
}

TQLIMAPIRecorder* TQLIMAPIHandler::GetRecorderByName(const QString& AName) const
{
    // The first match wins, ignoring case. Two drives of the same model have the same name, so the
    // second can be reached only by its index.
    for (const auto& r : FRecorderList)
        if (r->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return r.get();
    return nullptr;
}

// ---------------------------------------------------------------------------

TQLIMAPIRecorder::TQLIMAPIRecorder(TQLIMAPIHandler* AOwner,
                                   std::shared_ptr<IQLDiscRecorder> ADiscRecorder)
    : FOwner(AOwner), FRecorderInterf(std::move(ADiscRecorder))
{
    // A recorder without an interface is allowed: name and path stay empty, the type stays rtNone,
    // and RecordDisk stops at its type check before it would use the interface.
    if (FRecorderInterf) {
        QString vendor, product, revision;
        FRecorderInterf->GetDisplayNames(vendor, product, revision);
        FRecorderInterf->GetPath(FPath);
        // Vendor and product are joined by two blanks, "AB" and "X1" giving "AB  X1".
        // GetRecorderByName needs exactly this spacing.
        FName = vendor + QStringLiteral("  ") + product;
    }
    ResetRecorderData();
}

TQLIMAPIRecorder::~TQLIMAPIRecorder() = default;

void TQLIMAPIRecorder::ResetRecorderData()
{
    // Everything goes back to neutral first, so a query that fails below leaves "none" or 0 and
    // not the data of an earlier medium.
    FRecorderType = rtNone;
    FRecorderState = rsNone;
    FMediaType = mtNone;
    FMediaFlags = 0;
    FWriteSpeed = 0;
    FMaxWriteSpeed = 0;
    FProperties.Clear();
    if (!FRecorderInterf)
        return;

    int32_t type = 0;
    if (!Failed(FRecorderInterf->GetRecorderType(type)))
        FRecorderType = type == RECORDER_CDR ? rtCDR : type == RECORDER_CDRW ? rtCDRW : rtNone;
    uint32_t state = 0;
    // The library counts states from 0, TRecorderState from 1 after rsNone, hence the offset:
    // RECORDER_BURNING (2) becomes rsBurning (3). The state is read before the drive is opened
    // below, so that this opening cannot influence it.
    if (!Failed(FRecorderInterf->GetRecorderState(state)) && state <= RECORDER_BURNING)
        FRecorderState = TRecorderState(int(rsDoing_Nothing) + int(state));

    std::vector<TQLDiscProperty> props;
    if (!Failed(FRecorderInterf->GetRecorderProperties(props))) {
        for (const TQLDiscProperty& p : props) {
            FProperties.Add(p.Name + QLatin1Char('=') + PropertyText(p.Value));
            if (p.Name.compare(QLatin1String("WriteSpeed"), Qt::CaseInsensitive) == 0)
                FWriteSpeed = p.Value.toInt();
            else if (p.Name.compare(QLatin1String("MaxWriteSpeed"), Qt::CaseInsensitive) == 0)
                FMaxWriteSpeed = p.Value.toInt();
        }
    }

    // The drive is opened just for the medium query and closed again at the end. If the query
    // fails, type and flags stay empty and RecordDisk refuses the medium as not writable.
    FRecorderInterf->OpenExclusive();
    int32_t media = 0, flags = 0;
    if (!Failed(FRecorderInterf->QueryMediaType(media, flags))) {
        // TMediaType follows the order of the MEDIA_ numbers 1 to 6, so the value can be cast
        // directly; anything else becomes mtNone.
        FMediaType = media >= 1 && media <= 6 ? TMediaType(media) : mtNone;
        // The library's flags are masks, while TMediaFlag holds bit positions, so each is
        // translated on its own. Blank and writable arrive as 1 + 4 = 5 and are stored as 2 + 8 =
        // 10.
        if (flags & MEDIA_BLANK)
            FMediaFlags |= 1u << mfBLANK;
        if (flags & MEDIA_RW)
            FMediaFlags |= 1u << mfRW;
        if (flags & MEDIA_WRITABLE)
            FMediaFlags |= 1u << mfWRITABLE;
        if (flags & MEDIA_FORMAT_UNUSABLE_BY_IMAPI)
            FMediaFlags |= 1u << mfFORMAT_UNUSABLE_BY_IMAPI;
    }
    FRecorderInterf->Close();
}

void TQLIMAPIRecorder::Progress(const QString& AMsg)
{
    // FAbort is passed by reference, so the handler can set it directly. Exceptions pass through
    // here: Report catches them, whereas in RecordDisk they end the recording.
    if (FOnProgress)
        FOnProgress(this, FPercent, AMsg, FAbort);
}

namespace {

// Adds the content of AFolder below ANode. Every file must be readable now:
// a disc that silently lacks pictures must never be reported as burned.
void AddFolderContent(const QString& AFolder, TQLDiscNode& ANode, QSet<QString>& AAncestors)
{
    // The canonical path resolves links, so a link back to a folder above is recognised and cannot
    // cause endless recursion.
    const QString canonical = QFileInfo(AFolder).canonicalFilePath();
    if (AAncestors.contains(canonical))
        throw Exception(
            Exception::Fmt(QStringLiteral("Das Verzeichnis enthält sich selbst:\r\n\"%s\""), AFolder));
    AAncestors.insert(canonical);
    QDir dir(AFolder);
    if (!dir.isReadable())
        throw Exception(Exception::Fmt(
            QStringLiteral("Das Verzeichnis kann nicht gelesen werden:\r\n\"%s\""), AFolder));
    // Hidden and system entries are included so that nothing is left out unnoticed. This also
    // lists broken links and special files, which then fail the file check below.
    QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), RtlFileMask::NameLess);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const QFileInfo fi(path);
        TQLDiscNode child;
        child.Name = name;
        if (fi.isDir()) {
            child.IsFolder = true;
            AddFolderContent(path, child, AAncestors);
        } else {
            // Opened only to prove that it can be read; it closes at the end of the block.
            // isFile() is tested first, so that a pipe or device is never opened.
            QFile f(path);
            if (!fi.isFile() || !f.open(QIODevice::ReadOnly))
                throw Exception(Exception::Fmt(
                    QStringLiteral("Die Datei kann nicht gelesen werden:\r\n\"%s\""), path));
            child.SourcePath = path;
            child.Size = fi.size();
        }
        ANode.Children.push_back(std::move(child));
    }
    // Only folders on the current path count as ancestors. A folder linked from two sibling
    // folders is thus added twice without an error, while a link to its own parent is refused.
    AAncestors.remove(canonical);
}

}   // namespace

// Builds the tree for AddData, which adds only the children of the root; the root itself therefore
// needs no name. Any unreadable entry throws, so a partial tree is never returned.
TQLDiscNode TQLIMAPIRecorder::MakeStorage(const QString& ASource, bool AIncludeFolder)
{
    TQLDiscNode root;
    root.IsFolder = true;
    QSet<QString> ancestors;
    if (AIncludeFolder) {
        // cleanPath removes a trailing slash, without which fileName() would be empty:
        // "/data/Bilder/" becomes "/data/Bilder" and the folder on the disc "Bilder".
        QString folder = QDir::cleanPath(ASource);
        TQLDiscNode sub;
        sub.IsFolder = true;
        sub.Name = QFileInfo(folder).fileName();
        AddFolderContent(ASource, sub, ancestors);
        root.Children.push_back(std::move(sub));
    } else {
        AddFolderContent(ASource, root, ancestors);
    }
    return root;
}

void TQLIMAPIRecorder::RecordDisk(const QString& ASource, bool AIncludeFolder,
                                  const TProgressEvent& AProgress)
{
    // The medium may have been changed since the data was last read, so the checks below work on
    // fresh values. They all run before the master is touched and need no cleanup.
    ResetRecorderData();

    if (ASource.isEmpty() || !QFileInfo(ASource).isDir())
        throw Exception(
            Exception::Fmt(QStringLiteral("Quell-Verzeichnis existiert nicht.\r\n\"%s\""), ASource));
    if (!FOwner->JolietActive())
        throw Exception(QStringLiteral("Joliet Format wird nicht unterstützt"));
    if (FRecorderType != rtCDR && FRecorderType != rtCDRW)
        throw Exception(QStringLiteral("Rekorder "));
    if (FRecorderState != rsDoing_Nothing)
        throw Exception(QStringLiteral("Rekorder ist nicht bereit"));
    if (!HasFlag(FMediaFlags, mfWRITABLE))
        throw Exception(QStringLiteral("CD Rohling ist nicht beschreibbar"));
    if (!HasFlag(FMediaFlags, mfBLANK))
        throw Exception(QStringLiteral("CD Rohling ist nicht leer"));

    IQLDiscMaster* master = FOwner->DiscMaster();
    std::unique_ptr<TCallBackObj> sink;
    // Without a handler no sink is registered, Progress does nothing and FAbort stays false, so
    // the recording cannot be cancelled.
    if (AProgress) {
        FOnProgress = AProgress;
        FPercent = 0;
        FAbort = false;
        sink = std::make_unique<TCallBackObj>(this);
        master->ProgressAdvise(sink.get());
    }
    // Cleanup for both ways out. The sink is unregistered and cut off from the recorder before it
    // is destroyed, then the drive is closed and the image content dropped. Being noexcept, it
    // must not let an exception out: that would end the program.
    auto endStep = [&]() noexcept {
        if (sink) {
            master->ProgressUnadvise();
            sink->FOwner = nullptr;
            FOnProgress = nullptr;
            FPercent = 0;
            FAbort = false;
        }
        FRecorderInterf->Close();
        master->ClearFormatContent();
    };

    try {
        // The drive must be the active one before it is opened and written. Known codes get their
        // own text, other failures the general message below, and a code without the failure bit,
        // such as DR_FALSE, lets the work go on.
        const TDRResult active = master->SetActiveDiscRecorder(FRecorderInterf.get());
        if (const char* text = FindText(KActivateTexts, active))
            throw Exception(QString::fromUtf8(text));
        // A drive that another program holds, or that we may not open.
        if (Failed(active))
            throw Exception(WithDetail(
                Exception::Fmt(QStringLiteral("Der Rekorder \"%s\" kann nicht geöffnet werden "
                                              "(belegt oder keine Berechtigung)."),
                               FName),
                master->LastErrorText()));
        FRecorderInterf->OpenExclusive();

        Progress(QStringLiteral("Start MakeStorage"));
        // The whole folder is read before anything is recorded, so an unreadable file ends the job
        // while the disc is still blank.
        const TQLDiscNode storage = MakeStorage(ASource, AIncludeFolder);

        Progress(QStringLiteral("Start MakeJoliet"));
        // Removes whatever an earlier job may have left in the image, so that only this folder is
        // recorded.
        master->ClearFormatContent();
        const TDRResult added = master->AddData(storage, true);
        if (added != DR_OK) {
            if (const char* text = FindText(KAddTexts, added)) {
                const QString detail = master->LastErrorText();
                throw Exception(detail.isEmpty() ? QString::fromUtf8(text)
                                                 : QString::fromUtf8(text) + QStringLiteral("\r\n\"")
                                                       + detail + QLatin1Char('"'));
            }
            // DR_FALSE (1) differs from DR_OK but lacks the top bit, so it gets past both tests
            // and recording continues.
            if (Failed(added))
                RaisePlatform(added, master->LastErrorText());
        }

        Progress(QStringLiteral("Start MakeRecord"));
        // A Cancel given while the disc was being prepared comes before the
        // first block: the blank stays blank.
        if (FAbort)
            throw Exception(QString::fromUtf8(FindText(KRecordTexts, IMAPI_E_USERABORT)));
        // A real recording, not a simulation, with the disc ejected afterwards.
        const TDRResult recorded = master->RecordDisc(false, true);
        if (recorded != DR_OK) {
            if (const char* text = FindText(KRecordTexts, recorded)) {
                // The texts that end in a blank were made for the cause.
                QString msg = QString::fromUtf8(text);
                if (msg.endsWith(QLatin1Char(' ')))
                    msg += master->LastErrorText();
                throw Exception(msg);
            }
            if (Failed(recorded))
                RaisePlatform(recorded, master->LastErrorText());
        }
        Progress(QStringLiteral("End MakeRecord"));
    } catch (...) {
        // Cleans up first and then rethrows the same exception, so the caller gets the original
        // message and the recorder can be used again.
        endStep();
        throw;
    }
    endStep();
}

}   // namespace QLib4IMAPIHandler
