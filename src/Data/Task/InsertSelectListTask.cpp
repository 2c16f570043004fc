#include "Data/Task/InsertSelectListTask.h"
#include "Data/BindNote.h"
#include "Data/ProgramState.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlRename.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <set>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>

using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace InsertSelectListTask {
QString InExistenceText(const QString& AFile);
}

namespace {
bool IsCard(const TSelPict* APict) { return APict->BarcodeState() == TBarcodeState::bcsBarcode; }

QString ShownName(const TSelPict* APict)
{
    const QString name = QFileInfo(APict->OriginalFileName()).fileName();
    return name.isEmpty() ? QFileInfo(APict->GetFileName()).fileName() : name;
}
}

namespace InsertSelectListTask {
QString MissingPartnerCodesText(const QStringList& APartnerCodes, const QStringList& APictureCodes)
{
    QStringList missing;
    for (const QString& code : APartnerCodes)
        if (!code.isEmpty() && !APictureCodes.contains(code))
            missing << code;
    if (missing.isEmpty())
        return QString();
    QString text = QStringLiteral("Folgende QR-Codes aus der Excel-Tabelle wurden in den Bildern nicht erkannt:\r\n");
    for (int i = 0; i < missing.size() && i < 10; ++i)
        text += QStringLiteral("  - ") + missing[i] + QStringLiteral("\r\n");
    if (missing.size() > 10)
        text += QStringLiteral("  - ... und %1 weitere.").arg(missing.size() - 10);
    return text;
}

namespace {
[[noreturn]] void RaiseCreate(const QString& AFile, int AErr)
{
    throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                            .arg(AFile, SysErrorMessage(AErr)));
}

[[noreturn]] void RaiseWrite(const QString& AFile, int AErr)
{
    throw EWriteError(QStringLiteral("Fehler beim Schreiben in \"%1\". %2")
                          .arg(AFile, SysErrorMessage(AErr)));
}

// Copies ASource into AScratch (ours alone: a leftover of a cut-off copy is
// replaced); every write is checked, a short one included. The bytes reach
// the disk with SyncTransferred.
void CopyToScratch(const QString& ASource, const QString& AScratch)
{
    const int in = ::open(QFile::encodeName(ASource).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw EFOpenError(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. %2")
                              .arg(ASource, SysErrorMessage(errno)));
    const QByteArray scratch = QFile::encodeName(AScratch);
    const int out = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        RaiseCreate(AScratch, err);
    }
    int err = 0;
    bool readFailed = false;
    std::vector<char> block(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            readFailed = true;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n && !err;) {
            const ssize_t w = ::write(out, block.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                err = w < 0 ? errno : ENOSPC;
            else
                done += w;
        }
        if (err)
            break;
    }
    if (::close(out) != 0 && !err)
        err = errno;
    ::close(in);
    if (err) {
        ::unlink(scratch.constData());
        if (readFailed)
            throw EReadError(QStringLiteral("Fehler beim Lesen von \"%1\". %2")
                                 .arg(ASource, SysErrorMessage(err)));
        RaiseWrite(AScratch, err);
    }
}

// Gives AScratch the name ADest unless something already has that name.
void PlaceScratch(const QString& AScratch, const QString& ADest)
{
    const QByteArray scratch = QFile::encodeName(AScratch);
    const QByteArray dest = QFile::encodeName(ADest);
    auto fail = [&](int AErr) {
        ::unlink(scratch.constData());
        if (AErr == EEXIST)
            throw EFCreateError(InsertSelectListTask::InExistenceText(ADest));
        RaiseCreate(ADest, AErr);
    };
    if (::renameat2(AT_FDCWD, scratch.constData(), AT_FDCWD, dest.constData(), RENAME_NOREPLACE) == 0)
        return;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        fail(err);
    // A file system that cannot refuse to replace in the rename itself: a
    // link can, where there are links; else the name is checked first. The
    // project folder is the program's own, and a binding runs alone.
    if (::link(scratch.constData(), dest.constData()) == 0) {
        ::unlink(scratch.constData());
        return;
    }
    err = errno;
    if (err == EEXIST)
        fail(err);
    struct stat st {};
    if (::lstat(dest.constData(), &st) == 0)
        fail(EEXIST);
    if (::rename(scratch.constData(), dest.constData()) != 0)
        fail(errno);
}

}

