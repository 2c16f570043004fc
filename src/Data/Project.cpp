/*
 * Keeps one project of pictures and its order on disk and in memory, files pictures into the order
 * tree and checks the order. The tree under Data() has groups, then poses, then persons, and a
 * person's ProdValue leads to the picture; filing, sorting and checking all walk these levels.
 * Open and New set FNr, from which the folder and file names follow, and Clear forgets it again.
 * Deleting a picture takes two steps: its container is set aside first and removed after a save
 * has succeeded, or settled at a later open. Failures are reported by exceptions, while damage
 * found in a file that can still be opened goes to OnDamagedFile.
 */
#include "Data/Project.h"
#include "Data/BindNote.h"
#include "Data/ProjectNumbers.h"
#include "QLib/QLib3/QLNames.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/RTL/RtlRename.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using namespace QLClasses;
using SelConst::TSelPictState;

TProject::TProject() : FErrorList(std::make_unique<TStringList>()), FProtocol(std::make_unique<TStringList>())
{
    SetupMeta();
}

TProject::~TProject() = default;

void TProject::SetupMeta()
{
    SetProdClass(QSMeta::ProdClass);
    SetProdValue(QSMeta::ProdValue);
    // The school meta built here is freed when the function returns, so Data() is handed what
    // Meta() gives back and not this pointer.
    const std::unique_ptr<TObjectMeta> school = CreateSchoolMeta();
    SetMeta(school.get());
    Data()->SetMeta(Meta());
}

void TProject::DoInit()
{
    TSelPictList::DoInit();
    // The root's initialisation forgets the order level and slot.
    SetupMeta();
    FNr.clear();
    FState = TPrjState::ps_None;
    if (FProtocol)
        FProtocol->Clear();
    FShowPoseIsProductAvailable = false;
    FReleased.clear();
    FUnkeptDamage.clear();
}

// Forgets the waiting releases without working them off: a container already set aside under its
// .del name stays in the folder, and SettleSetAside decides about it at a later open. Open and New
// also come here when they fail, so that no half-read or half-built project stays behind.
void TProject::Clear()
{
    FNr.clear();
    TSelPictList::Clear();
    FState = TPrjState::ps_None;
    FProtocol->Clear();
    SetupMeta();
    SetPhotographerID(QString());
    SetPreferKdID(0);
    FReleased.clear();
    FUnkeptDamage.clear();
}

void TProject::DoRead(TQLReader& AReader)
{
    TSelPictList::DoRead(AReader);
    const uint8_t v = QSCommon::ReadVersion(AReader, Version, "TProject");
    // What an older version lacks gets its default: a file without a
    // number names no project.
    FNr.clear();
    FState = TPrjState::ps_None;
    // The fields come in the order DoWrite puts them: version 1 brought number and state, version
    // 2 the protocol. A version 1 file therefore gives its number and state and ends with an empty
    // protocol. A new field has to go behind the last one, with a raised Version and a branch of
    // its own here, or older files are read out of step.
    if (v >= 1) {
        FNr = AReader.ReadAnsiString();
        FState = QSCommon::ReadEnum(AReader, TPrjState::ps_Lock);
    }
    if (v >= 2)
        ReadAnsiNameList(AReader, *FProtocol);
    else
        FProtocol->Clear();
}

void TProject::DoWrite(TQLWriter& AWriter) const
{
    TSelPictList::DoWrite(AWriter);
    AWriter.WriteByte(Version);
    AWriter.WriteAnsiString(FNr);
    AWriter.WriteByte(uint8_t(FState));
    AWriter.WriteAnsiStringList(*FProtocol);
}

// The state set here makes PictFolder answer with the project folder for this picture. A TPict
// that is no TSelPict has no such state and is attached as it is.
void TProject::AttachPict(TPict* APict)
{
    TSelPictList::AttachPict(APict);
    if (auto* p = dynamic_cast<TSelPict*>(APict))
        p->SetState(TSelPictState::sp_Project);
}

QString TProject::GetPath() const
{
    const QString data = TSelPictList::GetPath();
    // No data folder gives no path at all; a bare "Project/" would be taken relative to the
    // current directory.
    return data.isEmpty() ? QString() : data + QStringLiteral("Project/");
}

QString TProject::PictFolder(TSelPictState AState) const
{
    return AState == TSelPictState::sp_Project ? FilePath() : TSelPictList::PictFolder(AState);
}

QString TProject::GetFilePath(const QString& ANr) const
{
    const QString path = GetPath();
    return path.isEmpty() ? QString() : ProjectNumbers::GetPrjPathByNr(path, ANr);
}

QString TProject::GetFileName(const QString& ANr) const
{
    const QString path = GetPath();
    return path.isEmpty() ? QString() : ProjectNumbers::GetPrjFileNameByNr(path, ANr);
}

// Groups the digits for reading: a valid number 1234567890 becomes "1234 56 7890". An invalid one
// gives an empty text, so this is for display and not a check to build paths on.
QString TProject::GetFormatedNr(const QString& ANr)
{
    if (!ProjectNumbers::IsValidPrjNr(ANr))
        return QString();
    return ANr.mid(0, 4) + u' ' + ANr.mid(4, 2) + u' ' + ANr.mid(6, 4);
}

// The product data lie in the user's own folder, one file per kind of order and not one per
// project. What WriteFiles stores there is therefore what New loads for the next project of that
// kind; the standard and the Vesk order share a file. An empty name, for the order form or without
// a user folder, makes both methods skip the save.
QString TProject::ProdDataFileName(TOrderKind AKind)
{
    QString name;
    switch (AKind) {
    case TOrderKind::okStandard:
    case TOrderKind::okKennwortkarteVesk: name = QStringLiteral("ProdData.dat"); break;
    case TOrderKind::okOnlineShopProof: name = QStringLiteral("OnlineShopProdData.dat"); break;
    case TOrderKind::okOnlineShopKennwortkarte: name = QStringLiteral("BilduploadProdData.dat"); break;
    case TOrderKind::okBestellformular: return QString();
    }
    const QString folder = ProgramState().UserDataPath();
    return folder.isEmpty() ? QString() : folder + name;
}

