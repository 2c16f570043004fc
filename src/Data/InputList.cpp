/*
 * Keeps the current selection of pictures with its groups, poses, correction, marks and jump
 * histories, and moves it between memory, the select file with its numbered backups, and the base
 * data of a project. State changes go through SetState, which ends in ResetSelectFile: that writes
 * the list, or removes the files once the state is is_None. FLoaded ties memory to disk: DoRead
 * and SetState set it, Forget takes it back, and while it is false ResetSelectFile leaves the
 * folder alone. NewSelection joins the parts when a selection begins: poses first, then the state,
 * then the base data.
 */
#include "Data/InputList.h"
#include "Data/BindNote.h"
#include "Data/CardCode.h"
#include "Data/Task/InputListImport.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include "Data/XMLQuorraDefinition.h"
#include "QLib/QLib3/QLNames.h"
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
#include <exception>

using namespace QLClasses;
using QSCommon::ReadCheckedCount;
using QSCommon::ReadEnum;
using QSCommon::ReadVersion;
using SelConst::TInputState;

namespace {
void ReadHistory(TQLReader& AReader, std::array<int32_t, TInputList::HistoryCount>& AHistory)
{
    for (int32_t& E : AHistory)
        E = AReader.ReadLongint();
}

void WriteHistory(TQLWriter& AWriter, const std::array<int32_t, TInputList::HistoryCount>& AHistory)
{
    for (int32_t E : AHistory)
        AWriter.WriteLongint(E);
}

std::unique_ptr<TPoseList> NewPoseList(TQSCommon* AParent)
{
    auto L = std::make_unique<TPoseList>();
    L->SetParent(AParent);
    L->Init();
    return L;
}
}   // namespace

TInputList::TInputList()
    : FCorrection(std::make_unique<TCorrection>()), FActiveHelpLines(std::make_unique<TStringList>()),
      FGroupList(std::make_unique<TStringList>()), FPoseList(NewPoseList(this)),
      FOnlineShopPoseList(NewPoseList(this)), FBilduploadPoseList(NewPoseList(this)),
      FImport(std::make_unique<InputListImport::TInputListImport>(*this))
{
    FCorrection->SetParent(this);
    FCorrection->Init();
    ClearMarks();
}

TInputList::~TInputList()
{
    // The workers end before any picture goes.
    FImport.reset();
}

void TInputList::StartImportSelPict() { FImport->Start(); }
void TInputList::PreferImportSelPict(int32_t ASelIndex) { FImport->Prefer(ASelIndex); }
void TInputList::AbortImportSelPict() { FImport->Abort(); }
bool TInputList::ImportSelPictInProcess() const { return FImport->InProcess(); }
int32_t TInputList::ImportSelPictCount() const { return FImport->Count(); }

void TInputList::DoInit()
{
    TSelPictList::DoInit();
    FState = TInputState::is_None;
    FGroupIndex = -1;
    FRefFileName.clear();
    FCurrentPrjNr.clear();
    FNewPictID = 0;
    FCurrentIndex = -1;
    FViewReference = false;
    FViewMode = TViewMode::vmThree;
    ClearMarks();
}

void TInputList::ClearMarks()
{
    // -1 stands for a free place in all three arrays: GetMarkierung returns it for no mark, and
    // LeadingCount stops at the first one.
    FMarkierung.fill(-1);
    FForwardHistory.fill(-1);
    FBackwardHistory.fill(-1);
}

QString TInputList::FileName() const
{
    // An empty name means there is no folder to work in; ResetSelectFile and SetAsideUnread stop
    // on it before they touch the disk.
    const QString Folder = GetPath();
    return Folder.isEmpty() ? QString() : Folder + QLatin1String(InputList::SelectFileName);
}

TPoseList* TInputList::PoseList() const
{
    // Both standard kinds share one list, the two shop kinds have their own. Any other kind gives
    // null, so callers have to test the result.
    switch (OrderKind()) {
    case TOrderKind::okStandard:
    case TOrderKind::okKennwortkarteVesk: return FPoseList.get();
    case TOrderKind::okOnlineShopProof: return FOnlineShopPoseList.get();
    case TOrderKind::okOnlineShopKennwortkarte: return FBilduploadPoseList.get();
    default: return nullptr;
    }
}

int32_t TInputList::CurrentID() const
{
    const TPict* P = GetPict(FCurrentIndex);
    return P ? P->ID() : -1;
}

void TInputList::SetViewMode(TViewMode AValue)
{
    // The two view setters keep one rule between them: the reference is shown only in vmThree.
    // Another mode switches the reference off here, and switching the reference on forces vmThree
    // in SetViewReference. Switching it off leaves the mode as it is.
    FViewMode = AValue;
    if (AValue != TViewMode::vmThree)
        FViewReference = false;
}

void TInputList::SetViewReference(bool AValue)
{
    FViewReference = AValue;
    if (AValue)
        FViewMode = TViewMode::vmThree;
}