bool TransferFile(const QString& ASource, const QString& ADest, bool AMove)
{
    const QByteArray dest = QFile::encodeName(ADest);
    // A file in the way may be the only copy of some picture.
    struct stat st {};
    if (::lstat(dest.constData(), &st) == 0)
        throw EFCreateError(InExistenceText(ADest));
    // The source stays until the project file lists its copy: a link costs
    // no data and leaves both names valid until then.
    if (AMove) {
        if (::link(QFile::encodeName(ASource).constData(), dest.constData()) == 0)
            return true;
        // Without links here (vfat, exFAT: EPERM) the copy below does it;
        // any other cause shows there with its own message.
        if (errno == EEXIST)
            throw EFCreateError(InExistenceText(ADest));
    }
    // The copy is complete under a scratch name; it takes the final one
    // with PlaceTransferred, once the note that names it is on the disk.
    CopyToScratch(ASource, TProject::ScratchName(ADest));
    return false;
}

void PlaceTransferred(const QString& ADest)
{
    // The final name never replaces what appeared there meanwhile.
    PlaceScratch(TProject::ScratchName(ADest), ADest);
}

void SyncTransferred(const QString& AFolder, bool ACopied)
{
    const QByteArray folder = QFile::encodeName(AFolder);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EWriteError(QStringLiteral("Der Ordner \"%1\" kann nicht geöffnet werden. %2")
                              .arg(AFolder, QString::fromLocal8Bit(std::strerror(errno))));
    // One sync for all of them, however many: a sync costs the same for one
    // file as for the whole disk (5 to 50 ms on USB disks and sticks). Links
    // only name bytes that are on the disk already; copies bring their own.
    const int rc = ACopied ? ::syncfs(fd) : ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        throw EWriteError(QStringLiteral("Die Bilddateien in \"%1\" konnten nicht auf den Datenträger geschrieben werden. %2")
                              .arg(AFolder, QString::fromLocal8Bit(std::strerror(err))));
}

void SyncNote(const QString& ANote)
{
    if (QString reason; !RtlSaveFile::SyncFolderOf(ANote, &reason))
        throw EWriteError(QStringLiteral("Die Datei \"%1\" konnte nicht auf den Datenträger geschrieben werden. %2")
                              .arg(ANote, reason));
}

QString InExistenceText(const QString& AFile)
{
    return QStringLiteral("Die Datei \"%1\" ist bereits vorhanden und wird nicht überschrieben.").arg(AFile);
}

namespace {
// True when AFile and AOther hold the same bytes: one file under two names
// (a link), or two files equal byte for byte.
bool SameBytes(const QString& AFile, const QString& AOther)
{
    struct stat a {}, b {};
    if (::stat(QFile::encodeName(AFile).constData(), &a) != 0 || ::stat(QFile::encodeName(AOther).constData(), &b) != 0 ||
        a.st_size != b.st_size)
        return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    QFile f(AFile), g(AOther);
    if (!f.open(QIODevice::ReadOnly) || !g.open(QIODevice::ReadOnly))
        return false;
    while (!f.atEnd()) {
        const QByteArray x = f.read(1 << 20);
        if (x.isEmpty() || x != g.read(x.size()))
            return false;
    }
    return g.atEnd();
}

QString ContainerName(const QString& AFolder, int32_t AID) { return AFolder + QString::asprintf("%.4d.QBP", AID); }

// A container that reads as one: its header in place and its full-size
// picture a JPEG from its first to its last byte. A copy cut by a power cut
// (zeros where its bytes were to be) is none.
bool WholeContainer(const QString& AFile)
{
    try {
        const QByteArray full = QSCommon::ReadQBPEntry(AFile, 0);
        return full.size() >= 4 && uint8_t(full[0]) == 0xFF && uint8_t(full[1]) == 0xD8 &&
               uint8_t(full[full.size() - 2]) == 0xFF && uint8_t(full[full.size() - 1]) == 0xD9;
    } catch (const std::exception&) {
        return false;
    }
}

// The picture of AList whose own container in the select folder is AFile.
int ListedAt(const TInputList* AList, int32_t AID, const QString& AFile)
{
    for (int i = 0; i < AList->Count(); ++i)
        if (const TSelPict* p = AList->GetSelPict(i); p->ID() == AID)
            return AList->OwnContainer(p) == AFile ? i : -1;
    return -1;
}

QString FreeName(const QString& AName)
{
    QString name = AName;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = AName + QString::number(n);
    return name;
}

// A note whose project is gone or cannot be read is settled without it:
// nothing of the selection changes, nothing in the project's folder is
// touched, and the note moves aside so that the next binding can begin.
QString SetAsideNote(const QString& ANote, const BindNote::TNote& AContent, const QString& AWhy)
{
    const QString aside = FreeName(ANote + QStringLiteral(".alt"));
    const bool moved = RtlRename::Rename(ANote, aside);
    const QString nr = TProject::GetFormatedNr(AContent.Nr).isEmpty() ? AContent.Nr : TProject::GetFormatedNr(AContent.Nr);
    return QStringLiteral("Eine unterbrochene Einbindung in das Projekt \"%1\" lässt sich nicht abschließen: %2\r\n"
                          "Die Bilder der Bildauswahl bleiben, wie sie sind; im Projektordner wird nichts verändert.")
               .arg(nr, AWhy)
        + (moved ? QStringLiteral("\r\nDie Notiz der Einbindung liegt jetzt unter \"%1\".").arg(aside)
                 : QStringLiteral("\r\nDie Notiz der Einbindung \"%1\" lässt sich nicht beiseitelegen.").arg(ANote));
}
}

