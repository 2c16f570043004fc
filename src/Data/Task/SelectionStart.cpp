#include "Data/Task/SelectionStart.h"
#include "Data/ProgramState.h"
#include "Data/Task/InsertSelectListTask.h"
#include "QLib/RTL/RtlRename.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SelectionStart {
namespace {
QString Joined(const QString& A, const QString& B)
{
    return A.isEmpty() ? B : B.isEmpty() ? A : A + QStringLiteral("\r\n") + B;
}

// A copy (or, with AMove, the file itself) of the unreadable selection file
// for a look at it, in the log folder; its name, empty when it could not go.
QString KeepForALook(const QString& AFile, bool AMove)
{
    const QString user = ProgramState().UserDataPath();
    const QString logFolder = user.isEmpty() ? QString() : user + QStringLiteral("Log/");
    if (logFolder.isEmpty() || !QDir().mkpath(logFolder))
        return QString();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString kept = logFolder + QStringLiteral("Select_%1.dat").arg(stamp);
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = logFolder + QStringLiteral("Select_%1_%2.dat").arg(stamp).arg(n);
    return (AMove ? RtlRename::Rename(AFile, kept) : QFile::copy(AFile, kept)) ? kept : QString();
}
}

TReopened Reopen(TInputList& AList, TProject& AProject)
{
    TReopened r;
    const QString file = AList.FileName();
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        // No selection: the note decides alone, and whatever the select
        // folder still holds is no picture of any selection.
        r.Told = InsertSelectListTask::FinishCutBinding(&AList, nullptr);
        AList.SetState(SelConst::TInputState::is_None);
        r.Told = Joined(r.Told, AList.SetAsideUnlisted());
        return r;
    }
    QString read;
    try {
        read = AList.ReadSelectFile();
    } catch (const std::exception& e) {
        // Nothing may go on the word of a selection that cannot be read: the
        // file, the pictures' containers and every backup stay, and the next
        // start tries again. A note that needs no selection still settles.
        const QString note = InsertSelectListTask::FinishCutBinding(&AList, nullptr);
        const QString kept = KeepForALook(file, false);
        const QString unlisted = AList.UnlistedText();
        throw Exception(Joined(note,
                               QStringLiteral("Die unterbrochene Bildauswahl \"%1\" konnte nicht gelesen werden (%2).\r\n"
                                              "Die Bilder der Auswahl und ihre Sicherungen bleiben unverändert.")
                                       .arg(file, QString::fromUtf8(e.what()))
                                   + (unlisted.isEmpty() ? QString() : QStringLiteral("\r\n") + unlisted)
                                   + (kept.isEmpty() ? QString()
                                                     : QStringLiteral("\r\nEine Kopie der Datei liegt unter \"%1\".").arg(kept))));
    }
    if (read != file) {
        // The selection goes on from the backup and is written anew: the
        // unreadable file leaves its name first, or that write would drop it.
        QString kept = KeepForALook(file, true);
        if (kept.isEmpty() && RtlRename::Rename(file, file + QStringLiteral(".defekt")))
            kept = file + QStringLiteral(".defekt");
        if (kept.isEmpty()) {
            AList.Forget();   // nothing read: the end writes nothing over the files
            throw Exception(QStringLiteral("Die unterbrochene Bildauswahl \"%1\" konnte nicht gelesen werden, und die Datei "
                                           "lässt sich nicht beiseitelegen.\r\nDie Bilder der Auswahl und ihre Sicherungen "
                                           "bleiben unverändert.")
                                .arg(file));
        }
        r.Told = QStringLiteral("Die unterbrochene Bildauswahl \"%1\" konnte nicht gelesen werden.\r\n"
                                "Geöffnet wird ihre Sicherung \"%2\"; die unlesbare Datei liegt unter \"%3\".")
                     .arg(file, read, kept);
    }
    const QString nr = AList.CurrentPrjNr();
    // A binding cut off in the middle ends as its note tells, before the
    // project is opened: every picture either stays in the selection or is
    // the project's, and the open finds nothing of the binding's own.
    r.Told = Joined(r.Told, InsertSelectListTask::FinishCutBinding(&AList, nullptr));
    if (AList.Count() > 0 && AList.CurrentIndex() == -1)
        AList.SetCurrentIndex(0);
    AList.SetState(SelConst::TInputState::is_Select);
    try {
        AProject.Open(nr);
    } catch (const Exception& e) {
        throw Exception(Joined(r.Told, e.Message()));
    }
    r.Selection = true;
    r.Told = Joined(r.Told, AList.SetAsideUnlisted());
    return r;
}
}
