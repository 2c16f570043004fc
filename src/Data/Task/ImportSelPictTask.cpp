/*
 * Imports one camera file in thirteen steps: load, read Exif, decode, limit the size, read the
 * card, turn, convert colours, make view and preview, compress all three and store them in one
 * container. The steps hand their data on through member streams and bitmaps that exist only from
 * Open to Close, so their order is fixed. RunStep wraps each of them with stop test, retries, log
 * and check. The steps do not write to the picture object: card and size stay in the task until
 * the caller takes them over with PublishTo.
 */
#include "Data/Task/ImportSelPictTask.h"
#include "Data/CardCode.h"

#include "Data/QSCommon.h"
#include "Data/QSRoot.h"
#include "Data/SelPict.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/QLib4/Graphic/QLib4GraphicJPEGImage.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"
#include "QLib/QLib4/Graphic/QLib4GraphicTIFFStructure.h"
#include "QLib/QLib5/Common/QLib5FileUtils.h"
#include "QLib/RTL/RtlMath.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <mutex>

namespace ImportSelPictTask {


// Index i names the step that the constructor queues at position i, so the order must match its
// table; StepName puts other words on two of them in the foreground.
const char* const StepNames[StepCount] = {
    "Laden",
    "EXIF einlesen",
    "Dekomprimieren",
    "Göße bergrenzen",
    "Barcode",
    "ExifOrientation",
    "Arbeitsfarbraum",
    "Vorschau berechnen",
    "Miniaturbild berechnen",
    "Bild komprimieren",
    "Vorschau komprimieren",
    "Miniaturbild komprimieren",
    "Speichern",
};

namespace {

// One lock for the whole process, since several imports may write to the same log; a static local
// is initialised once even when threads race for it.
std::mutex& LogLock()
{
    static std::mutex lock;
    return lock;
}

// Declared ahead because the two searches call each other: an IFD goes through its tags, a tag
// through its sub-IFDs, and the depth grows by one per IFD level.
const TQLTiffTag* FindTagIn(TQLTiffIFD* AIFD, uint16_t ATag, int ADepth);

const TQLTiffTag* FindTagInTag(TQLTiffTag* ATag, uint16_t AWanted, int ADepth)
{
    for (int i = 0; i < ATag->Count(); ++i)
        if (const TQLTiffTag* t = FindTagIn(ATag->GetIFD(i), AWanted, ADepth + 1))
            return t;
    return nullptr;
}

// Depth-first over the IFDs and the sub-IFDs of pointer tags; the Exif
// block nests only a few levels, a hostile one is cut off.
const TQLTiffTag* FindTagIn(TQLTiffIFD* AIFD, uint16_t ATag, int ADepth)
{
    if (!AIFD || ADepth > 8)
        return nullptr;
    if (const TQLTiffTag* t = AIFD->FindTag(ATag))
        return t;
    for (int i = 0; i < AIFD->Count(); ++i)
        if (const TQLTiffTag* t = FindTagInTag(AIFD->GetTag(i), ATag, ADepth))
            return t;
    return nullptr;
}

// The first hit wins, so a tag in an earlier IFD goes before the same tag in a later one, such as
// that of a thumbnail.
const TQLTiffTag* FindExifTag(TQLTiffStructure* AExif, uint16_t ATag)
{
    if (!AExif)
        return nullptr;
    for (int i = 0; i < AExif->Count(); ++i)
        if (const TQLTiffTag* t = FindTagIn(AExif->GetIFD(i), ATag, 0))
            return t;
    return nullptr;
}

int32_t ScaledSide(int32_t ASide, double AFactor)
{
    // Never 0, which would make an empty bitmap: a side of 3 at factor 0.1 rounds to 0 and becomes
    // 1.
    return std::max(1, RtlMath::Round(ASide * AFactor));
}

int32_t ShorterSide(const TBitmap32& ABitmap)
{
    return std::min(ABitmap.Width(), ABitmap.Height());
}

}   // namespace

// Takes the profile as bytes, so the import does not go back to the project's profile object.
// Without a valid profile they stay empty, which Arbeitsfarbraum reads as sRGB.
TImportProject ImportProjectOf(const TQSRoot* AProject)
{
    TImportProject r;
    r.Card = CardCode::CardProjectOf(AProject);
    if (AProject && AProject->WorkingColorSpace() && AProject->WorkingColorSpace()->IsValid())
        r.WorkingColorSpace = AProject->WorkingColorSpace()->Bytes();
    return r;
}

void WriteImportLog(const QString& ALogFileName, const QString& AFileName, const QString& AStep,
                    const QString& AText)
{
    if (ALogFileName.isEmpty())
        return;
    // All values go in with one arg() call, so a "%2" inside a file name is not taken for a
    // placeholder.
    const QString line = AStep.isEmpty()
                             ? QStringLiteral("File: \"%1\"; Msg: %2").arg(AFileName, AText)
                             : QStringLiteral("File: \"%1\"; Func: %2; Msg: %3").arg(AFileName, AStep, AText);
    std::lock_guard<std::mutex> guard(LogLock());
    QDir().mkpath(QFileInfo(ALogFileName).absolutePath());
    QLib5FileUtils::AppendToLogFile(ALogFileName, line);
}

// --- the task

TImportPicture ImportPictureOf(const TSelPict& APict)
{
    return {APict.ID(), APict.OriginalFileName(), APict.GetFileName()};
}

// ASelPict must not be null: its ID and file names are read here, and the steps then work from
// that record alone.
TImportSelPictTask::TImportSelPictTask(TSelPict* ASelPict, const QString& ALogFileName, const TImportProject& AProject,
                                       const TRenderingRec& ARendering)
    : TImportSelPictTask(ImportPictureOf(*ASelPict), ALogFileName, AProject, ARendering)
{
    FSelPict = ASelPict;
}

TImportSelPictTask::TImportSelPictTask(const TImportPicture& APicture, const QString& ALogFileName,
                                       const TImportProject& AProject, const TRenderingRec& ARendering)
    : TQLTask(nullptr, QString()),
      FPicture(APicture),
      FProject(AProject),
      FRendering(ARendering),
      FLogPath(QFileInfo(ALogFileName).path() + u'/'),
      FLogFileName(ALogFileName),
      FOriginalFileName(QSCommon::ExtractFileNamePart(APicture.OriginalFileName))
{
    // The caller reads the result; a failed picture raises nothing.
    SetDefaultErrorMode(emContinue);
    using T = TImportSelPictTask;
    struct {
        TBody Body;
        TBody Check;
    } const steps[StepCount] = {
        {&T::Laden, &T::CheckLaden},
        {&T::ExifEinlesen, nullptr},
        {&T::Dekomprimieren, &T::CheckOriginal},
        {&T::GroesseBegrenzen, &T::CheckOriginal},
        {&T::Barcode, nullptr},
        {&T::ExifOrientation, &T::CheckOriginal},
        {&T::Arbeitsfarbraum, &T::CheckOriginal},
        {&T::VorschauBerechnen, &T::CheckView},
        {&T::MiniaturbildBerechnen, &T::CheckPreview},
        {&T::BildKomprimieren, &T::CheckOriginalStream},
        {&T::VorschauKomprimieren, &T::CheckViewStream},
        {&T::MiniaturbildKomprimieren, &T::CheckPreviewStream},
        {&T::Speichern, &T::CheckSpeichern},
    };
    for (int i = 0; i < StepCount; ++i) {
        // Copied into the lambda because the table is gone by the time the step runs.
        const auto step = steps[i];
        Add([this, i, step] { RunStep(i, step.Body, step.Check); }, QString::fromUtf8(StepNames[i]));
    }
}

TImportSelPictTask::~TImportSelPictTask() = default;

// The constructor has already named the sub-tasks, so they are renamed here. Call it before the
// task is opened, since Open picks the resampler by this flag.
void TImportSelPictTask::SetForeground(bool AValue)
{
    FForeground = AValue;
    for (int i = 0; i < StepCount && i < Count(); ++i)
        Items(i)->SetName(StepName(i));
}

QString TImportSelPictTask::StepName(int AIndex) const
{
    if (FForeground && AIndex == 1)
        return QStringLiteral("Dekomprimieren");
    if (FForeground && AIndex == 2)
        return QStringLiteral("Prüfen");
    return QString::fromUtf8(StepNames[AIndex]);
}

// Hands over only what was reached: the card once it has been looked for, even if none was found,
// and the size only after the container was written.
void TImportSelPictTask::PublishTo(TSelPict& APict) const
{
    if (FCardStepDone)
        CardCode::TakeReadCard(APict, FCard);
    if (FSaved) {
        APict.SetWidth(FOriginalWidth);
        APict.SetHeight(FOriginalHeight);
    }
}

void TImportSelPictTask::HandleError(QString& AMsg, TErrorMode& AErrorMode)
{
    TQLTask::HandleError(AMsg, AErrorMode);
    // A stop is no failure of the picture.
    if (TaskResult() != trTerminated && TaskResult() != trUserAbort)
        WriteLog(AMsg);
}

void TImportSelPictTask::Open(bool& ASkip)
{
    (void)ASkip;
    FOriginalStream = std::make_unique<TMemoryStream>();
    FJPEGImage = std::make_unique<TQLJPEGImage>();
    FViewStream = std::make_unique<TMemoryStream>();
    FPreviewStream = std::make_unique<TMemoryStream>();
    FOriginalBmp = std::make_unique<TBitmap32>();
    FViewBmp = std::make_unique<TBitmap32>();
    FPreviewBmp = std::make_unique<TBitmap32>();
    FViewResampler = FForeground ? TResamplerKind::rkDraft : TResamplerKind::rkCubic;
}

// Frees the large buffers only; card, size, warnings and flags stay for PublishTo and the caller.
void TImportSelPictTask::Close()
{
    FPreviewBmp.reset();
    FViewBmp.reset();
    FOriginalBmp.reset();
    FPreviewStream.reset();
    FViewStream.reset();
    FJPEGImage.reset();
    FOriginalStream.reset();
}

void TImportSelPictTask::WriteLog(const QString& AText) const
{
    const QString step = FStepIndex >= 0 && FStepIndex < StepCount ? StepName(FStepIndex) : QString();
    // one line per entry, also for the messages of several lines
    QString line = AText;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    WriteImportLog(FLogFileName, FOriginalFileName, step, line);
}

// Called outside the try block of RunStep, so a stop ends the step at once and is neither retried
// nor logged as a failed try. It is noticed between steps and tries, not inside one.
void TImportSelPictTask::CheckStop() const
{
    if (FStop && FStop->load(std::memory_order_relaxed))
        throw ETerminate(QStringLiteral("Terminated"));
}

// Repeats the body while it raises, up to the number of tries, then runs the check once. With a
// check, the check alone decides and the body's message is only in the log; without one the
// message is raised again. With three tries and two failures the log gets "1 ...", "2 ..." and
// then "3 OK".
void TImportSelPictTask::RunStep(int AIndex, TBody ABody, TBody ACheck)
{
    // In the foreground the Exif data are read with the decoding, and the
    // step that decoded before only checks the result.
    if (FForeground && AIndex == 2)
        ABody = &TImportSelPictTask::Nothing;
    FStepIndex = AIndex;
    // In the foreground only the loading is repeated, the step that depends on a file the camera
    // may still be writing.
    const int tries = FForeground && AIndex != 0 ? 1 : FRetry.Tries;
    FSingleProcTryCount = 0;
    CheckStop();
    QString msg;
    do {
        if (FSingleProcTryCount > 0)
            CheckStop();
        ++FSingleProcTryCount;
        msg.clear();
        try {
            (this->*ABody)();
            // Decoding joins step 1 here; an error of either ends up in the same msg, and as this
            // step has no check it is raised with its own text.
            if (FForeground && AIndex == 1)
                Dekomprimieren();
        } catch (const Exception& E) {
            msg = E.Message();
            if (msg.isEmpty())
                msg = QStringLiteral("Error");
            WriteLog(QStringLiteral("%1 %2").arg(FSingleProcTryCount).arg(msg));
            if (FRetry.WaitMs > 0)
                QThread::msleep(uint32_t(FRetry.WaitMs));
        }
    } while (!msg.isEmpty() && FSingleProcTryCount < tries);
    if (ACheck)
        (this->*ACheck)();
    else if (!msg.isEmpty())
        throw Exception(msg);
    if (FSingleProcTryCount > 1)
        WriteLog(QStringLiteral("%1 OK").arg(FSingleProcTryCount));
    if (AIndex == StepCount - 1)
        FStepIndex = StepCount;   // past the last step: log lines name none
}

void TImportSelPictTask::CheckBitmap(const TBitmap32* ABitmap) const
{
    if (!ABitmap || ABitmap->Empty())
        throw Exception(QStringLiteral("Empty Bitmap"));
}

void TImportSelPictTask::CheckStream(TStream* AStream) const
{
    if (!AStream || AStream->Size() == 0)
        throw Exception(QStringLiteral("Stream.Size=0"));
}

// 1
void TImportSelPictTask::Laden()
{
    // The name as written first; the search in any letter case lists the
    // whole camera folder and is kept for a name that differs on disk.
    const QFileInfo info(FPicture.OriginalFileName);
    // The size is taken before the loading, so a file that grows in between shows up in
    // CheckLaden: 3000000 bytes noted and 3100000 read is an error.
    FFileSize = info.isFile() ? info.size() : QLib4UtilsFiles::FileSizeByName(FPicture.OriginalFileName);
    FOriginalStream->Clear();
    FOriginalStream->LoadFromFile(FPicture.OriginalFileName);
}

void TImportSelPictTask::CheckLaden()
{
    // Tested first, because an empty file would pass the comparison below with 0 on both sides.
    if (FFileSize == 0)
        throw Exception(QStringLiteral("leere Datei"));
    if (FOriginalStream->Size() != FFileSize)
        throw Exception(QStringLiteral("Dateigröße ungleich Lesegröße (%1 <> %2)")
                            .arg(FFileSize)
                            .arg(FOriginalStream->Size()));
}

// 2
void TImportSelPictTask::ExifEinlesen()
{
    const QString suffix = QFileInfo(FPicture.OriginalFileName).suffix();
    if (suffix.compare(QLatin1String("jpg"), Qt::CaseInsensitive) != 0 &&
        suffix.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) != 0)
        return;
    // Cleared on every try, so a repeated reading does not list the same warning twice.
    FOrientation = TAngle90::a0;
    FEmbeddedProfile.clear();
    FExifColorSpace = -1;
    FWarnings.clear();
    FJPEGImage->Clear();
    FJPEGImage->SetLoadOptions(loProfile);
    // A profile that does not load leaves the picture in the colour space
    // its Exif data name (sRGB without): the picture itself is sound, so it
    // is imported, and the photographer learns once, with the other faults
    // of the import, why its colours may differ.
    FJPEGImage->SetOnLoadError([this](TLoadOption, const QString& AMessage) {
        const QString note =
            QStringLiteral("Das eingebettete Farbprofil der Bilddatei \"%1\" ist beschädigt und wird nicht verwendet.\r\n(%2)")
                .arg(FPicture.OriginalFileName, AMessage);
        FWarnings << note;
        WriteLog(note);
    });
    FOriginalStream->SetPosition(0);
    try {
        FJPEGImage->Load(FOriginalStream.get());
    } catch (const EJPEGError& E) {
        throw E.ForFile(FPicture.OriginalFileName);
    } catch (const EQLJpegError& E) {
        // the structure reader's words are for support, the lead for the photographer
        throw EJPEGError(QStringLiteral("Die JPEG-Daten sind beschädigt."), E.Message()).ForFile(FPicture.OriginalFileName);
    } catch (const EQLTiffError& E) {
        throw EJPEGError(QStringLiteral("Die Exif-Daten sind beschädigt."), E.Message()).ForFile(FPicture.OriginalFileName);
    }
    if (TQLICCProfile* p = FJPEGImage->Profile(); p && p->IsValid())
        FEmbeddedProfile = p->Bytes();
    TQLTiffStructure* exif = FJPEGImage->ExifStructure();
    if (const TQLTiffTag* t = FindExifTag(exif, 274)) {
        // 3, 6 and 8 ask for a turn of 180, 90 and 270 degrees clockwise; with any other value the
        // picture stays as it is.
        switch (t->GetUInt(0)) {
        case 3: FOrientation = TAngle90::a180; break;
        case 6: FOrientation = TAngle90::a90; break;
        case 8: FOrientation = TAngle90::a270; break;
        default: break;
        }
    }
    if (const TQLTiffTag* t = FindExifTag(exif, 40961))
        FExifColorSpace = t->GetSHORT(0);
    // Only the markers are needed; the structure keeps a copy of the file.
    FJPEGImage->Clear();
}

