#pragma once
// The marker segments of a JPEG file as a tree of segment objects, and the
// writing of a JPEG file from a picture with chosen segments: the JFIF
// header, a JFXX thumbnail, the Exif block, the embedded ICC profile (split
// over APP2 segments), a comment and other application segments.
//
// Camera files are outside input: segment lengths are checked against the
// data, a segment shorter than its fixed content ends reading, the ICC chunk
// total is capped, and a thumbnail's declared size is checked against its
// bytes before anything is allocated.
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/QLib4/Graphic/QLib4GraphicTIFFStructure.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStreams.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

FX_DECLARE_EXCEPTION(EQLJpegError, Exception)

// Registers the classes of this unit with the generation-4 class registry.
void RegisterQLib4GraphicJPEGImage();

// One segment: its bytes exactly as they stand in the file, 0xFF, the code,
// the 16-bit length L (big-endian) and L - 2 bytes of content.
class TQLJpgMarker : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TQLJpgMarker)
public:
    TQLJpgMarker();
    explicit TQLJpgMarker(uint8_t ASignature);

    uint8_t Signature() const { return uint8_t(FData[1]); }
    void SetSignature(uint8_t AValue) { FData[1] = char(AValue); }
    // The length field L; setting it resizes the bytes to L + 2.
    uint16_t Size() const;
    void SetSize(uint16_t AValue);
    int32_t Position() const { return FPosition; }
    int32_t Offset() const { return FOffset; }
    const QByteArray& Data() const { return FData; }
    const QString& ErrorMsg() const { return FErrorMsg; }
    bool Needed() const { return FNeeded; }

    QString GetName() override;
    void GetValues(TStringList& AList) override;

    // The smallest length L the segment's fixed content needs.
    virtual uint16_t MinSize() const { return 2; }
    // Called after the bytes were read (FData holds the whole segment).
    virtual void DataRead() {}

protected:
    friend class TQLJPEGImage;
    uint8_t Byte(int AIndex) const { return AIndex < FData.size() ? uint8_t(FData[AIndex]) : 0; }
    uint16_t Word(int AIndex) const { return uint16_t((Byte(AIndex) << 8) | Byte(AIndex + 1)); }
    void SetByte(int AIndex, uint8_t AValue);
    void SetWord(int AIndex, uint16_t AValue);

    int32_t FPosition = -1;
    int32_t FOffset = 4;
    QString FErrorMsg;
    QByteArray FData;
    bool FNeeded = false;
};

// APP0..APP15: an identifier up to a zero byte, then the data.
class TQLAPPxMarker : public TQLJpgMarker {
    QL4_CLASS(TQLAPPxMarker)
public:
    TQLAPPxMarker();
    TQLAPPxMarker(uint8_t ASignature, const QByteArray& AID);
    const QByteArray& ID() const { return FID; }
    uint16_t MinSize() const override { return uint16_t(2 + FID.size() + 1); }
    QString GetName() override;
    void GetValues(TStringList& AList) override;

protected:
    friend class TQLJPEGImage;
    QByteArray FID;
};

enum TJpgUnits : uint8_t { juPixel = 0, juDotPerInch = 1, juDotPerCm = 2 };

class TQLJFIFMarker : public TQLAPPxMarker {
    QL4_CLASS(TQLJFIFMarker)
public:
    // Version 1.02, dots per inch, 300 x 300, no thumbnail.
    TQLJFIFMarker();
    uint16_t MinSize() const override { return 16; }
    uint8_t VersionMajor() const { return Byte(9); }
    uint8_t VersionMinor() const { return Byte(10); }
    TJpgUnits Units() const { return TJpgUnits(Byte(11)); }
    uint16_t XDensity() const { return Word(12); }
    uint16_t YDensity() const { return Word(14); }
    uint8_t XThumbnail() const { return Byte(16); }
    uint8_t YThumbnail() const { return Byte(17); }
    void SetNoThumbnail();
    void GetValues(TStringList& AList) override;
};

class TQLJFXXMarker : public TQLAPPxMarker {
    QL4_CLASS(TQLJFXXMarker)
public:
    TQLJFXXMarker();
    uint16_t MinSize() const override { return 8; }
    // 0x10 JPEG thumbnail, 0x11 one byte per pixel, 0x13 three bytes per pixel.
    uint8_t ExtensionCode() const { return Byte(9); }
    QByteArray ThumbnailData() const { return FData.mid(10); }
    void SetJPEGThumbnail(const QByteArray& AJpeg);
    QString GetName() override;
    void GetValues(TStringList& AList) override;
};

