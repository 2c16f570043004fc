#pragma once
// The fast JPEG path of the import and the pipeline: libjpeg-turbo through
// its libjpeg 6.2 interface, decoding straight into the rows of a 32-bit
// bitmap (JCS_EXT_BGRA, optionally scaled by 1/2, 1/4, 1/8 in the DCT) and
// encoding from them, with no pixel converted on the way.
//
// The library is linked, so there is nothing to load at run time;
// LoadLibJPEG/UnloadLibJPEG only keep the count of users that callers expect.
//
// ReadJPEG and WriteJPEG keep all state in their call and may run on several
// threads at once.
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStreams.h"

#include <QImage>
#include <QString>
#include <cstdint>

// What the photographer reads is German: a sentence of ours, then the
// library's own words in brackets for whoever supports them. ForFile names
// the picture's file in front, where the caller knows it.
class EJPEGError : public Exception {
public:
    explicit EJPEGError(const QString& AReason = QString(), const QString& ALibraryText = QString(),
                        bool ADamaged = true);
    const QString& Reason() const { return FReason; }
    // libjpeg's message; empty for a refusal of our own
    const QString& LibraryText() const { return FLibraryText; }
    // the data are broken (not: too little memory, an unreadable stream)
    bool Damaged() const { return FDamaged; }
    // "Die Bilddatei "<file>" ist beschädigt." (or "kann nicht gelesen
    // werden.") and the message; a message that names a file already stays.
    EJPEGError ForFile(const QString& AFileName) const;

private:
    QString FReason;
    QString FLibraryText;
    bool FDamaged = true;
    bool FNamed = false;
};

namespace QLib4GraphicLibJPEG {

using QLib4GraphicUtils::TBitmap32;

// The comment every JPEG written by WriteJPEG carries.
inline constexpr char WriteJPEGComment[] = "Created with WriteJPEG";

bool LoadLibJPEG(const QString& AFileName = QString());
void UnloadLibJPEG();
bool LibJPEGLoaded();

// Decodes the JPEG at the stream's position into ABitmap at 1/1, 1/2, 1/4 or
// 1/8 of its size (AScale 0, 1, 2, 3; the library rounds the scaled size up).
// Every library warning ends the decode as an error (EJPEGError with a German
// reason and the library's text); the bitmap of a failed decode is empty. The stream is left
// after the last byte of the picture.
void ReadJPEG(TStream* AStream, TBitmap32& ABitmap, int32_t AScale = 0);

// Encodes ABitmap as a baseline JPEG at AQuality (1..100) and writes it at the
// stream's position, with a restart marker after every second MCU and the
// comment "Created with WriteJPEG".
void WriteJPEG(const TBitmap32& ABitmap, TStream* AStream, int32_t AQuality);

// The same for a bitmap of any other format, first copied into 32 bits.
void WriteJPEGFromBitmap(const QImage& ABitmap, TStream* AStream, int32_t AQuality);

// The plain 24-bit codec of the older code paths (accurate DCT, smooth
// chroma, no comment): decodes into a QImage::Format_RGB888 and returns the
// bytes read; encodes any QImage (as grey scale when AGrayscale) and returns
// the bytes written.
int64_t ReadJPEG24(TStream* AStream, QImage& ABitmap);
int64_t WriteJPEG24(const QImage& ABitmap, TStream* AStream, int32_t AQuality, bool AGrayscale);

// Largest picture a decode allocates (pixels); larger ones are refused
// before any memory is taken.
inline constexpr int64_t MaxDecodePixels = int64_t(1) << 28;

}   // namespace QLib4GraphicLibJPEG
