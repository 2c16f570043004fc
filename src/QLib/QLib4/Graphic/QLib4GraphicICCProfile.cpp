/*
 * Converts pixels between ICC colour profiles with Little CMS. A TQLICCProfile keeps the raw
 * profile bytes together with an opened library handle, and a TQLICCTransform pairs two of them
 * with an intent. Its Execute calls go through MakeTransform, which fetches a TSharedTransform
 * from a process-wide cache keyed by profile content, pixel format, intent and flags; Run then
 * converts through the library or, for busy 32-bit transforms, through a full colour table. Both
 * profiles must be set and loaded before Execute, and the setters drop the transform held so far.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"

#include "Platform/DisplayColorProfile.h"
#include "QLib/RTL/RtlFileMask.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtGlobal>
#include <lcms2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// The QL_ constants must equal the library's own macros, since formats are passed on to Little CMS
// without translation.
static_assert(QL_TYPE_BGR_8 == TYPE_BGR_8, "pixel format of 24-bit pictures");
static_assert(QL_TYPE_BGRA_8 == TYPE_BGRA_8, "pixel format of 32-bit pictures");

namespace {

// Profiles beyond this are no colour profiles a camera or a display carries;
// they are refused before any copy is made.
constexpr int64_t MaxProfileBytes = 64LL * 1024 * 1024;
constexpr int64_t MinProfileBytes = 128 + 4;   // header and tag count

// The library reports its errors to this handler and goes on; the caller
// checks the result and raises with the text kept here.
thread_local QString tLastError;

// Runs on the thread that made the failing library call, so the thread-local text reaches the
// right caller even when the context is the cache's shared one.
void LogLibraryError(cmsContext, cmsUInt32Number, const char* AText)
{
    tLastError = QString::fromUtf8(AText);
    qWarning("Little CMS: %s", AText);
}

// One library context per thread, made on first use. It ends with its thread, so a profile handle
// opened in it must not be used or closed after that.
struct ThreadContext {
    cmsContext Ctx = nullptr;
    ThreadContext()
    {
        Ctx = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(Ctx, LogLibraryError);
    }
    ~ThreadContext() { cmsDeleteContext(Ctx); }
};

ThreadContext& CurrentContext()
{
    thread_local ThreadContext context;
    return context;
}

// Reading the text also clears it; otherwise a later failure without a message of its own would be
// reported with this one.
QString TakeError(const QString& AFallback)
{
    QString text = tLastError.isEmpty() ? AFallback : tLastError;
    tLastError.clear();
    return text;
}

// The bytes are read as unsigned, because a plain char above 0x7F could be sign-extended and spoil
// the upper bits. 00 00 02 0C gives 524.
uint32_t ReadBE32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}

// Opens the bytes in AContext; raises when they form no profile. A header
// that declares more bytes than there are is a cut-off profile, which the
// library would open with its tags silently missing.
cmsHPROFILE OpenProfileIn(cmsContext AContext, const QByteArray& ABytes)
{
    if (ABytes.size() < MinProfileBytes)
        throw EQLICCError(QStringLiteral("Invalid ICC profile: too short"));
    // An ICC header starts with the profile's size. The length check above guarantees that these
    // four bytes exist. Extra bytes after the declared end are accepted.
    if (ReadBE32(ABytes.constData()) > uint32_t(ABytes.size()))
        throw EQLICCError(QStringLiteral("Invalid ICC profile: truncated"));
    tLastError.clear();
    cmsHPROFILE h = cmsOpenProfileFromMemTHR(AContext, ABytes.constData(), cmsUInt32Number(ABytes.size()));
    if (!h) throw EQLICCError(TakeError(QStringLiteral("Invalid ICC profile")));
    return h;
}

// In the calling thread's context.
cmsHPROFILE OpenProfile(const QByteArray& ABytes)
{
    return OpenProfileIn(CurrentContext().Ctx, ABytes);
}

}   // namespace

// One library transform per pair of profiles, intent and pixel format, made
// once and shared by every transform object and thread: making one costs
// more than running it over a small picture. A finished transform is only
// read while it runs (its one-pixel cache is copied per call), so threads
// may use it at once.
//
// Little CMS spends about 10 ns on a pixel; the import runs hundreds of
// camera pictures through the same pair. Once a 32-bit transform has seen
// a few such pictures, it is tabulated for all 2^24 colours (by the library
// itself, so every result stays the same) and then looked up.
struct TSharedTransform {
    // Owned; released by the destructor. It is created in the cache's context, not in that of the
    // thread that asked first.
    cmsHTRANSFORM Handle = nullptr;
    uint32_t Format = 0;
    // Pixels of 32-bit pictures requested so far; counting stops once the table exists.
    std::atomic<uint64_t> Pixels{0};
    // Null until the table is completely filled, then unchanged for the rest of the object's life,
    // so readers need no lock.
    std::atomic<const uint32_t*> Table{nullptr};
    // Held by the one thread that makes the table. Others only try it and never wait.
    std::mutex TableLock;
    // Owns the memory that Table points to.
    std::unique_ptr<uint32_t[]> TableMemory;

    ~TSharedTransform();
    // ACount pixels of Format; the fourth byte of a 32-bit pixel is kept.
    void Run(const uchar* ASource, uchar* ADest, cmsUInt32Number ACount, cmsUInt32Number ALines,
             cmsUInt32Number ASourceStride, cmsUInt32Number ADestStride);
};

namespace {

constexpr uint64_t TablePixels = uint64_t(1) << 24;
// Worth its 64 MB and the time to make it after some camera pictures.
constexpr uint64_t TableAfterPixels = uint64_t(1) << 25;
constexpr int MaxTables = 2;
// Tables existing or being made in the whole process. Each successful reservation is given back by
// ~TSharedTransform, each failed one by Run.
std::atomic<int> GTables{0};

}   // namespace

TSharedTransform::~TSharedTransform()
{
    // Only an object that really holds a table gives its place back, so another transform can be
    // tabulated later.
    if (TableMemory) GTables.fetch_sub(1);
    cmsDeleteTransform(Handle);
}

void TSharedTransform::Run(const uchar* ASource, uchar* ADest, cmsUInt32Number ACount, cmsUInt32Number ALines,
                           cmsUInt32Number ASourceStride, cmsUInt32Number ADestStride)
{
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees every filled entry. The order of the tests that follow matters, as the lock is tried
    // last and is therefore never taken without being handed to the guard. fetch_add returns the
    // total before this call: with pictures of 12 million pixels the calls see 0, 12, 24 and 36
    // million, and the fourth is the first to reach 2^25 (about 33.5 million).
    const uint32_t* table = Table.load(std::memory_order_acquire);
    if (!table && Format == TYPE_BGRA_8 &&
        Pixels.fetch_add(uint64_t(ACount) * ALines, std::memory_order_relaxed) >= TableAfterPixels &&
        TableLock.try_lock()) {
        // One thread makes the table; the others go on through the library.
        std::lock_guard<std::mutex> guard(TableLock, std::adopt_lock);
        // The table is tested again under the lock, because another thread may have finished it
        // since the first load. fetch_add reserves a place and returns the old count, so 0 and 1
        // are accepted and 2 is refused; the last branch then takes the refused reservation back.
        // If the table already exists, nothing was reserved and neither branch runs.
        if (!Table.load(std::memory_order_relaxed) && GTables.fetch_add(1) < MaxTables) {
            // Without 64 MB to spare the result is null instead of an exception; the place is
            // returned and the picture goes through the library.
            std::unique_ptr<uint32_t[]> t(new (std::nothrow) uint32_t[TablePixels]);
            if (t) {
                // Entry i starts as the opaque pixel of colour i and is converted in place, so the
                // index remains the source colour. On a little-endian machine the low byte is
                // blue, as TYPE_BGRA_8 expects.
                for (uint32_t i = 0; i < TablePixels; ++i) t[i] = 0xFF000000u | i;
                cmsDoTransform(Handle, t.get(), t.get(), cmsUInt32Number(TablePixels));
                TableMemory = std::move(t);
                // Published last: a pointer visible earlier would let other threads read entries
                // not yet converted.
                Table.store(TableMemory.get(), std::memory_order_release);
            } else {
                GTables.fetch_sub(1);
            }
        } else if (!Table.load(std::memory_order_relaxed)) {
            GTables.fetch_sub(1);
        }
        // Still null if no place or no memory was available, which leads to the library call
        // below.
        table = Table.load(std::memory_order_acquire);
    }
    if (!table) {
        cmsDoTransformLineStride(Handle, ASource, ADest, ACount, ALines, ASourceStride, ADestStride, 0, 0);
        return;
    }
    for (cmsUInt32Number y = 0; y < ALines; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(ASource + size_t(y) * ASourceStride);
        auto* dst = reinterpret_cast<uint32_t*>(ADest + size_t(y) * ADestStride);
        for (cmsUInt32Number x = 0; x < ACount; ++x) {
            // The low 24 bits select the entry and the top byte comes from the source: 0x80112233
            // looks up 0x112233 and keeps 0x80. Each pixel is read before it is written, so source
            // and destination may be the same buffer.
            const uint32_t p = src[x];
            dst[x] = (table[p & 0xFFFFFFu] & 0xFFFFFFu) | (p & 0xFF000000u);
        }
    }
}

namespace {

// Process-wide store of finished transforms. The lock covers the entry list and the making of new
// entries, while Run works on them without it.
class TTransformCache {
public:
    static TTransformCache& Instance()
    {
        static TTransformCache* cache = new TTransformCache();   // outlives every user
        return *cache;
    }

    std::shared_ptr<TSharedTransform> Get(const QByteArray& AIn, const QByteArray& AOut, uint32_t AFormat,
                                          uint32_t AIntent, uint32_t AFlags)
    {
        // The key depends on the content, so separate profile objects with the same bytes share
        // one transform. Both digests have a fixed length and the numbers are separated by colons,
        // so different settings cannot run together into one key. Hashing is done before the lock
        // is taken.
        QByteArray key = QCryptographicHash::hash(AIn, QCryptographicHash::Md5);
        key += QCryptographicHash::hash(AOut, QCryptographicHash::Md5);
        key += QByteArray::number(AFormat) + ':' + QByteArray::number(AIntent) + ':' + QByteArray::number(AFlags);
        // Held while a transform is made too: a second thread that asks for the same pair waits
        // and then finds the entry instead of making its own.
        std::lock_guard<std::mutex> guard(FLock);
        for (const TEntry& e : FEntries)
            if (e.Key == key)
                return e.Transform;
        // Opened in the cache's context, because the transform may outlive the thread that asks
        // for it.
        cmsHPROFILE in = OpenProfileIn(FContext, AIn);
        cmsHPROFILE out = nullptr;
        try {
            out = OpenProfileIn(FContext, AOut);
        } catch (...) {
            // The handles are plain pointers, so the first profile has to be closed by hand when
            // the second cannot be opened.
            cmsCloseProfile(in);
            throw;
        }
        tLastError.clear();
        cmsHTRANSFORM h = cmsCreateTransformTHR(FContext, in, AFormat, out, AFormat, AIntent, AFlags);
        // The transform keeps what it needs; the profiles go at once.
        cmsCloseProfile(in);
        cmsCloseProfile(out);
        if (!h) throw EQLICCError(TakeError(QStringLiteral("Cannot create the colour transform")));
        auto t = std::make_shared<TSharedTransform>();
        t->Handle = h;
        t->Format = AFormat;
        // The entry created first goes; a hit does not move an entry back. Transform objects still
        // holding the removed one keep it alive through their shared pointer.
        if (FEntries.size() >= kMaxEntries) FEntries.erase(FEntries.begin());
        FEntries.push_back({key, t});
        return t;
    }

private:
    TTransformCache()
    {
        FContext = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(FContext, LogLibraryError);
    }

    // A program uses a handful of profile pairs; a long session that meets
    // many keeps the latest.
    static constexpr size_t kMaxEntries = 32;
    struct TEntry {
        QByteArray Key;
        std::shared_ptr<TSharedTransform> Transform;
    };
    std::mutex FLock;
    cmsContext FContext = nullptr;
    std::vector<TEntry> FEntries;
};

// One row links a signature in the profile header with the enum value and its text. ColorSpace and
// DeviceClass search by signature, the name functions by value, so a value without a row is shown
// as "None".
struct SignatureName {
    uint32_t Signature;
    int Value;
    const char* Name;
};

const SignatureName ColorSpaces[] = {
    {cmsSigXYZData, int(TColorSpace::csXYZData), "XYZData"},
    {cmsSigLabData, int(TColorSpace::csLabData), "LabData"},
    {cmsSigLuvData, int(TColorSpace::csLuvData), "LuvData"},
    {cmsSigYCbCrData, int(TColorSpace::csYCbCrData), "YCbCrData"},
    {cmsSigYxyData, int(TColorSpace::csYxyData), "YxyData"},
    {cmsSigRgbData, int(TColorSpace::csRgbData), "RgbData"},
    {cmsSigGrayData, int(TColorSpace::csGrayData), "GrayData"},
    {cmsSigHsvData, int(TColorSpace::csHsvData), "HsvData"},
    {cmsSigHlsData, int(TColorSpace::csHlsData), "HlsData"},
    {cmsSigCmykData, int(TColorSpace::csCmykData), "CmykData"},
    {cmsSigCmyData, int(TColorSpace::csCmyData), "CmyData"},
};

const SignatureName DeviceClasses[] = {
    {cmsSigInputClass, int(TDeviceClass::dcInputClass), "InputClass"},
    {cmsSigDisplayClass, int(TDeviceClass::dcDisplayClass), "DisplayClass"},
    {cmsSigOutputClass, int(TDeviceClass::dcOutputClass), "OutputClass"},
    {cmsSigLinkClass, int(TDeviceClass::dcLinkClass), "LinkClass"},
    {cmsSigAbstractClass, int(TDeviceClass::dcAbstractClass), "AbstractClass"},
    {cmsSigColorSpaceClass, int(TDeviceClass::dcColorSpaceClass), "ColorSpaceClass"},
    {cmsSigNamedColorClass, int(TDeviceClass::dcNamedColorClass), "NamedColorClass"},
    {0x6C636D73 /* 'lcms' */, int(TDeviceClass::dcSignature), "Signature"},
    {0x4C75764B /* 'LuvK' */, int(TDeviceClass::dcLuvKData), "LuvKData"},
    {0x6368726D /* 'chrm' */, int(TDeviceClass::dcChromaticityTag), "ChromaticityTag"},
    {0x63686164 /* 'chad' */, int(TDeviceClass::dcChromaticAdaptationTag), "ChromaticAdaptationTag"},
};