// The order of the steps protects the pictures: first the copy of a damaged file, then the project
// file, then the removal of released containers, last the product data. An exception in one step
// keeps the later ones from running, so a failed save deletes no container.
void TProject::WriteFiles()
{
    const QString file = FileName();
    if (file.isEmpty())
        throw Exception(QStringLiteral("Ungültige Projektnummer \"%1\"").arg(FNr));
    // A name here means that Open found stray bytes and could not keep a copy of the file. The
    // copy is tried again before the save; if that fails, the exception leaves the original
    // untouched and the name set.
    if (!FUnkeptDamage.isEmpty()) {
        if (!QFileInfo::exists(FUnkeptDamage) && !KeepCopy(file, FUnkeptDamage))
            throw EWriteError(QStringLiteral("Die beschädigte Projektdatei \"%1\" kann nicht nach \"%2\" kopiert werden; "
                                             "sie wird nicht überschrieben.")
                                  .arg(file, FUnkeptDamage));
        FUnkeptDamage.clear();
    }
    WriteToFileSafety(file);
    // Only now that no file lists them may the deleted pictures' containers go.
    FinishReleases();
    const QString prodFile = ProdDataFileName(OrderKind());
    if (ProdData() && !prodFile.isEmpty())
        ProdData()->WriteToFileSafety(prodFile);
}

void TProject::RemoveContainer(const QString& AFile)
{
    // Until the project file without the picture is on disk the container
    // may still be needed. One that cannot be set aside stays under its
    // name until that save; a crash before it leaves it where it was.
    const QString aside = AsideName(AFile);
    // The list takes the name the file really has after the attempt, which is why FinishReleases
    // accepts a number both with and without .del.
    FReleased << (RtlRename::Rename(AFile, aside, RtlRename::rtReplace) ? aside : AFile);
}

void TProject::FinishReleases()
{
    // Takes the number from the end of a full path: ".../0012.QBP.del" gives 12. Nine digits at
    // most keep toInt within 32 bits. A name that does not fit the pattern is not removed.
    static const QRegularExpression name(QStringLiteral("/([0-9]{4,9})\\.QBP(\\.del)?$"));
    for (const QString& f : std::as_const(FReleased)) {
        const QRegularExpressionMatch m = name.match(f);
        // A picture of that number listed again keeps its container.
        if (m.hasMatch() && !GetSelPictByID(m.captured(1).toInt()) && QFileInfo(f).isFile())
            QFile::remove(f);
    }
    // Emptied even where a removal failed. A .del file left behind can still be removed by
    // SettleSetAside at a later open.
    FReleased.clear();
}