// An application segment holding a TIFF structure after one padding byte.
class TQLTiffMarker : public TQLAPPxMarker {
    QL4_CLASS(TQLTiffMarker)
public:
    TQLTiffMarker();
    TQLTiffMarker(uint8_t ASignature, const QByteArray& AID);
    uint16_t MinSize() const override { return uint16_t(TQLAPPxMarker::MinSize() + 1); }
    void DataRead() override;
    // None when its bytes held no readable structure.
    TQLTiffStructure* TiffStructure();
    // Where the TIFF data begin in Data().
    int TiffStart() const { return FOffset + 1; }
    // Lays the segment's bytes out anew from its structure; false (bytes
    // unchanged) when there is no structure or it no longer fits a segment.
    bool UpdateData();
};

class TQLEXIFMarker : public TQLTiffMarker {
    QL4_CLASS(TQLEXIFMarker)
public:
    TQLEXIFMarker();
};

class TQLMetaMarker : public TQLTiffMarker {
    QL4_CLASS(TQLMetaMarker)
public:
    TQLMetaMarker();
};

class TQLICCMarker : public TQLAPPxMarker {
    QL4_CLASS(TQLICCMarker)
public:
    TQLICCMarker();
    uint16_t MinSize() const override { return 16; }
    uint8_t MarkerIndex() const { return Byte(16); }
    uint8_t MarkerCount() const { return Byte(17); }
    void SetChunk(uint8_t AIndex, uint8_t ACount, const QByteArray& AProfileBytes);
    QByteArray ProfileBytes() const { return FData.mid(18); }
    void GetValues(TStringList& AList) override;
};

class TQLSOFxMarker : public TQLJpgMarker {
    QL4_CLASS(TQLSOFxMarker)
public:
    TQLSOFxMarker();
    explicit TQLSOFxMarker(uint8_t ASignature);
    uint16_t MinSize() const override { return 8; }
    uint8_t Precision() const { return Byte(4); }
    uint16_t Height() const { return Word(5); }
    uint16_t Width() const { return Word(7); }
    uint8_t ComponentCount() const { return Byte(9); }
    void GetValues(TStringList& AList) override;
};

#define QL_DECLARE_SOF_MARKER(Name, Code)                 \
    class Name : public TQLSOFxMarker {                    \
        QL4_CLASS(Name)                                    \
    public:                                                \
        Name() : TQLSOFxMarker(Code) {}                    \
    };
QL_DECLARE_SOF_MARKER(TQLSOF0Marker, 0xC0)
QL_DECLARE_SOF_MARKER(TQLSOF1Marker, 0xC1)
QL_DECLARE_SOF_MARKER(TQLSOF2Marker, 0xC2)
QL_DECLARE_SOF_MARKER(TQLSOF3Marker, 0xC3)
QL_DECLARE_SOF_MARKER(TQLSOF5Marker, 0xC5)
QL_DECLARE_SOF_MARKER(TQLSOF6Marker, 0xC6)
QL_DECLARE_SOF_MARKER(TQLSOF7Marker, 0xC7)
QL_DECLARE_SOF_MARKER(TQLSOF9Marker, 0xC9)
QL_DECLARE_SOF_MARKER(TQLSOFaMarker, 0xCA)
QL_DECLARE_SOF_MARKER(TQLSOFbMarker, 0xCB)
QL_DECLARE_SOF_MARKER(TQLSOFdMarker, 0xCD)
QL_DECLARE_SOF_MARKER(TQLSOFeMarker, 0xCE)
QL_DECLARE_SOF_MARKER(TQLSOFfMarker, 0xCF)
#undef QL_DECLARE_SOF_MARKER

class TQLDRIMarker : public TQLJpgMarker {
    QL4_CLASS(TQLDRIMarker)
public:
    TQLDRIMarker();
    uint16_t MinSize() const override { return 4; }
    uint16_t RestartInterval() const { return Word(4); }
    void GetValues(TStringList& AList) override;
};

class TQLCOMMarker : public TQLJpgMarker {
    QL4_CLASS(TQLCOMMarker)
public:
    TQLCOMMarker();
    // Text bytes up to a zero byte; characters are stored by their low byte.
    QString Comment() const;
    void SetComment(const QString& AValue);
    void GetValues(TStringList& AList) override;
};

enum TLoadOption : uint8_t { loBitmap = 1, loThumbnail = 2, loProfile = 4 };
using TLoadOptions = uint8_t;   // a set of TLoadOption bits
constexpr TLoadOptions AllLoadOptions = loBitmap | loThumbnail | loProfile;
enum TSaveOption : uint8_t { soExif = 1, soThumbnail = 2, soProfile = 4, soComment = 8, soOther = 16 };
using TSaveOptions = uint8_t;   // a set of TSaveOption bits
constexpr TSaveOptions AllSaveOptions = soExif | soThumbnail | soProfile | soComment | soOther;