// Ignores case for a to z only, whatever the locale; letters such as umlauts must match exactly.
bool SameTextAscii(const QString& A, const QString& B)
{
    if (A.size() != B.size()) return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a >= u'a' && a <= u'z') a = char16_t(a - 32);
        if (b >= u'a' && b <= u'z') b = char16_t(b - 32);
        if (a != b) return false;
    }
    return true;
}

// Returns 0 for formats Execute has to refuse, premultiplied alpha among them. The two 32-bit
// formats hold 0xAARRGGBB words, which lie in memory as B, G, R, A on little-endian machines.
uint32_t PixelFormatOf(const QImage& AImage)
{
    switch (AImage.format()) {
    case QImage::Format_BGR888: return TYPE_BGR_8;
    case QImage::Format_RGB888: return TYPE_RGB_8;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: return TYPE_BGRA_8;
    default: return 0;
    }
}

}   // namespace

QString ColorSpaceName(TColorSpace AValue)
{
    for (const auto& e : ColorSpaces)
        if (e.Value == int(AValue)) return QString::fromLatin1(e.Name);
    return QStringLiteral("None");
}

QString DeviceClassName(TDeviceClass AValue)
{
    for (const auto& e : DeviceClasses)
        if (e.Value == int(AValue)) return QString::fromLatin1(e.Name);
    return QStringLiteral("None");
}

