/*
 * Does the file work of an order run as tasks: copying a file, deleting a folder, moving a folder
 * to a free name and packing files into a zip. The delete, move and zip tasks do their own work
 * first and end in the method of TQLTask, so an exception on the way skips that last call. The zip
 * task first registers its whole file list with libzip, then writes everything in one closing
 * call, while callbacks turn its progress into reports. Apart from the tasks, CalcClipRects takes
 * each picture's clipping through CalcOrderClip and stores the pixel rectangle and rotations in
 * the picture.
 */
#include "Data/OrderCommon.h"
#include "Data/Clipping.h"
#include "Data/SelPict.h"
#include "Data/ZipError.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include "QLib/QLib4/Common/QLib4TaskBeside.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Graphic/QLib4GraphicTask.h"
#include "QLib/RTL/RtlSysError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <exception>
#include <zip.h>

// ========================================================== TCopyFileTask
TCopyFileTask::TCopyFileTask(TQLTask* AParent, const QString& ASrcFileName, const QString& ADstFileName)
    : TQLFileCopyTask(AParent, ASrcFileName, ADstFileName)
{
}

QString TCopyFileTask::GetName() const { return QStringLiteral("Kopieren von: ") + QFileInfo(FDstFileName).fileName(); }

// =================================================== TDeleteDirectoryTask
TDeleteDirectoryTask::TDeleteDirectoryTask(TQLTask* AParent, const QString& APath, bool AIncluding)
    : TQLTask(AParent, QString()), FPath(APath), FIncluding(AIncluding)
{
}

void TDeleteDirectoryTask::DoExecute()
{
    // An empty path, a missing folder or a path that names a file is passed over, and the task
    // still ends through the base call.
    if (!FPath.isEmpty() && QFileInfo(FPath).isDir()) {
        // A remainder would go to the lab again with the next order. On a
        // slow disk the deletions take their time: the window goes on.
        QString failed;
        // The lambda writes into the local string that is read right below, so the result may only
        // be looked at once the deletion has ended.
        RunBesideEvents([&] { failed = QLib4UtilsFiles::DeleteFolderTree(FPath, FIncluding); });
        // The returned text is the entry that could not be removed; a "/" at its end marks a
        // folder and picks the wording of the message.
        if (!failed.isEmpty())
            throw EInOutError(Exception::Fmt(failed.endsWith(u'/')
                                                 ? QStringLiteral("Das Verzeichnis\r\n\"%s\"\r\nkann nicht gelöscht werden.")
                                                 : QStringLiteral("Die Datei\r\n\"%s\"\r\nkann nicht gelöscht werden."),
                                             failed));
    }
    TQLTask::DoExecute();
}

// =================================================== TRenameDirectoryTask
TRenameDirectoryTask::TRenameDirectoryTask(TQLTask* AParent, const QString& APath, const QString& ANewPath)
    : TQLTask(AParent, QString()), FPath(APath), FNewPath(ANewPath)
{
}

// With "N" and "N (1)" present the result is "N (2)"; a plain file of that name counts as taken
// too. Nothing is created, so the name is free only at the moment of the call.
QString TRenameDirectoryTask::FreeFolderName(const QString& ANewPath)
{
    // With the delimiter left on, the suffix would land behind it: "N/ (1)" is a folder inside N,
    // not a neighbour of it.
    const QString Base = QLib4UtilsFiles::RemovePathDelimiter(ANewPath);
    QString Candidate = Base;
    // always counted from the wanted name, never "N (1) (2)"
    for (int i = 1; QFileInfo::exists(Candidate); ++i)
        Candidate = QStringLiteral("%1 (%2)").arg(Base).arg(i);
    return Candidate;
}

void TRenameDirectoryTask::DoExecute()
{
    // Cleared first, so that a second run that finds no folder or fails does not report the target
    // of the run before.
    FRenamedTo.clear();
    if (!FPath.isEmpty() && QFileInfo(FPath).isDir()) {
        const QString Source = QLib4UtilsFiles::RemovePathDelimiter(FPath);
        const QString Target = FreeFolderName(FNewPath);
        // The rename does not create missing parent folders. path() gives the parent only because
        // Target has no trailing "/": for "A/N/" it would give "A/N" and the target itself would
        // be made. A failure here shows up as a failed rename.
        QDir().mkpath(QFileInfo(Target).path());
        if (!QDir().rename(Source, Target))
            throw EInOutError(Exception::Fmt(
                QStringLiteral("Das Verzeichnis\r\n\"%s\"\r\nkann nicht nach\r\n\"%s\"\r\nverschoben werden."),
                QLib4UtilsFiles::AddPathDelimiter(Source), QLib4UtilsFiles::AddPathDelimiter(Target)));
        // Set only after the move has succeeded, and with the delimiter that the name was stripped
        // of above.
        FRenamedTo = QLib4UtilsFiles::AddPathDelimiter(Target);
    }
    TQLTask::DoExecute();
}

