#pragma once
// The disc-recording service under the disc recorder: a disc master that
// knows the recorders, takes the content of an image and records it, with
// a progress sink that may cancel. Results are 32-bit codes with the values
// of the Windows recording interface whose error texts the recorder shows;
// the libburn/libisofs implementation maps its own failures onto them.
// Tests put a fake master behind the same interface.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace QLib4DiscMaster {

using TDRResult = uint32_t;

constexpr TDRResult DR_OK = 0;
constexpr TDRResult DR_FALSE = 1;
constexpr TDRResult DR_E_NOTIMPL = 0x80004001u;
constexpr TDRResult DR_E_FAIL = 0x80004005u;
constexpr TDRResult IMAPI_E_NOTOPENED = 0x8004020Bu;
constexpr TDRResult IMAPI_E_USERABORT = 0x8004020Du;
constexpr TDRResult IMAPI_E_GENERIC = 0x8004020Eu;
constexpr TDRResult IMAPI_E_MEDIUM_NOTPRESENT = 0x8004020Fu;
constexpr TDRResult IMAPI_E_DEVICE_NOTACCESSIBLE = 0x80040212u;
constexpr TDRResult IMAPI_E_DEVICE_NOTPRESENT = 0x80040213u;
constexpr TDRResult IMAPI_E_INITIALIZE_WRITE = 0x80040215u;
constexpr TDRResult IMAPI_E_INITIALIZE_ENDWRITE = 0x80040216u;
constexpr TDRResult IMAPI_E_FILESYSTEM = 0x80040217u;
constexpr TDRResult IMAPI_E_DISCINFO = 0x80040219u;
constexpr TDRResult IMAPI_E_TRACKOPEN = 0x8004021Bu;
constexpr TDRResult IMAPI_E_DISCFULL = 0x8004021Cu;
constexpr TDRResult IMAPI_E_BADJOLIETNAME = 0x8004021Du;
constexpr TDRResult IMAPI_E_INVALIDIMAGE = 0x8004021Eu;
constexpr TDRResult IMAPI_E_NOACTIVEFORMAT = 0x8004021Fu;
constexpr TDRResult IMAPI_E_NOACTIVERECORDER = 0x80040220u;
constexpr TDRResult IMAPI_E_WRONGDISC = 0x80040223u;
constexpr TDRResult IMAPI_E_FILEEXISTS = 0x80040224u;
constexpr TDRResult IMAPI_E_STASHINUSE = 0x80040225u;
constexpr TDRResult IMAPI_E_LOSS_OF_STREAMING = 0x80040227u;
constexpr TDRResult IMAPI_E_COMPRESSEDSTASH = 0x80040228u;
constexpr TDRResult IMAPI_E_ENCRYPTEDSTASH = 0x80040229u;
constexpr TDRResult IMAPI_E_NOTENOUGHDISKFORSTASH = 0x8004022Au;
constexpr TDRResult IMAPI_E_REMOVABLESTASH = 0x8004022Bu;

inline bool Failed(TDRResult AResult) { return (AResult & 0x80000000u) != 0; }

// Format ids of EnumDiscMasterFormats.
enum TDiscFormatId { dfRedbook = 1, dfJoliet = 2 };
// Recorder types and states, medium types and flags as numbers.
enum : int32_t { RECORDER_CDR = 1, RECORDER_CDRW = 2 };
enum : uint32_t { RECORDER_DOING_NOTHING = 0, RECORDER_OPENED = 1, RECORDER_BURNING = 2 };
enum : int32_t {
    MEDIA_CDDA_CDROM = 1, MEDIA_CD_ROM_XA = 2, MEDIA_CD_I = 3, MEDIA_CD_EXTRA = 4,
    MEDIA_CD_OTHER = 5, MEDIA_SPECIAL = 6,
};
enum : int32_t {
    MEDIA_BLANK = 1, MEDIA_RW = 2, MEDIA_WRITABLE = 4, MEDIA_FORMAT_UNUSABLE_BY_IMAPI = 8,
};