// ---------------------------------------------------------------- profile

QL4_IMPLEMENT_CLASS(TQLICCProfile, QLib4Classes::TQLCustomNode)
QL4_IMPLEMENT_CLASS(TQLICCTransform, QLib4Classes::TQLCustomNode)

void RegisterQLib4GraphicICCProfile()
{
    QLib4Classes::RegisterQLib4Classes();
    QLib4Classes::RegisterQLCustomClass(TQLICCProfile::StaticClass());
    QLib4Classes::RegisterQLCustomClass(TQLICCTransform::StaticClass());
}

TQLICCProfile::TQLICCProfile() = default;

TQLICCProfile::TQLICCProfile(TStream* AStream) { Load(AStream); }

TQLICCProfile::TQLICCProfile(TQLICCProfile* AProfile) { Load(static_cast<QLib4Classes::TQLCustomObject*>(AProfile)); }

TQLICCProfile::~TQLICCProfile() { CloseHandle(); }

void TQLICCProfile::CloseHandle()
{
    if (FHandle) {
        cmsCloseProfile(static_cast<cmsHPROFILE>(FHandle));
        FHandle = nullptr;
    }
}

// The old profile is given up before the new one is checked. When a load raises, FHandle is null
// and the information methods raise as well; the earlier profile does not come back.
void TQLICCProfile::Load(TStream* AStream)
{
    CloseHandle();
    FStream.Clear();
    const int64_t size = AStream->Size();
    if (size > MaxProfileBytes) throw EQLICCError(QStringLiteral("Invalid ICC profile: too large"));
    // Size covers the whole stream, so reading has to start at its beginning wherever the caller
    // left it.
    AStream->SetPosition(0);
    FStream.Data() = AStream->ReadBytes(size);
    FHandle = OpenProfile(FStream.Bytes());
}

