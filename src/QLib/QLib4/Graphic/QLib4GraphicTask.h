/*
 * Declares the stages that load, correct, crop, mark and save a picture, and the parameters that
 * steer them. The common base holds an input and a result bitmap; derived stages supply the work
 * between the two. The computing stages do so in ExecuteChildren, while the file stages hook in at
 * Open and Close around a memory stream and an optional stream handler. The stage classes add no
 * reference to a neighbouring stage, so whoever builds the chain moves results from DstBitmap to
 * the next SrcBitmap. ICC objects come in as raw pointers and stay the caller's property.
 */
#pragma once
// The picture pipeline: a chain of stage tasks on 32-bit bitmaps, each stage
// taking the result of the one before it. A stage keeps its result until one
// of its parameters changes, so a changed correction recomputes only the
// stages from the changed one onwards.
//
// Results are implicitly shared bitmaps: a stage that passes its input
// through shares the pixels of its predecessor's result, and a later stage
// that still holds an input whose producer was invalidated holds valid
// pixels, never freed memory.
#include "QLib/QLib4/Common/QLib4Task.h"
#include "QLib/QLib4/Graphic/QLib4GraphicGradation.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include "QLib/RTL/RtlStreams.h"
#include <QPainter>
#include <array>
#include <functional>
#include <memory>

// A forward declaration is enough, because the ICC types appear in this header only as pointers.
class TQLICCTransform;
class TQLICCProfile;

namespace QLib4GraphicTask {
using QLib4GraphicGradation::TQLGammaGradFunction;
using QLib4GraphicGradation::TQLGradation;
using QLib4GraphicUtils::TAngle90;
using QLib4GraphicUtils::TBitmap32;
using QLib4GraphicUtils::TColor;
using QLib4GraphicUtils::TColor32;
using QLib4GraphicUtils::TQLChannelTyp;
using QLib4GraphicUtils::TQLColorSpace;
using QLib4GraphicUtils::TRect;

using TQLStreamEvent = std::function<void(TStream* AStream)>;
using TQLDrawCustomEvent = std::function<void(QPainter& ACanvas, const TRect& ARect, double AAngleOffset)>;

// The crop rectangle of a picture of AWidth x AHeight: the largest frame of
// aspect ARatio (long side to short side) oriented like the picture, scaled
// by AScale, centred, moved by ADX/ADY pixels and shifted back inside. The
// lab crops by exactly these integers (halves to even, truncating halving).
TRect CalcClipRect(int32_t AWidth, int32_t AHeight, double ARatio, double AScale, int32_t ADX, int32_t ADY);

// Holds input and result by value. Copying a TBitmap32 shares its pixels, and its non-const
// accessors detach them before a write, so a stage can write into its result without altering the
// bitmap its predecessor still holds.
class TQLGraphicTask : public TQLTask {
public:
    TQLGraphicTask(TQLTask* AParent, const QString& AName);

    // Reading gives the bitmap held (an empty one when none is set).
    const TBitmap32& SrcBitmap() const { return FSrcBitmap; }
    void SetSrcBitmap(const TBitmap32& ABitmap);
    const TBitmap32& DstBitmap() const { return FDstBitmap; }
    void SetDstBitmap(const TBitmap32& ABitmap);
    // Both tests are needed: a bitmap can be assigned and still have no pixels, and such an input
    // is of no more use to a stage than a missing one.
    bool SrcExist() const { return FHasSrc && !FSrcBitmap.Empty(); }
    bool DstExist() const { return FHasDst && !FDstBitmap.Empty(); }
    // The flag decides before the bitmap is asked, so an input that was never set counts as 0
    // pixels wide. A width of 0 therefore does not tell a missing input from an empty one;
    // CheckSrc does.
    int32_t SrcWidth() const { return FHasSrc ? FSrcBitmap.Width() : 0; }
    int32_t SrcHeight() const { return FHasSrc ? FSrcBitmap.Height() : 0; }
    int32_t DstWidth() const { return FHasDst ? FDstBitmap.Width() : 0; }
    int32_t DstHeight() const { return FHasDst ? FDstBitmap.Height() : 0; }
    bool IsSkiped() const { return FIsSkiped; }

