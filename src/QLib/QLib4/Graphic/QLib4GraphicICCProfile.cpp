#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"

#include "Platform/DisplayColorProfile.h"

#include <QFile>
#include <QtGlobal>
#include <lcms2.h>

#include <atomic>
#include <vector>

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

void LogLibraryError(cmsContext, cmsUInt32Number, const char* AText)
{
    tLastError = QString::fromUtf8(AText);
    qWarning("Little CMS: %s", AText);
}

struct ThreadContext {
    cmsContext Ctx = nullptr;
    uint64_t Id = 0;
    ThreadContext()
    {
        static std::atomic<uint64_t> next{1};
        Id = next.fetch_add(1);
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

QString TakeError(const QString& AFallback)
{
    QString text = tLastError.isEmpty() ? AFallback : tLastError;
    tLastError.clear();
    return text;
}

uint32_t ReadBE32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}

// Opens the bytes in the calling thread's context; raises when they form no
// profile. A header that declares more bytes than there are is a cut-off
// profile, which the library would open with its tags silently missing.
cmsHPROFILE OpenProfile(const QByteArray& ABytes)
{
    if (ABytes.size() < MinProfileBytes)
        throw EQLICCError(QStringLiteral("Invalid ICC profile: too short"));
    if (ReadBE32(ABytes.constData()) > uint32_t(ABytes.size()))
        throw EQLICCError(QStringLiteral("Invalid ICC profile: truncated"));
    tLastError.clear();
    cmsHPROFILE h = cmsOpenProfileFromMemTHR(CurrentContext().Ctx, ABytes.constData(),
                                             cmsUInt32Number(ABytes.size()));
    if (!h) throw EQLICCError(TakeError(QStringLiteral("Invalid ICC profile")));
    return h;
}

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

TQLICCProfile::TQLICCProfile() = default;

TQLICCProfile::TQLICCProfile(TStream* AStream) { Load(AStream); }

TQLICCProfile::TQLICCProfile(const TQLICCProfile* AProfile) { Load(AProfile); }

TQLICCProfile::~TQLICCProfile() { CloseHandle(); }

void TQLICCProfile::CloseHandle()
{
    if (FHandle) {
        cmsCloseProfile(static_cast<cmsHPROFILE>(FHandle));
        FHandle = nullptr;
    }
}

void TQLICCProfile::Load(TStream* AStream)
{
    CloseHandle();
    FStream.Clear();
    const int64_t size = AStream->Size();
    if (size > MaxProfileBytes) throw EQLICCError(QStringLiteral("Invalid ICC profile: too large"));
    AStream->SetPosition(0);
    FStream.Data() = AStream->ReadBytes(size);
    FHandle = OpenProfile(FStream.Bytes());
}

void TQLICCProfile::LoadFromBytes(const QByteArray& ABytes)
{
    TBytesReadStream stream(ABytes.constData(), ABytes.size());
    Load(&stream);
}

void TQLICCProfile::Load(const QString& AFileName)
{
    TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
    Load(&file);
}

void TQLICCProfile::Load(const TQLICCProfile* AProfile)
{
    if (AProfile == this) return;
    if (!AProfile) {
        Clear();
        return;
    }
    LoadFromBytes(AProfile->Bytes());
}

void TQLICCProfile::Save(TStream* AStream) { AStream->WriteBytes(FStream.Bytes()); }

void TQLICCProfile::Clear()
{
    CloseHandle();
    FStream.Clear();
}

void TQLICCProfile::GetValues(TStringList* AList)
{
    AList->Clear();
    if (!IsValid()) {
        AList->Add(QStringLiteral("IsValid=false"));
        return;
    }
    AList->Add(QStringLiteral("IsValid=true"));
    AList->Add(QStringLiteral("ProductName=") + ProductName());
    AList->Add(QStringLiteral("ProductDesc=") + ProductDesc());
    AList->Add(QStringLiteral("Manufacturer=") + Manufacturer());
    AList->Add(QStringLiteral("Model=") + Model());
    AList->Add(QStringLiteral("Copyright=") + Copyright());
    AList->Add(QStringLiteral("ColorSpace=") + ColorSpaceStr());
    AList->Add(QStringLiteral("DeviceClass=") + DeviceClassStr());
    AList->Add(QStringLiteral("ICCVersion=") + QString::number(ICCVersion()));
}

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
    Clear();
    SetInProfile(nullptr);
    SetOutProfile(nullptr);
}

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
    if (AValue == FIntent) return;
    Clear();
    FIntent = AValue;
}

void TQLICCTransform::Clear()
{
    if (FHandle) {
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(FHandle));
        FHandle = nullptr;
    }
}

bool TQLICCTransform::InOutEqual()
{
    if (!IsValid()) return false;
    return SameTextAscii(FInProfile->ProductDesc(), FOutProfile->ProductDesc());
}

