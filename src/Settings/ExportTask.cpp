/*
 * Builds the whole round trip through an external editor as a tree of subtasks when the task is
 * constructed: export, start the program, wait for the user, import. The template's execute mode
 * decides how these steps are ordered and grouped. Open prepares the folder and notes which target
 * files already exist; Close uses that note and the results of the subtasks to decide which
 * exchange files to delete. The file names used for the program, the messages and the clean-up all
 * come from FileName.
 */
#include "Settings/ExportTask.h"
#include "Platform/LabelMarkup.h"
#include "Platform/ProcessStart.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString FileMarker = QStringLiteral("%Dateiname%");

// The folder is escaped because the result is markup; ASentence goes in as it is and must already
// be valid markup.
QString AllReadyText(const QString& ASentence, const QString& AFolder)
{
    return QStringLiteral("Alle Bilder sind bereitgestellt, und befinden sich im Verzeichnis<BR><IND x=\"20\">")
        + LabelMarkup::Escape(AFolder) + QStringLiteral("<BR><BR>") + ASentence
        + QStringLiteral("<BR><BR><IMG src=\"idx:3\"><IND x=\"30\"><FONT color=\"#FF0000\"><B>ACHTUNG:</B>"
                         "<IND x=\"100\"><FONT color=\"#000000\">Drücken Sie bitte <FONT color=\"#FF0000\">"
                         "<B>erst nach der Bearbeitung</B><BR><IND x=\"100\"><FONT color=\"#000000\">der Bilder "
                         "die Taste \"Weiter\".<BR>");
}
}

namespace ExportTask {
// For the files a and b, the argument "%Dateiname%" yields the two arguments a and b, while
// "/f:%dateiname%" yields the single argument "/f:a b".
QStringList ExecuteArguments(const QString& AParameter, const QStringList& AFiles)
{
    static const QRegularExpression marker(QRegularExpression::escape(FileMarker),
                                           QRegularExpression::CaseInsensitiveOption);
    // Split before anything is put in, so a file name never becomes syntax.
    const QStringList split = Platform::CommandArguments(AParameter, {});
    QStringList result;
    for (const QString& arg : split) {
        // A match as long as the argument means that it is nothing but the marker. The test for
        // empty is needed because a failed match has length 0 too, and an empty argument would
        // otherwise be replaced by the file list.
        if (marker.match(arg).capturedLength() == arg.size() && !arg.isEmpty()) {
            result += AFiles;
            continue;
        }
        // Replaced in one pass, so a file name holding the marker stays as it is.
        const QString joined = AFiles.join(QLatin1Char(' '));
        QString out;
        qsizetype pos = 0;
        auto it = marker.globalMatch(arg);
        while (it.hasNext()) {
            const auto m = it.next();
            out += arg.mid(pos, m.capturedStart() - pos) + joined;
            pos = m.capturedEnd();
        }
        // Adds what follows the last marker. Without a marker pos is still 0 and the argument
        // passes unchanged.
        result += out + arg.mid(pos);
    }
    return result;
}

// Neither parameter is escaped, so file and folder names have to be escaped by the caller, as the
// Text functions do. Title and text are filled into separate strings, so a "%1" inside the title
// cannot catch the text.
QString WaitMessage(const QString& ATitle, const QString& AText)
{
    return QStringLiteral("<FONT color=\"#004080\"  size=\"11\" face=\"Tahoma\"><B><U>%1</U></B></FONT><BR><BR>")
               .arg(ATitle)
        + QStringLiteral("<FONT color=\"#000000\"  size= \"9\" face=\"Tahoma\">%1</FONT>").arg(AText);
}

QString TextAllStarted(const QString& AFolder)
{
    return AllReadyText(QStringLiteral("Bearbeiten Sie die Bilder mit dem gestarteten Programm."), AFolder);
}

QString TextAllNow(const QString& AFolder)
{
    return AllReadyText(QStringLiteral("Bearbeiten Sie nun die Bilder mit dem gestarteten Programm."), AFolder);
}

QString TextAllOwn(const QString& AFolder)
{
    return AllReadyText(QStringLiteral("Bearbeiten Sie nun die Bilder mit einem Programm Ihrer Wahl."), AFolder);
}

QString TextOne(const QString& AFileName)
{
    return QStringLiteral("Bearbeiten Sie nun bitte das Bild \"") + LabelMarkup::Escape(AFileName)
        + QStringLiteral("\",<BR>und speichern es wieder ab.<BR><BR>Drücken Sie bitte <B>nach der Bearbeitung</B>"
                         "<BR>die Taste \"Weiter\".<BR>");
}
}