// Goes through a stream so that bytes in memory meet the same checks as any other source.
void TQLICCProfile::LoadFromBytes(const QByteArray& ABytes)
{
    TBytesReadStream stream(ABytes.constData(), ABytes.size());
    Load(&stream);
}

// Writes the bytes exactly as they were loaded, not a copy rebuilt by the library.
void TQLICCProfile::Save(TStream* AStream) { AStream->WriteBytes(FStream.Bytes()); }

void TQLICCProfile::Clear()
{
    CloseHandle();
    FStream.Clear();
    TQLCustomNode::Clear();
}

void TQLICCProfile::GetValues(TStringList& AList)
{
    TQLCustomNode::GetValues(AList);
    TStringList* list = &AList;
    // The getters below raise without an opened profile, so the list ends here in that case.
    if (!IsValid()) {
        list->Add(QStringLiteral("IsValid=false"));
        return;
    }
    list->Add(QStringLiteral("IsValid=true"));
    list->Add(QStringLiteral("ProductName=") + ProductName());
    list->Add(QStringLiteral("ProductDesc=") + ProductDesc());
    list->Add(QStringLiteral("Manufacturer=") + Manufacturer());
    list->Add(QStringLiteral("Model=") + Model());
    list->Add(QStringLiteral("Copyright=") + Copyright());
    list->Add(QStringLiteral("ColorSpace=") + ColorSpaceStr());
    list->Add(QStringLiteral("DeviceClass=") + DeviceClassStr());
    // This is the encoded number in decimal: version 4.3, encoded as 0x04300000, appears as
    // 70254592.
    list->Add(QStringLiteral("ICCVersion=") + QString::number(ICCVersion()));
}