// 3
void TImportSelPictTask::Dekomprimieren()
{
    if (FTakesBitmapFiles &&
        QFileInfo(FPicture.OriginalFileName).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0) {
        // An unreadable bitmap stays empty and fails the check.
        QImage image;
        image.loadFromData(FOriginalStream->Bytes(), "BMP");
        *FOriginalBmp = TBitmap32(image);
        FOriginalStream->Clear();
        return;
    }
    FOriginalStream->SetPosition(0);
    FReadError.clear();
    try {
        QLib4GraphicLibJPEG::ReadJPEG(FOriginalStream.get(), *FOriginalBmp, 0);
    } catch (const EJPEGError& E) {
        const EJPEGError Named = E.ForFile(FPicture.OriginalFileName);
        FReadError = Named.Message();
        throw Named;
    }
    // Emptied only after success: a failed try leaves the file in the stream for the next one,
    // which starts again from position 0. The stream later takes the compressed picture.
    FOriginalStream->Clear();
}

void TImportSelPictTask::CheckOriginal()
{
    // Prefers the reader's message, made for this file, to the bare "Empty Bitmap"; RunStep has
    // already caught the exception that carried it.
    if ((!FOriginalBmp || FOriginalBmp->Empty()) && !FReadError.isEmpty())
        throw Exception(FReadError);
    CheckBitmap(FOriginalBmp.get());
}