// ------------------------------------------------------------- clearing
namespace {
// The program's own files of the selection: "Select.dat" and its backups.
const QRegularExpression& BackupForm()
{
    // The number has two digits or more: "Select.dat.bak07" fits, "Select.dat.bak7" does not. It
    // is captured because ReadSelectFile orders backups of the same time by it.
    static const QRegularExpression Form(QStringLiteral("^Select\\.dat\\.bak([0-9]{2,})$"));
    return Form;
}

// The first name of the form AName + ".defekt", ".defekt2", ... that is free.
QString FreeDamagedName(const QString& AName)
{
    QString Name = AName + QStringLiteral(".defekt");
    for (int N = 2; QFileInfo::exists(Name); ++N)
        Name = AName + QStringLiteral(".defekt%1").arg(N);
    return Name;
}

// Moves AFile to the first free damaged name, given in AKept; false with
// the cause in AReason when it cannot.
bool SetAsideDamaged(const QString& AFile, QString& AKept, QString& AReason)
{
    AKept = FreeDamagedName(AFile);
    return RtlRename::Rename(AFile, AKept, RtlRename::rtKeep, &AReason);
}
}   // namespace

void TInputList::Clear()
{
    // Works on memory only; the files change when ResetSelectFile runs afterwards. Unlike Forget,
    // the lines here leave the help lines, the current index, the project number and FLoaded
    // alone.
    TSelPictList::Clear();
    FCorrection->Clear();
    FGroupList->Clear();
    FGroupIndex = -1;
    FState = TInputState::is_None;
    ClearMarks();
}

QString TInputList::OwnContainer(const TSelPict* APict) const
{
    const QString Folder = GetPath();
    const QString File = APict ? APict->GetFileName() : QString();
    // Three things make a container the selection's own: a folder is set, the picture is in state
    // sp_Input, and its file has exactly the name built from its ID, for example "0012.QBP" for ID
    // 12. Discard deletes what is returned here, so a looser test would let it delete files that
    // belong elsewhere.
    if (Folder.isEmpty() || APict->State() != SelConst::TSelPictState::sp_Input ||
        File != Folder + QString::asprintf("%.4d.QBP", APict->ID()))
        return QString();
    return File;
}

void TInputList::Discard()
{
    // The containers go first, since their names come from the pictures that Clear drops. Without
    // FLoaded none is deleted, as the list in memory then does not stand for what the folder
    // holds. Clear sets is_None, so ResetSelectFile removes the select file and its backups
    // instead of writing them.
    if (FLoaded)
        for (int I = 0; I < Count(); ++I)
            if (const QString F = OwnContainer(GetSelPict(I)); !F.isEmpty() && QFileInfo(F).isFile())
                QFile::remove(F);
    Clear();
    ResetSelectFile();
}

QStringList TInputList::UnlistedContainers() const
{
    QStringList R;
    const QString Folder = GetPath();
    if (Folder.isEmpty())
        return R;
    // What a binding under way will still remove is its note's.
    const QSet<int32_t> Noted = BindNote::NamedInSelect(Folder);
    // At most nine digits keep the number within int32_t, as 999999999 is below 2147483647.
    static const QRegularExpression Own(QStringLiteral("^([0-9]{4,9})\\.QBP$"));
    for (const QString& Name : QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        // Printing the ID again and comparing accepts only the spelling the program itself uses:
        // "00012.QBP" gives ID 12, whose name is "0012.QBP", so it is passed over. "0000.QBP"
        // falls out through ID > 0.
        const QRegularExpressionMatch M = Own.match(Name);
        const int32_t ID = M.hasMatch() ? M.captured(1).toInt() : 0;
        if (ID > 0 && Name == QString::asprintf("%.4d.QBP", ID) && !GetSelPictByID(ID) && !Noted.contains(ID))
            R << Name;
    }
    return R;
}

QString TInputList::SetAsideUnlisted()
{
    const QStringList Names = UnlistedContainers();
    if (Names.isEmpty())
        return QString();
    QStringList Failed;
    // A move may succeed in part. The text therefore starts from the number found and adds one
    // sentence for the files moved and another for those left behind, each only when it applies.
    // UnlistedText counts the same files but moves none.
    const int Moved = SetAsideUnplaced(GetPath(), Names, &Failed);
    const int N = int(Names.size());
    QString Text = N == 1 ? QStringLiteral("Im Ordner \"%1\" lag 1 Bilddatei, die zu keinem Bild der Bildauswahl gehört.")
                                .arg(GetPath())
                          : QStringLiteral("Im Ordner \"%1\" lagen %2 Bilddateien, die zu keinem Bild der Bildauswahl gehören.")
                                .arg(GetPath())
                                .arg(N);
    if (Moved > 0)
        Text += (Moved == 1 ? QStringLiteral(" Sie wurde unverändert in den Ordner \"%1\" verschoben.")
                            : QStringLiteral(" Sie wurden unverändert in den Ordner \"%1\" verschoben."))
                    .arg(UnplacedFolder(GetPath()));
    if (!Failed.isEmpty())
        Text += QStringLiteral("\r\nIm Ordner bleiben, weil sie sich nicht verschieben ließen: %1.")
                    .arg(Failed.join(QStringLiteral(", ")));
    return Text;
}