// A display without a profile leaves this object empty and is no error; bytes that form no profile
// do raise.
void TQLICCProfile::LoadPrimaryMonitorProfile()
{
    Clear();
    const QByteArray bytes = DisplayColorProfile::PrimaryDisplayProfile();
    if (!bytes.isEmpty()) LoadFromBytes(bytes);
}

void TQLICCProfile::LoadResource(const char* AName)
{
    QFile file(QStringLiteral(":/ICC/") + QString::fromLatin1(AName));
    if (!file.open(QIODevice::ReadOnly))
        throw EQLICCError(QStringLiteral("Built-in profile \"%1\" not found").arg(QLatin1String(AName)));
    LoadFromBytes(file.readAll());
}

void TQLICCProfile::Make_sRGB() { LoadResource("sRGB"); }
void TQLICCProfile::Make_AdobeRGB1998() { LoadResource("AdobeRGB1998"); }
void TQLICCProfile::Make_AppleRGB() { LoadResource("AppleRGB"); }
void TQLICCProfile::Make_ECI() { LoadResource("ECI"); }

void TQLICCProfile::CheckAssigned() const
{
    if (!FHandle) throw EQLICCError(QStringLiteral("Profile not Assigned"));
}

QString TQLICCProfile::Info(int AInfo) const
{
    CheckAssigned();
    auto h = static_cast<cmsHPROFILE>(FHandle);
    const auto info = static_cast<cmsInfoType>(AInfo);
    // The first call only asks for the size in bytes, the second fills the buffer. One extra
    // element keeps the text terminated: 20 bytes with a four-byte wchar_t give 5 + 1 elements. An
    // absent text gives an empty string.
    const cmsUInt32Number bytes = cmsGetProfileInfo(h, info, "en", "US", nullptr, 0);
    if (bytes == 0) return {};
    std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, L'\0');
    cmsGetProfileInfo(h, info, "en", "US", buf.data(), cmsUInt32Number(buf.size() * sizeof(wchar_t)));
    return QString::fromWCharArray(buf.data());
}