// 4
void TImportSelPictTask::GroesseBegrenzen()
{
    TBitmap32& bmp = *FOriginalBmp;
    const int32_t s = ShorterSide(bmp);
    // The limit is for the shorter side, and 0 or less switches it off. With a limit of 2000, 6000
    // x 4000 gives a factor of 0.5 and becomes 3000 x 2000.
    if (s > FRendering.maxPictSize && FRendering.maxPictSize > 0) {
        const double f = double(FRendering.maxPictSize) / s;
        QLib4GraphicResample::Resample(bmp, bmp, ScaledSide(bmp.Width(), f), ScaledSide(bmp.Height(), f),
                                       FForeground ? TResamplerKind::rkDraft : TResamplerKind::rkCubic);
    }
    FOriginalWidth = bmp.Width();
    FOriginalHeight = bmp.Height();
}

// 5
void TImportSelPictTask::Barcode()
{
    FCard = {};
    FCard = CardCode::ReadCardCode(*FOriginalBmp, FProject.Card);
    // After a QR-code reading the view and preview are drawn with the draft
    // resampler, as the sweep leaves it.
    if (FCard.UsedQRReader)
        FViewResampler = TResamplerKind::rkDraft;
    // Tells "no card found" from "not looked yet", which FCard alone cannot; PublishTo relies on
    // it.
    FCardStepDone = true;
}

