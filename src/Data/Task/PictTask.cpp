/*
 * Writes a picture as a corrected JPEG into an exchange folder and reads the edited file back into
 * its container. The export constructor fixes a chain of stages, from loading to saving, and Open
 * supplies the file name, colour profile and quality when the task runs. The import builds the
 * same file name, passes the data through a shared stream and bitmap in three steps, and then
 * calls NeutralizeExported, so that what is already in the pixels is not applied a second time.
 * Import and export must therefore get the same correction and clipping flags.
 */
#include "Data/Task/PictTask.h"
#include "Data/ProgramState.h"
#include "Platform/ProcessStart.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>

using namespace QLib4GraphicTask;
using QLib4GraphicUtils::TAngle90;

namespace {
// The sign flip is made in this one place, because the crop offsets and the rotation stage must
// work with the same turn.
TAngle90 ExportQuarterTurn(const TSelPict& APict)
{
    return TAngle90(QLUtils::IntToAngle(-APict.Angle90()));
}
}

// ---- external program ------------------------------------------------------

TExecuteTask::TExecuteTask(TQLTask* AParent, const QString& ACommand, const QStringList& AArguments,
                           const QString& AName)
    : TQLCustomTask(AParent, AName), FCommand(ACommand), FArguments(AArguments)
{
}

void TExecuteTask::DoExecute()
{
    Progress(pmProgress, GetName());
    // The program's own folder is its working folder; a bare name found
    // through the search path keeps ours.
    const QString folder = FCommand.contains(QLatin1Char('/')) ? QFileInfo(FCommand).absolutePath() : QString();
    // Any answer but 0 means that the program did not start. What happens to it after the start is
    // not seen here.
    if (Platform::StartProcess(FCommand, FArguments, folder, false) != 0)
        throw Exception(QStringLiteral("Das Programm \"%1\" konnte nicht gestartet werden.").arg(FCommand));
}

// ---- one picture -----------------------------------------------------------

TPictTask::TPictTask(TQLTask* AParent, TSelPict* ASelPict, const QString& AOutputFolder, bool ACorrection,
                     bool AClipping)
    : TQLTask(AParent, QString()), FSelPict(ASelPict), FOutputFolder(AOutputFolder), FCorrection(ACorrection),
      FClipping(AClipping)
{
}

QString TPictTask::GetExportFileName() const
{
    const QString container = FSelPict ? FSelPict->GetFileName() : QString();
    // Only the last suffix is replaced, so a container "0042.a.x" becomes "0042.a.jpg". Export and
    // import find each other's file through this name alone.
    return FOutputFolder + QFileInfo(container).completeBaseName() + QStringLiteral(".jpg");
}