QString FinishCutBinding(TInputList* AList, const TProject* AProject)
{
    const QString folder = AList->GetPath();
    const QString notePath = BindNote::Path(folder);
    if (notePath.isEmpty() || !QFileInfo::exists(notePath))
        return QString();
    BindNote::TNote note;
    if (!BindNote::Read(folder, note))
        return QString();   // unreadable now: the next start tries again
    // Cut before its first line: it names nothing to finish.
    if (note.NamesNothing()) {
        QFile::remove(notePath);
        return QString();
    }
    // Which pictures the project holds: the open one, else its file, read
    // for its list alone (the open comes after the note is settled).
    TProject read;
    const TProject* project = AProject;
    if (!project || !project->IsOpen() || project->Nr() != note.Nr) {
        read.Init();
        const QString file = read.GetFileName(note.Nr);
        if (file.isEmpty())
            return SetAsideNote(notePath, note, QStringLiteral("sie nennt keine gültige Projektnummer."));
        if (!QFileInfo::exists(file))
            return SetAsideNote(notePath, note, QStringLiteral("die Projektdatei \"%1\" gibt es nicht mehr.").arg(file));
        try {
            read.ReadProjectFile(file);
            if (read.Nr() != note.Nr)
                throw Exception(QStringLiteral("sie enthält nicht die Projektnummer \"%1\"").arg(note.Nr));
        } catch (const std::exception& e) {
            const QString why = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message()
                                                                   : QString::fromLocal8Bit(e.what());
            return SetAsideNote(notePath, note,
                                QStringLiteral("die Projektdatei \"%1\" lässt sich nicht lesen (%2).").arg(file, why));
        }
        project = &read;
    }
    // What the selection lists decides what it lets go; a selection file
    // that cannot be read lets go of nothing, and the note waits.
    if (!AList->Loaded() && QFileInfo::exists(AList->FileName()))
        return QString();
    const QString projectFolder = project->GetFilePath(note.Nr);
    // The binding held once the project file lists one of its copies; one
    // that copied none (only discarded pictures) held when its note had them.
    bool committed = note.Transfers.empty();
    for (const BindNote::TTransfer& t : note.Transfers)
        committed = committed || project->GetSelPictByID(t.Dst) != nullptr;
    bool settled = true;
    bool letGo = false;
    QStringList released;
    for (const BindNote::TTransfer& t : note.Transfers) {
        const QString source = ContainerName(folder, t.Src);
        const QString copy = ContainerName(projectFolder, t.Dst);
        const QString scratch = TProject::ScratchName(copy);
        if (QFileInfo::exists(scratch))
            settled = QFile::remove(scratch) && settled;
        const bool sourceThere = QFileInfo(source).isFile();
        const bool copyThere = QFileInfo(copy).isFile();
        if (project->GetSelPictByID(t.Dst)) {
            // Bound: the selection lets go of the source, never of bytes
            // the project does not hold.
            if (note.Keep || !sourceThere || !(copyThere && SameBytes(source, copy)))
                continue;
            if (const int i = ListedAt(AList, t.Src, source); i >= 0) {
                AList->Delete(i);
                letGo = true;
            }
            released << source;
        } else if (copyThere) {
            // Not bound: the copy was never the project's. With its source
            // still listed whole it goes whatever its bytes (a copy that a
            // power cut left torn under its name).
            if (!sourceThere)
                settled = RtlRename::Rename(copy, source) && settled;
            else if (SameBytes(source, copy) || (ListedAt(AList, t.Src, source) >= 0 && WholeContainer(source)))
                settled = QFile::remove(copy) && settled;
        }
    }
    // Discarded pictures go with the binding that let them go.
    if (committed && !note.Keep)
        for (const int32_t id : note.Discarded) {
            const QString container = ContainerName(folder, id);
            if (const TSelPict* p = AList->GetSelPictByID(id)) {
                // A number given again since is another picture's.
                if (!p->Cancel() || AList->OwnContainer(p) != container)
                    continue;
                for (int i = 0; i < AList->Count(); ++i)
                    if (AList->GetSelPict(i) == p) {
                        AList->Delete(i);
                        break;
                    }
                letGo = true;
            }
            if (QFileInfo(container).isFile())
                released << container;
        }
    // The selection file names no picture it lets go before its container
    // goes.
    const QString selectFile = AList->FileName();
    if (letGo && QFileInfo::exists(selectFile)) {
        try {
            if (AList->Count() == 0)
                AList->SetState(SelConst::TInputState::is_None);
            else
                AList->WriteToFileSafety(selectFile, 4096);
        } catch (const std::exception&) {
            return QString();   // nothing removed: the next start tries again
        }
    }
    for (const QString& r : released)
        settled = QFile::remove(r) && settled;
    // The note goes once all it names is done; else the next start goes on.
    if (settled)
        QFile::remove(notePath);
    return QString();
}
}

