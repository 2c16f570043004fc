#pragma once
// The import of one camera picture of the selection into its container:
// load, Exif orientation and profile, decode, size limit, card code, upright
// turn, working colour space, view and preview, three JPEG encodes, write.
// Each step is tried until it succeeds (every failed try goes into the
// import log) and then checked.
//
// The task runs on an import worker. It reads nothing of the open project
// while it runs: what it needs is a snapshot taken on the main thread when
// the task is made. The picture is only read (its file names); what the
// import finds out (card code, size) stays in the task until the worker
// publishes it together with the picture's import state.
#include "Data/CardCode.h"
#include "Data/ProgramState.h"
#include "QLib/QLib4/Common/QLib4Task.h"
#include "QLib/QLib4/Graphic/QLib4GraphicJPEGImage.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"
#include "QLib/RTL/RtlStreams.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

class TSelPict;
class TQSRoot;

namespace ImportSelPictTask {

using QLib4GraphicUtils::TAngle90;
using QLib4GraphicUtils::TBitmap32;
using QLib4GraphicUtils::TResamplerKind;

// What an import reads of the open project, copied on the main thread.
struct TImportProject {
    CardCode::TCardProject Card;
    QByteArray WorkingColorSpace;   // the profile's bytes; empty: sRGB
};
// nullptr: no project open (no cards, sRGB).
TImportProject ImportProjectOf(const TQSRoot* AProject);

// How often a step is tried and how long is waited after a failed try.
struct TImportRetry {
    int32_t Tries = 65;
    int32_t WaitMs = 250;
};

// One line "File: ...; Func: ...; Msg: ..." (or without Func when AStep is
// empty) appended to the log; lines of all tasks never interleave.
void WriteImportLog(const QString& ALogFileName, const QString& AFileName, const QString& AStep,
                    const QString& AText);

// The step names as the import log shows them.
inline constexpr int StepCount = 13;
extern const char* const StepNames[StepCount];

// The files of one picture, read on the main thread.
struct TImportPicture {
    int32_t ID = 0;
    QString OriginalFileName;   // the camera file
    QString FileName;           // the container
};
TImportPicture ImportPictureOf(const TSelPict& APict);

class TImportSelPictTask : public TQLTask {
public:
    // Reads the picture's file names at once (call it where the picture may
    // be read).
    TImportSelPictTask(TSelPict* ASelPict, const QString& ALogFileName, const TImportProject& AProject,
                       const TRenderingRec& ARendering);
    // Without the picture object: the worker's form.
    TImportSelPictTask(const TImportPicture& APicture, const QString& ALogFileName, const TImportProject& AProject,
                       const TRenderingRec& ARendering);
    ~TImportSelPictTask() override;

    TSelPict* SelPict() const { return FSelPict; }
    void SetRetry(const TImportRetry& AValue) { FRetry = AValue; }
    // Polled between tries and steps; a set flag ends the task as terminated.
    void SetStopFlag(const std::atomic<bool>* AValue) { FStop = AValue; }
    // The foreground adding also takes ".bmp" files (taken as sRGB); the
    // background import leaves them to fail as an empty bitmap.
    void SetTakesBitmapFiles(bool AValue) { FTakesBitmapFiles = AValue; }
    // The photographer's adding in the foreground: its own step names (the
    // Exif data read while decoding, then "Prüfen"), only the loading
    // tried again, and the draft resampler for every scaling.
    void SetForeground(bool AValue);

    // Results, valid once their step ran.
    bool CardStepDone() const { return FCardStepDone; }
    const CardCode::TCardCode& Card() const { return FCard; }
    bool Saved() const { return FSaved; }
    int32_t OriginalWidth() const { return FOriginalWidth; }
    int32_t OriginalHeight() const { return FOriginalHeight; }
    TAngle90 Orientation() const { return FOrientation; }
    // What the photographer should know of a picture that was imported all
    // the same (an embedded colour profile that could not be used), in
    // German and naming the file; also written to the import log.
    const QStringList& Warnings() const { return FWarnings; }
    const TImportPicture& Picture() const { return FPicture; }
    // Writes what the steps that ran found into the picture: the card code
    // (the code emptied, then set when one was read) and the size.
    void PublishTo(TSelPict& APict) const;

protected:
    void HandleError(QString& AMsg, TErrorMode& AErrorMode) override;
    void Open(bool& ASkip) override;
    void Close() override;

private:
    using TBody = void (TImportSelPictTask::*)();
    void RunStep(int AIndex, TBody ABody, TBody ACheck);
    QString StepName(int AIndex) const;
    void Nothing() {}
    void WriteLog(const QString& AText) const;
    void CheckStop() const;
    void CheckBitmap(const TBitmap32* ABitmap) const;
    void CheckStream(TStream* AStream) const;

    void Laden();
    void CheckLaden();
    void ExifEinlesen();
    void Dekomprimieren();
    void CheckOriginal();
    void GroesseBegrenzen();
    void Barcode();
    void ExifOrientation();
    void Arbeitsfarbraum();
    void VorschauBerechnen();
    void CheckView();
    void MiniaturbildBerechnen();
    void CheckPreview();
    void BildKomprimieren();
    void CheckOriginalStream();
    void VorschauKomprimieren();
    void CheckViewStream();
    void MiniaturbildKomprimieren();
    void CheckPreviewStream();
    void Speichern();
    void CheckSpeichern();

    TSelPict* FSelPict = nullptr;
    TImportPicture FPicture;
    TImportProject FProject;
    TRenderingRec FRendering;
    TImportRetry FRetry;
    const std::atomic<bool>* FStop = nullptr;
    bool FTakesBitmapFiles = false;
    bool FForeground = false;

    std::unique_ptr<TMemoryStream> FOriginalStream;
    std::unique_ptr<TQLJPEGImage> FJPEGImage;
    std::unique_ptr<TMemoryStream> FViewStream;
    std::unique_ptr<TMemoryStream> FPreviewStream;
    std::unique_ptr<TBitmap32> FOriginalBmp;
    std::unique_ptr<TBitmap32> FViewBmp;
    std::unique_ptr<TBitmap32> FPreviewBmp;
    TResamplerKind FViewResampler = TResamplerKind::rkCubic;

    TAngle90 FOrientation = TAngle90::a0;
    QByteArray FEmbeddedProfile;
    int32_t FExifColorSpace = -1;   // -1: no Exif colour space
    int32_t FOriginalWidth = 0;
    int32_t FOriginalHeight = 0;
    int64_t FFileSize = -1;
    QString FLogPath;
    QString FLogFileName;
    QString FOriginalFileName;
    // Why the camera file could not be decoded, in German and naming the
    // file; the check that finds the picture empty reports this instead.
    QString FReadError;
    QStringList FWarnings;
    int32_t FSingleProcTryCount = 0;
    int32_t FStepIndex = -1;
    bool FCardStepDone = false;
    CardCode::TCardCode FCard;
    bool FSaved = false;
};

}   // namespace ImportSelPictTask