QString TQLICCProfile::ProductName() const
{
    // Model and maker as one name, the way Little CMS 1 built it.
    const QString maker = Manufacturer();
    const QString model = Model();
    if (maker.isEmpty() && model.isEmpty()) {
        const QString desc = Info(cmsInfoDescription);
        return desc.isEmpty() ? QStringLiteral("{no name}") : desc;
    }
    // The model stands alone if it is long or already begins like the maker: "Monitor A1" by
    // "Monitor Works" share their first eight characters and give "Monitor A1".
    if (maker.isEmpty() || model.left(8) == maker.left(8) || model.size() > 30) return model;
    return model + QStringLiteral(" - ") + maker;
}

QString TQLICCProfile::ProductDesc() const
{
    const QString desc = Info(cmsInfoDescription);
    if (desc.isEmpty() || desc.startsWith(QStringLiteral("Copyrig"))) return ProductName();
    return desc;
}

QString TQLICCProfile::Manufacturer() const { return Info(cmsInfoManufacturer); }
QString TQLICCProfile::Model() const { return Info(cmsInfoModel); }
QString TQLICCProfile::Copyright() const { return Info(cmsInfoCopyright); }

TColorSpace TQLICCProfile::ColorSpace() const
{
    CheckAssigned();
    const uint32_t sig = cmsGetColorSpace(static_cast<cmsHPROFILE>(FHandle));
    for (const auto& e : ColorSpaces)
        if (e.Signature == sig) return TColorSpace(e.Value);
    return TColorSpace::csNone;
}

TDeviceClass TQLICCProfile::DeviceClass() const
{
    CheckAssigned();
    const uint32_t sig = cmsGetDeviceClass(static_cast<cmsHPROFILE>(FHandle));
    for (const auto& e : DeviceClasses)
        if (e.Signature == sig) return TDeviceClass(e.Value);
    return TDeviceClass::dcNone;
}

uint32_t TQLICCProfile::ICCVersion() const
{
    CheckAssigned();
    return cmsGetEncodedICCversion(static_cast<cmsHPROFILE>(FHandle));
}

QString TQLICCProfile::ICCVersionStr() const
{
    return QStringLiteral("%1.%2.%3").arg(ICCVersionMajor()).arg(ICCVersionMinor()).arg(ICCVersionRevision());
}

// -------------------------------------------------------------- transform

TQLICCTransform::TQLICCTransform() = default;

TQLICCTransform::~TQLICCTransform()
{
    // The shared transform is released first. Setting null then deletes a profile this object made
    // itself and merely forgets one it was given.
    TQLICCTransform::Clear();
    SetInProfile(nullptr);
    SetOutProfile(nullptr);
}

// Makes an empty profile on first use, owned by this object, which the caller can load. It has to
// be loaded before Execute accepts it.
TQLICCProfile* TQLICCTransform::InProfile()
{
    if (!FInProfile) {
        FInProfile = new TQLICCProfile();
        FInOwner = true;
    }
    return FInProfile;
}