// 6
void TImportSelPictTask::ExifOrientation()
{
    if (FOrientation == TAngle90::a0 || FCard.Found)
        return;
    // Rotate90 turns counter-clockwise for a90; the camera asks for a
    // clockwise turn.
    TAngle90 ccw = TAngle90::a180;
    // For orientation 6 the camera means 90 degrees clockwise, which is 270 counter-clockwise, so
    // a90 and a270 change places and a180 stays.
    if (FOrientation == TAngle90::a90)
        ccw = TAngle90::a270;
    else if (FOrientation == TAngle90::a270)
        ccw = TAngle90::a90;
    TBitmap32 turned;
    QLib4GraphicResample::Rotate90(*FOriginalBmp, turned, ccw);
    *FOriginalBmp = std::move(turned);
    // A quarter turn swaps the sides, so the size noted by GroesseBegrenzen must be taken anew:
    // 3000 x 2000 is now 2000 x 3000.
    FOriginalWidth = FOriginalBmp->Width();
    FOriginalHeight = FOriginalBmp->Height();
}

// 7
void TImportSelPictTask::Arbeitsfarbraum()
{
    TQLICCProfile in;
    if (!FEmbeddedProfile.isEmpty())
        in.LoadFromBytes(FEmbeddedProfile);
    else if (FExifColorSpace == 0xFFFF)
        in.Make_AdobeRGB1998();
    else
        in.Make_sRGB();
    TQLICCProfile out;
    if (!FProject.WorkingColorSpace.isEmpty())
        out.LoadFromBytes(FProject.WorkingColorSpace);
    else
        out.Make_sRGB();
    TQLICCTransform transform;
    transform.SetInProfile(&in);
    transform.SetOutProfile(&out);
    transform.SetIntent(TIntent::iPerceptual);
    // An invalid profile on either side leaves the pixels unconverted instead of failing the
    // import; equal profiles save the work.
    if (in.IsValid() && out.IsValid() && !transform.InOutEqual())
        transform.Execute(FOriginalBmp->Image());
}