// =============================================================== TZipTask
namespace {
// Discarding frees the handle without writing, so an exception thrown before zip_close leaves no
// new archive behind.
struct TZipCloser {
    void operator()(zip_t* AZip) const { zip_discard(AZip); }
};

// The text belongs to the handle and has to be fetched before the handle is closed or discarded.
QString ZipErrorText(zip_t* AZip) { return ZipError::Text(zip_get_error(AZip)); }

// Goes by the ending alone, in any case: "A.JPG" is stored, while "a.jpeg" is deflated.
bool StoredEntry(const QString& AFileName)
{
    return AFileName.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
           AFileName.endsWith(QLatin1String(".QBP"), Qt::CaseInsensitive);
}

// The reports of libzip's writing, turned into the task's progress: a
// report whenever the next file is reached. Nothing may be thrown through
// libzip, so a failure of a report is kept and cancels the writing.
struct TZipProgress {
    TZipTask* Task = nullptr;
    const QStringList* Files = nullptr;
    std::vector<double> Ends;   // the fraction of all bytes at each file's end
    // Index of the last file reported; -1 until the first report, which names file 0 whatever the
    // fraction is.
    int Current = -1;
    std::exception_ptr Failure;

    // With ends of 0.25 and 1.0, a fraction of 0 reports the first file and 0.25 the second. A
    // first call with 1.0 reports both in a row. After a failure nothing more is reported.
    void Report(double AFraction)
    {
        // every file gets its report, also when libzip reports coarsely
        while (!Failure && Current + 1 < Files->size() &&
               (Current < 0 || AFraction >= Ends[size_t(Current)])) {
            // Counted before the call, so that a file whose report throws is not reported again.
            ++Current;
            try {
                Task->Progress(pmProgress, QFileInfo((*Files)[Current]).fileName());
            } catch (...) {
                Failure = std::current_exception();
            }
        }
    }
};
}

// Only the pointer to the list is kept: the list must live until the task has run, and names added
// to it before then are packed too.
TZipTask::TZipTask(TQLTask* AParent, const QStringList* ASrcFileList, const QString& ADstFileName)
    : TQLTask(AParent, QStringLiteral("Zip-Datei erstellen")), FSrcFileList(ASrcFileList), FDstFileName(ADstFileName)
{
}

// With the base "/o/12", "/o/12/a/1.jpg" becomes "a/1.jpg", while "/o/13/1.jpg" would become
// "../13/1.jpg" and raises.
QString TZipTask::EntryName(const QString& AFileName) const
{
    QString Name = FBasePath.isEmpty() ? QFileInfo(AFileName).fileName()
                                       : QDir(FBasePath).relativeFilePath(QFileInfo(AFileName).absoluteFilePath());
    // Zip entries use "/" as separator. Replacing before the checks lets them catch a "..\" as
    // well.
    Name.replace(u'\\', u'/');
    if (Name.isEmpty() || Name.startsWith(u'/') || Name == QLatin1String("..") ||
        Name.startsWith(QLatin1String("../")) || Name.contains(QLatin1String("/../")))
        throw EArgumentError(Exception::Fmt(
            QStringLiteral("Die Datei \"%s\" liegt nicht im Ordner \"%s\"."), AFileName, FBasePath));
    return Name;
}