void TProject::New(const QString& ANr)
{
    // Closing saves the old project first. If that save fails, the exception leaves this method
    // before a number is drawn or anything new is created.
    if (IsOpen())
        Close();
    ClearNewPictID();
    ClearNewObjID();
    QString nr = ANr;
    if (nr.isEmpty()) {
        if (!OnNewPrjNr)
            throw Exception(QStringLiteral("Es kann keine neue Projektnummer vergeben werden."));
        nr = OnNewPrjNr();
    }
    // The check comes before FNr is set, for a number passed in as well as for one from
    // OnNewPrjNr, because the folder to be created is built from it.
    if (!ProjectNumbers::IsValidPrjNr(nr))
        throw Exception(QStringLiteral("Ungültige Projektnummer \"%1\"").arg(nr));
    FNr = nr;
    try {
        // Puts the number into the order itself, in its readable form; FNr keeps the plain digits
        // used for paths and files.
        if (TDataValue* v = Data()->GetValueByID(QSMeta::ValueNummer))
            v->SetAsAnsiString(FormatedNr());
        if (!QDir().mkpath(FilePath()))
            throw EInOutError(QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nkann nicht erstellt werden.").arg(FilePath()));
        const TOrderKind kind = OrderKind();
        if (kind != TOrderKind::okBestellformular) {
            const bool withQuorra = kind == TOrderKind::okStandard || kind == TOrderKind::okKennwortkarteVesk;
            LoadProdData(ProdDataFileName(kind), ProgramState().ProductDefinition(), kind,
                         withQuorra ? ProgramState().QuorraDefinition() : nullptr);
        }
        uint32_t color = 0;
        // The handler both fills the colour and says whether it applies. Without a handler, or
        // when it returns false, the two layout colours are not touched.
        if (OnFirstLayoutColor && OnFirstLayoutColor(color)) {
            SetSAWLayoutColor(color);
            SetZMLayoutColor(color);
        }
        const QString prodFile = ProdDataFileName(kind);
        if (ProdData() && !prodFile.isEmpty())
            ProdData()->WriteToFileSafety(prodFile);
        WriteToFileSafety(FileName());
        if (OnNewOrderProcess)
            OnNewOrderProcess(FNr);
        // Set after the first write, so the new file does not yet hold ps_Edit. That does no harm
        // at the next open, because Open turns a stored ps_None into ps_Edit. A handler that
        // throws in OnNewOrderProcess still ends in Clear, though the files written before it stay
        // on disk.
        FState = TPrjState::ps_Edit;
    } catch (...) {
        Clear();
        throw;
    }
}

// Reads the project and then compares it with its folder, with three outcomes. A whole file with
// no unlisted containers opens silently. A whole file with unlisted ones has them moved aside and
// reported. A file with stray bytes behind its data is opened too, but a copy of it is kept and
// the containers stay where they are. A file that cannot be read, or names no number or another
// one, is not opened at all.
void TProject::Open(const QString& ANr)
{
    if (IsOpen())
        Close();
    if (!ProjectNumbers::IsValidPrjNr(ANr))
        throw Exception(QStringLiteral("Ungültige Projektnummer \"%1\"").arg(ANr));
    const QString file = GetFileName(ANr);
    int64_t stray = 0;
    try {
        FNr = ANr;
        stray = ReadProjectFile(file);
        // Zeros where the data were (a copy cut off after it set the size,
        // a failing medium) read as a project without number.
        if (FNr.isEmpty())
            throw EQLReadError(QStringLiteral("Die Projektdatei \"%1\" ist beschädigt: sie enthält keine Projektnummer.\r\n"
                                              "Das Projekt wird nicht geöffnet; die Bilddateien im Projektordner bleiben "
                                              "erhalten.")
                                   .arg(file));
        // The folder is built from the number: a file naming another one
        // would aim every later write and delete elsewhere.
        if (FNr != ANr)
            throw Exception(QStringLiteral("Die Projektdatei \"%1\" gehört zu einem anderen Projekt.").arg(file));
        if (FState == TPrjState::ps_None)
            FState = TPrjState::ps_Edit;
    } catch (...) {
        Clear();
        throw;
    }
    const QString folder = FilePath();
    // Taken once, before anything in the folder is settled, so that the decision, the move and the
    // message rest on the same list.
    const QStringList unlisted = UnlistedContainers(folder);
    // The number has been checked above, so only stray bytes can give a text here. With stray 0
    // and two unlisted containers this branch is taken and both are moved; with stray 120 the way
    // below is taken and they are merely mentioned.
    if (FileDamageText(file, stray).isEmpty()) {
        // A whole file is the word on its folder. What it does not name is
        // set aside once, whole, where the photographer finds it, and the
        // next open has nothing to say. At an open that finds such files no
        // release is finished: the list is in doubt until she was told.
        SettleSetAside(unlisted.isEmpty());
        SkipStoredContainerIDs();
        if (unlisted.isEmpty())
            return;
        QStringList failed;
        const int moved = SetAsideUnplaced(folder, unlisted, &failed);
        if (OnDamagedFile)
            OnDamagedFile(UnplacedText(file, moved, failed));
        return;
    }
    const QString damage = DamageText(file, stray);
    SettleSetAside(false);
    SkipStoredContainerIDs();
    const QString kept = KeptCopyFor(file);
    // KeptCopyFor returns a name in use only if that file holds the same bytes. A file that exists
    // here was therefore kept by an earlier open, and opening the same damaged project again makes
    // no further copy.
    const bool there = QFileInfo::exists(kept);
    const bool made = stray > 0 && !there && KeepCopy(file, kept);
    // Without its copy, the file as found is not saved over.
    if (stray > 0 && !made && !there)
        FUnkeptDamage = kept;
    // The message ends according to what became of the copy: made now, kept before, or not
    // possible, in which case the user learns that saving waits for it.
    if (OnDamagedFile)
        OnDamagedFile(damage + QStringLiteral("\r\nDas Projekt wurde trotzdem geöffnet; alle Bilddateien im Projektordner "
                                              "bleiben erhalten.")
                      + (made            ? QStringLiteral("\r\nDie Datei wurde unverändert nach \"%1\" kopiert.").arg(kept)
                         : stray > 0 && there ? QStringLiteral("\r\nDie Datei liegt unverändert auch unter \"%1\".").arg(kept)
                         : FUnkeptDamage.isEmpty()
                             ? QString()
                             : QStringLiteral("\r\nDie Datei kann nicht nach \"%1\" kopiert werden; sie wird erst "
                                              "gespeichert, wenn diese Kopie gelingt.")
                                   .arg(kept)));
}

QString TProject::UnplacedText(const QString& AFileName, int AMoved, const QStringList& AFailed) const
{
    const QString folder = QFileInfo(AFileName).path() + u'/';
    // Both the moved files and those that would not move lay in the folder, so the first sentence
    // counts them together. With 3 moved and 1 failed it speaks of 4 files, the second sentence is
    // in the plural for the 3, and the last one names the 1. Singular and plural are chosen for
    // each sentence by itself.
    const int n = AMoved + int(AFailed.size());
    QString text = QStringLiteral("Die Projektdatei \"%1\" nennt %2 Bilder, im Projektordner \"%3\" %4")
                       .arg(AFileName)
                       .arg(PictCount())
                       .arg(folder,
                            n == 1 ? QStringLiteral("lag aber 1 Bilddatei, die zu keinem davon gehört.")
                                   : QStringLiteral("lagen aber %1 Bilddateien, die zu keinem davon gehören.").arg(n));
    if (AMoved > 0)
        text += (AMoved == 1 ? QStringLiteral(" Sie wurde unverändert in den Ordner \"%1\" verschoben.")
                             : QStringLiteral(" Sie wurden unverändert in den Ordner \"%1\" verschoben."))
                    .arg(UnplacedFolder(folder));
    if (!AFailed.isEmpty())
        text += QStringLiteral("\r\nIm Projektordner bleiben, weil sie sich nicht verschieben ließen: %1.")
                    .arg(AFailed.join(QStringLiteral(", ")));
    return text;
}

// Returns 0 for a clean end and otherwise the length of the whole tail, not the number of bytes in
// it that differ from zero. With 5000 bytes left and a single non-zero one at offset 4500, the
// first block of 4096 passes, the second of 904 finds it, and the result is 5000. Errors while
// opening or reading go on to Open as exceptions.
int64_t TProject::ReadProjectFile(const QString& AFileName)
{
    const std::unique_ptr<TFileStream> stream = OpenQLFile(AFileName, TQLFileMode::fmRead);
    TQLReader reader(stream.get(), 4096);
    Read(reader);
    // Zeros after the data are slack of a copy or padding, not damage.
    const int64_t tail = reader.BytesLeft();
    char buf[4096];
    for (int64_t left = tail; left > 0; left -= int64_t(sizeof buf)) {
        const int64_t n = std::min<int64_t>(left, int64_t(sizeof buf));
        reader.ReadBuffer(buf, n);
        if (std::any_of(buf, buf + n, [](char c) { return c != 0; }))
            return tail;
    }
    return 0;
}

QString TProject::KeptCopyFor(const QString& AProjectFile)
{
    // A file that cannot be read gives an empty array. The comparison below then matches no copy,
    // and the search ends at a free name.
    const QByteArray found = [&] {
        QFile f(AProjectFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QString name = KeptCopyName(AProjectFile);
    // Tries the plain name first, then the same name with 2, 3 and so on appended, until one is
    // free or already holds these bytes. If the plain name holds an older damaged state and 2 is
    // free, the result ends in 2. The size is compared first, which spares reading files that
    // cannot match.
    for (int n = 2; QFileInfo::exists(name); ++n) {
        QFile f(name);
        // The same bytes kept once are enough; a file damaged again keeps
        // both states as found.
        if (!found.isEmpty() && f.open(QIODevice::ReadOnly) && f.size() == found.size() && f.readAll() == found)
            return name;
        name = KeptCopyName(AProjectFile) + QString::number(n);
    }
    return name;
}

bool TProject::KeepCopy(const QString& AFileName, const QString& AKeptName)
{
    // An existing copy is not overwritten, since it may hold another damaged state. For the caller
    // that counts as not kept, so it tests for the file beforehand.
    if (QFileInfo::exists(AKeptName) || !QFile::copy(AFileName, AKeptName))
        return false;
    // On the disk before the project file that it guards is saved whole;
    // that save syncs the folder.
    const int fd = ::open(QFile::encodeName(AKeptName).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return synced;
}

QString TProject::DamagedText(const QString& AFileName, int64_t AStrayBytes)
{
    return QStringLiteral("Die Projektdatei \"%1\" ist beschädigt: nach dem Ende der Projektdaten folgen noch %2 Bytes.")
        .arg(AFileName)
        .arg(AStrayBytes);
}

namespace {
// The program's own name of the container of picture AID, and nothing else.
int32_t OwnContainerID(const QString& AName, const QString& ASuffix = QString())
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{4,9})\\.QBP(\\.del|\\.tmp)?$"));
    const QRegularExpressionMatch m = form.match(AName);
    // The suffix must match exactly: without ASuffix a .del or .tmp name gives 0, and with ".del"
    // the plain container does.
    if (!m.hasMatch() || m.captured(2) != ASuffix)
        return 0;
    const int32_t id = m.captured(1).toInt();
    // Writing the number out again rejects names the program would not produce. "0012.QBP" gives
    // 12 and is written back the same; "00012.QBP" also gives 12 but comes back as "0012.QBP" and
    // is refused. 0000 is refused because 0 stands for no container.
    return id > 0 && AName == QString::asprintf("%.4d.QBP", id) + ASuffix ? id : 0;
}
}

QStringList TProject::UnlistedContainers(const QString& AFolder) const
{
    QStringList r;
    // An empty path would make QDir list the current directory.
    if (AFolder.isEmpty())
        return r;
    // The copies of a binding still under way are its note's, not strangers.
    const QSet<int32_t> noted = BindNote::NamedInProject(ProgramState().SelectPath(), FNr);
    // Looks at plain containers, hidden ones included. Files ending in .del or .tmp give 0 here
    // and are left to SettleSetAside.
    for (const QString& f : QDir(AFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (const int32_t id = OwnContainerID(f); id > 0 && !GetSelPictByID(id) && !noted.contains(id))
            r << f;
    return r;
}

// Judges the file by itself, without looking into the folder. Open decides by this text alone
// whether the list of pictures can be relied on, because strangers in the folder do not prove the
// file damaged.
QString TProject::FileDamageText(const QString& AFileName, int64_t AStrayBytes) const
{
    QStringList parts;
    if (AStrayBytes > 0)
        parts << DamagedText(AFileName, AStrayBytes);
    if (FNr.isEmpty())
        parts << QStringLiteral("Die Projektdatei \"%1\" ist beschädigt: sie enthält keine Projektnummer.").arg(AFileName);
    return parts.join(QStringLiteral("\r\n"));
}

QString TProject::DamageText(const QString& AFileName, int64_t AStrayBytes) const
{
    QStringList parts;
    if (const QString file = FileDamageText(AFileName, AStrayBytes); !file.isEmpty())
        parts << file;
    const QString folder = QFileInfo(AFileName).path() + u'/';
    // Adds what the folder says to what the file says. The wording stays at "possibly" damaged,
    // since unlisted containers can have other causes.
    if (const qsizetype n = UnlistedContainers(folder).size(); n > 0)
        parts << QStringLiteral("Die Projektdatei \"%1\" ist möglicherweise beschädigt: sie nennt %2 Bilder, im Projektordner "
                                "\"%3\" %4.")
                     .arg(AFileName)
                     .arg(PictCount())
                     .arg(folder,
                          n == 1 ? QStringLiteral("liegt aber 1 Bilddatei, die zu keinem davon gehört")
                                 : QStringLiteral("liegen aber %1 Bilddateien, die zu keinem davon gehören").arg(n));
    return parts.join(QStringLiteral("\r\n"));
}

// Finishes or takes back deletions that a former run left half done. AFileWhole says whether the
// list of pictures may be relied on; when it is false, .del files stay untouched and leftovers
// ending in .tmp are still removed.
void TProject::SettleSetAside(bool AFileWhole)
{
    const QString folder = FilePath();
    if (folder.isEmpty() || !IsOpen())
        return;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        // Never needed: the container has its final name before any project
        // file lists it.
        if (OwnContainerID(f, QStringLiteral(".tmp")) > 0) {
            QFile::remove(folder + f);
            continue;
        }
        const int32_t id = OwnContainerID(f, QStringLiteral(".del"));
        // A damaged file's list is no word to finish a release on.
        if (id == 0 || !AFileWhole)
            continue;
        const QString container = folder + QString::asprintf("%.4d.QBP", id);
        // Take 0012.QBP.del. If picture 12 is not listed, the deletion was saved and the file can
        // go. If it is listed and 0012.QBP is missing, the deletion did not reach the project
        // file, so the container gets its name back. If both files exist, neither is touched, so
        // that no picture in use is replaced.
        if (!GetSelPictByID(id))
            QFile::remove(folder + f);
        else if (!QFileInfo::exists(container))
            RtlRename::Rename(folder + f, container);
    }
}

// Saves before it forgets. If the save fails, the project stays open and can be saved again,
// unless ADropOnFailure gives it up; the exception goes on to the caller in both cases.
void TProject::Close(bool ADropOnFailure)
{
    if (!IsOpen())
        return;
    try {
        WriteFiles();
    } catch (...) {
        if (ADropOnFailure)
            Clear();
        throw;
    }
    Clear();
}

// The same full save as in Close, so it also removes released containers and can throw. Without an
// open project it does nothing.
void TProject::AutoSave()
{
    if (IsOpen())
        WriteFiles();
}

void TProject::AddProtocol(const QString& AValue)
{
    // Written as "name=time" and split again at the first "=" by GetLastProtocolDate. AValue must
    // therefore hold no "=" itself: an entry "A=B" would be read back under the name "A".
    FProtocol->Add(AValue + u'=' + QLib4UtilsStr::DateTimeToText(RtlDateTime::Now()));
}

TDateTime TProject::GetLastProtocolDate(const QString& AValue) const
{
    // Searches from the end, where AddProtocol appends, so the latest entry wins. An entry whose
    // time cannot be read or is 0 is passed over in favour of an older one of the same name; 0 is
    // returned when none is left.
    for (int i = FProtocol->Count() - 1; i >= 0; --i) {
        const QString& line = FProtocol->Strings(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq) != AValue)
            continue;
        try {
            const TDateTime d = QLib4UtilsStr::TextToDateTime(line.mid(eq + 1));
            if (d != 0)
                return d;
        } catch (const Exception&) {
        }
    }
    return 0;
}

void TProject::ActivateOrder()
{
    if (OnActivateOrder)
        OnActivateOrder(FNr);
}

namespace Project {
void RegisterClasses() { RegisterQLClass<TProject>(TProject::ClassID); }
}

// ---------------------------------------------------------------- filing and sorting

namespace {
// Gives null for a missing person, for one without the picture value and for one whose value holds
// no picture, so that callers need a single test.
TPict* OrderPict(const TDataObject* APerson)
{
    const TPictValue* v = APerson ? APerson->GetPictByID(QSMeta::ProdValue) : nullptr;
    return v ? v->Pict() : nullptr;
}

// A field that the object's meta does not have is passed over silently, so callers can offer every
// text they know.
void SetValue(TDataObject* AObject, int16_t AID, const QString& AText)
{
    if (TDataValue* v = AObject->GetValueByID(AID))
        v->SetAsAnsiString(AText);
}

// Compares the whole name including upper and lower case and takes the first match. The sorting
// methods below are looser: they compare ShortName and ignore case.
TDataObject* ChildByName(const TDataObject* AParent, const QString& AName)
{
    for (int i = 0; i < AParent->Count(); ++i)
        if (AParent->GetItems(i)->GetValueTextByID(QSMeta::ValueName) == AName)
            return AParent->GetItems(i);
    return nullptr;
}

// Without a list, or for a name it does not hold, the result is -1, which ranks before every
// listed pose when a new one is placed.
int PoseListIndex(const TPoseList* AList, const QString& AName)
{
    const TPose* pose = AList ? AList->GetPoseByName(AName) : nullptr;
    return pose ? AList->IndexOf(pose) : -1;
}

// A message list: a line only once, at most six entries, then one "...".
class TLineList {
public:
    explicit TLineList(bool ALeadingEmpty)
    {
        // The empty first line sets the entries off from the text before them. It is no entry,
        // which is why HasLines does not count it when it stands alone.
        if (ALeadingEmpty)
            FLines << QString();
    }
    void Add(const QString& ALine)
    {
        if (FLines.contains(ALine))
            return;
        // The empty first line counts towards the six. With it five entries fit and the sixth
        // different one becomes "..."; without it six fit. Later entries are dropped, and FMore
        // keeps the dots from being added again.
        if (FLines.size() < 6)
            FLines << ALine;
        else if (!FMore) {
            FLines << QStringLiteral("    - ...");
            FMore = true;
        }
    }
    bool HasLines() const { return !FLines.isEmpty() && !(FLines.size() == 1 && FLines.first().isEmpty()); }
    QString Text() const { return FLines.join(QStringLiteral("\r\n")); }

private:
    QStringList FLines;
    bool FMore = false;
};

const QString NotPossible = QStringLiteral("Die Bestellung kann nicht durchgeführt werden.\r\n\r\n");
}

TProject::TFiling TProject::MakeDataObjectsFromSelPict(TSelPict* ASelPict, const TPoseList* APoseList)
{
    return MakeDataObjectsFromSelPict(ASelPict, ASelPict->Group(), ASelPict->PoseName(), APoseList);
}

// Finds or creates the group and the pose by name and appends a person for the picture; an
// existing person is not reused, so filing a picture twice gives two. The result records just what
// was created here, and UndoFiling relies on it to take back no more than that. The person's data
// are filled in last, so each early return leaves a person already filed with its picture.
TProject::TFiling TProject::MakeDataObjectsFromSelPict(TSelPict* ASelPict, const QString& AGroup,
                                                       const QString& APoseName, const TPoseList* APoseList)
{
    TFiling filing;
    TDataObject* top = Data();
    TDataObject* group = ChildByName(top, AGroup);
    if (!group) {
        group = top->Add();
        SetValue(group, QSMeta::ValueName, AGroup);
        filing.NewGroup = group;
    }
    TDataObject* pose = ChildByName(group, APoseName);
    if (!pose) {
        pose = group->Add();
        SetValue(pose, QSMeta::ValueName, APoseName);
        filing.NewPose = pose;
        // The new pose stands last and changes places with the first one that the list ranks
        // behind it. With the list A, B, C and a group A, C, the new B at the end is swapped with
        // C, giving A, B, C. It is an exchange and not an insertion: from A, C, D it makes A, B,
        // D, C. Without a list all ranks are -1 and the pose stays last.
        const int b = PoseListIndex(APoseList, APoseName);
        for (int k = 0; k < group->Count() - 1; ++k)
            if (PoseListIndex(APoseList, group->GetItems(k)->GetValueTextByID(QSMeta::ValueName)) > b) {
                group->Exchange(k, group->Count() - 1);
                filing.PoseExchangedAt = k;
                break;
            }
    }
    TDataObject* person = pose->Add();
    filing.Person = person;
    if (TPictValue* v = person->GetPictByID(QSMeta::ProdValue)) {
        v->SetPID(ASelPict->ID());
        ASelPict->SetLabFreistellen(LabFreistellen());
        if (ASelPict->AutoImportProdCollectID() > 0) {
            v->IncludeProdCollect(ASelPict->AutoImportProdCollectID());
            v->SetOrderCount(ASelPict->AutoImportOrderCount());
        }
    }
    const bool coded = (ASelPict->BarcodeState() == TBarcodeState::bcsBarcode ||
                        ASelPict->BarcodeState() == TBarcodeState::bcsLink) &&
                       !ASelPict->BarcodeID().isEmpty();
    // With cards loaded and a coded picture this branch returns either way, so the barcode project
    // below is not asked even if the code is on no card. Without cards or without a code the
    // normal way below still applies.
    if (OrderKind() == TOrderKind::okKennwortkarteVesk && VeskImportData() &&
        VeskImportData()->KennwortkarteVesk().Count() > 0 && coded) {
        auto& cards = VeskImportData()->KennwortkarteVesk();
        const int32_t row = cards.IndexOf(ASelPict->BarcodeID());
        // The code is on no card: the person stays in the order with the picture and without
        // personal data.
        if (row < 0)
            return filing;
        SetValue(person, QSMeta::ValueName, cards.GetName(row));
        SetValue(person, QSMeta::ValuePersonName2, cards.GetVorname(row));
        SetValue(person, QSMeta::ValueStrasse, cards.GetAdresse(row));
        SetValue(person, QSMeta::ValuePLZ, cards.GetPLZ(row));
        SetValue(person, QSMeta::ValueOrt, cards.GetOrt(row));
        SetValue(person, QSMeta::ValueGebDatum, cards.GetGeburtsdatum(row));
        SetValue(person, QSMeta::ValueSchuelerID, cards.GetSchuelerkennung(row));
        return filing;
    }
    // Only a linked code leads to a person of the barcode project, and among the special types
    // only none and blanko do. Other pictures keep a person without personal data.
    if (ASelPict->BarcodeState() != TBarcodeState::bcsLink || ASelPict->BarcodeID().isEmpty() ||
        (ASelPict->BarcodeSpecialTyp() != TBarcodeSpecialTyp::bcstNone &&
         ASelPict->BarcodeSpecialTyp() != TBarcodeSpecialTyp::bcstBlanko))
        return filing;
    const XMLFXBarcodeProjectV2::IXMLPerson p = FindBarcodePerson(ASelPict->BarcodeID());
    if (p.IsNull())
        return filing;
    SetValue(person, QSMeta::ValueName, p.Name());
    SetValue(person, QSMeta::ValuePersonName2, p.Vorname());
    SetValue(person, QSMeta::ValueStrasse, p.Strasse());
    SetValue(person, QSMeta::ValuePLZ, p.PLZ());
    SetValue(person, QSMeta::ValueOrt, p.Ort());
    SetValue(person, QSMeta::ValueGebDatum, p.GebDatum());
    SetValue(person, QSMeta::ValueSchuelerID, p.SchuelerNr());
    SetValue(person, QSMeta::ValueAnrede, p.Anrede());
    SetValue(person, QSMeta::ValueTitel, p.Titel());
    SetValue(person, QSMeta::ValueSonstiges, p.Sonstiges());
    return filing;
}

// Works from the person up to the group, because each parent is reached through an object that
// must still exist. The pointers in AFiling must be those of the present tree, so nothing filed
// may have been deleted in between. A filing without a person does nothing.
void TProject::UndoFiling(const TFiling& AFiling)
{
    if (!AFiling.Person)
        return;
    TDataObject* pose = AFiling.Person->ParentObject();
    pose->Delete(pose->IndexOf(AFiling.Person));
    if (AFiling.NewPose) {
        // The poses may have been sorted since: the pose goes by itself, and
        // the exchange is undone only where it still stands.
        TDataObject* group = AFiling.NewPose->ParentObject();
        int at = group->IndexOf(AFiling.NewPose);
        // If B came into A, C by an exchange at 1, the group is now A, B, C. Exchanging 1 with the
        // last place gives A, C, B, and deleting the last leaves A, C as before.
        if (AFiling.PoseExchangedAt >= 0 && at == AFiling.PoseExchangedAt) {
            group->Exchange(at, group->Count() - 1);
            at = group->Count() - 1;
        }
        group->Delete(at);
    }
    // A group created by this filing goes last, after its own pose has been removed from it.
    if (AFiling.NewGroup)
        Data()->Delete(Data()->IndexOf(AFiling.NewGroup));
}

// Turns the Quorra sets into ordinary product compilations, one for each run of products with the
// same pose and surface. A product marked as a pose is a heading: it names the pose for the
// products that follow and is not copied itself.
void TProject::MakeQuorra()
{
    TProdData* data = ProdData();
    if (!data || !data->IsQuorraAvailable())
        return;
    TQuorraList* sets = data->QuorraProdCollectList();
    int at = 0;
    for (int c = 0; c < sets->Count(); ++c) {
        const TProdCollect* set = sets->GetProdCollect(c);
        QString poseName;
        TProdCollect* target = nullptr;
        // Starts a compilation for the current pose and surface and orders it at once. In each
        // group where the set is checked or grayed, the poses of that name are checked for the new
        // compilation; groups without the set are passed over.
        const auto newCollect = [&](int32_t ASurfaceID) {
            // Counting on from 0 puts the new compilations in front of those already there and
            // keeps them in the order of the sets.
            auto* n = static_cast<TProdCollect*>(data->Insert(at++));
            n->SetName(QStringLiteral("Quorra %1 %2").arg(set->Name(), poseName));
            n->SetKategorie(set->Name());
            n->SetSurfaceID(ASurfaceID);
            for (int g = 0; g < Data()->Count(); ++g) {
                TDataObject* group = Data()->GetItems(g);
                const TOrderState state = group->GetQuorraState(set->ID());
                if (state != TOrderState::os_Checked && state != TOrderState::os_Grayed)
                    continue;
                for (int p = 0; p < group->Count(); ++p)
                    if (group->GetItems(p)->ShortName().compare(poseName, Qt::CaseInsensitive) == 0)
                        group->GetItems(p)->SetState(n->ID(), TOrderState::os_Checked);
            }
            return n;
        };
        for (int i = 0; i < set->Count(); ++i) {
            const TProduct* product = set->GetProduct(i);
            if (product->IsQuorraPose()) {
                poseName = product->QuorraPose();
                // Forgets the last compilation, so that the products of the next pose start their
                // own even when the surface is the same.
                target = nullptr;
                // When the lab cuts out, the pose's background becomes the first product of its
                // compilation; -1 means that it has none. Products with the heading's surface then
                // join this compilation.
                if (LabFreistellen() && product->FreistellenBorderID() != -1) {
                    target = newCollect(product->QuorraSurfaceID());
                    auto* cutOut = static_cast<TProduct*>(target->Add());
                    cutOut->SetBorderID(product->FreistellenBorderID());
                    cutOut->SetProductID(product->FreistellenProductID());
                }
                continue;
            }
            // Compares with the latest compilation alone. Surfaces 1, 1, 2 after a heading give
            // two compilations, and a further product with surface 1 would open a third.
            if (!target || target->SurfaceID() != product->QuorraSurfaceID())
                target = newCollect(product->QuorraSurfaceID());
            auto* copy = static_cast<TProduct*>(target->Add());
            copy->SetBorderID(product->BorderID());
            copy->SetProductID(product->ProductID());
            copy->SetColorTypID(product->ColorTypID());
        }
    }
}

void TProject::SortVeskImportPosen()
{
    if (!VeskImportData())
        return;
    for (int g = 0; g < Data()->Count(); ++g) {
        TDataObject* group = Data()->GetItems(g);
        for (int p = 0; p < group->Count(); ++p)
            if (group->GetItems(p)->ShortName().compare(QStringLiteral("Gruppe"), Qt::CaseInsensitive) == 0) {
                // Renames the first pose "Gruppe" of each group and swaps it with the last one:
                // Gruppe, A, B becomes B, A, Gruppenbild. The new name no longer matches, so
                // running this again does not move the pose a second time.
                group->GetItems(p)->SetShortName(QStringLiteral("Gruppenbild"));
                group->Exchange(p, group->Count() - 1);
                break;
            }
    }
}

void TProject::SortPosen(const TPoseList* AList)
{
    if (!AList)
        return;
    for (int g = 0; g < Data()->Count(); ++g) {
        TDataObject* group = Data()->GetItems(g);
        // k counts the poses already in place; each name of the list brings its first match behind
        // them. With the list A, B and the poses X, B, A, the A is swapped with X and B already
        // stands right, giving A, B, X. Poses the list does not name end up behind the others, not
        // necessarily in their former order.
        int k = 0;
        for (int i = 0; i < AList->Count(); ++i) {
            const QString name = AList->GetPose(i)->Name();
            // Poses already placed stay, also when the list names one twice.
            for (int p = k; p < group->Count(); ++p)
                if (group->GetItems(p)->ShortName().compare(name, Qt::CaseInsensitive) == 0) {
                    if (p != k)
                        group->Exchange(p, k);
                    ++k;
                    break;
                }
        }
    }
}

void TProject::BarcodeSort()
{
    const auto* project = BarcodeProject();
    if (!project)
        return;
    const XMLFXBarcodeProjectV2::IXMLGroupList bcGroups = project->GroupList();
    for (int g = 0; g < Data()->Count(); ++g) {
        TDataObject* group = Data()->GetItems(g);
        XMLFXBarcodeProjectV2::IXMLGroup bcGroup;
        bool found = false;
        // Takes the first barcode group of the same name, ignoring case. A group the barcode
        // project does not know keeps its order.
        for (int32_t i = 0; i < bcGroups.Count() && !found; ++i)
            if (bcGroups.Group(i).Bezeichnung().compare(group->ShortName(), Qt::CaseInsensitive) == 0) {
                bcGroup = bcGroups.Group(i);
                found = true;
            }
        if (!found)
            continue;
        const XMLFXBarcodeProjectV2::IXMLPersonList persons = bcGroup.PersonList();
        for (int p = 0; p < group->Count(); ++p) {
            TDataObject* pose = group->GetItems(p);
            int k = 0;
            int m = 0;
            for (int32_t e = 0; e < persons.Count(); ++e) {
                const QString perID = persons.Person(e).PerID();
                for (int j = k; j < pose->Count(); ++j) {
                    const TPict* pict = OrderPict(pose->GetItems(j));
                    // A person without picture has nothing to sort by.
                    if (!pict || pict->BarcodeState() != TBarcodeState::bcsLink || pict->BarcodeID() != perID)
                        continue;
                    if (pict->BarcodeSpecialTyp() != TBarcodeSpecialTyp::bcstNone) {
                        pose->Exchange(j, k);
                    } else {
                        pose->Exchange(j, m);
                        ++m;
                    }
                    ++k;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- order check

void TProject::CheckOrder()
{
    // Each stage throws at its first failure, so a normal return is what tells the caller that the
    // order may go out. The question to the user comes after the compilations have been checked,
    // so nobody is asked about an order that these checks refuse.
    TProdData* data = ProdData();
    const bool quorra = data && data->IsQuorraAvailable();
    const bool labor = ProgramState().LaborMode();
    // 1. Something to order at all.
    if (!quorra && (!data || data->Count() == 0))
        throw Exception(NotPossible + QStringLiteral("Es sind keine Produktzusammenstellungen vorhanden."));

    // 2. Each compilation valid, none empty, the order not empty.
    bool emptyCollect = false;
    bool ordered = false;
    // An invalid compilation throws at once, while an empty one is only noted. The message about
    // empty compilations therefore appears when all of them, the Quorra sets included, have passed
    // the validation. One checked or grayed compilation anywhere is enough for the order not to
    // count as empty.
    const auto validate = [&](TProdCollect* C, bool AQuorraMode) {
        if (C->Count() == 0)
            emptyCollect = true;
        const TOrderState state = AQuorraMode ? Data()->GetQuorraState(C->ID()) : Data()->GetState(C->ID());
        if (state == TOrderState::os_Checked || state == TOrderState::os_Grayed)
            ordered = true;
        QString msg;
        if (!Data()->OrderValidation(C, AQuorraMode, &msg, labor))
            throw Exception(NotPossible + msg);
    };
    for (int i = 0; data && i < data->Count(); ++i)
        validate(data->GetProdCollect(i), false);
    if (quorra)
        for (int i = 0; i < data->QuorraProdCollectList()->Count(); ++i)
            validate(data->QuorraProdCollectList()->GetProdCollect(i), true);
    if (emptyCollect)
        throw Exception(NotPossible + QStringLiteral("Leere Produktzusammenstellungen vorhanden."));
    if (!ordered)
        throw Exception(NotPossible + QStringLiteral("Leere Bestellung."));

    // 3. Poses without products, only after the user agreed.
    TLineList poses(true);
    for (int g = 0; g < Data()->Count(); ++g) {
        const TDataObject* group = Data()->GetItems(g);
        for (int p = 0; p < group->Count(); ++p) {
            const TDataObject* pose = group->GetItems(p);
            // A pose named QRCode is expected to be without products and is not brought up.
            if (!pose->IsProductAvailable() && pose->ShortName().compare(QStringLiteral("QRCode"), Qt::CaseInsensitive) != 0)
                poses.Add(QStringLiteral("    - \"") + group->GetValueTextByID(QSMeta::ValueName) + QStringLiteral(" / ") +
                          pose->GetValueTextByID(QSMeta::ValueName) + u'"');
        }
    }
    // The built-in program state answers no, so without an installed one an order with such poses
    // ends here.
    if (poses.HasLines() &&
        !ProgramState().AskYesNo(QStringLiteral("Die Bestellung enthält Posen ohne Produktzuweisung\r\nmöchten Sie trotzdem vortfahren?\r\n\r\n") +
                                 poses.Text())) {
        // Set before the exception, so that it outlasts the cancelled check; DoInit resets it.
        // EAbort carries no message, because the user has just decided this and needs no error
        // text.
        FShowPoseIsProductAvailable = true;
        throw EAbort();
    }

    if (LabFreistellen()) {
        CheckFreistellenOrder(labor);
        CheckQuorraFreistellenOrder();
    }

    // 6. Picture upload: every picture follows the QR card of its person.
    if (OrderKind() == TOrderKind::okOnlineShopKennwortkarte)
        CheckUploadOrder();
}

namespace {
QString GroupLine(const TDataObject* AGroup)
{
    return QStringLiteral("    - \"") + AGroup->GetValueTextByID(QSMeta::ValueName) + u'"';
}

// The message of the two cut-out marks, empty when neither is set.
QString FreistellenMessage(bool AMissing, bool AWithout, const QString& AKind)
{
    // AKind stands directly before the word "Hintergründe", so it must be empty or end in a space,
    // as "Quorra " does.
    const QString missing = QStringLiteral("Es sind Bilder zum Freistellen vorhanden\r\nfür die keine ") + AKind +
                            QStringLiteral("Hintergründe angegeben sind.\r\n");
    const QString without = QStringLiteral("Es wurden ") + AKind +
                            QStringLiteral("Hintergründe angegeben für Bilder\r\ndie nicht zum Freistellen markiert sind.\r\n");
    if (AMissing && AWithout)
        return NotPossible + missing + QStringLiteral("und\r\n") + without;
    if (AMissing)
        return NotPossible + missing;
    if (AWithout)
        return NotPossible + without;
    return QString();
}
}

// Compares each picture's cut-out mark with the compilations ordered for it. A marked picture
// without a background and a background for an unmarked picture are both errors. The whole tree is
// walked before anything is thrown, so one message can name all causes and the groups concerned.
void TProject::CheckFreistellenOrder(bool ALaborMode)
{
    TProdData* data = ProdData();
    const bool quorra = data && data->IsQuorraAvailable();
    TLineList lines(true);
    bool missing = false;
    bool without = false;
    for (int g = 0; g < Data()->Count(); ++g) {
        const TDataObject* group = Data()->GetItems(g);
        const QString line = GroupLine(group);
        for (int p = 0; p < group->Count(); ++p) {
            const TDataObject* pose = group->GetItems(p);
            for (int i = 0; i < pose->Count(); ++i) {
                TPictValue* value = pose->GetItems(i)->GetPictByID(QSMeta::ProdValue);
                // A person without picture has nothing to cut out.
                if (!value || !value->Pict())
                    continue;
                const bool marked = value->LabFreistellen();
                bool anyCut = false;
                for (int k = 0; k < value->ProdCollectCount(); ++k) {
                    const TProdCollect* C = data ? data->GetProdCollectByID(value->GetProdCollectID(k)) : nullptr;
                    if (!C)
                        continue;
                    const bool cut = C->IsLabFreistellenExist();
                    anyCut = anyCut || cut;
                    // Compilations for the online shop or the picture upload need no background
                    // for a marked picture, so they are not reported here.
                    if (marked && !cut && !C->IsOnlineShopExist() && !C->IsBilduploadExist()) {
                        missing = true;
                        lines.Add(line);
                    }
                    if (cut && !marked) {
                        without = true;
                        lines.Add(line);
                    }
                    if (!value->OrderValidation(C, false, nullptr, ALaborMode))
                        lines.Add(line);
                }
                // Catches a marked picture that no compilation gives a background, such as one
                // without any compilation. Where Quorra is available a set may supply it, so that
                // case is left to CheckQuorraFreistellenOrder.
                if (!quorra && marked && !anyCut) {
                    missing = true;
                    lines.Add(line);
                }
            }
        }
    }
    const QString msg = FreistellenMessage(missing, without, QString());
    if (!msg.isEmpty())
        throw Exception(msg + lines.Text());
}

void TProject::CheckQuorraFreistellenOrder()
{
    TProdData* data = ProdData();
    if (!data || !data->IsQuorraAvailable())
        return;
    // Sorted, without duplicates, ignoring case; they keep what earlier groups added.
    QStringList withBackground;
    QStringList withoutBackground;
    // The search uses the same comparison that tells duplicates, so the position found is either
    // the equal name or the place where the new one keeps the list sorted.
    const auto insert = [](QStringList& AList, const QString& AName) {
        const auto pos = std::lower_bound(AList.begin(), AList.end(), AName, [](const QString& A, const QString& B) {
            return A.compare(B, Qt::CaseInsensitive) < 0;
        });
        if (pos == AList.end() || pos->compare(AName, Qt::CaseInsensitive) != 0)
            AList.insert(pos, AName);
    };
    const TQuorraList* sets = data->QuorraProdCollectList();
    TLineList lines(true);
    bool missing = false;
    bool without = false;
    for (int g = 0; g < Data()->Count(); ++g) {
        const TDataObject* group = Data()->GetItems(g);
        for (int s = 0; s < sets->Count(); ++s) {
            const TProdCollect* C = sets->GetProdCollect(s);
            if (group->GetQuorraState(C->ID()) != TOrderState::os_Checked)
                continue;
            for (int k = 0; k < C->Count(); ++k) {
                const TProduct* product = C->GetProduct(k);
                if (product->IsQuorraPose())
                    insert(product->FreistellenBorderID() > 0 ? withBackground : withoutBackground, product->QuorraPose());
            }
        }
        const QString line = GroupLine(group);
        for (int p = 0; p < group->Count(); ++p) {
            const TDataObject* pose = group->GetItems(p);
            // Both questions are asked separately because a pose can be in both lists: one set
            // gives it a background and another does not. Its pictures are then reported whether
            // marked or not.
            const bool inWithout = withoutBackground.contains(pose->ShortName(), Qt::CaseInsensitive);
            const bool inWith = withBackground.contains(pose->ShortName(), Qt::CaseInsensitive);
            for (int i = 0; i < pose->Count(); ++i) {
                const TPictValue* value = pose->GetItems(i)->GetPictByID(QSMeta::ProdValue);
                if (!value || !value->Pict())
                    continue;
                const bool marked = value->LabFreistellen();
                if (marked && inWithout) {
                    missing = true;
                    lines.Add(line);
                } else if (!marked && inWith) {
                    without = true;
                    lines.Add(line);
                }
            }
        }
    }
    const QString msg = FreistellenMessage(missing, without, QStringLiteral("Quorra "));
    if (!msg.isEmpty())
        throw Exception(msg + lines.Text());
}

// Reads the pictures of each pose in their order, so the sequence matters and a card in one pose
// does not apply to the next. After a QR card the pictures must carry its code until another card
// comes. A picture without a code is accepted before the first card and reported after it.
void TProject::CheckUploadOrder()
{
    // Each list gets its own heading in the line above, so none starts with an empty line.
    TLineList lists[4] = {TLineList(false), TLineList(false), TLineList(false), TLineList(false)};
    for (int g = 0; g < Data()->Count(); ++g) {
        const TDataObject* group = Data()->GetItems(g);
        for (int p = 0; p < group->Count(); ++p) {
            const TDataObject* pose = group->GetItems(p);
            const auto line = [&](const TPict* APict) {
                // The number is padded to four digits, as in the container's name: picture 12 is
                // shown as 0012.
                return QStringLiteral("    - \"") + group->ShortName() + QStringLiteral(" / ") + pose->ShortName() +
                       QStringLiteral(" / ") + QStringLiteral("%1").arg(APict->ID(), 4, 10, QLatin1Char('0')) + u'"';
            };
            QString code;
            const TPict* qrPict = nullptr;
            bool followed = false;
            for (int i = 0; i < pose->Count(); ++i) {
                const TPict* pict = OrderPict(pose->GetItems(i));
                if (!pict)
                    continue;
                if (pict->IsQRCode()) {
                    // A card is judged when the next one arrives. For card 7, picture 7, picture
                    // 8, card 9, card 7, the first card is followed, picture 8 goes to the list of
                    // differing codes, and card 9 is reported on reaching the last card because no
                    // picture with its code came between.
                    if (qrPict && !followed)
                        lists[0].Add(line(qrPict));
                    code = pict->BarcodeID();
                    qrPict = pict;
                    followed = false;
                } else if (qrPict) {
                    if (pict->BarcodeID().isEmpty())
                        lists[1].Add(line(pict));
                    else if (pict->BarcodeID() != code)
                        lists[2].Add(line(pict));
                    else
                        followed = true;
                } else if (!pict->BarcodeID().isEmpty()) {
                    lists[3].Add(line(pict));
                }
            }
        }
    }
    // The headings belong to the lists by index, so lists[0] is printed under "(1)"; the two must
    // be changed together.
    static const char* const headings[4] = {
        "(1) Es existieren QR-Code Bilder nachfolgende Bilder mit Code.", "(2) Es existieren Bilder ohne Code.",
        "(3) Es existieren Bilder mit abweichendem Code.", "(4) Es existieren Bilder ohne vorausgehendem QR-Code Bild."};
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        if (lists[i].HasLines())
            parts << QString::fromUtf8(headings[i]) + QStringLiteral("\r\n") + lists[i].Text();
    // All four kinds of error go into one message, so the user can put the whole order right in
    // one go.
    if (!parts.isEmpty())
        throw Exception(NotPossible + parts.join(QStringLiteral("\r\n")));
}