    // Drops the result; the next run recomputes this stage.
    void Invalidate();
    // Drops the input reference (its producer is about to be replaced).
    void ClearSrc();

protected:
    // ASkip is passed by reference, so what an override writes to it reaches the caller. The file
    // stages override Open again, and virtual dispatch runs only the most derived version unless
    // that one calls its base.
    void Open(bool& ASkip) override;
    bool Validate(QString& AMsg) override;
    // Raises AMsg + "Keine Bitmap zugeordnet." / AMsg + "Bitmap leer.".
    void CheckSrc(const QString& AMsg) const;
    // The result shares the input's pixels.
    void PassThrough() { SetDstBitmap(FSrcBitmap); }

    TBitmap32 FSrcBitmap;
    TBitmap32 FDstBitmap;
    // Kept apart from the bitmaps because "none assigned" and "assigned but empty" are different
    // states with different error messages. Code that changes a bitmap has to keep its flag in
    // step, or the Exist and size readers give wrong answers.
    bool FHasSrc = false;
    bool FHasDst = false;
    bool FIsSkiped = false;
};

class TQLGraphicFileTask : public TQLGraphicTask {
public:
    TQLGraphicFileTask(TQLTask* AParent, const QString& AName);
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& AValue);

protected:
    void Open(bool& ASkip) override;
    // Counterpart of Open. TQLGraphicSaveJpegTask overrides it once more for its own bitmap, and
    // this version runs there only if that override calls it.
    void Close() override;
    QString FFileName;
    std::unique_ptr<TMemoryStream> FStream;   // only while the stage runs
    // One field behind two public names: load stages offer it as OnLoadFromStream, save stages as
    // OnSaveToStream. A stage is either one or the other, so the two uses never meet.
    TQLStreamEvent FOnStreamEvent;
};

class TQLGraphicLoadTask : public TQLGraphicFileTask {
public:
    TQLGraphicLoadTask(TQLTask* AParent, const QString& AName);
    const TQLStreamEvent& OnLoadFromStream() const { return FOnStreamEvent; }
    // Only stores the handler and does not call Invalidate, so a result the stage already holds
    // stays in place after the handler is exchanged.
    void SetOnLoadFromStream(TQLStreamEvent AValue) { FOnStreamEvent = std::move(AValue); }

protected:
    void Open(bool& ASkip) override;
    void LoadFromFile();
    // The format-specific half of loading. A new file format needs a subclass with its own Decode;
    // file name, stream and handler are inherited.
    virtual void Decode() = 0;
};

class TQLGraphicLoadJpegTask : public TQLGraphicLoadTask {
public:
    TQLGraphicLoadJpegTask(TQLTask* AParent, const QString& AName = QStringLiteral("LoadJpeg"));

protected:
    void Decode() override;
};

class TQLGraphicSaveTask : public TQLGraphicFileTask {
public:
    TQLGraphicSaveTask(TQLTask* AParent, const QString& AName);
    const TQLStreamEvent& OnSaveToStream() const { return FOnStreamEvent; }
    void SetOnSaveToStream(TQLStreamEvent AValue) { FOnStreamEvent = std::move(AValue); }

protected:
    void Open(bool& ASkip) override;
    bool Validate(QString& AMsg) override;
    void SaveToFile();
    // Does nothing by default, so a save format without steps of its own need not override it. The
    // JPEG stage does.
    virtual void AddEncodeSteps() {}
};

class TQLGraphicSaveJpegTask : public TQLGraphicSaveTask {
public:
    TQLGraphicSaveJpegTask(TQLTask* AParent, const QString& AName = QStringLiteral("SaveJpeg"));
    TQLICCProfile* Profile() const { return FProfile; }
    // The profile is borrowed: the class holds a plain pointer and declares no destructor to
    // release it. The caller must keep the profile alive for as long as the stage may use it, and
    // null means none is set.
    void SetProfile(TQLICCProfile* AValue) { FProfile = AValue; }
    int32_t Quality() const { return FQuality; }
    void SetQuality(int32_t AValue);

protected:
    void AddEncodeSteps() override;
    void Close() override;

private:
    TQLICCProfile* FProfile = nullptr;
    int32_t FQuality = 90;
    QImage FBitmap;   // 24-bit, only while the stage runs
};

class TQLGraphicScaleTask : public TQLGraphicTask {
public:
    TQLGraphicScaleTask(TQLTask* AParent, const QString& AName = QStringLiteral("Scale"));
    const TRect& BoundsRect() const { return FBoundsRect; }
    void SetBoundsRect(const TRect& AValue);
    int32_t BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int32_t AValue);
    double DXrel() const { return FDXrel; }
    void SetDXrel(double AValue);
    double DYrel() const { return FDYrel; }
    void SetDYrel(double AValue);
    double Scale() const { return FScale; }
    void SetScale(double AValue);
    double Ratio() const { return FRatio; }
    void SetRatio(double AValue);
    bool PreviewMode() const { return FPreviewMode; }
    void SetPreviewMode(bool AValue);
    int32_t DXpx() const;
    int32_t DYpx() const;