void TZipTask::ExecuteChildren()
{
    const QStringList Empty;
    const QStringList& Files = FSrcFileList ? *FSrcFileList : Empty;
    Progress(pmProgress, QStringLiteral("Start"));

    int Error = 0;
    // An archive already there is not read but replaced when the new one is closed. When opening
    // fails there is no handle to ask, so the error comes as a bare code.
    std::unique_ptr<zip_t, TZipCloser> Zip(
        zip_open(QFile::encodeName(FDstFileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &Error));
    if (!Zip) {
        throw EFCreateError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden.\r\n%s"),
                                           FDstFileName, ZipError::TextOfCode(Error)));
    }

    TZipProgress State;
    State.Task = this;
    State.Files = &Files;
    double Total = 0;
    std::vector<double> Sizes;
    for (const QString& File : Files) {
        // an unreadable file must fail here, not leave a zip without it
        QFile Probe(File);
        if (!Probe.open(QIODevice::ReadOnly))
            throw EFOpenError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht geöffnet werden.\r\n%s"), File,
                                             SysErrorText(Probe.errorString())));
        // The extra 1 gives an empty file a share of its own and keeps Total above zero as soon as
        // there is one file.
        Sizes.push_back(double(Probe.size()) + 1);
        Total += Sizes.back();
        Probe.close();

        const QString Entry = EntryName(File);
        // The source only names the file, from offset 0 to its end; the bytes are read in
        // zip_close, so the files must stay in place until then.
        zip_source_t* Source = zip_source_file(Zip.get(), QFile::encodeName(File).constData(), 0, -1);
        if (!Source)
            throw EFOpenError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht gelesen werden.\r\n%s"), File,
                                             ZipErrorText(Zip.get())));
        // Two files with the same entry name, such as "a/1.jpg" and "b/1.jpg" without a base path,
        // end up as one entry: the later one replaces the earlier.
        const zip_int64_t Index =
            zip_file_add(Zip.get(), Entry.toUtf8().constData(), Source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (Index < 0) {
            // A successful add hands the source to the archive; after a failed one it still
            // belongs to this code and must be freed here.
            zip_source_free(Source);
            throw EWriteError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht in \"%s\" aufgenommen werden.\r\n%s"),
                                             File, FDstFileName, ZipErrorText(Zip.get())));
        }
        if (zip_set_file_compression(Zip.get(), zip_uint64_t(Index), StoredEntry(File) ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     0) != 0)
            throw EWriteError(ZipErrorText(Zip.get()));
    }
    // Files of 99 and 299 bytes count as 100 and 300, which gives the ends 0.25 and 1.0. An empty
    // list never gets to the division.
    double Sum = 0;
    for (double S : Sizes) {
        Sum += S;
        State.Ends.push_back(Sum / Total);
    }

    // The callbacks are called from within zip_close, so State and its Ends must be complete
    // before that call and outlive it.
    zip_register_progress_callback_with_state(
        Zip.get(), 0.001, [](zip_t*, double AFraction, void* AState) { static_cast<TZipProgress*>(AState)->Report(AFraction); },
        nullptr, &State);
    zip_register_cancel_callback_with_state(
        Zip.get(), [](zip_t*, void* AState) { return static_cast<TZipProgress*>(AState)->Failure ? 1 : 0; }, nullptr,
        &State);
    // libzip writes beside the target and renames it at the end
    if (zip_close(Zip.get()) != 0) {
        // A cancelled close reports only the cancelling; the exception kept from the report is the
        // real cause and goes first.
        if (State.Failure)
            std::rethrow_exception(State.Failure);
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"), FDstFileName,
                                         ZipErrorText(Zip.get())));
    }
    // A successful zip_close has already freed the handle, so the closer must not touch it again.
    // After a failed one the handle is still open and is discarded.
    Zip.release();
    if (State.Failure) {
        // cancelled with the last report: the finished archive goes again
        QFile::remove(FDstFileName);
        std::rethrow_exception(State.Failure);
    }
    TQLTask::ExecuteChildren();
}

// ========================================================= CalcOrderClip
TOrderClip CalcOrderClip(int32_t AWidth, int32_t AHeight, int32_t AAngle90, double AAngleOffset, double ADX,
                         double ADY, double ACurrentRatio, double AScale)
{
    // the offsets were set on the picture as shown; the lab cuts it as stored
    double DX = ADX, DY = ADY;
    // At a quarter turn of 9000, offsets of 0.1 and 0.2 become 0.2 and -0.1.
    switch (QLUtils::IntToAngle(AAngle90)) {
    case a0: break;
    case a90: DX = ADY; DY = -ADX; break;
    case a180: DX = -ADX; DY = -ADY; break;
    case a270: DX = -ADY; DY = ADX; break;
    }
    // On 3000 x 2000 pixels, offsets of 0.2 and -0.1 become 400 and -200 pixels, both measured on
    // the shorter side.
    const double Short = std::min(AWidth, AHeight);
    TOrderClip Result;
    Result.ClipRect = QLib4GraphicTask::CalcClipRect(AWidth, AHeight, 1.0 / ACurrentRatio, AScale,
                                                     int32_t(std::nearbyint(DX * Short)),
                                                     int32_t(std::nearbyint(DY * Short)));
    // 9000 hundredths become 90 degrees. The free rotation is passed on as it is and has no part
    // in the rectangle.
    Result.Rotate = AAngle90 / 100;
    Result.RotateOffset = AAngleOffset;
    return Result;
}

// An undefined quarter turn raises in the middle of the list: the pictures before it then have new
// values, the ones after it still their old ones.
void CalcClipRects(TSelPictList* AList)
{
    for (int i = 0; i < AList->PictCount(); ++i) {
        TSelPict* P = AList->GetSelPict(i);
        const TClipping* C = P->Clipping();
        const TOrderClip Clip = CalcOrderClip(P->Width(), P->Height(), P->Angle90(), P->AngleOffset(), C->dx(), C->dy(),
                                              C->CurrentRatio(), C->Size());
        P->SetClipRect(Clip.ClipRect);
        P->SetRotate(Clip.Rotate);
        P->SetRotateOffset(Clip.RotateOffset);
    }
}