void TQLICCTransform::MakeTransform(uint32_t AFormat)
{
    ThreadContext& context = CurrentContext();
    if (FHandle && FCurrentFormat == AFormat && FContextId == context.Id) return;
    Clear();
    cmsHPROFILE in = OpenProfile(FInProfile->Bytes());
    cmsHPROFILE out = nullptr;
    try {
        out = OpenProfile(FOutProfile->Bytes());
    } catch (...) {
        cmsCloseProfile(in);
        throw;
    }
    const cmsUInt32Number flags = T_EXTRA(AFormat) ? cmsFLAGS_COPY_ALPHA : 0;
    tLastError.clear();
    cmsHTRANSFORM h = cmsCreateTransformTHR(context.Ctx, in, AFormat, out, AFormat,
                                            cmsUInt32Number(FIntent), flags);
    // The transform keeps what it needs; the profiles go at once.
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    if (!h) throw EQLICCError(TakeError(QStringLiteral("Cannot create the colour transform")));
    FHandle = h;
    FCurrentFormat = AFormat;
    FContextId = context.Id;
}

void TQLICCTransform::Execute(const QImage& ASource, QImage& ADest, const QRect& ARect)
{
    if (!IsValid()) throw EQLICCError(QStringLiteral("Profiles not define"));
    if (InOutEqual()) return;
    // The format is checked before the destination changes, so a refused
    // call leaves it as it was.
    const uint32_t format = PixelFormatOf(ASource);
    if (format == 0) throw EQLICCError(QStringLiteral("PixelFormat not supported"));
    if (&ADest != &ASource && (ADest.format() != ASource.format() || ADest.size() != ASource.size())) {
        ADest = QImage(ASource.size(), ASource.format());
        ADest.fill(Qt::black);
    }
    const QRect rect = ARect & ASource.rect();
    if (rect.isEmpty()) return;
    MakeTransform(format);
    TransformRows(ASource, ADest, rect);
}

void TQLICCTransform::TransformRows(const QImage& ASource, QImage& ADest, const QRect& ARect)
{
    const int bpp = ASource.depth() / 8;
    // scanLine() first: it detaches the destination from shared data, after
    // which the source's bits are read where they are.
    uchar* dst = ADest.scanLine(ARect.top()) + ARect.left() * bpp;
    const uchar* src = (&ADest == &ASource) ? dst : ASource.constScanLine(ARect.top()) + ARect.left() * bpp;
    cmsDoTransformLineStride(static_cast<cmsHTRANSFORM>(FHandle), src, dst,
                             cmsUInt32Number(ARect.width()), cmsUInt32Number(ARect.height()),
                             cmsUInt32Number(ASource.bytesPerLine()), cmsUInt32Number(ADest.bytesPerLine()),
                             0, 0);
}

void TQLICCTransform::Execute(const QImage& ASource, QImage& ADest)
{
    Execute(ASource, ADest, ASource.rect());
}

void TQLICCTransform::Execute(QImage& ABitmap, const QRect& ARect) { Execute(ABitmap, ABitmap, ARect); }

void TQLICCTransform::Execute(QImage& ABitmap) { Execute(ABitmap, ABitmap, ABitmap.rect()); }

void TQLICCTransform::Execute(const void* ASource, void* ADest, int64_t ASize, uint32_t AFormat)
{
    if (!ASource || !ADest) throw EArgumentError(QStringLiteral("Execute: no pixel buffer"));
    if (!IsValid()) throw EQLICCError(QStringLiteral("Profiles not define"));
    if (InOutEqual() || ASize <= 0) return;
    MakeTransform(AFormat);
    const int64_t pixelBytes = int64_t(T_BYTES(AFormat)) * (T_CHANNELS(AFormat) + T_EXTRA(AFormat));
    const auto* src = static_cast<const uchar*>(ASource);
    auto* dst = static_cast<uchar*>(ADest);
    constexpr int64_t chunk = int64_t(1) << 30;
    for (int64_t done = 0; done < ASize; done += chunk) {
        const int64_t n = qMin(chunk, ASize - done);
        cmsDoTransform(static_cast<cmsHTRANSFORM>(FHandle), src + done * pixelBytes, dst + done * pixelBytes,
                       cmsUInt32Number(n));
    }
}

void ICCTransformBitmap(QImage& ABitmap, TQLICCProfile* AInProfile, TQLICCProfile* AOutProfile, TIntent AIntent)
{
    ICCTransformBitmap(ABitmap, ABitmap, AInProfile, AOutProfile, AIntent);
}

void ICCTransformBitmap(const QImage& ASource, QImage& ADest, TQLICCProfile* AInProfile,
                        TQLICCProfile* AOutProfile, TIntent AIntent)
{
    TQLICCTransform transform;
    transform.SetInProfile(AInProfile);
    transform.SetOutProfile(AOutProfile);
    transform.SetIntent(AIntent);
    transform.Execute(ASource, ADest);
}