TQLICCProfile* TQLICCTransform::OutProfile()
{
    if (!FOutProfile) {
        FOutProfile = new TQLICCProfile();
        FOutOwner = true;
    }
    return FOutProfile;
}

// A profile passed in stays the caller's and is not deleted here, so it must live as long as this
// object uses it. Clear comes first, because the held transform belongs to the previous profile.
void TQLICCTransform::SetInProfile(TQLICCProfile* AProfile)
{
    Clear();
    if (FInOwner && FInProfile != AProfile) delete FInProfile;
    FInProfile = AProfile;
    FInOwner = false;
}

void TQLICCTransform::SetOutProfile(TQLICCProfile* AProfile)
{
    Clear();
    if (FOutOwner && FOutProfile != AProfile) delete FOutProfile;
    FOutProfile = AProfile;
    FOutOwner = false;
}

void TQLICCTransform::SetIntent(TIntent AValue)
{
    // Setting the same intent again keeps the transform already held.
    if (AValue == FIntent) return;
    Clear();
    FIntent = AValue;
}

void TQLICCTransform::Clear()
{
    // Gives up this object's share only; the cache may keep the transform for the next request.
    FHandle.reset();
    TQLCustomNode::Clear();
}

// Equality is judged by the description texts, not by the bytes. Execute converts nothing when
// they match.
bool TQLICCTransform::InOutEqual()
{
    if (!IsValid()) return false;
    return SameTextAscii(FInProfile->ProductDesc(), FOutProfile->ProductDesc());
}

void TQLICCTransform::MakeTransform(uint32_t AFormat)
{
    // Only the format is compared. A new profile or intent takes effect because its setter calls
    // Clear, which empties FHandle.
    if (FHandle && FCurrentFormat == AFormat) return;
    Clear();
    // With a fourth byte in the pixel, the library must be told to copy it, as it would otherwise
    // leave that byte of the destination unwritten. TYPE_BGR_8 has no extra byte and gets 0.
    const cmsUInt32Number flags = T_EXTRA(AFormat) ? cmsFLAGS_COPY_ALPHA : 0;
    FHandle = TTransformCache::Instance().Get(FInProfile->Bytes(), FOutProfile->Bytes(), AFormat,
                                              uint32_t(FIntent), flags);
    // Set only after success. If Get raises, FHandle is empty and the next call tries again
    // whatever the format says.
    FCurrentFormat = AFormat;
}

void TQLICCTransform::Execute(const QImage& ASource, QImage& ADest, const QRect& ARect)
{
    if (!IsValid()) throw EQLICCError(QStringLiteral("Profiles not define"));
    if (InOutEqual()) return;
    // The format is checked before the destination changes, so a refused
    // call leaves it as it was.
    const uint32_t format = PixelFormatOf(ASource);
    if (format == 0) throw EQLICCError(QStringLiteral("PixelFormat not supported"));
    // A destination that does not match is replaced and filled black, so pixels outside the
    // rectangle are defined. A matching one keeps its content there.
    if (&ADest != &ASource && (ADest.format() != ASource.format() || ADest.size() != ASource.size())) {
        ADest = QImage(ASource.size(), ASource.format());
        ADest.fill(Qt::black);
    }
    // Cut to the picture, since TransformRows works on raw addresses: a 50 wide rectangle starting
    // at x = -10 becomes 40 wide from x = 0.
    const QRect rect = ARect & ASource.rect();
    if (rect.isEmpty()) return;
    MakeTransform(format);
    TransformRows(ASource, ADest, rect);
}

void TQLICCTransform::TransformRows(const QImage& ASource, QImage& ADest, const QRect& ARect)
{
    // Offsets count bytes: column 10 of a 24-bit picture starts at byte 30. The strides come from
    // the images because rows may be padded, as when 5 pixels of 3 bytes take 16 bytes.
    const int bpp = ASource.depth() / 8;
    // scanLine() first: it detaches the destination from shared data, after
    // which the source's bits are read where they are.
    uchar* dst = ADest.scanLine(ARect.top()) + ARect.left() * bpp;
    const uchar* src = (&ADest == &ASource) ? dst : ASource.constScanLine(ARect.top()) + ARect.left() * bpp;
    FHandle->Run(src, dst, cmsUInt32Number(ARect.width()), cmsUInt32Number(ARect.height()),
                 cmsUInt32Number(ASource.bytesPerLine()), cmsUInt32Number(ADest.bytesPerLine()));
}