// ---- the whole selection -----------------------------------------------------

TInsertSelectListTask::TInsertSelectListTask(TQLTask* AParent) : TQLTask(AParent, QStringLiteral("Bilder einbinden"))
{
    SetDefaultErrorMode(emContinue);
}

void TInsertSelectListTask::BindProject(TProject* AProject)
{
    FProject = AProject;
    OnFileSelPict = [AProject](TSelPict* APict, TPoseList* APoseList) {
        return AProject->MakeDataObjectsFromSelPict(APict, APoseList);
    };
    OnSortPoses = [AProject](TPoseList* APoseList) {
        if (APoseList)
            AProject->SortPosen(APoseList);
        else
            AProject->SortVeskImportPosen();
    };
}

TProject::TFiling TInsertSelectListTask::FileSelPict(TSelPict* APict)
{
    return OnFileSelPict ? OnFileSelPict(APict, FInputList->PoseList()) : TProject::TFiling{};
}

void TInsertSelectListTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    FLastQRCodeDstPict = nullptr;
    if (!FInputList || !FProject)
        throw Exception(QStringLiteral("Kein Projekt geöffnet."));
    const TOrderKind kind = FProject->OrderKind();

    FBound.clear();
    FTransferred.clear();
    FCopied = false;
    FMissing.clear();
    FDiscarded.clear();
    FTold.clear();
    // A binding cut off before (a file that could not be removed) is
    // settled first: its note must not be written over.
    if (const QString note = NoteFile(); !note.isEmpty() && QFileInfo::exists(note)) {
        FTold = InsertSelectListTask::FinishCutBinding(FInputList, FProject);
        if (QFileInfo::exists(note))
            throw Exception(QStringLiteral("Eine frühere Einbindung konnte nicht abgeschlossen werden (\"%1\").\r\n"
                                           "Bitte beenden Sie das Programm und starten es erneut; es schließt sie dann ab.")
                                .arg(note));
    }
    std::vector<TSelPict*> picts;
    QStringList unfinished;
    for (int i = 0; i < FInputList->Count(); ++i) {
        TSelPict* p = FInputList->GetSelPict(i);
        if (p->Cancel())
            continue;
        if (p->Error() || p->SelImportState() != TSelImportState::sisReady)
            unfinished << ShownName(p);
        else if (!QFileInfo(p->GetFileName()).isFile())
            FMissing << ShownName(p);   // reported at the end; the rest binds
        else
            picts.push_back(p);
    }
    // Nothing changes while a picture is not there to be bound.
    if (!unfinished.isEmpty())
        throw Exception(QStringLiteral("Diese Bilder sind nicht fertig eingelesen oder fehlerhaft:\r\n  - ") +
                        unfinished.join(QStringLiteral("\r\n  - ")));

    std::vector<TSelPict*> bound;
    bool qrWithoutPicts = false, firstWithoutQR = false, seenQR = false;
    for (size_t i = 0; i < picts.size(); ++i) {
        TSelPict* p = picts[i];
        if (kind == TOrderKind::okOnlineShopKennwortkarte) {
            if (p->IsQRCode()) {
                if (i + 1 == picts.size() || picts[i + 1]->IsQRCode()) {
                    qrWithoutPicts = true;
                    continue;
                }
                seenQR = true;
            } else if (!seenQR) {
                firstWithoutQR = true;
                continue;
            }
        }
        bound.push_back(p);
    }

    QString text;
    if (kind == TOrderKind::okOnlineShopKennwortkarte) {
        if (qrWithoutPicts)
            text += QStringLiteral("Es sind QRCodes ohne zugeordnete Bilder vorhanden.\r\nDiese werden nicht eingebunden.\r\n");
        if (firstWithoutQR)
            text += QStringLiteral("Das erste Bild muss ein QRCode sein.\r\nNicht zugeordnete Bilder werden nicht eingebunden.\r\n");
    } else if (kind == TOrderKind::okKennwortkarteVesk && FProject->VeskImportData()) {
        const auto& cards = FProject->VeskImportData()->KennwortkarteVesk();
        QStringList partner, photographed;
        for (int32_t r = 0; r < cards.Count(); ++r)
            partner << cards.GetQRCode(r);
        for (int i = 0; i < FInputList->Count(); ++i)
            if (FInputList->GetSelPict(i)->IsQRCode())
                photographed << FInputList->GetSelPict(i)->BarcodeID();
        text = InsertSelectListTask::MissingPartnerCodesText(partner, photographed);
    }
    if (!text.isEmpty() && !ProgramState().ConfirmYesNo(text + QStringLiteral("\r\nMöchten Sie trotzdem fortfahren?"))) {
        ASkip = true;
        return;
    }

    // Persons whose card is directly followed by the next card were only
    // photographed for the group picture.
    bool run = false;
    for (size_t i = 0; i < picts.size(); ++i) {
        TSelPict* p = picts[i];
        if (IsCard(p) && p->BarcodeSpecialTyp() == TBarcodeSpecialTyp::bcstNurGruppenbild) {
            run = true;
            continue;
        }
        if (!run)
            continue;
        if (!IsCard(p)) {
            run = false;
            continue;
        }
        const bool nextIsCard = i + 1 < picts.size() && IsCard(picts[i + 1]);
        if (nextIsCard && (p->BarcodeSpecialTyp() == TBarcodeSpecialTyp::bcstNone ||
                           p->BarcodeSpecialTyp() == TBarcodeSpecialTyp::bcstBlanko))
            p->SetBarcodeNurGruppenbild(true);
    }
    for (TSelPict* p : bound)
        Add(std::make_unique<TInsertSelPictTask>(this, p))->SetOnProgress(OnProgress());
}