// Chooses the pictures, reads the options and then adds the subtasks in the order of the round
// trip. File names and program arguments are fixed here, before any file is written, so a later
// change to the template's folder or command does not reach this task.
TExportTask::TExportTask(TSelPictList* ASelPictList, TExportTemplate* AExportTemplate)
    : TQLTask(nullptr, QString()), FSelPictList(ASelPictList), FExportTemplate(AExportTemplate)
{
    if (!FExportTemplate->IsValid())
        throw Exception(FExportTemplate->ErrorMsg());
    const TSelectionMode mode = FExportTemplate->SelectionMode();
    // A null list chooses nothing and ends in the exception below, before the list is used again
    // without a check.
    for (int i = 0; FSelPictList && i < FSelPictList->Count(); ++i) {
        TSelPict* p = FSelPictList->GetSelPict(i);
        bool take = false;
        switch (mode) {
        case smCurrent: take = p->TempSelected(); break;
        case smMarked: take = p->Retusche(); break;
        // Cancelled pictures are left out in this mode only; the other two go by their own mark
        // alone.
        case smFilter: take = !p->Cancel() && FExportTemplate->CheckFilter(p->Group(), p->PoseName()); break;
        }
        if (take)
            FPicts.push_back(p);
    }
    if (FPicts.empty())
        throw Exception(QStringLiteral("Es sind keine Bilder zum Exportieren ausgewählt."));
    SetDefaultErrorMode(emContinue);
    FOutputFolder = FExportTemplate->OutputFolder();
    // The names of the exchange files are built on this folder, and a loaded template holds it
    // just as it was stored.
    if (!FOutputFolder.endsWith(QLatin1Char('/')))
        FOutputFolder += QLatin1Char('/');
    // The correction is dropped when the picture list has LabCorrection set, whatever the template
    // asks for.
    FCorrection = FExportTemplate->PrepareCorrection() && !FSelPictList->LabCorrection();
    FClipping = FExportTemplate->PrepareClipping();

    const TExecuteMode exec = FExportTemplate->ExecuteMode();
    const int n = int(FPicts.size());
    if (exec == emEachTime)
        SetName(n == 1 ? QStringLiteral("Bild exportieren") : QStringLiteral("Bilder exportieren"));
    else
        SetName(n == 1 ? QStringLiteral("1 Bild exportieren") : QStringLiteral("%1 Bilder exportieren").arg(n));

    const QString title = QStringLiteral("Bilder bearbeiten");
    auto group = [this](const QString& AName) {
        TQLTask* t = Add();
        t->SetName(AName);
        return t;
    };
    // The wait steps of the first four modes hang directly on this task, between the groups; with
    // emEachTime they sit inside the groups, next to the steps they hold back.
    switch (exec) {
    case emNone:
    case emPostFirst:
    case emPostAll: {
        TQLTask* provide = group(QStringLiteral("Bilder bereitstellen"));
        for (TSelPict* p : FPicts)
            AddExport(provide, p);
        // Added in all three modes; with emNone no program is started and the group stays without
        // a step.
        TQLTask* edit = group(title);
        if (exec == emPostFirst)
            AddExecute(edit, {FileName(FPicts.front())});
        else if (exec == emPostAll) {
            QStringList files;
            for (TSelPict* p : FPicts)
                files += FileName(p);
            AddExecute(edit, files);
        }
        AddWait(this, title,
                exec == emNone ? ExportTask::TextAllOwn(FOutputFolder) : ExportTask::TextAllNow(FOutputFolder));
        TQLTask* readBack = group(QStringLiteral("Bilder einlesen"));
        for (TSelPict* p : FPicts)
            AddImport(readBack, p);
        break;
    }
    // The program starts with the first picture alone, and the rest are exported after it. With a
    // single picture the second export group stays empty.
    case emPre: {
        AddExport(group(QStringLiteral("erstes Bild bereitstellen")), FPicts.front());
        AddExecute(group(title), {FileName(FPicts.front())});
        TQLTask* provide = group(QStringLiteral("Bilder bereitstellen"));
        for (int i = 1; i < n; ++i)
            AddExport(provide, FPicts[size_t(i)]);
        AddWait(this, title, ExportTask::TextAllStarted(FOutputFolder));
        TQLTask* readBack = group(QStringLiteral("Bilder einlesen"));
        for (TSelPict* p : FPicts)
            AddImport(readBack, p);
        break;
    }
    // With three pictures the steps are: export 1, start 1, export 2; wait 1, start 2, export 3,
    // import 1; wait 2, start 3, import 2; wait 3, import 3. With one picture the loop does not
    // run, and the last wait and import join the first group.
    case emEachTime: {
        TQLTask* last = group(QStringLiteral("vorbereiten"));
        AddExport(last, FPicts[0]);
        AddExecute(last, {FileName(FPicts[0])});
        if (n > 1)
            AddExport(last, FPicts[1]);
        // Picture k is edited while k + 1 is already waiting in the folder.
        for (int k = 1; k < n; ++k) {
            last = group(QStringLiteral("Bild %1 bereitstellen").arg(k + 2));
            AddWait(last, QStringLiteral("Bild %1 bearbeiten").arg(k), ExportTask::TextOne(FileName(FPicts[size_t(k - 1)])));
            AddExecute(last, {FileName(FPicts[size_t(k)])});
            if (k + 1 < n)
                AddExport(last, FPicts[size_t(k + 1)]);
            AddImport(last, FPicts[size_t(k - 1)]);
        }
        AddWait(last, QStringLiteral("Bild %1 bearbeiten").arg(n), ExportTask::TextOne(FileName(FPicts.back())));
        AddImport(last, FPicts.back());
        break;
    }
    }
}