// Told about the progress of adding and recording; asked whether to cancel.
class IQLDiscProgressSink {
public:
    virtual ~IQLDiscProgressSink() = default;
    virtual TDRResult QueryCancel(bool& ACancel) = 0;
    virtual TDRResult NotifyPnPActivity() = 0;
    virtual TDRResult NotifyAddProgress(int32_t ACompletedSteps, int32_t ATotalSteps) = 0;
    virtual TDRResult NotifyBlockProgress(int32_t ACompleted, int32_t ATotal) = 0;
    virtual TDRResult NotifyTrackProgress(int32_t ACurrentTrack, int32_t ATotalTracks) = 0;
    virtual TDRResult NotifyPreparingBurn(int32_t AEstimatedSeconds) = 0;
    virtual TDRResult NotifyClosingDisc(int32_t AEstimatedSeconds) = 0;
    virtual TDRResult NotifyBurnComplete(TDRResult AStatus) = 0;
    virtual TDRResult NotifyEraseComplete(TDRResult AStatus) = 0;
};

struct TQLDiscProperty {
    QString Name;
    QVariant Value;
};

class IQLDiscRecorder {
public:
    virtual ~IQLDiscRecorder() = default;
    virtual TDRResult GetDisplayNames(QString& AVendor, QString& AProduct, QString& ARevision) = 0;
    virtual TDRResult GetPath(QString& APath) = 0;
    virtual TDRResult GetRecorderType(int32_t& AType) = 0;
    virtual TDRResult GetRecorderState(uint32_t& AState) = 0;
    virtual TDRResult GetRecorderProperties(std::vector<TQLDiscProperty>& AProperties) = 0;
    virtual TDRResult OpenExclusive() = 0;
    virtual TDRResult QueryMediaType(int32_t& AMediaType, int32_t& AMediaFlags) = 0;
    virtual TDRResult Close() = 0;
};

// The content of an image: a folder tree whose files name their source.
struct TQLDiscNode {
    QString Name;
    QString SourcePath;   // files only
    bool IsFolder = false;
    int64_t Size = 0;
    std::vector<TQLDiscNode> Children;
};

class IQLDiscMaster {
public:
    virtual ~IQLDiscMaster() = default;
    virtual TDRResult Open() = 0;
    virtual TDRResult EnumDiscMasterFormats(std::vector<TDiscFormatId>& AFormats) = 0;
    virtual TDRResult SetActiveDiscMasterFormat(TDiscFormatId AFormat) = 0;
    virtual TDRResult EnumDiscRecorders(std::vector<std::shared_ptr<IQLDiscRecorder>>& ARecorders) = 0;
    virtual TDRResult SetActiveDiscRecorder(IQLDiscRecorder* ARecorder) = 0;
    virtual TDRResult ClearFormatContent() = 0;
    // Adds the children of ARoot to the root of the data image (Joliet).
    virtual TDRResult AddData(const TQLDiscNode& ARoot, bool AOverwrite) = 0;
    virtual TDRResult ProgressAdvise(IQLDiscProgressSink* ASink) = 0;
    virtual TDRResult ProgressUnadvise() = 0;
    virtual TDRResult RecordDisc(bool ASimulate, bool AEjectAfterBurn) = 0;
    virtual TDRResult Close() = 0;
    // What the library said about the last failure; empty when nothing.
    virtual QString LastErrorText() const = 0;
};

// The computer's recorders through libburn, images through libisofs.
// AExtraDrives adds drives by libburn address ("stdio:/path/image.iso" is a
// pseudo-drive that writes the image into a file).
std::unique_ptr<IQLDiscMaster> NewLibburnDiscMaster(const QStringList& AExtraDrives = QStringList());

// The longest name a Joliet directory record holds, in UTF-16 units.
constexpr int JolietMaxName = 64;
// True when ANAME can stand on the disc as it is.
bool IsValidJolietName(const QString& AName);

}   // namespace QLib4DiscMaster
