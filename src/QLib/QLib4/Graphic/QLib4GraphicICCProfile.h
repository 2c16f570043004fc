#pragma once
// ICC colour profiles and colour transforms on Little CMS 2.
//
// A profile keeps its bytes exactly as loaded; they are its stored form.
// Profiles are compared by their description texts: a transform between two
// profiles of equal description is skipped, so pictures already in the
// target space pass untouched.
//
// Threads: each thread talks to Little CMS through a context of its own.
// A transform opens its profiles afresh from their bytes in the calling
// thread's context whenever it makes its library transform, so profiles
// shared between threads are only ever read. One profile or transform object
// is still not for two threads at once.
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>

FX_DECLARE_EXCEPTION(EQLICCError, Exception)

enum class TColorSpace {
    csNone, csXYZData, csLabData, csLuvData, csYCbCrData, csYxyData, csRgbData,
    csGrayData, csHsvData, csHlsData, csCmykData, csCmyData
};

enum class TDeviceClass {
    dcNone, dcInputClass, dcDisplayClass, dcOutputClass, dcLinkClass, dcAbstractClass,
    dcColorSpaceClass, dcNamedColorClass, dcSignature, dcLuvKData, dcChromaticityTag,
    dcChromaticAdaptationTag
};

// Rendering intents, handed to the library unchanged.
enum class TIntent : uint32_t { iPerceptual = 0, iRELATIVE = 1, iSATURATION = 2, iABSOLUTE = 3 };

// The Little CMS pixel formats the program uses: 24-bit pixels as blue,
// green, red, and 32-bit pixels as blue, green, red and an untouched fourth
// byte (QImage::Format_RGB32 / ARGB32 in memory).
constexpr uint32_t QL_TYPE_BGR_8 = 0x40419;
constexpr uint32_t QL_TYPE_BGRA_8 = 0x44499;

QString ColorSpaceName(TColorSpace AValue);
QString DeviceClassName(TDeviceClass AValue);

class TQLICCTransform;

class TQLICCProfile {
public:
    TQLICCProfile();
    explicit TQLICCProfile(TStream* AStream);
    explicit TQLICCProfile(const TQLICCProfile* AProfile);
    virtual ~TQLICCProfile();
    TQLICCProfile(const TQLICCProfile&) = delete;
    TQLICCProfile& operator=(const TQLICCProfile&) = delete;

    // The stream's whole content (from its start) becomes the profile. Bytes
    // that form no usable profile raise EQLICCError and leave no handle.
    virtual void Load(TStream* AStream);
    // Writes the stored bytes unchanged at the stream's position.
    virtual void Save(TStream* AStream);
    virtual void Clear();
    // Name=value lines for an information view.
    virtual void GetValues(TStringList* AList);

    void Load(const QString& AFileName);          // a file that cannot be read raises
    void Load(const TQLICCProfile* AProfile);     // a copy with a handle of its own
    void LoadFromBytes(const QByteArray& ABytes);

    // The profile of the primary display; stays empty when it has none.
    void LoadPrimaryMonitorProfile();
    void Make_sRGB();
    void Make_AdobeRGB1998();
    void Make_AppleRGB();
    void Make_ECI();

    bool IsValid() const { return FHandle != nullptr; }
    const QByteArray& Bytes() const { return FStream.Bytes(); }

    // Each of these raises "Profile not Assigned" without a handle.
    QString ProductName() const;
    QString ProductDesc() const;
    QString Manufacturer() const;
    QString Model() const;
    QString Copyright() const;
    TColorSpace ColorSpace() const;
    TDeviceClass DeviceClass() const;
    uint32_t ICCVersion() const;
    uint32_t ICCVersionMajor() const { return ICCVersion() >> 24; }
    uint32_t ICCVersionMinor() const { return (ICCVersion() >> 20) & 0xF; }
    uint32_t ICCVersionRevision() const { return (ICCVersion() >> 16) & 0xF; }
    QString ColorSpaceStr() const { return ColorSpaceName(ColorSpace()); }
    QString DeviceClassStr() const { return DeviceClassName(DeviceClass()); }
    QString ICCVersionStr() const;

private:
    void CloseHandle();
    void CheckAssigned() const;
    QString Info(int AInfo) const;
    void LoadResource(const char* AName);

    void* FHandle = nullptr;   // cmsHPROFILE
    TMemoryStream FStream;
};

class TQLICCTransform {
public:
    TQLICCTransform();
    virtual ~TQLICCTransform();
    TQLICCTransform(const TQLICCTransform&) = delete;
    TQLICCTransform& operator=(const TQLICCTransform&) = delete;

    // Reading an unset profile creates an empty one that the transform owns.
    TQLICCProfile* InProfile();
    TQLICCProfile* OutProfile();
    // The given profile stays the caller's; an owned previous one is freed.
    void SetInProfile(TQLICCProfile* AProfile);
    void SetOutProfile(TQLICCProfile* AProfile);
    TIntent Intent() const { return FIntent; }
    void SetIntent(TIntent AValue);

    bool IsValid() const { return FInProfile && FOutProfile; }
    // Equal descriptions, ignoring ASCII letter case.
    bool InOutEqual();

    // Transforms the rectangle (clipped to the source) of a 24-bit
    // (Format_RGB888 or Format_BGR888) or 32-bit (Format_RGB32/ARGB32,
    // fourth byte copied)
    // picture into the same place of ADest, which takes the source's format
    // and size. Equal profiles leave both pictures as they are.
    void Execute(const QImage& ASource, QImage& ADest, const QRect& ARect);
    void Execute(const QImage& ASource, QImage& ADest);
    void Execute(QImage& ABitmap, const QRect& ARect);
    void Execute(QImage& ABitmap);
    // ASize pixels of the Little CMS format AFormat; the buffers may be one.
    void Execute(const void* ASource, void* ADest, int64_t ASize, uint32_t AFormat);

    // Drops the library transform.
    virtual void Clear();

    // The library transform and the pixel format it was made for.
    bool HasHandle() const { return FHandle != nullptr; }
    uint32_t CurrentFormat() const { return FCurrentFormat; }

private:
    void MakeTransform(uint32_t AFormat);
    void TransformRows(const QImage& ASource, QImage& ADest, const QRect& ARect);

    TQLICCProfile* FInProfile = nullptr;
    bool FInOwner = false;
    TQLICCProfile* FOutProfile = nullptr;
    bool FOutOwner = false;
    TIntent FIntent = TIntent::iPerceptual;
    void* FHandle = nullptr;   // cmsHTRANSFORM
    uint32_t FCurrentFormat = 0;
    uint64_t FContextId = 0;   // the thread context the handle was made in
};

// Transforms one picture in place, or from a source into a destination,
// through a temporary transform; the profiles stay the caller's.
void ICCTransformBitmap(QImage& ABitmap, TQLICCProfile* AInProfile, TQLICCProfile* AOutProfile,
                        TIntent AIntent);
void ICCTransformBitmap(const QImage& ASource, QImage& ADest, TQLICCProfile* AInProfile,
                        TQLICCProfile* AOutProfile, TIntent AIntent);