// Children: the segments in file order.
class TQLJPEGImage : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TQLJPEGImage)
public:
    using TQLCustomNode::Load;
    using TQLCustomNode::Save;
    TQLJPEGImage();
    ~TQLJPEGImage() override;
    static const QLib4Classes::TQLClass* GetChildClass();

    // Reads the segments at the stream's position, then (also when reading
    // stopped early) what the load options ask for. Failures of those steps
    // do not raise; they go to the application's exception handler, or to
    // OnLoadError when it is set, and are kept in LoadErrors().
    void Load(TStream* AStream) override;
    // Takes the failures of the load steps in place of the application's
    // exception handler: a caller that loads many files gathers them
    // instead of showing a box for each. APart is the step that failed.
    using TLoadErrorEvent = std::function<void(TLoadOption APart, const QString& AMessage)>;
    void SetOnLoadError(TLoadErrorEvent AValue) { FOnLoadError = std::move(AValue); }
    // The same, telling which of picture, thumbnail and profile loaded.
    TLoadOptions LoadParts(TStream* AStream);
    TLoadOptions Loaded() const { return FLoaded; }
    const QStringList& LoadErrors() const { return FLoadErrors; }
    void Save(TStream* AStream) override;
    void Clear() override;

    TLoadOptions LoadOptions() const { return FLoadOptions; }
    void SetLoadOptions(TLoadOptions AValue) { FLoadOptions = AValue; }
    TSaveOptions SaveOptions() const { return FSaveOptions; }
    void SetSaveOptions(TSaveOptions AValue) { FSaveOptions = AValue; }
    bool Empty() { return GetCount() == 0; }

    // The picture, held as encoded bytes or as a 24-bit bitmap at a time;
    // reading one form makes it from the other, setting one drops the other.
    const QByteArray& JPEG();
    void SetJPEG(const QByteArray& AValue);
    const QImage& Bitmap();
    void SetBitmap(const QImage& AValue);
    const QImage& Thumbnail() const { return FThumbnail; }
    TQLJPEGImage* JPEGThumbnail() const { return FJPEGThumbnail.get(); }
    int32_t ThumbnailSize() const { return FThumbnailSize; }
    void SetThumbnailSize(int32_t AValue) { FThumbnailSize = AValue; }
    // The embedded profile (none when the file had none).
    TQLICCProfile* Profile() const { return FProfile.get(); }
    // Stores a copy of the given profile, or none.
    void SetProfile(TQLICCProfile* AProfile);
    QString Comment();
    void SetComment(const QString& AValue);
    int32_t CompressionQuality() const { return FCompressionQuality; }
    void SetCompressionQuality(int32_t AValue) { FCompressionQuality = qBound(1, AValue, 100); }
    int32_t Width();
    int32_t Height();

    // The first segment of that code and, for application segments,
    // exactly that identifier; none when absent.
    TQLJpgMarker* FindMarker(uint8_t ASignature, const QByteArray& AID = QByteArray());
    TQLJpgMarker* FindMarker(const QLib4Classes::TQLClass* AMarkerClass);
    template <class T> T* FindMarker() { return static_cast<T*>(FindMarker(T::StaticClass())); }
    TQLJpgMarker* GetMarker(int AIndex);
    // The Exif block's structure, none without one.
    TQLTiffStructure* ExifStructure();

    // A thumbnail whose shorter side is ASize (or the picture's size when
    // that is smaller), kept as Thumbnail().
    const QImage& MakeThumbnail(int32_t ASize);

private:
    void ReadSegments(TStream* AStream);
    void LoadProfileFromSegments();
    void LoadThumbnail();
    bool LoadJPEGThumbnail(const QByteArray& ABytes);
    QByteArray EncodePicture();

    QByteArray FJPEG;
    QImage FBitmap;
    QImage FThumbnail;
    std::unique_ptr<TQLJPEGImage> FJPEGThumbnail;
    int32_t FThumbnailSize = 250;
    std::unique_ptr<TQLICCProfile> FProfile;
    TLoadOptions FLoadOptions = AllLoadOptions;
    TSaveOptions FSaveOptions = AllSaveOptions;
    int32_t FCompressionQuality = 90;
    TLoadOptions FLoaded = 0;
    QStringList FLoadErrors;
    TLoadErrorEvent FOnLoadError;
};