QString TInputList::UnlistedText() const
{
    const qsizetype N = UnlistedContainers().size();
    if (N == 0)
        return QString();
    if (N == 1)
        return QStringLiteral("Im Ordner \"%1\" liegt 1 Bilddatei, die zu keinem Bild der Bildauswahl gehört. "
                              "Sie bleibt unverändert erhalten.")
            .arg(GetPath());
    return QStringLiteral("Im Ordner \"%1\" liegen %2 Bilddateien, die zu keinem Bild der Bildauswahl gehören. "
                          "Sie bleiben unverändert erhalten.")
        .arg(GetPath())
        .arg(N);
}

void TInputList::SetAsideUnread() const
{
    const QString F = FileName();
    if (F.isEmpty())
        return;
    // All names are gathered before the first rename, so the folder is not changed while it is
    // being listed. The backups go along with the select file, because ReadSelectFile would
    // otherwise fall back on them later.
    QStringList Names;
    if (QFileInfo::exists(F))
        Names << F;
    for (const QFileInfo& B : QDir(GetPath()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        if (BackupForm().match(B.fileName()).hasMatch())
            Names << B.absoluteFilePath();
    for (const QString& Name : Names) {
        QString To, Reason;
        // The first failure stops the whole step. Files renamed before it keep their new names,
        // and since SetState has not yet set FLoaded, nothing is written over the rest.
        if (!SetAsideDamaged(Name, To, Reason))
            throw EWriteError(QStringLiteral("Die nicht lesbare Bildauswahl \"%1\" kann nicht nach \"%2\" verschoben werden, "
                                             "eine neue Bildauswahl wird nicht begonnen. %3")
                                  .arg(Name, To, SysErrorText(Reason)));
    }
}

void TInputList::SetState(TInputState AValue)
{
    // An empty list is is_None whatever the caller asks for. The other way round, asking for
    // is_None empties a list that still has pictures, through the Clear below.
    FState = Count() == 0 ? TInputState::is_None : AValue;
    if (FState == TInputState::is_None)
        Clear();
    if (!FLoaded && QFileInfo::exists(FileName())) {
        // Nothing of this list to keep: the unread file stays for the next
        // start to try again.
        if (FState == TInputState::is_None)
            return;
        SetAsideUnread();
    }
    // Has to stand before the next call, which does nothing while FLoaded is false. From here on
    // the list in memory is the one that counts, and the file follows it.
    FLoaded = true;
    ResetSelectFile();
}

void TInputList::ResetSelectFile()
{
    const QString F = FileName();
    // While FLoaded is false the file on disk may hold a selection nobody has read, so it is
    // neither written nor removed.
    if (F.isEmpty() || !FLoaded)
        return;
    if (FState != TInputState::is_None) {
        WriteToFileSafety(F, 4096);
        return;
    }
    if (QFile::exists(F))
        QFile::remove(F);
    // Older versions of a selection that has ended: taken for a later one
    // whose file cannot be read, they would bring back pictures long bound.
    for (const QFileInfo& B : QDir(GetPath()).entryInfoList(QDir::Files | QDir::Hidden))
        if (BackupForm().match(B.fileName()).hasMatch())
            QFile::remove(B.absoluteFilePath());
}

void TInputList::ReadWhole(const QString& AFile)
{
    {
        const std::unique_ptr<TFileStream> Stream = OpenQLFile(AFile, TQLFileMode::fmRead);
        TQLReader Reader(Stream.get(), 4096);
        Read(Reader);
        // Bytes left over count as damage even though every field was read. When this function
        // throws, the list may be partly filled; ReadSelectFile calls Forget before it goes on.
        if (const int64_t Left = Reader.BytesLeft(); Left > 0)
            throw EQLReadError(QStringLiteral("Die Datei \"%1\" ist beschädigt: nach dem Ende der Bildauswahl folgen noch "
                                              "%2 Bytes.")
                                   .arg(AFile)
                                   .arg(Left));
    }
    // The program never wrote a selection without its fields: zeros read so.
    if (FReadVersion == 0)
        throw EQLReadError(QStringLiteral("Die Datei \"%1\" ist beschädigt: sie enthält keine Bildauswahl.").arg(AFile));
}

QString TInputList::ReadSelectFile()
{
    // Returns the name of the file that was really read, so a caller can tell a backup from the
    // select file itself. When no file can be read, the caller gets the first error, the one about
    // the select file, and not that of the last backup tried.
    const QString F = FileName();
    try {
        ReadWhole(F);
        return F;
    } catch (const std::exception&) {
        const std::exception_ptr Error = std::current_exception();
        // Newest content first: a backup is the file as it was before a save.
        QFileInfoList Backups;
        for (const QFileInfo& B : QDir(GetPath()).entryInfoList(QDir::Files | QDir::Hidden))
            if (BackupForm().match(B.fileName()).hasMatch())
                Backups << B;
        // Compared as numbers, not as text: at equal times "bak100" comes before "bak99", which a
        // comparison of the names would turn round.
        auto Number = [](const QFileInfo& B) { return BackupForm().match(B.fileName()).captured(1).toLongLong(); };
        std::sort(Backups.begin(), Backups.end(), [&](const QFileInfo& A, const QFileInfo& B) {
            if (A.lastModified() != B.lastModified())
                return A.lastModified() > B.lastModified();
            return Number(A) > Number(B);
        });
        for (const QFileInfo& B : Backups) {
            // The attempt before may have stopped halfway, and its pictures, groups or marks must
            // not mix with those of the next file.
            Forget();
            try {
                ReadWhole(B.absoluteFilePath());
                return B.absoluteFilePath();
            } catch (const std::exception&) {
            }
        }
        // Leaves an empty list with FLoaded false, so the unreadable files stay on disk until
        // SetState decides about them.
        Forget();
        std::rethrow_exception(Error);
    }
}

void TInputList::Forget()
{
    TSelPictList::Clear();
    FCorrection->Clear();
    FGroupList->Clear();
    FActiveHelpLines->Clear();
    FGroupIndex = -1;
    FCurrentIndex = -1;
    FCurrentPrjNr.clear();
    FState = TInputState::is_None;
    ClearMarks();
    // Makes SetState treat a select file found on disk as unread: it is then left alone or set
    // aside, but not overwritten.
    FLoaded = false;
}

// ----------------------------------------------------------- selections
void TInputList::NewProject(const QString& AProjectNr)
{
    // A new project starts with exactly one group, and index 0 points to it. The pose lists are
    // not touched here; ResetPoseList sees to them when the selection starts.
    FCurrentPrjNr = AProjectNr;
    FCorrection->Clear();
    FGroupList->Clear();
    FGroupList->Add(QStringLiteral("neue Gruppe"));
    FGroupIndex = 0;
    FActiveHelpLines->Clear();
}

void TInputList::NewSelection(const TStringList* AGroupList)
{
    ClearMarks();
    // Comes before the state is set, because for the standard kinds it reads correction, groups
    // and poses from the project, and SetState then writes them into the select file.
    ResetPoseList();
    if (ProjectLabCorrection() && OnSaveUserData)
        OnSaveUserData();
    if (Count() == 0) {
        FCurrentIndex = -1;
        SetState(TInputState::is_None);
    } else {
        FCurrentIndex = 0;
        SetState(TInputState::is_Select);
        // Without pictures the state clears groups and base correction that
        // were just read: written, they would replace the project's own.
        WriteBaseData(ProjectPath());
    }
    // Comes last because SetState(is_None) clears the groups, which would take these names with
    // them. Only names not yet in the list are added, so duplicates within AGroupList are dropped
    // too. The files written above do not contain these additions; they get there with a later
    // save.
    if (AGroupList)
        for (int I = 0; I < AGroupList->Count(); ++I) {
            const QString& Name = AGroupList->Strings(I);
            bool Held = false;
            for (int G = 0; G < FGroupList->Count() && !Held; ++G)
                Held = FGroupList->Strings(G) == Name;
            if (!Held)
                FGroupList->Add(Name);
        }
}

void TInputList::ResetPoseList()
{
    const bool Standard = OrderKind() == TOrderKind::okStandard || OrderKind() == TOrderKind::okKennwortkarteVesk;
    // ReadBaseData does more than answer here: on success it has already replaced the correction,
    // the groups and the poses. Only when it finds no file are the default poses taken, and
    // without those a single active pose, so that the list does not stay empty. A damaged file
    // throws and ends the whole reset.
    if (Standard && !ReadBaseData(ProjectPath())) {
        const QString UserData = ProgramState().UserDataPath();
        const QString Default = UserData.isEmpty() ? QString() : UserData + QLatin1String(InputList::DefaultPoseListFileName);
        FPoseList->Clear();
        if (!Default.isEmpty() && QFile::exists(Default)) {
            FPoseList->ReadFromFile(Default, 4096);
            for (int I = 0; I < FPoseList->Count(); ++I) {
                FPoseList->GetPose(I)->Clipping()->Clear();
                FPoseList->GetPose(I)->Correction()->Clear();
            }
        } else {
            FPoseList->Add(QStringLiteral("Neue Pose"), false)->SetActive(true);
        }
    }
    if (Standard) {
        if (const IXMLQuorraDefinition* Q = ProgramState().QuorraDefinition(); Q && Q->Count() > 0) {
            const IXMLBestellweg Way = Q->FindBestellweg(QStringLiteral("Standard"));
            if (!Way.IsNull()) {
                // P is the place for the next pose named in the definition; poses it does not name
                // end up behind. With A, B, C in the list and C, A, C in the definition, C moves
                // from 2 to 0 and P becomes 1, A already stands at 1 and P becomes 2, and the
                // second C, found at 0, changes nothing. The result is C, A, B.
                int P = 0;
                for (int QI = 0; QI < Way.Count(); ++QI) {
                    const IXMLQuorra Entry = Way.Quorra(QI);
                    for (int PI = 0; PI < Entry.Count(); ++PI) {
                        const QString Name = Entry.Pose(PI).Name();
                        TPose* Pose = FPoseList->GetPoseByName(Name);
                        if (Pose)
                            Pose->SetFixObject(true);
                        else
                            Pose = FPoseList->Add(Name, true);
                        const int At = FPoseList->IndexOf(Pose);
                        // A pose met again stands before P already and stays.
                        if (At > P)
                            FPoseList->MoveTo(Pose, P);
                        if (At >= P)
                            ++P;
                    }
                }
            }
        }
    }
    // Applies to the list in use, whatever the order kind. With lab correction the poses lose
    // their own color mode and correction as well.
    if (TPoseList* L = PoseList()) {
        for (int I = 0; I < L->Count(); ++I)
            L->GetPose(I)->SetAngleOffset(0.0);
        if (ProjectLabCorrection())
            for (int I = 0; I < L->Count(); ++I) {
                L->GetPose(I)->SetColorMode(cmColor);
                L->GetPose(I)->Correction()->Clear();
            }
    }
}

void TInputList::ReadPoseList(TQLReader& AReader, TPoseList& AList)
{
    AList.SetParent(this);
    AList.Read(AReader);
}

bool TInputList::ReadBaseData(const QString& APath)
{
    if (APath.isEmpty())
        return false;
    QString F = APath + QLatin1String(InputList::BaseDataFileName);
    // Ex tells which of the two files was found. The current one holds three pose lists and must
    // end after them; the old one holds a single list, so the other two lists stay as they are,
    // and its end is not checked.
    bool Ex = true;
    if (!QFile::exists(F)) {
        F = APath + QLatin1String(InputList::OldBaseDataFileName);
        Ex = false;
        if (!QFile::exists(F))
            return false;
    }
    // The content is fetched once, so the trial pass and the real pass below see the same bytes,
    // and the file is closed again before SetAsideDamaged may have to rename it.
    QByteArray Bytes;
    {
        TFileStream Stream(F, fmOpenRead | fmShareDenyWrite);
        Bytes = Stream.File().readAll();
    }
    // Read once into objects of their own: a torn file changes nothing of
    // the list. Nothing may follow the data of the program's own file; what
    // older versions left behind theirs is not known.
    try {
        TCorrection Correction;
        Correction.SetParent(this);
        Correction.Init();
        TStringList Groups;
        const std::unique_ptr<TPoseList> Poses = NewPoseList(this);
        TMemoryStream Stream(Bytes);
        TQLReader R(&Stream, 2048);
        Correction.Read(R);
        ReadAnsiNames(R, Groups);
        R.ReadLongint();
        ReadPoseList(R, *Poses);
        if (Ex) {
            // The same scratch list is read over each time, since this pass only has to show that
            // the data can be read to its end.
            ReadPoseList(R, *Poses);
            ReadPoseList(R, *Poses);
        }
        if (const int64_t Left = R.BytesLeft(); Ex && Left > 0)
            throw EQLReadError(QStringLiteral("Nach dem Ende der Daten folgen noch %1 Bytes.").arg(Left));
    } catch (const std::exception& E) {
        const Exception* X = dynamic_cast<const Exception*>(&E);
        const QString Why = X ? X->Message() : QString::fromLocal8Bit(E.what());
        // What was not read is not written over by the next save.
        QString Kept, Reason;
        const bool Moved = SetAsideDamaged(F, Kept, Reason);
        // Remembered because the damaged file still has its old name. WriteBaseData tries once
        // more to move it away before it writes there.
        if (!Moved)
            FUnreadBaseData = F;
        throw EQLReadError(QStringLiteral("Die Datei \"%1\" ist beschädigt und wurde nicht gelesen (%2).").arg(F, Why) +
                           (Moved ? QStringLiteral("\r\nSie liegt unverändert unter \"%1\"; Gruppen und Posen werden neu "
                                                   "gespeichert.")
                                        .arg(Kept)
                                  : QStringLiteral("\r\nSie kann nicht nach \"%1\" verschoben werden und wird nicht "
                                                   "überschrieben. %2")
                                        .arg(Kept, SysErrorText(Reason))));
    }
    // The second pass starts again at the first byte, now into the real members. It must read the
    // same fields in the same order as the trial pass above; a field added to one belongs in the
    // other.
    TMemoryStream Stream(Bytes);
    TQLReader R(&Stream, 2048);
    FCorrection->Read(R);
    ReadAnsiNames(R, *FGroupList);
    FGroupIndex = R.ReadLongint();
    ReadPoseList(R, *FPoseList);
    if (Ex) {
        ReadPoseList(R, *FOnlineShopPoseList);
        ReadPoseList(R, *FBilduploadPoseList);
    }
    // Groups without a chosen one get the first: index -1 with two groups becomes 0. With no
    // groups, -1 stays.
    if (FGroupIndex == -1 && FGroupList->Count() > 0)
        FGroupIndex = 0;
    return true;
}

void TInputList::WriteBaseData(const QString& APath) const
{
    if (APath.isEmpty())
        return;
    // The data is put together in memory first, so an error while writing the lists leaves the
    // file on disk as it was. The order of the fields is the one ReadBaseData expects.
    TMemoryStream Stream;
    {
        TQLWriter W(&Stream, 2048);
        FCorrection->Write(W);
        W.WriteAnsiStrings(*FGroupList);
        W.WriteLongint(FGroupIndex);
        FPoseList->Write(W);
        FOnlineShopPoseList->Write(W);
        FBilduploadPoseList->Write(W);
        // The writer holds back up to its buffer size; without this the end of the data would be
        // missing from Stream.Data() below.
        W.FlushBuffer();
    }
    const QString F = APath + QLatin1String(InputList::BaseDataFileName);
    // Only concerns a damaged file that could not be moved when it was read. If it still cannot be
    // moved, the throw comes before the write, so its content survives.
    if (F == FUnreadBaseData && QFileInfo::exists(F)) {
        QString Kept, Reason;
        if (!SetAsideDamaged(F, Kept, Reason))
            throw EWriteError(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden: sie ist beschädigt und kann nicht "
                                             "nach \"%2\" verschoben werden. %3")
                                  .arg(F, Kept, SysErrorText(Reason)));
    }
    FUnreadBaseData.clear();
    QSaveFile File(F);
    QString Reason;
    if (!RtlSaveFile::Save(File, Stream.Data(), &Reason))
        throw EWriteError(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2").arg(F, Reason));
}

void TInputList::SetVeskImportData()
{
    FGroupList->Clear();
    if (OrderKind() == TOrderKind::okStandard || OrderKind() == TOrderKind::okKennwortkarteVesk)
        FPoseList->Clear();
    TPoseList* Poses = PoseList();
    for (int I = 0; I < Count(); ++I) {
        TSelPict* P = GetSelPict(I);
        QString Path = P->OriginalFileName();
        Path.replace(u'\\', u'/');
        QStringList Parts = Path.split(u'/');
        // Group and pose come from the last two folders of the original path:
        // ".../1a/Portrait/01.jpg" gives group "1a" and pose "Portrait". A path with fewer than
        // three parts has no such pair, and its picture is passed over.
        if (Parts.size() < 3)
            continue;
        const QString PoseName = Parts[Parts.size() - 2];
        const QString GroupName = Parts[Parts.size() - 3];
        // Partner folder names become names of our own folders later on.
        if (!XMLFXBarcodeProjectV2::IsSafeFolderName(GroupName) || !XMLFXBarcodeProjectV2::IsSafeFolderName(PoseName))
            continue;
        if (FGroupList->IndexOf(GroupName) < 0)
            FGroupList->Add(GroupName);
        P->SetGroup(GroupName);
        // GetOrAdd lets pictures from folders of the same name share one pose. Where the order
        // kind has no pose list, only the group is set.
        if (Poses)
            P->SetPose(Poses->GetOrAdd(PoseName));
    }
}

int TInputList::CheckOut() const
{
    for (int I = 0; I < Count(); ++I) {
        const TSelPict* P = GetSelPict(I);
        // Gives the index of the first picture that holds the order up, or -1. A picture with
        // Retusche set does so even when it is cancelled. A missing pose counts only if the
        // picture is not cancelled, is no barcode picture and is not marked bcstSchuldaten.
        if ((!P->Cancel() && P->BarcodeState() != TBarcodeState::bcsBarcode &&
             P->BarcodeSpecialTyp() != TBarcodeSpecialTyp::bcstSchuldaten && !P->Pose()) ||
            P->Retusche())
            return I;
    }
    return -1;
}

void TInputList::DeleteUnusedGroups()
{
    // Runs from the end, so that a deletion does not shift the entries still to be looked at.
    // DeleteUnusedPosen does the same.
    for (int G = FGroupList->Count() - 1; G >= 0; --G) {
        bool Used = false;
        for (int I = 0; I < Count() && !Used; ++I)
            Used = GetSelPict(I)->Group() == FGroupList->Strings(G);
        if (!Used)
            FGroupList->Delete(G);
    }
}

void TInputList::DeleteUnusedPosen()
{
    for (int G = FPoseList->Count() - 1; G >= 0; --G) {
        bool Used = false;
        for (int I = 0; I < Count() && !Used; ++I)
            Used = GetSelPict(I)->PoseName() == FPoseList->GetPose(G)->Name();
        if (!Used)
            FPoseList->Delete(G);
    }
}

// ------------------------------------------------------ marks, histories
int32_t TInputList::GetMarkierung(int AIndex) const
{
    // Marks are numbered from 1 outside and from 0 in the array. A number outside the range reads
    // as -1 here and is ignored by SetMarkierung.
    return AIndex >= 1 && AIndex <= MarkCount ? FMarkierung[size_t(AIndex - 1)] : -1;
}

void TInputList::SetMarkierung(int AIndex, int32_t AID)
{
    if (AIndex >= 1 && AIndex <= MarkCount)
        FMarkierung[size_t(AIndex - 1)] = AID;
}

int TInputList::GetMarkByID(int32_t AID) const
{
    // Returns the mark's number counted from 1. Since free places hold -1, asking for -1 finds the
    // first free mark.
    for (int I = 0; I < MarkCount; ++I)
        if (FMarkierung[size_t(I)] == AID)
            return I + 1;
    return -1;
}

int TInputList::LeadingCount(const THistory& AHistory)
{
    int N = 0;
    while (N < HistoryCount && AHistory[size_t(N)] != -1)
        ++N;
    return N;
}

namespace {
// Every entry one place back (the last one drops out), AID in front.
void PushFront(std::array<int32_t, TInputList::HistoryCount>& AHistory, int32_t AID)
{
    // Copies from the back to the front, since the ranges overlap and a forward copy would spread
    // the first entry over the whole array.
    std::move_backward(AHistory.begin(), AHistory.end() - 1, AHistory.end());
    AHistory[0] = AID;
}

int32_t PopFront(std::array<int32_t, TInputList::HistoryCount>& AHistory)
{
    const int32_t R = AHistory[0];
    std::move(AHistory.begin() + 1, AHistory.end(), AHistory.begin());
    AHistory.back() = -1;
    return R;
}
}   // namespace

void TInputList::AddJumpHistory(int32_t AID)
{
    // No entry for "no picture" and none for the picture already in front. Any other jump starts a
    // new path, so the way forward is dropped.
    if (AID == -1 || AID == FBackwardHistory[0])
        return;
    FForwardHistory.fill(-1);
    PushFront(FBackwardHistory, AID);
}

int32_t TInputList::JumpBackward()
{
    // The two directions mirror each other. With 9 current and 7, 3 in the backward history, this
    // puts 9 into the forward history and returns 7, leaving 3. JumpVorward, with 7 now current,
    // puts 7 back in front of 3 and returns 9.
    PushFront(FForwardHistory, CurrentID());
    return PopFront(FBackwardHistory);
}

int32_t TInputList::JumpVorward()
{
    PushFront(FBackwardHistory, CurrentID());
    return PopFront(FForwardHistory);
}

// ------------------------------------------------------------ the stream
void TInputList::DoRead(TQLReader& AReader)
{
    // The pictures are read first, because later blocks name them by ID and look them up with
    // GetSelPictByID. Every block has to consume just what DoWrite put there, in the same order;
    // for an older version, a block it lacks gets defaults instead.
    TSelPictList::DoRead(AReader);
    const uint8_t V = ReadVersion(AReader, Version, "TInputList");
    FReadVersion = V;
    bool Obsolete = false;
    if (V >= 1) {
        FCorrection->Read(AReader);
        ReadAnsiNames(AReader, *FGroupList);
        FGroupIndex = AReader.ReadLongint();
        ReadPoseList(AReader, *FPoseList);
        FState = ReadEnum(AReader, TInputState::is_Run);
        FRefFileName = AReader.ReadAnsiString();
        FNewPictID = AReader.ReadLongint();
        FCurrentPrjNr = AReader.ReadAnsiString();
        FCurrentIndex = AReader.ReadLongint();
        Obsolete = AReader.ReadBoolean();
        FViewReference = AReader.ReadBoolean();
    }
    FMarkierung.fill(-1);
    if (V >= 2) {
        // The second argument matches the bytes one entry takes: 4 for an ID, 8 for an ID with its
        // origin, and 20 in the hot-folder block for an ID and two 64-bit numbers.
        const int32_t N = ReadCheckedCount(AReader, 4);
        for (int32_t I = 0; I < N; ++I) {
            const int32_t ID = AReader.ReadLongint();
            if (I < MarkCount)   // a longer list than the nine marks keeps the first nine
                FMarkierung[size_t(I)] = ID;
        }
        // A second list and a single number that are no longer used. They are still read, to keep
        // the place in the stream; DoWrite puts a count of 0 and a 0 there.
        const int32_t M = ReadCheckedCount(AReader, 4);
        for (int32_t I = 0; I < M; ++I)
            AReader.ReadLongint();
        AReader.ReadLongint();
    }
    if (V >= 3)
        ReadAnsiNameList(AReader, *FActiveHelpLines);
    else
        FActiveHelpLines->Clear();
    if (V >= 4) {
        ReadHistory(AReader, FForwardHistory);
        ReadHistory(AReader, FBackwardHistory);
    } else {
        FForwardHistory.fill(-1);
        FBackwardHistory.fill(-1);
    }
    if (V >= 5)
        FViewMode = ReadEnum(AReader, TViewMode::vmThree);
    else
        FViewMode = !Obsolete ? TViewMode::vmThree : FViewReference ? TViewMode::vmTwo : TViewMode::vmOne;
    // Which card states were passed on by a card command: the import reads
    // a card under such a state after a restart as it would have before.
    if (V >= 6) {
        const int32_t N = ReadCheckedCount(AReader, 8);
        for (int32_t I = 0; I < N; ++I) {
            const int32_t ID = AReader.ReadLongint();
            const int32_t Origin = AReader.ReadLongint();
            // Both numbers are already read at this point, so an entry whose picture is not in the
            // list is dropped without disturbing the next one.
            if (TSelPict* P = GetSelPictByID(ID))
                P->SetCardOrigin(Origin);
        }
    }
    // Where the photographer ended a card's code. An older file keeps no
    // such mark: there each removal the photographer gave on a picture
    // ends it (not the removal passed on from there to the pictures after).
    if (V >= 7) {
        const int32_t N = ReadCheckedCount(AReader, 4);
        for (int32_t I = 0; I < N; ++I)
            if (TSelPict* P = GetSelPictByID(AReader.ReadLongint()))
                P->SetEndsCode(true);
    } else {
        for (int I = 0; I < PictCount(); ++I) {
            TSelPict* P = GetSelPict(I);
            // Needs the card origins set just above, so this block has to follow that one. An
            // origin of 0 or the picture's own ID means the removal was given right there; picture
            // 12 with origin 10 has it from picture 10 and gets no mark.
            P->SetEndsCode(CardCode::LinkRemoved(*P) && (P->CardOrigin() == 0 || P->CardOrigin() == P->ID()));
        }
    }
    // Hot-folder block: the pictures whose file still waits in the hot
    // folder, with the file as it was read, so that a restart does not
    // read it a second time.
    if (V >= 7) {
        const int32_t N = ReadCheckedCount(AReader, 20);
        for (int32_t I = 0; I < N; ++I) {
            const int32_t ID = AReader.ReadLongint();
            TSelPict::THotfolderFile File;
            File.Size = AReader.ReadInt64();
            File.Time = AReader.ReadInt64();
            if (TSelPict* P = GetSelPictByID(ID))
                P->SetHotfolderFile(File);
        }
    }
    // Reached only when nothing above threw, so a torn file does not pass for a loaded one.
    FLoaded = true;
}

void TInputList::DoWrite(TQLWriter& AWriter) const
{
    TSelPictList::DoWrite(AWriter);
    // Always the current version, so every block below is written. A new field belongs at the end,
    // with a higher Version and its own test in DoRead, or existing files would be read out of
    // step.
    AWriter.WriteByte(Version);
    FCorrection->Write(AWriter);
    AWriter.WriteAnsiStrings(*FGroupList);
    AWriter.WriteLongint(FGroupIndex);
    FPoseList->Write(AWriter);
    AWriter.WriteByte(uint8_t(FState));
    AWriter.WriteAnsiString(FRefFileName);
    AWriter.WriteLongint(FNewPictID);
    AWriter.WriteAnsiString(FCurrentPrjNr);
    AWriter.WriteLongint(FCurrentIndex);
    // Fills the place of the old flag that DoRead reads as Obsolete; the view mode itself follows
    // further down.
    AWriter.WriteBoolean(false);
    AWriter.WriteBoolean(FViewReference);
    AWriter.WriteCount(MarkCount);
    for (int32_t M : FMarkierung)
        AWriter.WriteLongint(M);
    AWriter.WriteCount(0);
    AWriter.WriteLongint(0);
    AWriter.WriteAnsiStringList(*FActiveHelpLines);
    WriteHistory(AWriter, FForwardHistory);
    WriteHistory(AWriter, FBackwardHistory);
    AWriter.WriteByte(uint8_t(FViewMode));
    // The count stands before the entries, so the pictures are gone through twice. Both loops must
    // use the same condition, here and in the two blocks below; otherwise the count would not
    // match and the reader would lose its place.
    int32_t Passed = 0;
    for (int I = 0; I < PictCount(); ++I)
        Passed += GetSelPict(I)->CardOrigin() != 0;
    AWriter.WriteCount(Passed);
    for (int I = 0; I < PictCount(); ++I)
        if (const TSelPict* P = GetSelPict(I); P->CardOrigin() != 0) {
            AWriter.WriteLongint(P->ID());
            AWriter.WriteLongint(P->CardOrigin());
        }
    // --- the pictures after which the photographer ended a card's code
    int32_t Ends = 0;
    for (int I = 0; I < PictCount(); ++I)
        Ends += GetSelPict(I)->EndsCode();
    AWriter.WriteCount(Ends);
    for (int I = 0; I < PictCount(); ++I)
        if (const TSelPict* P = GetSelPict(I); P->EndsCode())
            AWriter.WriteLongint(P->ID());
    // Hot-folder block.
    int32_t Waiting = 0;
    // A size of 0 or more means that a file is waiting, so an empty file counts too; a negative
    // size stands for none.
    for (int I = 0; I < PictCount(); ++I)
        Waiting += GetSelPict(I)->HotfolderFile().Size >= 0;
    AWriter.WriteCount(Waiting);
    for (int I = 0; I < PictCount(); ++I)
        if (const TSelPict* P = GetSelPict(I); P->HotfolderFile().Size >= 0) {
            AWriter.WriteLongint(P->ID());
            AWriter.WriteInt64(P->HotfolderFile().Size);
            AWriter.WriteInt64(P->HotfolderFile().Time);
        }
}

namespace InputList {
void RegisterClasses() { RegisterQLClass<TInputList>(TInputList::ClassID); }
}