TExportTask::~TExportTask() = default;

// Reaches the export steps, which exist from the constructor on; it has to be called before they
// run to have an effect on the files.
void TExportTask::SetWorkingColorSpace(TQLICCProfile* AValue)
{
    for (TExportPictTask* t : FExports)
        t->SetWorkingColorSpace(AValue);
}

TExportPictTask* TExportTask::AddExport(TQLTask* AParent, TSelPict* APict)
{
    // Every picture exported here is read back.
    auto* t = AParent->Add(
        std::make_unique<TExportPictTask>(AParent, APict, FOutputFolder, FCorrection, FClipping, false));
    // The parent takes over the task; this list only points to it, so that the colour space can be
    // set and Close can ask what was written.
    FExports.push_back(t);
    return t;
}

TImportPictTask* TExportTask::AddImport(TQLTask* AParent, TSelPict* APict)
{
    auto* t = AParent->Add(std::make_unique<TImportPictTask>(AParent, APict, FOutputFolder, FCorrection, FClipping,
                                                            FExportTemplate->SelectionMode() == smMarked));
    FImports.push_back(t);
    return t;
}

TExecuteTask* TExportTask::AddExecute(TQLTask* AParent, const QStringList& AFiles)
{
    const QStringList args = ExportTask::ExecuteArguments(FExportTemplate->ExecuteParameter(), AFiles);
    return AParent->Add(
        std::make_unique<TExecuteTask>(AParent, FExportTemplate->ExecuteCommand(), args, QStringLiteral("starten")));
}

void TExportTask::AddWait(TQLTask* AParent, const QString& ATitle, const QString& AText)
{
    TQLProgressMessageTask* w =
        AParent->AddProgressMessage(QStringLiteral("warten"), ExportTask::WaitMessage(ATitle, AText), mtInformation);
    w->OKButton()->SetCaption(QStringLiteral("Weiter"));
    w->CancelButton()->SetCaption(QStringLiteral("Abbrechen"));
}

// A temporary task without a parent works out the name. Close compares these strings with the
// names from the export steps, so both have to come from GetExportFileName.
QString TExportTask::FileName(TSelPict* APict) const
{
    return TPictTask(nullptr, APict, FOutputFolder, false, false).GetExportFileName();
}

bool TExportTask::ReadBackFailed() const
{
    for (const TImportPictTask* t : FImports)
        if (t->TaskResult() == trError)
            return true;
    return false;
}

QStringList TExportTask::ExistingFiles() const
{
    QStringList found;
    for (TSelPict* p : FPicts) {
        const QString name = FileName(p);
        // exists() follows a link and is false when its target is gone; the second test finds such
        // a dangling link, which occupies the name all the same.
        if (QFileInfo(name).exists() || QFileInfo(name).isSymLink())
            found << name;
    }
    return found;
}

void TExportTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    if (!QDir().mkpath(FOutputFolder))
        throw Exception(QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nkann nicht angelegt werden.").arg(FOutputFolder));
    // Noted even when overwriting is allowed, because Close needs to know which files were there
    // before. It has to happen before the first export, or the files of this run would count as
    // old.
    FFoundAtOpen = ExistingFiles();
    if (!FOverwrite && !FFoundAtOpen.isEmpty())
        throw Exception(QStringLiteral("Die Datei\r\n\"%1\"\r\nist bereits vorhanden und wird nicht überschrieben.")
                            .arg(FFoundAtOpen.front()));
}

void TExportTask::Close()
{
    // Only what this export wrote goes, and nothing once a read-back has
    // failed: the photographer's edits must not be lost with it. A file that
    // was there before and was not written by this run is not ours.
    if (!ReadBackFailed()) {
        QStringList written;
        // A size of 0 or more is taken as the sign that the export step wrote its file.
        for (const TExportPictTask* t : FExports)
            if (t->DstFileSize() >= 0)
                written << t->GetExportFileName();
        for (TSelPict* p : FPicts) {
            const QString name = FileName(p);
            // An old file that this run did not overwrite is kept; an old one that it did
            // overwrite is removed like a new one.
            if (FFoundAtOpen.contains(name) && !written.contains(name))
                continue;
            // Removing a link deletes the link and not its target. Folders and names that do not
            // exist are passed over.
            if (QFileInfo(name).isSymLink() || QFileInfo(name).isFile())
                QFile::remove(name);
        }
    }
    FFoundAtOpen.clear();
    TQLTask::Close();
}