// Crop, angles and corrections are read from the picture now, so a change made between creating
// and running the task does not reach the stages. The pixels are read only when the load stage
// runs, which means the picture must outlive the task.
TExportPictTask::TExportPictTask(TQLTask* AParent, TSelPict* ASelPict, const QString& AOutputFolder,
                                 bool ACorrection, bool AClipping, bool APoseColorMode)
    : TPictTask(AParent, ASelPict, AOutputFolder, ACorrection, AClipping)
{
    TSelPict* pict = FSelPict;
    auto* load = Add(std::make_unique<TQLGraphicLoadJpegTask>(this, QStringLiteral("Laden")));
    load->SetOnLoadFromStream([pict](TStream* AStream) { pict->ReadPict(AStream); });
    // read from the stream; the name only says which container failed
    load->SetFileName(pict->GetFileName());

    const TAngle90 q = ExportQuarterTurn(*pict);
    if (FClipping) {
        // The crop happens before the quarter turn, so the frame's offsets
        // are turned back against it.
        const TClipping* c = pict->Clipping();
        auto* scale = Add(std::make_unique<TQLGraphicScaleTask>(this, QStringLiteral("Ausschnitt")));
        scale->SetScale(c->Size());
        // The stage takes the reciprocal of the frame's ratio: a ratio of 1.5 is handed over as
        // about 0.667.
        scale->SetRatio(1.0 / c->CurrentRatio());
        const double dx = c->dx(), dy = c->dy();
        // For a90, offsets dx 0.1 and dy 0.2 become -0.2 across and 0.1 down; a270 gives the
        // opposite signs. If the direction of ExportQuarterTurn changes, these cases must change
        // with it.
        switch (q) {
        case QLib4GraphicUtils::a0: scale->SetDXrel(dx); scale->SetDYrel(dy); break;
        case QLib4GraphicUtils::a90: scale->SetDXrel(-dy); scale->SetDYrel(dx); break;
        case QLib4GraphicUtils::a180: scale->SetDXrel(-dx); scale->SetDYrel(-dy); break;
        case QLib4GraphicUtils::a270: scale->SetDXrel(dy); scale->SetDYrel(-dx); break;
        }
    }
    if (q != QLib4GraphicUtils::a0)
        Add(std::make_unique<TQLGraphicRotate90Task>(this, QStringLiteral("Drehen")))->SetAngle90(q);
    if (pict->AngleOffset() != 0)
        Add(std::make_unique<TQLGraphicRotateTask>(this, QStringLiteral("Ausrichten")))
            ->SetAngleDeg(pict->AngleOffset());
    if (FCorrection) {
        TQLGradation2 g;
        g.Init();
        pict->GetGradationValues(g);
        auto* grad = Add(std::make_unique<TQLGraphicGradationTask>(this, QStringLiteral("Korrektur anwenden")));
        // The same index is cast to both channel enumerations, so their first four values must
        // stand for the same channels in the same order.
        for (int c = 0; c < 4; ++c) {
            const TQLGradationChannel2* ch = g.GetChannel(TChannel2(c));
            const auto channel = QLib4GraphicUtils::TQLChannelTyp(c);
            grad->SetIntensity100(channel, ch->Intensity());
            grad->SetContrast100(channel, ch->Contrast());
            grad->SetGamma100(channel, ch->Gamma100());
        }
        Add(std::make_unique<TQLGraphicHSLTask>(this, QStringLiteral("Sättigung")))->SetSaturation100(g.Saturation());
        // The colour mode the picture is shown with: in the selection the
        // pose's, elsewhere its own. Read back, the picture keeps its pose,
        // which would tone it a second time: then the pose's tone stays out.
        if (g.ColorMode() != cmColor && (APoseColorMode || !pict->Pose())) {
            auto* cs = Add(std::make_unique<TQLGraphicColorSpaceTask>(this, QStringLiteral("Braunton anwenden")));
            if (g.ColorMode() == cmGrayscale)
                cs->SetColorspace(QLib4GraphicUtils::csGrayscale);
            else {
                // Every mode other than colour and greyscale ends up here as sepia.
                cs->SetColorspace(QLib4GraphicUtils::csSepia);
                cs->SetSepiaMaster100(g.SepiaMaster());
                cs->SetSepiaRed100(g.SepiaRed());
                cs->SetSepiaGreen100(g.SepiaGreen());
                cs->SetSepiaBlue100(g.SepiaBlue());
            }
        }
    }
    // Comes last, so it writes the result of all stages above. The plain pointer is kept for Open;
    // Add has taken ownership.
    FSaveTask = Add(std::make_unique<TQLGraphicSaveJpegTask>(this, QStringLiteral("Speichern")));
}

// The header only forward-declares the profile class, and FsRGB needs the full type to delete it,
// so the destructor has to be defined here.
TExportPictTask::~TExportPictTask() = default;

void TExportPictTask::Open(bool& ASkip)
{
    TPictTask::Open(ASkip);
    // Reset on each run, so a run that fails does not report the size of an earlier file.
    FDstFileSize = -1;
    TQLICCProfile* profile = FWorkingColorSpace;
    if (!profile) {
        const TSelPictList* list = FSelPict->List();
        profile = list ? list->WorkingColorSpace() : nullptr;
    }
    if (!profile) {
        // Built once and kept as a member, because the save stage receives only a plain pointer to
        // it.
        if (!FsRGB) {
            FsRGB = std::make_unique<TQLICCProfile>();
            FsRGB->Make_sRGB();
        }
        profile = FsRGB.get();
    }
    // A link under the export name is dropped, never written through.
    const QString name = GetExportFileName();
    if (QFileInfo(name).isSymLink())
        QFile::remove(name);
    FSaveTask->SetFileName(name);
    FSaveTask->SetProfile(profile);
    FSaveTask->SetQuality(ProgramState().RenderingData().JpegQuality);
}

void TExportPictTask::Close()
{
    // A full-size picture per stage is too much to keep for a whole export.
    for (int i = 0; i < Count(); ++i)
        if (auto* stage = dynamic_cast<TQLGraphicTask*>(Items(i))) {
            stage->ClearSrc();
            stage->Invalidate();
        }
    TPictTask::Close();
}

void TExportPictTask::Finish()
{
    const QFileInfo info(GetExportFileName());
    // Capped to fit the 32-bit field: a file of 3 GB is reported as 2147483647. The size is set
    // before the progress call, so a listener already reads the new value there.
    FDstFileSize = info.exists() ? int32_t(std::min<qint64>(info.size(), INT32_MAX)) : -1;
    Progress(pmCustom, GetName());
}