void TInsertSelectListTask::Close()
{
    FLastQRCodeDstPict = nullptr;
    DropNoteIfSettled();
    TQLTask::Close();
}

QString TInsertSelectListTask::NoteFile() const
{
    const QString folder = FInputList ? FInputList->GetPath() : QString();
    return folder.isEmpty() ? QString() : folder + QLatin1String(InsertSelectListTask::BindNoteName);
}

QByteArray TInsertSelectListTask::NoteHead() const { return BindNote::HeadLine(FProject->Nr(), FUseOnceMore); }

void TInsertSelectListTask::NoteTransfer(int32_t ASrcID, int32_t ADstID)
{
    const QString note = NoteFile();
    if (note.isEmpty())
        return;
    FTransferred.push_back({ASrcID, ADstID});
    QFile f(note);
    QByteArray text;
    const bool opened = f.open(QIODevice::WriteOnly | QIODevice::Append);
    if (opened && f.size() == 0)
        text = NoteHead();
    text += BindNote::TransferLine(ASrcID, ADstID);
    if (!opened || f.write(text) != text.size() || !f.flush())
        throw EWriteError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden. %2")
                              .arg(note, SysErrorText(f.errorString())));
}

void TInsertSelectListTask::DropNoteIfSettled()
{
    const QString note = NoteFile();
    if (note.isEmpty() || (FTransferred.empty() && FDiscarded.empty()) || !QFileInfo::exists(note))
        return;
    const QString selectFolder = FInputList->GetPath();
    const QString projectFolder = FProject->FilePath();
    for (const TBoundPair& b : FTransferred) {
        const bool bound = FProject->GetSelPictByID(b.DstID) != nullptr;
        const QString copy = projectFolder + QString::asprintf("%.4d.QBP", b.DstID);
        const QString left = bound ? (FUseOnceMore ? QString() : selectFolder + QString::asprintf("%.4d.QBP", b.SrcID)) : copy;
        // The next start settles what is left.
        if ((!left.isEmpty() && QFileInfo::exists(left)) || QFileInfo::exists(TProject::ScratchName(copy)))
            return;
    }
    for (const int32_t id : FDiscarded)
        if (QFileInfo::exists(selectFolder + QString::asprintf("%.4d.QBP", id)))
            return;
    FTransferred.clear();
    FDiscarded.clear();
    QFile::remove(note);
}

void TInsertSelectListTask::Finish()
{
    if (OnSortPoses) {
        if (FProject->IsVeskImport())
            OnSortPoses(nullptr);
        else if (FProject->OrderKind() == TOrderKind::okOnlineShopProof)
            OnSortPoses(FInputList->OnlineShopPoseList());
        else if (FProject->OrderKind() == TOrderKind::okOnlineShopKennwortkarte)
            OnSortPoses(FInputList->BilduploadPoseList());
    }
    QStringList errors;
    if (const QString left = Commit(true); !left.isEmpty())
        errors << left;
    if (!FMissing.isEmpty())
        errors << QStringLiteral("Die Bilddateien dieser Bilder fehlen, sie wurden nicht eingebunden:\r\n  - ") +
                      FMissing.join(QStringLiteral("\r\n  - "));
    if (!errors.isEmpty())
        throw Exception(errors.join(QStringLiteral("\r\n")));
}