// 8
void TImportSelPictTask::VorschauBerechnen()
{
    const TBitmap32& bmp = *FOriginalBmp;
    const int32_t s = ShorterSide(bmp);
    // A picture already small enough is copied, never enlarged. With ViewSize 1000, 3000 x 2000
    // gives a factor of 0.5 and a view of 1500 x 1000.
    if (s <= FRendering.ViewSize) {
        *FViewBmp = bmp;
    } else {
        const double f = double(FRendering.ViewSize) / s;
        QLib4GraphicResample::Resample(bmp, *FViewBmp, ScaledSide(bmp.Width(), f), ScaledSide(bmp.Height(), f),
                                       FViewResampler);
    }
}

void TImportSelPictTask::CheckView()
{
    CheckBitmap(FViewBmp.get());
}

// 9
void TImportSelPictTask::MiniaturbildBerechnen()
{
    // The view decides if scaling is needed, but the scaling starts from the full picture, so that
    // must still be there: BildKomprimieren, which deletes it, comes later.
    if (ShorterSide(*FViewBmp) <= FRendering.PreviewSize) {
        *FPreviewBmp = *FViewBmp;
    } else {
        const TBitmap32& bmp = *FOriginalBmp;
        const double f = double(FRendering.PreviewSize) / ShorterSide(bmp);
        QLib4GraphicResample::Resample(bmp, *FPreviewBmp, ScaledSide(bmp.Width(), f), ScaledSide(bmp.Height(), f),
                                       FViewResampler);
    }
}