// ---- reading back ----------------------------------------------------------

TImportPictTask::TImportPictTask(TQLTask* AParent, TSelPict* ASelPict, const QString& AOutputFolder,
                                 bool ACorrection, bool AClipping, bool AClearMarked)
    : TPictTask(AParent, ASelPict, AOutputFolder, ACorrection, AClipping), FClearMarked(AClearMarked)
{
    // The order matters: LoadFile fills FStream, Decode turns it into FBitmap, and Store writes
    // that bitmap to the container.
    Add([this] { LoadFile(); }, QStringLiteral("Bild laden"));
    Add([this] { Decode(); }, QStringLiteral("Bild entpacken"));
    Add([this] { Store(); }, QStringLiteral("Bild speichern"));
}

void TImportPictTask::Open(bool& ASkip)
{
    TPictTask::Open(ASkip);
    // The steps use both buffers without a null check, so they have to exist before the first step
    // runs.
    FBitmap = std::make_unique<QLib4GraphicUtils::TBitmap32>();
    FStream = std::make_unique<TMemoryStream>();
}

void TImportPictTask::Close()
{
    FBitmap.reset();
    FStream.reset();
    TPictTask::Close();
}

void TImportPictTask::LoadFile()
{
    const QString name = GetExportFileName();
    // A folder of that name is refused as well, not only a missing file.
    if (!QFileInfo(name).isFile())
        throw Exception(QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.").arg(name));
    FStream->LoadFromFile(name);
    // An empty picture must never replace the container.
    if (FStream->Size() == 0)
        throw Exception(QStringLiteral("Die Datei \"%1\" ist leer.").arg(name));
}

void TImportPictTask::Decode()
{
    // Decoding has to begin at the first byte, wherever loading left the position.
    FStream->SetPosition(0);
    try {
        QLib4GraphicLibJPEG::ReadJPEG(FStream.get(), *FBitmap, 0);
    } catch (const EJPEGError& E) {
        // The decoder sees only a stream, so the file name is added to its error here. Other
        // exceptions pass through unchanged.
        throw E.ForFile(GetExportFileName());
    }
    // Catches a decode that ended without an error but gave no pixels, before Store could write
    // them.
    if (FBitmap->Empty())
        throw Exception(QStringLiteral("Die Datei \"%1\" enthält kein lesbares Bild.").arg(GetExportFileName()));
}

// The first step that touches the container: a file refused by LoadFile or Decode leaves the
// picture as it was.
void TImportPictTask::Store() { FSelPict->WriteToQBPFile(*FBitmap); }

void TImportPictTask::Finish()
{
    if (FClearMarked)
        FSelPict->SetRetusche(false);
    // Belongs after Store. Done earlier, a failed import would leave the old pixels without their
    // corrections.
    PictTask::NeutralizeExported(*FSelPict, FCorrection, FClipping);
}

namespace PictTask {
void NeutralizeExported(TSelPict& APict, bool ACorrection, bool AClipping)
{
    if (AClipping)
        APict.Clipping()->Clear();
    // Both angles are reset whatever the flags say, because the export renders them in every case.
    APict.SetAngle90(0);
    APict.SetAngleOffset(0);
    if (ACorrection) {
        TCorrection* own = APict.Correction();
        // Cleared before the values are read, so that CorrectionValues no longer contains the
        // picture's own share, which is already in the pixels.
        own->Clear();
        const TCorrectionValues combined = APict.CorrectionValues();
        if (combined != TCorrectionValues{}) {
            TCorrectionValues negated;
            // A remaining value of 10 is stored as -10 in the picture's own correction, to cancel
            // what list and pose go on adding.
            for (size_t i = 0; i < negated.size(); ++i)
                negated[i] = -combined[i];
            own->SetValues(negated);
        }
        // Base and pose curves were applied one after the other; their
        // composition is taken back as a whole.
        const TSelPictList* list = APict.List();
        // Only a picture in the input list gets counter-curves.
        if (list && list->IsInputList()) {
            TQLGradation2 baked;
            baked.Init();
            if (const TCorrection* base = list->ListCorrection())
                baked.Assign(base->Gradation());
            // Base first, then pose: curves do not commute in general, so the inverse fits only if
            // they are composed in the order of rendering.
            if (const TPose* pose = APict.Pose())
                baked.Add(pose->Correction()->Gradation());
            baked.Invert();
            own->Gradation()->Assign(&baked);
        }
        // Stays inside the correction branch, since the export renders a tone only together with
        // the corrections.
        APict.SetColorMode(cmColor);
    }
    // Reported once, after all values are set, so that no half-neutralised state is announced.
    APict.Change();
}
}