void TInsertSelectListTask::Cancel()
{
    TQLTask::Cancel();
    // The pictures bound before the failing one stay bound; a source that
    // will not go is the note's for the next start.
    if (!FBound.empty())
        Commit(false);
}

void TInsertSelectListTask::ForgetBound(int32_t ADstID)
{
    FBound.erase(std::remove_if(FBound.begin(), FBound.end(), [ADstID](const TBoundPair& b) { return b.DstID == ADstID; }),
                 FBound.end());
}

QString TInsertSelectListTask::Commit(bool AComplete)
{
    // The selection lets go only of what the project holds.
    std::vector<TBoundPair> bound;
    for (const TBoundPair& b : FBound)
        if (FProject->GetSelPictByID(b.DstID))
            bound.push_back(b);
    FBound.clear();
    const bool release = !FUseOnceMore && !bound.empty();
    const QString selectFile = FInputList->FileName();
    const QString note = NoteFile();
    // Discarded pictures go with their containers, or the selection would
    // never empty; what the card checks left out stays for the photographer.
    std::vector<int32_t> discarded;
    if (AComplete && !FUseOnceMore)
        for (int i = 0; i < FInputList->Count(); ++i)
            if (const TSelPict* p = FInputList->GetSelPict(i); p->Cancel())
                discarded.push_back(p->ID());
    bool placing = false;
    for (const TBoundPair& b : bound)
        placing = placing || b.Copied;
    try {
        if (release && !selectFile.isEmpty())
            // The selection file holds every picture still in both places.
            FInputList->WriteToFileSafety(selectFile, 4096);
        // The note names all the binding will remove, before it removes any.
        if ((!bound.empty() || !discarded.empty()) && !note.isEmpty()) {
            QSaveFile f(note);
            QByteArray text = NoteHead();
            for (const TBoundPair& b : FTransferred)
                text += BindNote::TransferLine(b.SrcID, b.DstID);
            for (const int32_t id : discarded)
                if (const QString c = OwnContainer(FInputList->GetSelPictByID(id)); !c.isEmpty() && QFileInfo(c).isFile())
                    text += BindNote::DiscardLine(id);
            QString reason;
            if (!RtlSaveFile::Save(f, text, &reason))
                throw EWriteError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.\r\n%2").arg(note, reason));
            FDiscarded = discarded;
        }
        FInputList->WriteBaseData(FProject->FilePath());
        // The note's name is on the disk before a copy takes its final name
        // and before the project file lists any: a file system may keep
        // those names and lose the note's, and a restart would then find a
        // copy no note names, or every bound picture in both places. One
        // sync of the select folder for the whole binding.
        if ((release || placing || !discarded.empty()) && !note.isEmpty())
            InsertSelectListTask::SyncNote(note);
        for (const TBoundPair& b : bound)
            if (b.Copied)
                InsertSelectListTask::PlaceTransferred(FProject->GetSelPictByID(b.DstID)->GetFileName());
        // The containers and their names are on the disk before the project
        // file that lists them.
        if (!bound.empty())
            InsertSelectListTask::SyncTransferred(FProject->FilePath(), FCopied);
        FProject->WriteToFileSafety(FProject->FileName(), 4096);
    } catch (...) {
        // Until the project file lists them the pictures are the selection's
        // alone; the automatic save must not write them into both.
        TakeBack(bound);
        QString text;
        try {
            throw;
        } catch (const Exception& e) {
            text = e.Message();
        } catch (const std::exception& e) {
            text = QString::fromLocal8Bit(e.what());
        }
        if (bound.empty())
            throw Exception(text);
        throw Exception(text + QStringLiteral("\r\nDie Bilder wurden nicht eingebunden, sie sind weiterhin in der Bildauswahl."));
    }
    if (FUseOnceMore)
        return QString();
    // A bound picture's source goes by its own name once the project file
    // lists the picture; the note names it until then.
    QStringList containers;
    for (const TBoundPair& b : bound)
        for (int i = 0; i < FInputList->Count(); ++i)
            if (FInputList->GetSelPict(i)->ID() == b.SrcID) {
                containers << OwnContainer(FInputList->GetSelPict(i));
                FInputList->Delete(i);
                break;
            }
    for (const int32_t id : discarded)
        for (int i = 0; i < FInputList->Count(); ++i)
            if (FInputList->GetSelPict(i)->ID() == id) {
                containers << OwnContainer(FInputList->GetSelPict(i));
                FInputList->Delete(i);
                break;
            }
    if (!selectFile.isEmpty()) {
        if (FInputList->Count() == 0)
            QFile::remove(selectFile);
        else if (release || !containers.isEmpty())
            FInputList->WriteToFileSafety(selectFile, 4096);
    }
    QStringList left;
    for (const QString& c : containers)
        if (!c.isEmpty() && QFileInfo(c).isFile() && !QFile::remove(c))
            left << c;
    if (AComplete && FInputList->Count() == 0)
        FInputList->SetState(SelConst::TInputState::is_None);
    if (left.isEmpty())
        return QString();
    // Bound all the same: the note keeps the names, and the next start (or
    // binding) removes them.
    return QStringLiteral("Diese Dateien der Bildauswahl ließen sich nicht löschen:\r\n  - %1\r\n"
                          "Die Bilder sind eingebunden; die Dateien werden beim nächsten Start gelöscht.")
        .arg(left.join(QStringLiteral("\r\n  - ")));
}

