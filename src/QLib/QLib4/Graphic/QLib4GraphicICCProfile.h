#pragma once
// ICC colour profiles and colour transforms on Little CMS 2.
//
// A profile keeps its bytes exactly as loaded; they are its stored form.
// Profiles are compared by their description texts: a transform between two
// profiles of equal description is skipped, so pictures already in the
// target space pass untouched.
//
// Threads: each thread opens profiles through a Little CMS context of its
// own. Library transforms are made once per pair of profile bytes, intent
// and pixel format and shared by every transform object on every thread
// (a finished library transform is only read). One profile or transform
// object is still not for two threads at once.
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>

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
struct TSharedTransform;

// Registers the classes of this unit with the generation-4 class registry.
void RegisterQLib4GraphicICCProfile();

class TQLICCProfile : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TQLICCProfile)
public:
    using TQLCustomNode::Load;
    using TQLCustomNode::Save;

    TQLICCProfile();
    explicit TQLICCProfile(TStream* AStream);
    // A copy with a handle of its own.
    explicit TQLICCProfile(TQLICCProfile* AProfile);
    ~TQLICCProfile() override;

    // The stream's whole content (from its start) becomes the profile. Bytes
    // that form no usable profile raise EQLICCError and leave no handle.
    // Load(AFileName) and Load(AProfile) of the base come here: the stored
    // form of a profile is the raw ICC file.
    void Load(TStream* AStream) override;
    // Writes the stored bytes unchanged at the stream's position.
    void Save(TStream* AStream) override;
    void Clear() override;
    // Name=value lines for an information view.
    void GetValues(TStringList& AList) override;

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

class TQLICCTransform : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TQLICCTransform)
public:
    TQLICCTransform();
    ~TQLICCTransform() override;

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
    void Clear() override;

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
    std::shared_ptr<TSharedTransform> FHandle;   // shared with every user of the same pair
    uint32_t FCurrentFormat = 0;
};

// Loads the profile that a setting names from AFolder. The setting is outside
// input: the name is taken relative to AFolder ("\\" read as "/"), found
// whatever its case on disk; an absolute name, a drive or a ".." part is
// refused. False, with AProfile empty, when the name is refused, the file is
// missing or its bytes are no profile.
bool LoadProfileFromFolder(TQLICCProfile& AProfile, const QString& AFolder, const QString& AFileName);

// Transforms one picture in place, or from a source into a destination,
// through a temporary transform; the profiles stay the caller's.
void ICCTransformBitmap(QImage& ABitmap, TQLICCProfile* AInProfile, TQLICCProfile* AOutProfile,
                        TIntent AIntent);
void ICCTransformBitmap(const QImage& ASource, QImage& ADest, TQLICCProfile* AInProfile,
                        TQLICCProfile* AOutProfile, TIntent AIntent);