void TQLICCTransform::Execute(const QImage& ASource, QImage& ADest)
{
    Execute(ASource, ADest, ASource.rect());
}

void TQLICCTransform::Execute(QImage& ABitmap, const QRect& ARect) { Execute(ABitmap, ABitmap, ARect); }

void TQLICCTransform::Execute(QImage& ABitmap) { Execute(ABitmap, ABitmap, ABitmap.rect()); }

// ASize counts pixels, not bytes, and the buffers are taken as one continuous run without row
// padding.
void TQLICCTransform::Execute(const void* ASource, void* ADest, int64_t ASize, uint32_t AFormat)
{
    if (!ASource || !ADest) throw EArgumentError(QStringLiteral("Execute: no pixel buffer"));
    if (!IsValid()) throw EQLICCError(QStringLiteral("Profiles not define"));
    if (InOutEqual() || ASize <= 0) return;
    MakeTransform(AFormat);
    // TYPE_BGRA_8 gives 1 * (3 + 1) = 4 bytes, TYPE_BGR_8 gives 3.
    const int64_t pixelBytes = int64_t(T_BYTES(AFormat)) * (T_CHANNELS(AFormat) + T_EXTRA(AFormat));
    const auto* src = static_cast<const uchar*>(ASource);
    auto* dst = static_cast<uchar*>(ADest);
    // The library takes 32-bit pixel counts, so long buffers go in pieces of 2^30 pixels, each as
    // a single line; 2.5 * 2^30 pixels need three calls.
    constexpr int64_t chunk = int64_t(1) << 30;
    for (int64_t done = 0; done < ASize; done += chunk) {
        const int64_t n = qMin(chunk, ASize - done);
        FHandle->Run(src + done * pixelBytes, dst + done * pixelBytes, cmsUInt32Number(n), 1,
                     cmsUInt32Number(n * pixelBytes), cmsUInt32Number(n * pixelBytes));
    }
}

// Refused names and unreadable profiles return false with AProfile empty; a caller needs no
// handler for a broken profile file.
bool LoadProfileFromFolder(TQLICCProfile& AProfile, const QString& AFolder, const QString& AFileName)
{
    AProfile.Clear();
    // Lab files write Windows paths; a name below the folder is taken, one
    // that climbs out of it or starts elsewhere is not.
    QString name = AFileName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    // Empty parts are dropped, so "a\\\\b.icc" becomes "a/b.icc". Only a part that is exactly ".."
    // is refused, dots inside a name are fine, and a trailing slash names a folder, not a file.
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")) || name.endsWith(QLatin1Char('/')))
        return false;
    name = parts.join(QLatin1Char('/'));
    QString folder = AFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QString path = RtlFileMask::FindPathCaseInsensitive(folder + name);
    if (path.isEmpty()) return false;
    try {
        AProfile.Load(path);
    } catch (const Exception& e) {
        qWarning("Colour profile \"%s\" not loaded: %s", qPrintable(path), qPrintable(e.Message()));
        // A failed Load can leave the refused bytes in the object, so it is emptied again.
        AProfile.Clear();
        return false;
    }
    return AProfile.IsValid();
}

void ICCTransformBitmap(QImage& ABitmap, TQLICCProfile* AInProfile, TQLICCProfile* AOutProfile, TIntent AIntent)
{
    ICCTransformBitmap(ABitmap, ABitmap, AInProfile, AOutProfile, AIntent);
}

void ICCTransformBitmap(const QImage& ASource, QImage& ADest, TQLICCProfile* AInProfile,
                        TQLICCProfile* AOutProfile, TIntent AIntent)
{
    // A temporary object per picture costs little, because the library transform comes from the
    // cache after the first call. The profiles are only borrowed and survive its destructor.
    TQLICCTransform transform;
    transform.SetInProfile(AInProfile);
    transform.SetOutProfile(AOutProfile);
    transform.SetIntent(AIntent);
    transform.Execute(ASource, ADest);
}