QString TInsertSelectListTask::OwnContainer(const TSelPict* APict) const
{
    return FInputList->OwnContainer(APict);
}

void TInsertSelectListTask::TakeBack(const std::vector<TBoundPair>& ABound)
{
    for (int i = Count() - 1; i >= 0; --i) {
        auto* t = dynamic_cast<TInsertSelPictTask*>(Items(i));
        if (!t || !t->DstPict())
            continue;
        const int32_t id = t->DstPict()->ID();
        if (std::any_of(ABound.begin(), ABound.end(), [id](const TBoundPair& b) { return b.DstID == id; }))
            t->TakeBack();
    }
}

// ---- one picture -------------------------------------------------------------

TInsertSelPictTask::TInsertSelPictTask(TInsertSelectListTask* AParent, TSelPict* ASrcPict)
    : TQLTask(AParent, QString()), FSrcPict(ASrcPict)
{
    Add([this] { DatensatzErzeugen(); }, QStringLiteral("Datensatz erzeugen"));
    Add([this] { DateiKopieren(); }, QStringLiteral("Datei kopieren"));
    Add([this] { QuelleLoeschen(); }, QStringLiteral("Quelle löschen"));
}

TInputList* TInsertSelPictTask::InputList() const { return ListTask()->InputList(); }
TProject* TInsertSelPictTask::Project() const { return ListTask()->Project(); }

QString TInsertSelPictTask::GetName() const
{
    const TSelPict* p = FDstPict ? FDstPict : FSrcPict;
    return QStringLiteral("einbinden von ") + (p ? QFileInfo(p->GetFileName()).fileName() : QString());
}

void TInsertSelPictTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    TMemoryStream s;
    FSrcPict->WriteToStream(&s, 4096);
    s.SetPosition(0);
    TSelPict* d = Project()->AddSelPict();
    const int32_t id = d->ID();
    d->ReadFromStream(&s, 4096);
    d->SetID(id);
    d->SetState(TSelPictState::sp_Project);
    d->SetSelImportState(TSelImportState::sisReady);
    FDstPict = d;
    FCopiedFile.clear();
    FLinked = false;
    FFilings.clear();
    FRefiledQR = nullptr;
}

void TInsertSelPictTask::File(TSelPict* APict)
{
    FFilings.push_back(ListTask()->FileSelPict(APict));
}

void TInsertSelPictTask::UndoFilings()
{
    for (auto it = FFilings.rbegin(); it != FFilings.rend(); ++it)
        Project()->UndoFiling(*it);
    FFilings.clear();
    if (FRefiledQR) {
        FRefiledQR->SetGroup(FQRGroup);
        FRefiledQR->SetPoseName(FQRPoseName);
        FRefiledQR = nullptr;
    }
}