protected:
    void ExecuteChildren() override;

private:
    TRect FBoundsRect;
    int32_t FBorderWidth = 0;
    // The selection stage has fields with the same names and the same defaults (ratio 1.4, scale
    // 1.0, offsets 0), but stores them separately. To make the marked frame and the crop agree,
    // both stages have to be given the same values.
    double FDXrel = 0, FDYrel = 0, FScale = 1.0, FRatio = 1.4;
    bool FPreviewMode = false;
};

class TQLGraphicRotate90Task : public TQLGraphicTask {
public:
    TQLGraphicRotate90Task(TQLTask* AParent, const QString& AName = QStringLiteral("Rotate90"));
    TAngle90 Angle90() const { return FAngle90; }
    void SetAngle90(TAngle90 AValue);

protected:
    void ExecuteChildren() override;

private:
    TAngle90 FAngle90 = QLib4GraphicUtils::a0;
};

class TQLGraphicRotateTask : public TQLGraphicTask {
public:
    TQLGraphicRotateTask(TQLTask* AParent, const QString& AName = QStringLiteral("Rotate"));
    double AngleDeg() const { return FAngleDeg; }
    void SetAngleDeg(double AValue);

protected:
    void ExecuteChildren() override;

private:
    // Degrees as a floating-point number, for free angles such as 1.5. Quarter turns have their
    // own stage, whose enum can hold nothing in between.
    double FAngleDeg = 0;
};

class TQLGraphicHSLTask : public TQLGraphicTask {
public:
    TQLGraphicHSLTask(TQLTask* AParent, const QString& AName = QStringLiteral("HSL"));
    ~TQLGraphicHSLTask() override;
    int32_t Saturation100() const { return FSaturation100; }
    void SetSaturation100(int32_t AValue);
    const std::array<uint8_t, 256>& LUTSaturation() const { return FLUTSaturation; }

protected:
    void ExecuteChildren() override;

private:
    int32_t FSaturation100 = 0;
    // The 256 entries cover every value of a uint8_t, so a lookup with such an index needs no
    // range check. The braces start the table with zeros instead of undefined bytes.
    std::array<uint8_t, 256> FLUTSaturation{};
    std::unique_ptr<TQLGammaGradFunction> FGammaFunction;
};

class TQLGraphicGradationTask : public TQLGraphicTask {
public:
    TQLGraphicGradationTask(TQLTask* AParent, const QString& AName = QStringLiteral("Gradation"));
    ~TQLGraphicGradationTask() override;
    // Hands out the stage's own object, not a copy. Changes made through the reference bypass the
    // setters below, and the reference must not be used after the stage is gone.
    TQLGradation& Gradation() { return *FGradation; }
    // Read straight from the gradation object. The stage keeps no second copy of the value, so the
    // two cannot drift apart.
    int32_t Intensity100(TQLChannelTyp AChannel) const { return FGradation->GetIntensity100(AChannel); }
    void SetIntensity100(TQLChannelTyp AChannel, int32_t AValue);
    int32_t Contrast100(TQLChannelTyp AChannel) const { return FGradation->GetContrast100(AChannel); }
    void SetContrast100(TQLChannelTyp AChannel, int32_t AValue);
    int32_t Gamma100(TQLChannelTyp AChannel) const { return FGradation->GetGamma100(AChannel); }
    void SetGamma100(TQLChannelTyp AChannel, int32_t AValue);

protected:
    void ExecuteChildren() override;

private:
    std::unique_ptr<TQLGradation> FGradation;
};