void TImportSelPictTask::CheckPreview()
{
    CheckBitmap(FPreviewBmp.get());
}

// 10 to 12
void TImportSelPictTask::BildKomprimieren()
{
    // Clears what a failed try may have written. The bitmap is deleted only after the writing, so
    // another try still has its source.
    FOriginalStream->Clear();
    QLib4GraphicLibJPEG::WriteJPEG(*FOriginalBmp, FOriginalStream.get(), FRendering.JpegQuality);
    FOriginalBmp->Delete();
}

void TImportSelPictTask::CheckOriginalStream()
{
    CheckStream(FOriginalStream.get());
}

void TImportSelPictTask::VorschauKomprimieren()
{
    FViewStream->Clear();
    QLib4GraphicLibJPEG::WriteJPEG(*FViewBmp, FViewStream.get(), FRendering.JpegQuality);
    FViewBmp->Delete();
}

void TImportSelPictTask::CheckViewStream()
{
    CheckStream(FViewStream.get());
}

void TImportSelPictTask::MiniaturbildKomprimieren()
{
    FPreviewStream->Clear();
    QLib4GraphicLibJPEG::WriteJPEG(*FPreviewBmp, FPreviewStream.get(), FRendering.JpegQuality);
    FPreviewBmp->Delete();
}

void TImportSelPictTask::CheckPreviewStream()
{
    CheckStream(FPreviewStream.get());
}

// 13
void TImportSelPictTask::Speichern()
{
    if (FPicture.FileName.isEmpty())
        throw Exception(QStringLiteral("File not Exist"));
    QSCommon::WriteQBPFile(FPicture.FileName, FPicture.OriginalFileName, FOriginalStream.get(), FViewStream.get(),
                           FPreviewStream.get());
    // Reached only when the container was written; until then the streams are kept for another
    // try, and FSaved is not set.
    FOriginalStream->Clear();
    FViewStream->Clear();
    FPreviewStream->Clear();
    FSaved = true;
}

void TImportSelPictTask::CheckSpeichern()
{
    // The empty name is tested again because RunStep does not raise the body's message for a step
    // with a check.
    if (FPicture.FileName.isEmpty() || !QFileInfo::exists(FPicture.FileName))
        throw Exception(QStringLiteral("File not Exist"));
}

}   // namespace ImportSelPictTask