void TInsertSelPictTask::DatensatzErzeugen()
{
    TSelPict* src = FSrcPict;
    TSelPict* dst = FDstPict;
    TInsertSelectListTask* list = ListTask();
    const TOrderKind kind = Project()->OrderKind();
    dst->SetCorrectionPerformed(TPerformedTyp::ptNone);
    dst->SetClippingPerformed(TPerformedTyp::ptNone);
    if (IsCard(src)) {
        if (src->BarcodeNurGruppenbild()) {
            dst->SetGroup(src->Group());
            dst->SetPoseName(QStringLiteral("Nur Gruppenbild"));
            File(dst);
        }
        if (!src->IsQRCode())
            return;
        if (kind == TOrderKind::okKennwortkarteVesk) {
            File(dst);
            return;
        }
        dst->SetGroup(QString());
        dst->SetPoseName(QString());
        list->SetLastQRCodeDstPict(dst);
        return;
    }
    if (src->BarcodeSpecialTyp() == TBarcodeSpecialTyp::bcstSchuldaten) {
        dst->SetGroup(src->Group());
        dst->SetPoseName(QStringLiteral("Stempel+U.Schrift"));
        File(dst);
        return;
    }
    const TPose* pose = src->Pose();
    if (!pose)
        throw Exception(QStringLiteral("Dem Bild \"%1\" ist keine Pose zugeordnet.").arg(ShownName(src)));
    if (TSelPict* qr = list->LastQRCodeDstPict(); qr && (qr->Group() != src->Group() || qr->PoseName() != pose->Name())) {
        FRefiledQR = qr;
        FQRGroup = qr->Group();
        FQRPoseName = qr->PoseName();
        qr->SetGroup(src->Group());
        qr->SetPoseName(pose->Name());
        File(qr);
    }
    dst->SetAngle90(src->Angle90());
    dst->SetGroup(src->Group());
    dst->SetPoseName(pose->Name());
    dst->SetColorMode(pose->ColorMode());
    dst->SetSepiaMaster(pose->SepiaMaster());
    dst->SetSepiaRed(pose->SepiaRed());
    dst->SetSepiaGreen(pose->SepiaGreen());
    dst->SetSepiaBlue(pose->SepiaBlue());
    dst->ActiveHelpLines()->Assign(*pose->ActiveHelpLines());

    const TCorrection* base = InputList()->Correction();
    TPerformedTyp performed = TPerformedTyp::ptNone;
    if (!base->IsZero())
        performed = TPerformedTyp::ptRoot;
    if (!pose->Correction()->IsZero())
        performed = TPerformedTyp::ptPose;
    if (!src->Correction()->IsZero())
        performed = TPerformedTyp::ptPict;
    dst->SetCorrectionPerformed(performed);
    if (!src->Clipping()->IsZero())
        dst->SetClippingPerformed(TPerformedTyp::ptPict);
    dst->Correction()->SetValues(src->CorrectionValues());
    dst->SetAutoImportProdCollectID(src->AutoImportProdCollectID());
    dst->SetAutoImportOrderCount(src->AutoImportOrderCount());
    // In the order the selection shows them: base, pose, then the picture's own.
    TQLGradation2 curves;
    curves.Init();
    curves.Assign(base->Gradation());
    curves.Add(pose->Correction()->Gradation());
    curves.Add(src->Correction()->Gradation());
    dst->Correction()->Gradation()->Assign(&curves);
    File(dst);
}

void TInsertSelPictTask::DateiKopieren()
{
    const QString source = FSrcPict->GetFileName();
    const QString dest = FDstPict->GetFileName();
    // A link only to the program's own container: another file (the
    // camera's) may change under the project's name.
    const bool move = !ListTask()->UseOnceMore() && !ListTask()->OwnContainer(FSrcPict).isEmpty();
    ListTask()->NoteTransfer(FSrcPict->ID(), FDstPict->ID());
    FLinked = InsertSelectListTask::TransferFile(source, dest, move);
    FCopiedFile = FLinked ? dest : TProject::ScratchName(dest);
    if (!FLinked)
        ListTask()->NoteCopied();
}

void TInsertSelPictTask::QuelleLoeschen()
{
    // The source goes when the binding commits, after the project file
    // lists its copy.
    ListTask()->NoteBound(FSrcPict->ID(), FDstPict->ID(), !FLinked);
    FCopiedFile.clear();
    FBound = true;
}

void TInsertSelPictTask::Close()
{
    // Whatever ended the task, also an abort at its first report after Open
    // (no Cancel then) or at its last step's end report (bound by then): a
    // picture is the project's once all its steps are done, else not at all.
    if (!FBound)
        TakeBack();
    TQLTask::Close();
}

void TInsertSelPictTask::TakeBack()
{
    if (!FDstPict)
        return;
    UndoFilings();
    ListTask()->ForgetBound(FDstPict->ID());
    // No project picture without its container, and no container without it.
    if (FBound) {
        // A copy the commit did not place is still under its scratch name.
        if (const QString scratch = TProject::ScratchName(FDstPict->GetFileName()); QFileInfo::exists(scratch))
            QFile::remove(scratch);
        if (FCopiedFile.isEmpty() && QFileInfo::exists(FDstPict->GetFileName()))
            FCopiedFile = FDstPict->GetFileName();
    }
    if (FCopiedFile.endsWith(QLatin1String(".tmp"))) {
        QFile::remove(FCopiedFile);
        FCopiedFile.clear();
    }
    if (!FCopiedFile.isEmpty()) {
        const QString source = FSrcPict->GetFileName();
        if (!QFileInfo::exists(source))
            RtlRename::Rename(FCopiedFile, source);
        else
            QFile::remove(FCopiedFile);
        FCopiedFile.clear();
    }
    FBound = false;
    if (ListTask()->LastQRCodeDstPict() == FDstPict)
        ListTask()->SetLastQRCodeDstPict(nullptr);
    TProject* project = Project();
    for (int i = project->Count() - 1; i >= 0; --i)
        if (project->GetSelPict(i) == FDstPict) {
            project->Delete(i);
            break;
        }
    FDstPict = nullptr;
}