class TQLGraphicColorSpaceTask : public TQLGraphicTask {
public:
    TQLGraphicColorSpaceTask(TQLTask* AParent, const QString& AName = QStringLiteral("ColorSpace"));
    ~TQLGraphicColorSpaceTask() override;
    TQLGradation& Gradation() { return *FGradation; }
    TQLColorSpace Colorspace() const { return FColorspace; }
    void SetColorspace(TQLColorSpace AValue);
    int32_t SepiaMaster100() const { return FSepia[0]; }
    void SetSepiaMaster100(int32_t AValue) { SetSepia(0, AValue); }
    int32_t SepiaRed100() const { return FSepia[1]; }
    void SetSepiaRed100(int32_t AValue) { SetSepia(1, AValue); }
    int32_t SepiaGreen100() const { return FSepia[2]; }
    void SetSepiaGreen100(int32_t AValue) { SetSepia(2, AValue); }
    int32_t SepiaBlue100() const { return FSepia[3]; }
    void SetSepiaBlue100(int32_t AValue) { SetSepia(3, AValue); }

protected:
    void ExecuteChildren() override;

private:
    void SetSepia(int AIndex, int32_t AValue);
    std::unique_ptr<TQLGradation> FGradation;
    TQLColorSpace FColorspace = QLib4GraphicUtils::csColor;
    // Index 0 is master, 1 red, 2 green and 3 blue, as the accessors above fix it. SetSepia takes
    // this index, so it must lie in 0..3.
    std::array<int32_t, 4> FSepia{};
};

class TQLGraphicICCTransformTask : public TQLGraphicTask {
public:
    TQLGraphicICCTransformTask(TQLTask* AParent, const QString& AName = QStringLiteral("ICCTransform"));
    TQLICCTransform* ICCTransform() const { return FICCTransform; }
    void SetICCTransform(TQLICCTransform* AValue);

protected:
    void ExecuteChildren() override;

private:
    // Borrowed like the profile of the JPEG stage: it has to outlive its use here, and it is null
    // until one is set.
    TQLICCTransform* FICCTransform = nullptr;
};

class TQLGraphicSelectionTask : public TQLGraphicTask {
public:
    TQLGraphicSelectionTask(TQLTask* AParent, const QString& AName = QStringLiteral("Selection"));
    // TColor and TColor32 order their bytes differently. Pure red is 0x0000FF as a TColor but
    // 0xFF0000 in the colour bits of a pixel, so FColor32 cannot be handed out or assigned as a
    // TColor by masking alone.
    TColor Color() const;
    void SetColor(TColor AValue);
    // The top byte of the pixel value holds the opacity: 0x80000000 reads as 128, about half
    // transparent.
    uint8_t Alpha() const { return uint8_t(FColor32 >> 24); }
    void SetAlpha(uint8_t AValue);
    double Ratio() const { return FRatio; }
    void SetRatio(double AValue);
    double MinScale() const { return FMinScale; }
    void SetMinScale(double AValue);
    double Scale() const { return FScale; }
    void SetScale(double AValue);
    double DXrel() const { return FDXrel; }
    void SetDXrel(double AValue);
    double DYrel() const { return FDYrel; }
    void SetDYrel(double AValue);
    int32_t DXpx() const;
    void SetDXpx(int32_t AValue);
    int32_t DYpx() const;
    void SetDYpx(int32_t AValue);
    const TQLDrawCustomEvent& OnDrawCustom() const { return FOnDrawCustom; }
    void SetOnDrawCustom(TQLDrawCustomEvent AValue) { FOnDrawCustom = std::move(AValue); }
    bool Show() const { return FShow; }
    void SetShow(bool AValue);
    bool PreviewMode() const { return FPreviewMode; }
    void SetPreviewMode(bool AValue);
    TAngle90 Angle90() const { return FAngle90; }
    void SetAngle90(TAngle90 AValue);
    double AngleOffset() const { return FAngleOffset; }
    void SetAngleOffset(double AValue);
    // The largest offsets that keep the frame inside the picture.
    double MaxDXrel() const;
    double MaxDYrel() const;

protected:
    void ExecuteChildren() override;

private:
    void CalcMax(double& AMaxDX, double& AMaxDY) const;
    int32_t ShortSide() const;
    TColor32 FColor32 = QLib4GraphicUtils::Color32(0, 0, 0, 128);
    double FRatio = 1.4, FMinScale = 0.5, FScale = 1.0, FDXrel = 0, FDYrel = 0;
    // May be empty. Calling an empty std::function throws std::bad_function_call, so it has to be
    // tested before each use.
    TQLDrawCustomEvent FOnDrawCustom;
    bool FShow = true;
    bool FPreviewMode = false;
    TAngle90 FAngle90 = QLib4GraphicUtils::a0;
    double FAngleOffset = 0;
};

// Hue, saturation and lightness of a pixel, each 0..255, and back.
void RGBToHSL(TColor32 AColor, uint8_t& H, uint8_t& S, uint8_t& L);
// Not an exact inverse of RGBToHSL. With saturation 0 the hue has no effect, so many HSL triples
// give the same grey, and 8-bit triples cannot then reach every colour.
TColor32 HSLToRGB(uint8_t H, uint8_t S, uint8_t L);
}
