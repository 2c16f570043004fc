/*
 * Holds the project's data tree, the descriptions of its levels and its pictures, with their
 * stream format, order logic and picture container files. Objects own their children through
 * unique_ptr and find everything else by climbing the parent chain to the root: a data object
 * looks up its level by meta id there, a picture value its picture and its ordered product sets.
 * Parents must therefore be set before an object is initialised or read. Questions about orders
 * run down the tree and are answered at the order level or the Quorra level, then combined on the
 * way up. Pictures lie outside the tree in the root's list, so several values can share one, and
 * deleting has to count references. The last part writes and reads the three-image container and
 * turns typed date texts into dates.
 */
#include "Data/QSCommon.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlMath.h"
#include "QLib/RTL/RtlStringList.h"
#include "QLib/RTL/RtlSysError.h"
#include "QLib/RTL/RtlWin1252.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/RTL/RtlSaveFile.h"
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QtDebug>
#include <algorithm>
#include <optional>

using namespace QLClasses;

namespace {
// Throws instead of aborting, so a broken rule in one tree reaches the caller as an ordinary
// exception. The line comes from the macro below and tells which check failed.
[[noreturn]] void AssertionFailed(int ALine)
{
    throw QSCommon::EAssertionFailed(
        QStringLiteral("Assertion fehlgeschlagen (QSCommon, Zeile %1)").arg(ALine));
}
// The do/while wrapper makes the check one statement, so it can stand as the body of an if without
// braces, as in OrderPictValue.
#define QS_ASSERT(cond) \
    do {                \
        if (!(cond))    \
            AssertionFailed(__LINE__); \
    } while (0)

using QSCommon::ReadCheckedCount;
using QSCommon::ReadEnum;
using QSCommon::ReadVersion;

// Count, then that many framed objects of class T (nil is refused); each
// gets its parent before its body is read.
template <typename T>
void ReadOwnedList(TQLReader& AReader, std::vector<std::unique_ptr<T>>& AList, TQSCommon* AParent)
{
    AList.clear();
    // An item takes at least two bytes in the stream, so a count of 1000 with fewer than 2000
    // bytes left is refused before memory is reserved for it.
    const int32_t N = ReadCheckedCount(AReader, 2);
    AList.reserve(size_t(N));
    // The parent has to be there while the body is read: TPict::DoRead, for one, asks for its root
    // to invalidate the picture index.
    const TPrepareRead Prepare = [AParent](TObject* AObject) {
        if (auto* C = dynamic_cast<TQSCommon*>(AObject))
            C->SetParent(AParent);
    };
    for (int32_t I = 0; I < N; ++I) {
        std::unique_ptr<T> Item;
        AReader.ReadObject(Item, Prepare);
        // The look-ups over these lists dereference the items without a test, so a nil must not
        // get in.
        if (!Item)
            throw EQLReadError(QStringLiteral("QLStream Error: missing list item"));
        Item->SetParent(AParent);
        AList.push_back(std::move(Item));
    }
}

// Mirror of ReadOwnedList: the count first, then the framed objects in list order. List order is
// the order the user sees, so it has to survive a round trip.
template <typename T>
void WriteOwnedList(TQLWriter& AWriter, const std::vector<std::unique_ptr<T>>& AList)
{
    AWriter.WriteCount(int64_t(AList.size()));
    for (const auto& Item : AList)
        AWriter.WriteObject(Item.get());
}

void ReadIDList(TQLReader& AReader, std::vector<int32_t>& AList)
{
    AList.clear();
    // Here an item has a fixed size of four bytes, which makes the check against the remaining
    // bytes exact.
    const int32_t N = ReadCheckedCount(AReader, 4);
    AList.reserve(size_t(N));
    for (int32_t I = 0; I < N; ++I)
        AList.push_back(AReader.ReadLongint());
}

void WriteIDList(TQLWriter& AWriter, const std::vector<int32_t>& AList)
{
    AWriter.WriteCount(int64_t(AList.size()));
    for (int32_t ID : AList)
        AWriter.WriteLongint(ID);
}

// Returns a borrowed pointer and throws EListError outside 0..size-1. Delete and Exchange call it
// for the range check alone and drop the result.
template <typename T>
T* ByIndex(const std::vector<std::unique_ptr<T>>& AList, int AIndex)
{
    if (AIndex < 0 || AIndex >= int(AList.size()))
        throw EListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(AIndex));
    return AList[size_t(AIndex)].get();
}

// Linear search over the instances of one object by the id of their meta. The first match wins;
// nullptr means that the level has no such value or picture slot.
template <typename T>
T* ByMetaID(const std::vector<std::unique_ptr<T>>& AList, int16_t AID)
{
    for (const auto& Item : AList)
        if (Item->MetaID() == AID)
            return Item.get();
    return nullptr;
}

// The same search over metas, which compare by their own id. AddValueMeta and AddPictMeta keep
// these ids distinct within a list, so there the first match is the sole one.
template <typename T>
T* ByID(const std::vector<std::unique_ptr<T>>& AList, int16_t AID)
{
    for (const auto& Item : AList)
        if (Item->ID() == AID)
            return Item.get();
    return nullptr;
}

bool Contains(const std::vector<int32_t>& AList, int32_t AID)
{
    return std::find(AList.begin(), AList.end(), AID) != AList.end();
}

// Poses per group ordering a photo-CD product, kept while one validation of
// a tree runs (the tree does not change meanwhile).
using TFotoCDPoses = QHash<QPair<const void*, int32_t>, int>;
// Points at the cache of the outermost running validation and is null outside of one. Being per
// thread, two threads that validate at once do not share counts.
thread_local TFotoCDPoses* GFotoCDPoses = nullptr;

// Scope guard for that cache. The outermost guard on a thread lends its own FCache and clears the
// pointer when it goes; guards made deeper in the recursion find the pointer set and change
// nothing. The keys hold raw object addresses, so counts must not outlive the pass: a later object
// could get the same address.
struct TValidationPass {
    TValidationPass()
    {
        if (!GFotoCDPoses) {
            GFotoCDPoses = &FCache;
            FOwner = true;
        }
    }
    ~TValidationPass()
    {
        if (FOwner)
            GFotoCDPoses = nullptr;
    }
    TFotoCDPoses FCache;
    bool FOwner = false;
};

// Both flags set give the mixed state; neither set gives os_None, the answer for a subtree without
// any object that could be ordered.
TOrderState CombineStates(bool AChecked, bool AUnchecked)
{
    if (AChecked && AUnchecked)
        return TOrderState::os_Grayed;
    if (AChecked)
        return TOrderState::os_Checked;
    if (AUnchecked)
        return TOrderState::os_Unchecked;
    return TOrderState::os_None;
}

// The meta format applied to a float: Delphi's Format writes the German
// decimal comma, so the %f conversion is done here and handed on as text.
QString FormatFloatText(const QString& AFormat, double AValue)
{
    // Group 1 is the left-align sign, group 2 the width, group 3 the decimals. "%8.3f" becomes
    // "%8s", filled with the number already written with 3 decimals, so width and alignment still
    // apply.
    static const QRegularExpression Conversion(QStringLiteral("%(-?)(\\d*)(?:\\.(\\d+))?[fF]"));
    const QRegularExpressionMatch M = Conversion.match(AFormat);
    // A format without an f conversion gets the plain number text, so it has to use a text
    // placeholder.
    if (!M.hasMatch())
        return FormatText(AFormat, {FloatToStr(AValue)});
    // A bare "%f" means two decimals.
    const int Decimals = M.captured(3).isEmpty() ? 2 : M.captured(3).toInt();
    QString Fmt = AFormat;
    Fmt.replace(M.capturedStart(), M.capturedLength(), QStringLiteral("%") + M.captured(1) + M.captured(2) + u's');
    return FormatText(Fmt, {FloatToStrF(AValue, Decimals)});
}
}   // namespace

QString AusrichtungText(TAusrichtung AValue)
{
    // Any value other than the two fixed orientations reads as variable, so the message texts
    // built from it are never empty.
    switch (AValue) {
    case TAusrichtung::aHoch: return QStringLiteral("Hoch");
    case TAusrichtung::aQuer: return QStringLiteral("Quer");
    default: return QStringLiteral("Variabel");
    }
}

// ============================================================== TQSCommon
TQSCustomRoot* TQSCommon::Root() const
{
    // Climbs parent by parent. An object that is not attached yet gets nullptr here, which makes
    // its look-ups by meta or picture id come back empty.
    return FParent ? FParent->Root() : nullptr;
}

// Clears both outputs, and overrides call it first, so an untouched pair after the call means that
// nothing was found.
void TQSCommon::Check(QString& AMsg, TQSCommon*& AObj)
{
    AMsg.clear();
    AObj = nullptr;
}

// By default an object has nothing to object to. Overrides keep the same contract: true is valid,
// and AMsg may be null.
bool TQSCommon::OrderValidation(const IQSProdCollect*, bool, QString* AMsg, bool)
{
    if (AMsg)
        AMsg->clear();
    return true;
}

// ========================================================== TQSCustomRoot
void TQSCustomRoot::BuildPictIndex() const
{
    // FPictIndex maps a picture id to its list position, and FPictIndexCount says how many
    // positions it covers. With 500 pictures indexed and 503 in the list, just 500 to 502 are
    // added; with the same or a smaller count, or an index marked invalid, it is built from
    // scratch.
    const int N = PictCount();
    int From = 0;
    if (FPictIndexValid && N > FPictIndexCount) {
        From = FPictIndexCount;   // appended pictures: index only the new ones
    } else {
        FPictIndex.clear();
        FPictIndex.reserve(N);
    }
    for (int I = From; I < N; ++I)
        if (TPict* P = GetPict(I); P && !FPictIndex.contains(P->ID()))
            FPictIndex.insert(P->ID(), I);   // the first of a repeated id wins
    FPictIndexCount = N;
    FPictIndexValid = true;
}

// Looks the id up in the index and then checks the hit against the list, because pictures can move
// or go without the count changing. A wrong hit marks the index invalid and the second round
// rebuilds it. A miss is believed at once, so code that changes an id in place has to tell the
// root, as TPict::SetID and TPict::DoRead do.
TPict* TQSCustomRoot::GetPictByID(int32_t AID) const
{
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        if (!FPictIndexValid || FPictIndexCount != PictCount())
            BuildPictIndex();
        const auto It = FPictIndex.constFind(AID);
        if (It == FPictIndex.constEnd())
            return nullptr;
        if (*It < PictCount())
            if (TPict* P = GetPict(*It); P && P->ID() == AID)
                return P;
        FPictIndexValid = false;   // the list changed under the index
    }
    return nullptr;
}

// The index is a shortcut that works when the id leads to this very picture. With a repeated id it
// leads to the first holder, so the pointer is then searched through the whole list; -1 means the
// picture is not in it.
int TQSCustomRoot::IndexOfPict(const TPict* APict) const
{
    if (!APict)
        return -1;
    if (TPict* P = GetPictByID(APict->ID()); P == APict)
        return FPictIndex.value(APict->ID(), -1);
    for (int I = 0; I < PictCount(); ++I)
        if (GetPict(I) == APict)
            return I;
    return -1;
}

// ================================================================== metas
void TMeta::DoInit()
{
    FID = 0;
    FName.clear();
    FDescription.clear();
}

void TMeta::DoRead(TQLReader& AReader)
{
    TQSCommon::DoRead(AReader);
    // The qualified call resets the fields of this class alone. An unqualified one would dispatch
    // to the derived class and reset its fields as well.
    TMeta::DoInit();
    // Classes of this tree put a version byte of their own before their fields. A lower version
    // leaves the later fields at the defaults set just before.
    if (ReadVersion(AReader, 1, "TMeta") >= 1) {
        FID = AReader.ReadSmallint();
        FName = AReader.ReadAnsiString();
        FDescription = AReader.ReadAnsiString();
    }
}

// Base part, version byte, then the fields in exactly the order DoRead takes them. A new field
// goes to the end under a raised version, or existing files would be read out of step.
void TMeta::DoWrite(TQLWriter& AWriter) const
{
    TQSCommon::DoWrite(AWriter);
    AWriter.WriteByte(1);
    AWriter.WriteSmallint(FID);
    AWriter.WriteAnsiString(FName);
    AWriter.WriteAnsiString(FDescription);
}

void TValueMeta::DoInit()
{
    TMeta::DoInit();
    FTyp = TValueTyp::vtAnsiString;
    FFormat.clear();
    FDefault.clear();
    FReadOnly = false;
}

void TValueMeta::DoRead(TQLReader& AReader)
{
    TMeta::DoRead(AReader);
    // Reset by hand and not through DoInit: that would run TMeta::DoInit too and wipe the id, name
    // and description just read.
    FTyp = TValueTyp::vtAnsiString;
    FFormat.clear();
    FDefault.clear();
    FReadOnly = false;
    if (ReadVersion(AReader, 1, "TValueMeta") >= 1) {
        FTyp = ReadEnum(AReader, TValueTyp::vtBoolean);
        FFormat = AReader.ReadAnsiString();
        FDefault = AReader.ReadAnsiString();
        FReadOnly = AReader.ReadBoolean();
    }
}

void TValueMeta::DoWrite(TQLWriter& AWriter) const
{
    TMeta::DoWrite(AWriter);
    AWriter.WriteByte(1);
    AWriter.WriteByte(uint8_t(FTyp));
    AWriter.WriteAnsiString(FFormat);
    AWriter.WriteAnsiString(FDefault);
    AWriter.WriteBoolean(FReadOnly);
}

void TPictMeta::DoRead(TQLReader& AReader)
{
    TMeta::DoRead(AReader);
    // There are no fields, but the version byte still has to be consumed, or whatever follows
    // would be read one byte off.
    ReadVersion(AReader, 1, "TPictMeta");
}

void TPictMeta::DoWrite(TQLWriter& AWriter) const
{
    TMeta::DoWrite(AWriter);
    AWriter.WriteByte(1);
}

void TObjectMeta::DoInit()
{
    TMeta::DoInit();
    Clear();
    FNameArg.clear();
    FNameFormat.clear();
    FImageIndex = 0;
    FQuorra = false;
}

// Dropping the child level drops the whole chain below it, since each level owns the next. Id,
// name and name format stay.
void TObjectMeta::Clear()
{
    FChildClass.reset();
    FValues.clear();
    FPicts.clear();
}

void TObjectMeta::DoRead(TQLReader& AReader)
{
    TMeta::DoRead(AReader);
    // As in TValueMeta, the own fields are reset one by one to keep what the base has just read.
    Clear();
    FNameArg.clear();
    FNameFormat.clear();
    FImageIndex = 0;
    FQuorra = false;
    const uint8_t V = ReadVersion(AReader, 2, "TObjectMeta");
    if (V >= 1) {
        // The child level reads its own child in the same way, so one call brings in the complete
        // chain of levels below. The hook links it to this level before its body is read.
        AReader.ReadObject(FChildClass, [this](TObject* AObject) {
            if (auto* C = dynamic_cast<TQSCommon*>(AObject))
                C->SetParent(this);
        });
        // The name arguments are ids of two bytes, which gives the minimum item size for the
        // check.
        const int32_t N = ReadCheckedCount(AReader, 2);
        FNameArg.reserve(size_t(N));
        for (int32_t I = 0; I < N; ++I)
            FNameArg.push_back(AReader.ReadSmallint());
        FNameFormat = AReader.ReadAnsiString();
        FImageIndex = AReader.ReadLongint();
        ReadOwnedList(AReader, FValues, this);
        ReadOwnedList(AReader, FPicts, this);
    }
    // Version 1 files know no Quorra flag, and their levels keep false.
    if (V >= 2)
        FQuorra = AReader.ReadBoolean();
    if (FChildClass)
        FChildClass->SetParent(this);
}

// The version 1 block stays as it is and the flag of version 2 follows at the end, matching the
// two steps in DoRead.
void TObjectMeta::DoWrite(TQLWriter& AWriter) const
{
    TMeta::DoWrite(AWriter);
    AWriter.WriteByte(2);
    AWriter.WriteObject(FChildClass.get());
    AWriter.WriteCount(int64_t(FNameArg.size()));
    for (int16_t ID : FNameArg)
        AWriter.WriteSmallint(ID);
    AWriter.WriteAnsiString(FNameFormat);
    AWriter.WriteLongint(FImageIndex);
    WriteOwnedList(AWriter, FValues);
    WriteOwnedList(AWriter, FPicts);
    AWriter.WriteBoolean(FQuorra);
}

// Init comes before the id and name because it resets them. A level has one child level at most,
// so a second call replaces the first child with everything below it. The result is owned by this
// level.
TObjectMeta* TObjectMeta::AddChildClass(int16_t AID, const QString& AName, int32_t AImageIndex)
{
    auto Level = std::make_unique<TObjectMeta>();
    Level->SetParent(this);
    Level->Init();
    Level->SetID(AID);
    Level->SetName(AName);
    Level->FImageIndex = AImageIndex;
    FChildClass = std::move(Level);
    return FChildClass.get();
}

// Adds a value slot to the level and throws when the id is taken, since the look-up by id would
// not reach the second one. The returned pointer stays good while the list grows, because the list
// holds pointers and not the metas themselves.
TValueMeta* TObjectMeta::AddValueMeta(int16_t AID, const QString& AName, TValueTyp ATyp, const QString& AFormat,
                                      const QString& ADefault, bool AReadOnly)
{
    QS_ASSERT(!GetValueByID(AID));
    auto Meta = std::make_unique<TValueMeta>();
    Meta->SetParent(this);
    Meta->Init();
    Meta->SetID(AID);
    Meta->SetName(AName);
    Meta->SetTyp(ATyp);
    Meta->SetFormat(AFormat);
    Meta->SetDefault(ADefault);
    Meta->SetReadOnly(AReadOnly);
    FValues.push_back(std::move(Meta));
    return FValues.back().get();
}

// Checks the id against the picture slots alone; values and pictures are looked up in separate
// lists, so an id may appear in both.
TPictMeta* TObjectMeta::AddPictMeta(int16_t AID, const QString& AName)
{
    QS_ASSERT(!GetPictByID(AID));
    auto Meta = std::make_unique<TPictMeta>();
    Meta->SetParent(this);
    Meta->Init();
    Meta->SetID(AID);
    Meta->SetName(AName);
    FPicts.push_back(std::move(Meta));
    return FPicts.back().get();
}

TValueMeta* TObjectMeta::GetValue(int AIndex) const { return ByIndex(FValues, AIndex); }
TValueMeta* TObjectMeta::GetValueByID(int16_t AID) const { return ByID(FValues, AID); }
TPictMeta* TObjectMeta::GetPict(int AIndex) const { return ByIndex(FPicts, AIndex); }
TPictMeta* TObjectMeta::GetPictByID(int16_t AID) const { return ByID(FPicts, AID); }

// Starts with this level itself and follows the single chain of child levels down, so a call on
// the top level reaches any level. nullptr means that no level has the id.
TObjectMeta* TObjectMeta::FindLevel(int16_t AID) const
{
    for (const TObjectMeta* L = this; L; L = L->FChildClass.get())
        if (L->ID() == AID)
            return const_cast<TObjectMeta*>(L);
    return nullptr;
}

// Builds the fixed chain project, group, pose, person. AddChildClass hands back the new level,
// which its parent already owns, so the calls below work on borrowed pointers and only the top
// level is returned. The ids come from QSMeta and end up in saved trees as meta ids;
// TDataObject::SetMeta creates values in the order in which they are added here.
std::unique_ptr<TObjectMeta> CreateSchoolMeta()
{
    using namespace QSMeta;
    auto Projekt = std::make_unique<TObjectMeta>();
    Projekt->Init();
    Projekt->SetID(LevelProjekt);
    Projekt->SetName(QStringLiteral("Projekt"));
    Projekt->SetImageIndex(0);
    // Each % stands for the next id in the name arguments: values "A" and "B" show as "Projekt: A,
    // B". TDataObject::GetName does the filling.
    Projekt->SetNameFormat(QStringLiteral("Projekt: %, %"));
    Projekt->SetNameArg({ValueName, ValueName2});
    Projekt->AddValueMeta(ValueNummer, QStringLiteral("Nummer"), TValueTyp::vtAnsiString, {}, {}, true);
    Projekt->AddValueMeta(ValueName, QStringLiteral("Name 1"));
    Projekt->AddValueMeta(ValueName2, QStringLiteral("Name 2"));
    Projekt->AddValueMeta(ValueStrasse, QStringLiteral("Straße Nr."));
    Projekt->AddValueMeta(ValuePLZ, QStringLiteral("PLZ"));
    Projekt->AddValueMeta(ValueOrt, QStringLiteral("Ort"));
    Projekt->AddValueMeta(ValueTel, QStringLiteral("Tel."));
    Projekt->AddValueMeta(ValueFax, QStringLiteral("Fax."));
    Projekt->AddValueMeta(ValueHandy, QStringLiteral("Handy"));
    Projekt->AddValueMeta(ValueEMail, QStringLiteral("EMail"));
    Projekt->AddPictMeta(PictGebaeude, QStringLiteral("Gebäude"));
    Projekt->AddPictMeta(PictStempel, QStringLiteral("Stempel"));

    TObjectMeta* Gruppe = Projekt->AddChildClass(LevelGruppe, QStringLiteral("Gruppe"), 2);
    Gruppe->SetNameFormat(QStringLiteral("Gruppe: %"));
    Gruppe->SetNameArg({ValueName});
    // Marks the group as the level whose objects keep the list of Quorra sets; OnQuorraLevel reads
    // this flag.
    Gruppe->SetQuorra(true);
    Gruppe->AddValueMeta(ValueName, QStringLiteral("Name"));
    Gruppe->AddValueMeta(ValueJahrgang, QStringLiteral("Jahrgang"));
    Gruppe->AddValueMeta(ValueLehrer, QStringLiteral("Lehrer"));
    Gruppe->AddPictMeta(PictEinblendung, QStringLiteral("Einblendung"));
    Gruppe->AddPictMeta(PictGruppenbild, QStringLiteral("Gruppenbild"));
    Gruppe->AddPictMeta(PictLehrerbild, QStringLiteral("Lehrerbild"));

    TObjectMeta* Pose = Gruppe->AddChildClass(LevelPose, QStringLiteral("Pose"), 2);
    Pose->SetNameFormat(QStringLiteral("Pose: %"));
    Pose->SetNameArg({ValueName});
    Pose->AddValueMeta(ValueName, QStringLiteral("Name"));

    TObjectMeta* Person = Pose->AddChildClass(LevelPerson, QStringLiteral("Person"), 4);
    Person->SetNameFormat(QStringLiteral("Person: %, %"));
    Person->SetNameArg({ValueName, ValuePersonName2});
    Person->AddValueMeta(ValueName, QStringLiteral("Name 1"));
    Person->AddValueMeta(ValuePersonName2, QStringLiteral("Name 2"));
    Person->AddValueMeta(ValueStrasse, QStringLiteral("Straße Nr."));
    Person->AddValueMeta(ValuePLZ, QStringLiteral("PLZ"));
    Person->AddValueMeta(ValueOrt, QStringLiteral("Ort"));
    Person->AddValueMeta(ValueTel, QStringLiteral("Tel."));
    Person->AddValueMeta(ValueHandy, QStringLiteral("Handy"));
    Person->AddValueMeta(ValueEMail, QStringLiteral("EMail"));
    // The format serves both ways: the setter stores a date in it and the display text is written
    // with it.
    Person->AddValueMeta(ValueGebDatum, QStringLiteral("GebDatum"), TValueTyp::vtDateTime,
                         QStringLiteral("dd.mm.yyyy"));
    Person->AddValueMeta(ValueSchuelerID, QStringLiteral("Schüler ID"));
    Person->AddPictMeta(PictBild, QStringLiteral("Bild"));
    Person->AddValueMeta(ValueAnrede, QStringLiteral("Anrede"));
    Person->AddValueMeta(ValueTitel, QStringLiteral("Titel"));
    Person->AddValueMeta(ValueSonstiges, QStringLiteral("Sonstiges"));
    return Projekt;
}

// ============================================================== instances
QString TMetaInstance::GetName() const
{
    // Without a reachable meta the class name and the meta id stand in for a name, so the object
    // can still be told apart.
    if (TMeta* M = GetMeta())
        return M->Name();
    return QStringLiteral("%1 (%2)").arg(ClassName()).arg(FMetaID);
}

// Keeps just the id; the meta itself is looked up through the root when needed. An instance thus
// holds no pointer that could dangle when the levels are rebuilt. A null meta gives id 0.
void TMetaInstance::SetMeta(TMeta* AMeta)
{
    FMetaID = AMeta ? AMeta->ID() : 0;
}

void TMetaInstance::DoInit()
{
    // The meta id is set before Init by whoever creates the instance.
}

void TMetaInstance::DoRead(TQLReader& AReader)
{
    TQSCommon::DoRead(AReader);
    // Reset before the version test, so that a version 0 record does not keep the id of an earlier
    // read.
    FMetaID = 0;
    if (ReadVersion(AReader, 1, "TMetaInstance") >= 1)
        FMetaID = AReader.ReadSmallint();
}

void TMetaInstance::DoWrite(TQLWriter& AWriter) const
{
    TQSCommon::DoWrite(AWriter);
    AWriter.WriteByte(1);
    AWriter.WriteSmallint(FMetaID);
}

void TValue::DoRead(TQLReader& AReader)
{
    TMetaInstance::DoRead(AReader);
    ReadVersion(AReader, 1, "TValue");
}

void TValue::DoWrite(TQLWriter& AWriter) const
{
    TMetaInstance::DoWrite(AWriter);
    AWriter.WriteByte(1);
}

// ============================================================= TDataValue
TDataObject* TDataValue::DataObject() const { return dynamic_cast<TDataObject*>(Parent()); }

// The meta is found in three steps: the owning data object, its level in the root, then the value
// slot with this id. If a step fails the result is nullptr, and the value has no type and no
// format.
TValueMeta* TDataValue::ValueMeta() const
{
    TDataObject* D = DataObject();
    TObjectMeta* Level = D ? D->ObjectMeta() : nullptr;
    return Level ? Level->GetValueByID(FMetaID) : nullptr;
}

// vtNone stands for a value whose meta cannot be reached. Setting a text on such a value clears
// it.
TValueTyp TDataValue::Typ() const
{
    TValueMeta* M = ValueMeta();
    return M ? M->Typ() : TValueTyp::vtNone;
}

// Works through the parent and the meta id, so both have to be set before Init; otherwise the
// value starts out empty.
void TDataValue::DoInit() { InitFrom(ValueMeta()); }

// Takes the default of the meta, or a neutral text by type when there is none: "0" for numbers and
// "Nein" for yes/no. Texts and dates stay empty. SetMeta calls it directly with a meta that the
// root may not know yet.
void TDataValue::InitFrom(const TValueMeta* M)
{
    FData = M ? M->Default() : QString();
    if (FData.isEmpty()) {
        switch (M ? M->Typ() : TValueTyp::vtNone) {
        case TValueTyp::vtInteger:
        case TValueTyp::vtFloat: FData = QStringLiteral("0"); break;
        case TValueTyp::vtBoolean: FData = QStringLiteral("Nein"); break;
        default: break;
        }
    }
}

void TDataValue::DoRead(TQLReader& AReader)
{
    TValue::DoRead(AReader);
    FData.clear();
    if (ReadVersion(AReader, 1, "TDataValue") >= 1)
        FData = AReader.ReadAnsiString();
}

void TDataValue::DoWrite(TQLWriter& AWriter) const
{
    TValue::DoWrite(AWriter);
    AWriter.WriteByte(1);
    AWriter.WriteAnsiString(FData);
}

// The comparison is exact: "ja" or "1" count as no. SetAsBoolean stores the two accepted
// spellings.
bool TDataValue::AsBoolean() const { return FData == QLatin1String("Ja"); }

// The value is kept as text and converted on demand. Blanks around the number are ignored, and a
// text that is no whole number counts as 0 without an error.
int32_t TDataValue::AsInteger() const
{
    int32_t V = 0;
    return TryStrToInt(FData.trimmed(), V) ? V : 0;
}

double TDataValue::AsFloat() const
{
    double V = 0;
    return TryStrToFloat(FData.trimmed(), V) ? V : 0;
}

// 0 means no date. It is returned for an empty text and also for one that cannot be read, so a bad
// entry does not stop the caller.
TDateTime TDataValue::AsDateTime() const
{
    if (FData.isEmpty())
        return 0;
    try {
        return QLib4UtilsStr::TextToDateTime(FData);
    } catch (const Exception&) {
        return 0;
    }
}

// The text for display, built from the stored text by type and format. A format that fails raises
// inside the try and ends as an empty text, so names and searches that run over many values go on.
QString TDataValue::AsAnsiString() const
{
    try {
        TValueMeta* M = ValueMeta();
        const QString Format = M ? M->Format() : QString();
        switch (M ? M->Typ() : TValueTyp::vtNone) {
        case TValueTyp::vtNone: return QString();
        case TValueTyp::vtAnsiString: return FData;
        case TValueTyp::vtInteger:
            return Format.isEmpty() ? IntToStr(AsInteger()) : FormatText(Format, {IntToStr(AsInteger())});
        case TValueTyp::vtFloat: return Format.isEmpty() ? FloatToStr(AsFloat()) : FormatFloatText(Format, AsFloat());
        case TValueTyp::vtDateTime: {
            const TDateTime D = AsDateTime();
            // Written as a negation so that a NaN is caught along with 0 and negative dates; they
            // show as empty.
            if (!(D > 0))
                return QString();
            return Format.isEmpty() ? DateTimeToStr(D) : FormatDateTime(Format, D);
        }
        case TValueTyp::vtBoolean: return AsBoolean() ? QStringLiteral("Ja") : QStringLiteral("Nein");
        }
    } catch (const Exception&) {
    }
    return QString();
}

void TDataValue::SetAsBoolean(bool AValue) { FData = AValue ? QStringLiteral("Ja") : QStringLiteral("Nein"); }

// What is stored is the formatted text and not the bare number, so the format takes part in the
// data. If formatting fails the value is emptied rather than left at its old content.
void TDataValue::SetAsInteger(int32_t AValue)
{
    try {
        TValueMeta* M = ValueMeta();
        const QString Format = M ? M->Format() : QString();
        FData = Format.isEmpty() ? IntToStr(AValue) : FormatText(Format, {IntToStr(AValue)});
    } catch (const Exception&) {
        FData.clear();
    }
}

void TDataValue::SetAsFloat(double AValue)
{
    try {
        TValueMeta* M = ValueMeta();
        const QString Format = M ? M->Format() : QString();
        FData = Format.isEmpty() ? FloatToStr(AValue) : FormatFloatText(Format, AValue);
    } catch (const Exception&) {
        FData.clear();
    }
}

// With the format dd.mm.yyyy the stored text is for example 03.10.2010. Without a format the
// general date and time text is used.
void TDataValue::SetAsDateTime(TDateTime AValue)
{
    try {
        TValueMeta* M = ValueMeta();
        const QString Format = M ? M->Format() : QString();
        FData = Format.isEmpty() ? DateTimeToStr(AValue) : FormatDateTime(Format, AValue);
    } catch (const Exception&) {
        FData.clear();
    }
}

// Brings a typed text into the stored form of its type. For an integer without a format, " 42 "
// becomes "42" and "abc" becomes "0"; text is kept as it is.
void TDataValue::SetAsAnsiString(const QString& AValue)
{
    // Stored first because the integer and float branches read it back through AsInteger and
    // AsFloat.
    FData = AValue;
    try {
        switch (Typ()) {
        case TValueTyp::vtNone: FData.clear(); break;
        case TValueTyp::vtAnsiString: break;
        case TValueTyp::vtInteger: SetAsInteger(AsInteger()); break;
        case TValueTyp::vtFloat: SetAsFloat(AsFloat()); break;
        case TValueTyp::vtDateTime: {
            const TDateTime D = QSCommon::ParseDateText(AValue);
            // A blank text is a normal way to clear a date and gives no warning; only a text that
            // was meant as one does.
            if (D == 0 && !AValue.trimmed().isEmpty())
                qWarning().noquote() << QStringLiteral("Kein Datum in \"%1\", der Wert wird auf 0 gesetzt").arg(AValue);
            SetAsDateTime(D);
            break;
        }
        // Anything but the exact "Ja" is stored as no.
        case TValueTyp::vtBoolean: SetAsBoolean(AValue == QLatin1String("Ja")); break;
        }
    } catch (const Exception&) {
        FData.clear();
    }
}

// ============================================================= TPictValue
TDataObject* TPictValue::DataObject() const { return dynamic_cast<TDataObject*>(Parent()); }

// As ValueMeta does, but in the picture slots of the level.
TPictMeta* TPictValue::PictMeta() const
{
    TDataObject* D = DataObject();
    TObjectMeta* Level = D ? D->ObjectMeta() : nullptr;
    return Level ? Level->GetPictByID(FMetaID) : nullptr;
}

void TPictValue::DoInit()
{
    // Picture id 0 means that no picture is assigned. The order count starts at 1, so a new value
    // counts as one print as soon as something is ordered.
    FPID = 0;
    FOrderCount = 1;
    FProdCollectIDs.clear();
    FOldFlag = false;
}

void TPictValue::DoRead(TQLReader& AReader)
{
    TValue::DoRead(AReader);
    // Resets picture, count, orders and flag, but not the meta id, so it may run after the base
    // part has been read.
    TPictValue::DoInit();
    const uint8_t V = ReadVersion(AReader, 2, "TPictValue");
    if (V >= 1) {
        FPID = AReader.ReadLongint();
        FOrderCount = AReader.ReadLongint();
        ReadIDList(AReader, FProdCollectIDs);
    }
    if (V >= 2)
        FOldFlag = AReader.ReadBoolean();
}

void TPictValue::DoWrite(TQLWriter& AWriter) const
{
    TValue::DoWrite(AWriter);
    AWriter.WriteByte(2);
    AWriter.WriteLongint(FPID);
    AWriter.WriteLongint(FOrderCount);
    WriteIDList(AWriter, FProdCollectIDs);
    AWriter.WriteBoolean(FOldFlag);
}

// The picture is looked up by id on each call and not kept. After a picture is deleted from the
// root, values that still carry its id get nullptr, so callers have to test.
TPict* TPictValue::Pict() const
{
    if (FPID == 0)
        return nullptr;
    TQSCustomRoot* R = Root();
    return R ? R->GetPictByID(FPID) : nullptr;
}

// The flag belongs to the picture and not to this value: values sharing a picture share it, and
// setting it through one changes the answer of the others.
bool TPictValue::LabFreistellen() const
{
    TPict* P = Pict();
    return P && P->LabFreistellen();
}

void TPictValue::SetLabFreistellen(bool AValue)
{
    if (TPict* P = Pict())
        P->SetLabFreistellen(AValue);
}

int32_t TPictValue::GetProdCollectID(int AIndex) const
{
    if (AIndex < 0 || AIndex >= int(FProdCollectIDs.size()))
        throw EListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(AIndex));
    return FProdCollectIDs[size_t(AIndex)];
}

// A bad index throws, while an id the root does not know gives nullptr; an order can outlive the
// product set it names.
const IQSProdCollect* TPictValue::GetProductCollect(int AIndex) const
{
    const int32_t ID = GetProdCollectID(AIndex);
    TQSCustomRoot* R = Root();
    return R ? R->GetProdCollectByID(ID) : nullptr;
}

bool TPictValue::HasProdCollect(int32_t AID) const { return Contains(FProdCollectIDs, AID); }

// Keeps the list free of duplicates and ignores -1. Repeating the call does no harm, which lets
// SetState run over a whole subtree.
void TPictValue::IncludeProdCollect(int32_t AID)
{
    if (AID != -1 && !HasProdCollect(AID))
        FProdCollectIDs.push_back(AID);
}

// Removing an id that is not in the list changes nothing.
void TPictValue::ExcludeProdCollect(int32_t AID)
{
    FProdCollectIDs.erase(std::remove(FProdCollectIDs.begin(), FProdCollectIDs.end(), AID), FProdCollectIDs.end());
}

// Walks the products of the ordered sets and stops at the first one that the predicate accepts.
// Ids without a set in the root are skipped. No order and no root both answer false.
template <typename F>
bool TPictValue::AnyOrderedProduct(F&& APredicate) const
{
    if (FProdCollectIDs.empty())
        return false;
    TQSCustomRoot* R = Root();
    if (!R)
        return false;
    for (int32_t ID : FProdCollectIDs)
        if (const IQSProdCollect* C = R->GetProdCollectByID(ID))
            for (int I = 0, N = C->QSProductCount(); I < N; ++I)
                if (APredicate(C->QSProduct(I)))
                    return true;
    return false;
}

bool TPictValue::IsProductTypAvailable(int32_t AProductTyp) const
{
    return AnyOrderedProduct([AProductTyp](const TQSProductInfo& P) { return P.ProductTyp == AProductTyp; });
}

// One ordered product with an archive duration above 0 is enough.
bool TPictValue::IsArchiv() const
{
    return AnyOrderedProduct([](const TQSProductInfo& P) { return P.ArchivDuration > 0; });
}

// Complains about a missing picture just where orders are taken: on objects whose level is the
// root's product class. Empty picture slots on other levels are allowed.
void TPictValue::Check(QString& AMsg, TQSCommon*& AObj)
{
    TQSCommon::Check(AMsg, AObj);
    TDataObject* D = DataObject();
    TQSCustomRoot* R = Root();
    if (D && R && D->MetaID() == R->ProdClass() && !Pict()) {
        // The object to show is the data object, not this value, since the message asks the user
        // to delete that object or give it a picture.
        AObj = D;
        AMsg = QStringLiteral("Dem Datenelement ist kein Bild zugeordnet.\r\nBitte löschen Sie entweder das "
                              "Datenelement,\r\noder fügen Sie ein Bild ein.");
    }
}

// Tests one product set against this value and returns false with a message at the first product
// that does not fit. Two rules apply: a product with a fixed orientation needs a picture of that
// orientation, and a photo CD may go to at most two poses of a group. It does not ask whether the
// set is ordered here; TDataObject::OrderValidation does that first.
bool TPictValue::OrderValidation(const IQSProdCollect* AProdCollect, bool, QString* AMsg, bool)
{
    if (AMsg)
        AMsg->clear();
    if (!AProdCollect)
        return true;
    TPict* P = Pict();
    for (int I = 0, N = AProdCollect->QSProductCount(); I < N; ++I) {
        const TQSProductInfo Product = AProdCollect->QSProduct(I);
        // Without a picture the orientation is not judged. A picture of 3000x2000 is landscape, so
        // a product that asks for aHoch fails; variable products accept both.
        if (P && (Product.Ausrichtung == TAusrichtung::aHoch || Product.Ausrichtung == TAusrichtung::aQuer) &&
            Product.Ausrichtung != P->GetAusrichtung()) {
            if (AMsg)
                *AMsg = Exception::Fmt(
                    QStringLiteral("Die Ausrichtung des Bildes %.4d (%s) passt nicht zur Ausrichtung des Produkts %s (%s)"),
                    P->ID(), AusrichtungText(P->GetAusrichtung()), Product.ProductText + u' ' + Product.BorderText,
                    AusrichtungText(Product.Ausrichtung));
            return false;
        }
        if (Product.ProductTyp == ProductTyp_FotoCD) {
            // The person's pose, then its group.
            TDataObject* Person = DataObject();
            TDataObject* Pose = Person ? Person->ParentObject() : nullptr;
            TDataObject* Group = Pose ? Pose->ParentObject() : nullptr;
            // Stays 0 when no group can be found above the value, and the rule is then met.
            int Poses = 0;
            if (Group) {
                // Every person of a group would count the group's poses again;
                // within one validation of a tree the count is taken once.
                const auto Key = qMakePair(static_cast<const void*>(Group), Product.ProductID);
                if (GFotoCDPoses && GFotoCDPoses->contains(Key)) {
                    Poses = GFotoCDPoses->value(Key);
                } else {
                    // Counts the poses of the group that have this product ordered anywhere below
                    // them, with the pose of this person among them. Three such poses make the
                    // count 3 and fail the test below.
                    for (int J = 0; J < Group->Count(); ++J)
                        if (Group->GetItems(J)->IsProductAvailable(Product.ProductID))
                            ++Poses;
                    if (GFotoCDPoses)
                        GFotoCDPoses->insert(Key, Poses);
                }
            }
            if (Poses > 2) {
                if (AMsg)
                    *AMsg = QStringLiteral("\"Foto CDs\" dürfen maximal 2 Posen innerhalb einer Gruppe zugewiesen werden.");
                return false;
            }
        }
    }
    return true;
}

// ============================================================ TDataObject
TDataObject::~TDataObject() = default;

// The cast fails for a parent that is no data object, so nullptr marks the top of the data tree
// even though its root lies above.
TDataObject* TDataObject::ParentObject() const { return dynamic_cast<TDataObject*>(Parent()); }

void TDataObject::DoInit()
{
    // The object id is left out because Insert gives it before calling Init.
    FTempSortIndex = 0;
    FQuorraList.clear();
    // The values were initialised when the meta was set.
}

void TDataObject::DoRead(TQLReader& AReader)
{
    TMetaInstance::DoRead(AReader);
    // Everything from an earlier content goes before reading, the id included, so a version 0
    // record leaves an empty object.
    FID = 0;
    FItems.clear();
    FValues.clear();
    FPicts.clear();
    FQuorraList.clear();
    const uint8_t V = ReadVersion(AReader, 2, "TDataObject");
    if (V >= 1) {
        FID = AReader.ReadLongint();
        // Reads the whole subtree, as each child reads its own children in turn.
        ReadOwnedList(AReader, FItems, this);
        ReadOwnedList(AReader, FValues, this);
        ReadOwnedList(AReader, FPicts, this);
    }
    // Version 1 files end before the Quorra list; their groups have no Quorra sets.
    if (V >= 2)
        ReadIDList(AReader, FQuorraList);
}

void TDataObject::DoWrite(TQLWriter& AWriter) const
{
    TMetaInstance::DoWrite(AWriter);
    AWriter.WriteByte(2);
    AWriter.WriteLongint(FID);
    WriteOwnedList(AWriter, FItems);
    WriteOwnedList(AWriter, FValues);
    WriteOwnedList(AWriter, FPicts);
    WriteIDList(AWriter, FQuorraList);
}

// Looked up through the root on each call, so it needs an attached object. A detached one has no
// level, and with it no child level and no name format.
TObjectMeta* TDataObject::ObjectMeta() const
{
    TQSCustomRoot* R = Root();
    return R ? R->GetMetaByID(FMetaID) : nullptr;
}

TObjectMeta* TDataObject::ChildClass() const
{
    TObjectMeta* M = ObjectMeta();
    return M ? M->ChildClass() : nullptr;
}

// -1 for an object that takes no children. MoveTo compares it with the meta id of the moved object
// and so refuses such a destination.
int16_t TDataObject::ChildMetaID() const
{
    TObjectMeta* C = ChildClass();
    return C ? C->ID() : -1;
}

// Fits the object to a level: values and pictures come out in the order of the metas, existing
// ones with a matching id are moved over with their content, and missing ones are created with
// their defaults. What the new level does not know is dropped when the lists are replaced. With
// null or a meta that is no level, both lists end up empty.
void TDataObject::SetMeta(TMeta* AMeta)
{
    TMetaInstance::SetMeta(AMeta);
    auto* Level = dynamic_cast<TObjectMeta*>(AMeta);
    std::vector<std::unique_ptr<TDataValue>> Values;
    std::vector<std::unique_ptr<TPictValue>> Picts;
    if (Level) {
        for (int I = 0; I < Level->ValueCount(); ++I) {
            TValueMeta* VM = Level->GetValue(I);
            // Values already taken over leave a null pointer in the old list, which is why the
            // search tests V before using it.
            auto It = std::find_if(FValues.begin(), FValues.end(),
                                   [VM](const auto& V) { return V && V->MetaID() == VM->ID(); });
            if (It != FValues.end()) {
                Values.push_back(std::move(*It));
            } else {
                auto V = std::make_unique<TDataValue>();
                // Parent and meta id come first, as Init looks up the meta through them.
                V->SetParent(this);
                V->SetMeta(VM);
                V->Init();
                // The level may not be reachable through the root yet (an
                // object being built before it is attached): the default
                // comes from the meta in hand.
                V->InitFrom(VM);
                Values.push_back(std::move(V));
            }
        }
        for (int I = 0; I < Level->PictCount(); ++I) {
            TPictMeta* PM = Level->GetPict(I);
            // Pictures are matched in the same way, so an assigned picture and its orders survive
            // a change of level when the slot id stays.
            auto It = std::find_if(FPicts.begin(), FPicts.end(),
                                   [PM](const auto& P) { return P && P->MetaID() == PM->ID(); });
            if (It != FPicts.end()) {
                Picts.push_back(std::move(*It));
            } else {
                auto P = std::make_unique<TPictValue>();
                P->SetParent(this);
                P->SetMeta(PM);
                P->Init();
                Picts.push_back(std::move(P));
            }
        }
    }
    FValues = std::move(Values);
    FPicts = std::move(Picts);
}

// Creates a child of the next level at AIndex, where Count() itself is allowed and appends. On the
// lowest level there is nothing to create and the result is nullptr. The new object belongs to
// this one.
TDataObject* TDataObject::Insert(int AIndex)
{
    TObjectMeta* Child = ChildClass();
    if (!Child)
        return nullptr;
    if (AIndex < 0 || AIndex > Count())
        throw EListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(AIndex));
    auto Obj = std::make_unique<TDataObject>();
    Obj->SetParent(this);
    // The root needs no test: a child level has been found above, and that is possible just
    // through a root.
    Obj->FID = Root()->NewObjectID();
    // Runs after SetParent so that the new values can climb to the root, and before Init, which
    // relies on the values being there.
    Obj->SetMeta(Child);
    Obj->Init();
    TDataObject* Result = Obj.get();
    FItems.insert(FItems.begin() + AIndex, std::move(Obj));
    return Result;
}

// Takes the object and its subtree out. The pictures they used remain in the root's list;
// DeleteWithPict removes those that nobody else uses.
void TDataObject::Delete(int AIndex)
{
    ByIndex(FItems, AIndex);
    FItems.erase(FItems.begin() + AIndex);
}

// Empties children, values and pictures, but leaves the id, the meta id and the Quorra list.
void TDataObject::Clear()
{
    FItems.clear();
    FValues.clear();
    FPicts.clear();
}

// Adds up, by picture id, how many picture values in this subtree refer to it. Empty slots count
// under id 0, which no deletion acts on because they have no picture.
void TDataObject::CountRefs(QHash<int32_t, int>& ARefs) const
{
    for (const auto& P : FPicts)
        ++ARefs[P->PID()];
    for (const auto& C : FItems)
        C->CountRefs(ARefs);
}

// Takes back the references of this object alone. Its children have released theirs by the time it
// is called.
void TDataObject::ReleaseRefs(QHash<int32_t, int>& ARefs) const
{
    for (const auto& P : FPicts)
        --ARefs[P->PID()];
}

// Deleting descendant by descendant and counting a picture's references in
// the whole tree each time is quadratic; the counts are taken once and kept
// up to date as objects go, which gives the same decisions.
void TDataObject::DeleteWithPictCounted(QHash<int32_t, int>& ARefs)
{
    // A child first clears its own subtree and deletes the pictures that it alone uses, then gives
    // back its references and goes. For a picture used by two children the count is 2 when the
    // last child is handled, so it stays; the count drops to 1, and the other child deletes it.
    while (!FItems.empty()) {
        TDataObject* Child = FItems.back().get();
        Child->DeleteWithPictCounted(ARefs);
        Child->ReleaseRefs(ARefs);
        FItems.pop_back();
    }
    TQSCustomRoot* R = Root();
    for (const auto& PV : FPicts) {
        // More than one reference means that another value still needs the picture.
        if (ARefs.value(PV->PID()) > 1)
            continue;
        if (TPict* P = PV->Pict(); P && R)
            R->DeletePict(P);
    }
}

// Removes the subtree below this object and the pictures nobody else uses. The counting starts at
// the top object, so a picture also used in another branch is seen and kept. The object itself
// stays in its parent's list; removing it is left to the caller.
void TDataObject::DeleteWithPict()
{
    QHash<int32_t, int> Refs;
    TopObject()->CountRefs(Refs);
    DeleteWithPictCounted(Refs);
}

// Compares addresses, not ids or names. -1 when the object is not a direct child.
int TDataObject::IndexOf(const TDataObject* AObject) const
{
    for (size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I].get() == AObject)
            return int(I);
    return -1;
}

void TDataObject::Exchange(int AIndex1, int AIndex2)
{
    // Both positions are tested before anything is swapped, so a bad index leaves the order as it
    // was.
    ByIndex(FItems, AIndex1);
    ByIndex(FItems, AIndex2);
    std::swap(FItems[size_t(AIndex1)], FItems[size_t(AIndex2)]);
}

TDataObject* TDataObject::GetItems(int AIndex) const { return ByIndex(FItems, AIndex); }

// Moves this object with its subtree and returns false when the place does not suit. amAdd,
// amAddFirst and amInsert put it beside ADestination, which must be of the same level; the two
// child modes put it below ADestination, whose child level must match. Every refusal comes before
// the object is taken out, so a failed move leaves the tree unchanged.
bool TDataObject::MoveTo(TDataObject* ADestination, TObjectAttachMode AMode)
{
    TDataObject* Source = ParentObject();
    if (!Source || !ADestination)
        return false;
    TDataObject* Target = nullptr;
    int At = 0;
    switch (AMode) {
    case TObjectAttachMode::amAdd:
    case TObjectAttachMode::amAddFirst:
    case TObjectAttachMode::amInsert:
        if (ADestination->MetaID() != FMetaID)
            return false;
        Target = ADestination->ParentObject();
        if (!Target)
            return false;
        if (AMode == TObjectAttachMode::amAdd)
            At = Target->Count();
        else if (AMode == TObjectAttachMode::amInsert) {
            At = Target->IndexOf(ADestination);
            // Taking the object out moves later siblings up by one. In A B C D, putting A before C
            // finds C at 2, and after the removal C is at 1, so the result is B A C D.
            if (Source == Target && Source->IndexOf(this) < At)
                --At;
        }
        break;
    case TObjectAttachMode::amAddChild:
    case TObjectAttachMode::amAddChildFirst:
        if (ADestination->ChildMetaID() != FMetaID)
            return false;
        Target = ADestination;
        // When the object is already a child of the target, this count includes it and is one too
        // high after the removal; the clamp below corrects that.
        At = AMode == TObjectAttachMode::amAddChild ? Target->Count() : 0;
        break;
    default:
        return false;   // an unknown mode moves nothing
    }
    // Never into its own subtree: the object would own itself.
    for (TDataObject* A = Target; A; A = A->ParentObject())
        if (A == this)
            return false;
    const int From = Source->IndexOf(this);
    // Ownership is taken over before the erase, which would otherwise destroy the object whose
    // method is running.
    std::unique_ptr<TDataObject> Self = std::move(Source->FItems[size_t(From)]);
    Source->FItems.erase(Source->FItems.begin() + From);
    // The count taken above still had this object in it, so the end has to be found again.
    if (AMode == TObjectAttachMode::amAdd && Source == Target)
        At = Target->Count();
    At = std::clamp(At, 0, Target->Count());
    Target->FItems.insert(Target->FItems.begin() + At, std::move(Self));
    // The parent must follow the new owner, as the root, the level and the path are found through
    // it.
    SetParent(Target);
    return true;
}

// A linear search among the siblings; -1 for the top object, which has none.
int TDataObject::Index() const
{
    TDataObject* P = ParentObject();
    return P ? P->IndexOf(this) : -1;
}

bool TDataObject::First() const
{
    return Index() == 0;
}

// Reads the end of the parent's list directly instead of searching for the index. The top object
// is neither first nor last.
bool TDataObject::Last() const
{
    TDataObject* P = ParentObject();
    return P && !P->FItems.empty() && P->FItems.back().get() == this;
}

// nullptr at the end of the siblings and for the top object; it does not go on into the next
// parent.
TDataObject* TDataObject::Next() const
{
    TDataObject* P = ParentObject();
    const int I = Index();
    return P && I >= 0 && I + 1 < P->Count() ? P->FItems[size_t(I + 1)].get() : nullptr;
}

TDataObject* TDataObject::Prev() const
{
    TDataObject* P = ParentObject();
    const int I = Index();
    return P && I > 0 ? P->FItems[size_t(I - 1)].get() : nullptr;
}

// Climbs to the last data object below the root and returns this object when it has no data
// parent. A detached subtree therefore has its own top.
TDataObject* TDataObject::TopObject() const
{
    const TDataObject* T = this;
    while (TDataObject* P = T->ParentObject())
        T = P;
    return const_cast<TDataObject*>(T);
}

// ------------------------------------------------------- names, look-ups
QString TDataObject::GetName() const
{
    // Fills the name format of the level by copying it character by character and putting the
    // display text of the next argument in place of each %.
    TObjectMeta* Level = ObjectMeta();
    if (!Level)
        return TMetaInstance::GetName();
    const QString& Format = Level->NameFormat();
    const std::vector<int16_t>& Args = Level->NameArg();
    QString Result;
    size_t Arg = 0;
    for (QChar C : Format) {
        if (C != u'%') {
            Result += C;
            continue;
        }
        if (Arg < Args.size())
            if (TDataValue* V = GetValueByID(Args[Arg]))
                Result += V->AsAnsiString();
        // Counted even if the value is missing, so later placeholders keep their own argument:
        // with an empty first name "Person: %, %" becomes "Person: , B".
        ++Arg;
    }
    return Result;
}

// The bare text of the name value, without the format. Poses are matched with Quorra products by
// this text.
QString TDataObject::ShortName() const { return GetValueTextByID(QSMeta::ValueName); }

void TDataObject::SetShortName(const QString& AValue)
{
    if (TDataValue* V = GetValueByID(QSMeta::ValueName))
        V->SetAsAnsiString(AValue);
}

// Built from the top down with a backslash before each name, so the path starts with one. It uses
// the full names; ShortPath does the same with the bare name values.
QString TDataObject::Path() const
{
    TDataObject* P = ParentObject();
    return (P ? P->Path() : QString()) + u'\\' + GetName();
}

QString TDataObject::ShortPath() const
{
    TDataObject* P = ParentObject();
    return (P ? P->ShortPath() : QString()) + u'\\' + ShortName();
}

TDataValue* TDataObject::GetValueByID(int16_t AID) const { return ByMetaID(FValues, AID); }
TPictValue* TDataObject::GetPictByID(int16_t AID) const { return ByMetaID(FPicts, AID); }
TDataValue* TDataObject::GetValue(int AIndex) const { return ByIndex(FValues, AIndex); }
TPictValue* TDataObject::GetPict(int AIndex) const { return ByIndex(FPicts, AIndex); }

// An unknown id gives an empty text, the same answer as an empty value.
QString TDataObject::GetValueTextByID(int16_t AID) const
{
    TDataValue* V = GetValueByID(AID);
    return V ? V->AsAnsiString() : QString();
}

// Looks at direct children only and compares the display text exactly, so a date has to be given
// in its format.
TDataObject* TDataObject::FindBy(int16_t AID, const QString& AValue) const
{
    for (const auto& C : FItems)
        if (TDataValue* V = C->GetValueByID(AID); V && V->AsAnsiString() == AValue)
            return C.get();
    return nullptr;
}

// Unlike FindBy this ignores letter case; ValidateQuorra depends on that to match the pose names
// of a product set.
TDataObject* TDataObject::FindByShortName(const QString& AName) const
{
    for (const auto& C : FItems)
        if (C->ShortName().compare(AName, Qt::CaseInsensitive) == 0)
            return C.get();
    return nullptr;
}

// Depth first, with this object before its children. Returns the object that holds the picture,
// and the first one when several do.
TDataObject* TDataObject::FindChild(int32_t APID)
{
    for (const auto& P : FPicts)
        if (P->PID() == APID)
            return this;
    for (const auto& C : FItems)
        if (TDataObject* Found = C->FindChild(APID))
            return Found;
    return nullptr;
}

// The same walk as FindChild, but it returns the picture value itself.
TPictValue* TDataObject::FindPict(int32_t APID) const
{
    for (const auto& P : FPicts)
        if (P->PID() == APID)
            return P.get();
    for (const auto& C : FItems)
        if (TPictValue* Found = C->FindPict(APID))
            return Found;
    return nullptr;
}

TDataObject* TDataObject::FindWithProductTyp(int32_t AProductTyp)
{
    TQSCustomRoot* R = Root();
    // Asks without the assertion, so an object on the order level that lacks the order slot counts
    // as having no orders and the search goes on.
    if (R && IsOrderLevel(R))
        if (TPictValue* PV = OrderPictValue(R, false); PV && PV->IsProductTypAvailable(AProductTyp))
            return this;
    for (const auto& C : FItems)
        if (TDataObject* Found = C->FindWithProductTyp(AProductTyp))
            return Found;
    return nullptr;
}

// Walks the whole subtree on each call. DeleteWithPict takes its counts in one go instead of
// calling this for every picture.
int TDataObject::GetRefCount(int32_t APID) const
{
    int N = 0;
    for (const auto& P : FPicts)
        if (P->PID() == APID)
            ++N;
    for (const auto& C : FItems)
        N += C->GetRefCount(APID);
    return N;
}

// Counts filled slots and not distinct pictures: one picture in two slots counts twice. The id
// alone decides, without a look at the root's list. ValidateQuorra compares poses by this sum.
int TDataObject::PictSum() const
{
    int N = 0;
    for (const auto& P : FPicts)
        if (P->PID() > 0)
            ++N;
    for (const auto& C : FItems)
        N += C->PictSum();
    return N;
}

// In contrast to PictSum the picture itself is needed here, so slots whose picture is gone do not
// count.
int TDataObject::BarcodeIDSum() const
{
    int N = 0;
    for (const auto& P : FPicts)
        if (TPict* Pict = P->Pict(); Pict && !Pict->BarcodeID().isEmpty())
            ++N;
    for (const auto& C : FItems)
        N += C->BarcodeIDSum();
    return N;
}

// Searches this object's own pictures and values, not its children. An empty search text matches
// as soon as there is a picture or a value to look at.
bool TDataObject::Contained(const QString& ASearchText) const
{
    for (const auto& P : FPicts) {
        TPict* Pict = P->Pict();
        if (!Pict)
            continue;
        // Picture numbers are padded to four digits as they are in the messages: picture 7 is
        // "0007" and is found by "007".
        if (QString::asprintf("%.4d", Pict->ID()).contains(ASearchText, Qt::CaseInsensitive) ||
            Pict->BarcodeID().contains(ASearchText, Qt::CaseInsensitive) ||
            Pict->OriginalFileName().contains(ASearchText, Qt::CaseInsensitive))
            return true;
    }
    for (const auto& V : FValues)
        if (V->AsAnsiString().contains(ASearchText, Qt::CaseInsensitive))
            return true;
    return false;
}

// Visits the direct children until the method sets Stop. The size is read again in each round, so
// children appended by the method are visited as well.
void TDataObject::IterateDataObject(const TIterateMethod& AMethod)
{
    bool Stop = false;
    for (size_t I = 0; I < FItems.size() && !Stop; ++I)
        AMethod(FItems[I].get(), Stop);
}

// ------------------------------------------------- order and Quorra state
bool TDataObject::IsOrderLevel(const TQSCustomRoot* ARoot) const
{
    // False without a root, so callers may pass the result of Root() untested.
    return ARoot && FMetaID == ARoot->ProdClass();
}

// The picture value that carries the orders. With AAssert a missing one throws, for callers that
// must read or change it; without, the caller gets nullptr and treats it as no order. ARoot must
// not be null.
TPictValue* TDataObject::OrderPictValue(const TQSCustomRoot* ARoot, bool AAssert) const
{
    TPictValue* PV = GetPictByID(ARoot->ProdValue());
    if (AAssert)
        QS_ASSERT(PV);
    return PV;
}

bool TDataObject::OnQuorraLevel() const
{
    TObjectMeta* M = ObjectMeta();
    return M && M->Quorra();
}

// Joins the states of the children and stops as soon as the result is mixed. Children that answer
// os_None have no say: checked and none gives checked. Without children the result is os_None.
template <typename F>
TOrderState TDataObject::Combine(F&& AChildState) const
{
    bool Checked = false, Unchecked = false;
    for (const auto& C : FItems) {
        switch (AChildState(C.get())) {
        case TOrderState::os_Grayed: return TOrderState::os_Grayed;
        case TOrderState::os_Checked: Checked = true; break;
        case TOrderState::os_Unchecked: Unchecked = true; break;
        default: break;
        }
        if (Checked && Unchecked)
            return TOrderState::os_Grayed;
    }
    return CombineStates(Checked, Unchecked);
}

// On the order level the state is whether the set is in the order list, and that is never mixed.
// Objects above combine their children, which yields the three-state mark of a tree view. A root
// without an order slot has no states at all.
TOrderState TDataObject::GetState(int32_t AProdCollectID) const
{
    TQSCustomRoot* R = Root();
    if (!R || R->ProdValue() == 0)
        return TOrderState::os_None;
    if (IsOrderLevel(R))
        return OrderPictValue(R, true)->HasProdCollect(AProdCollectID) ? TOrderState::os_Checked
                                                                       : TOrderState::os_Unchecked;
    return Combine([AProdCollectID](const TDataObject* C) { return C->GetState(AProdCollectID); });
}

// Passes the state down to the order level below this object. Only os_Checked orders the set; any
// other value, the mixed one included, removes it.
void TDataObject::SetState(int32_t AProdCollectID, TOrderState AValue)
{
    TQSCustomRoot* R = Root();
    if (!R || R->ProdValue() == 0)
        return;
    if (IsOrderLevel(R)) {
        TPictValue* PV = OrderPictValue(R, true);
        if (AValue == TOrderState::os_Checked)
            PV->IncludeProdCollect(AProdCollectID);
        else
            PV->ExcludeProdCollect(AProdCollectID);
        return;
    }
    for (const auto& C : FItems)
        C->SetState(AProdCollectID, AValue);
}

// Same scheme as GetState, but the flag is read from the picture, so two persons sharing a picture
// show the same state.
TOrderState TDataObject::LabFreistellen() const
{
    TQSCustomRoot* R = Root();
    if (!R || R->ProdValue() == 0)
        return TOrderState::os_None;
    if (IsOrderLevel(R))
        return OrderPictValue(R, true)->LabFreistellen() ? TOrderState::os_Checked : TOrderState::os_Unchecked;
    return Combine([](const TDataObject* C) { return C->LabFreistellen(); });
}

void TDataObject::SetLabFreistellen(TOrderState AValue)
{
    TQSCustomRoot* R = Root();
    if (!R || R->ProdValue() == 0)
        return;
    if (IsOrderLevel(R)) {
        // A mixed state clears the flag. Where no picture is assigned there is nothing to set.
        OrderPictValue(R, true)->SetLabFreistellen(AValue == TOrderState::os_Checked);
        return;
    }
    for (const auto& C : FItems)
        C->SetLabFreistellen(AValue);
}

// A set offers something for a pose when one of its products names it, in any letter case.
// Products without a pose name match nothing, not even a pose without a name.
bool TDataObject::QuorraOffers(const IQSProdCollect* ACollect, const QString& APoseName) const
{
    if (!ACollect)
        return false;
    for (int I = 0, N = ACollect->QSProductCount(); I < N; ++I) {
        const QString Pose = ACollect->QSProduct(I).QuorraPose;
        if (!Pose.isEmpty() && Pose.compare(APoseName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TOrderState TDataObject::GetQuorraState(int32_t AProdCollectID) const
{
    // The top object has no list of its own and sums up its children.
    if (!ParentObject())
        return Combine([AProdCollectID](const TDataObject* C) { return C->GetQuorraState(AProdCollectID); });
    if (OnQuorraLevel())
        return Contains(FQuorraList, AProdCollectID) ? TOrderState::os_Checked : TOrderState::os_Unchecked;
    // Below the Quorra level: the pose (the object just below the group)
    // must be offered by the group's set.
    const TDataObject* Visited = this;
    // Visited stays one step behind A. From a person the first step looks at the pose with Visited
    // at the person; in the next A is the group and Visited the pose, whose name is then compared.
    for (const TDataObject* A = ParentObject(); A; Visited = A, A = A->ParentObject()) {
        if (!A->OnQuorraLevel())
            continue;
        TQSCustomRoot* R = Root();
        if (Contains(A->FQuorraList, AProdCollectID) && R &&
            QuorraOffers(R->GetQuorraProdCollectByID(AProdCollectID), Visited->ShortName()))
            return TOrderState::os_Checked;
        return TOrderState::os_Unchecked;
    }
    // No Quorra level lies above, so nothing can be checked.
    return TOrderState::os_Unchecked;
}

// Changes the list of this object alone and does not pass anything down; objects below derive
// their state from it. A mixed value leaves the list as it is, and an id is not entered twice.
void TDataObject::SetQuorraState(int32_t AProdCollectID, TOrderState AValue)
{
    const bool Held = Contains(FQuorraList, AProdCollectID);
    if (AValue == TOrderState::os_Unchecked && Held)
        FQuorraList.erase(std::remove(FQuorraList.begin(), FQuorraList.end(), AProdCollectID), FQuorraList.end());
    else if (AValue == TOrderState::os_Checked && !Held)
        FQuorraList.push_back(AProdCollectID);
}

QString TDataObject::QuorraListText() const
{
    TQSCustomRoot* R = Root();
    QStringList Parts;
    for (int32_t ID : FQuorraList) {
        const IQSProdCollect* C = R ? R->GetQuorraProdCollectByID(ID) : nullptr;
        // A set the root no longer knows appears as its id with nothing after the colon.
        Parts << QStringLiteral("%1:%2").arg(ID).arg(C ? C->QSCollectName() : QString());
    }
    return Parts.join(QStringLiteral(", "));
}

// Adds up the order counts on the order level, or one for each object in single mode. It does not
// ask whether a product is ordered there; the overload with a set id does.
int TDataObject::GetProductCount(bool ASingleMode) const
{
    TQSCustomRoot* R = Root();
    if (!R || R->ProdValue() == 0)
        return 0;
    if (IsOrderLevel(R)) {
        TPictValue* PV = OrderPictValue(R, false);
        return PV ? (ASingleMode ? 1 : PV->OrderCount()) : 0;
    }
    int N = 0;
    for (const auto& C : FItems)
        N += C->GetProductCount(ASingleMode);
    return N;
}

int TDataObject::GetProductCount(int32_t AProdCollectID, bool ASingleMode) const
{
    TQSCustomRoot* R = Root();
    if (!R || R->ProdValue() == 0)
        return 0;
    if (IsOrderLevel(R)) {
        TPictValue* PV = OrderPictValue(R, false);
        if (!PV || !PV->HasProdCollect(AProdCollectID))
            return 0;
        // A picture in the bcsBarcode state is not printed for the order, so it adds nothing even
        // if the set is ticked.
        if (TPict* P = PV->Pict(); P && P->BarcodeState() == TBarcodeState::bcsBarcode)
            return 0;
        return ASingleMode ? 1 : PV->OrderCount();
    }
    int N = 0;
    for (const auto& C : FItems)
        N += C->GetProductCount(AProdCollectID, ASingleMode);
    return N;
}

// Answers for many sets in one walk what would otherwise take a walk for each: the number of
// prints, the number of pictures and the first fault. The result has an entry for each given set
// in the same order, including null ones, which keep their initial values. Without a root or an
// order slot all entries stay so.
std::vector<TDataObject::TOrderTally> TDataObject::TallyOrders(const std::vector<const IQSProdCollect*>& ACollects,
                                                                const std::vector<bool>& AValidate,
                                                                bool ALaborMode) const
{
    std::vector<TOrderTally> Tallies(ACollects.size());
    TQSCustomRoot* R = Root();
    if (!R || R->ProdValue() == 0)
        return Tallies;
    // A compilation's product infos are built with their texts on every
    // call; thousands of persons ask the same ones, so they are read once.
    class TSnapshot final : public IQSProdCollect {
    public:
        explicit TSnapshot(const IQSProdCollect& ASource)
            : FID(ASource.QSCollectID())
            , FName(ASource.QSCollectName())
        {
            for (int I = 0, N = ASource.QSProductCount(); I < N; ++I)
                FProducts.push_back(ASource.QSProduct(I));
        }
        int32_t QSCollectID() const override { return FID; }
        QString QSCollectName() const override { return FName; }
        int QSProductCount() const override { return int(FProducts.size()); }
        TQSProductInfo QSProduct(int AIndex) const override { return FProducts.at(size_t(AIndex)); }

    private:
        int32_t FID;
        QString FName;
        std::vector<TQSProductInfo> FProducts;
    };
    std::vector<std::unique_ptr<TSnapshot>> Snapshots;
    std::vector<const IQSProdCollect*> Collects;
    for (size_t K = 0; K < ACollects.size(); ++K) {
        // A list shorter than the sets means that the remaining ones are validated.
        const bool Validate = K >= AValidate.size() || AValidate[K];
        // Copying pays off for sets that are validated, since that reads their products again for
        // each person. The others are just asked for their id.
        if (ACollects[K] && Validate) {
            Snapshots.push_back(std::make_unique<TSnapshot>(*ACollects[K]));
            Collects.push_back(Snapshots.back().get());
        } else {
            // Null entries are passed on too: position K has to mean the same set in ACollects,
            // AValidate and the tallies.
            Collects.push_back(ACollects[K]);
        }
    }
    // One pass for all compilations: the photo-CD pose counts it keeps depend
    // on the tree only.
    TValidationPass Pass;
    TallyOrdersBelow(R, Collects, AValidate, ALaborMode, Tallies);
    return Tallies;
}

void TDataObject::TallyOrdersBelow(const TQSCustomRoot* ARoot, const std::vector<const IQSProdCollect*>& ACollects,
                                   const std::vector<bool>& AValidate, bool ALaborMode,
                                   std::vector<TOrderTally>& ATallies) const
{
    // Goes down until it meets the order level and stops there; what lies below such an object is
    // not visited.
    if (!IsOrderLevel(ARoot)) {
        for (const auto& C : FItems)
            C->TallyOrdersBelow(ARoot, ACollects, AValidate, ALaborMode, ATallies);
        return;
    }
    TPictValue* PV = OrderPictValue(ARoot, false);
    if (!PV || PV->ProdCollectCount() == 0)
        return;
    // Whether the picture counts is the same for all sets, so it is found out at the first ordered
    // one. An object with none of the asked sets costs no picture look-up.
    std::optional<bool> Counted;
    for (size_t K = 0; K < ACollects.size(); ++K) {
        const IQSProdCollect* C = ACollects[K];
        if (!C || !PV->HasProdCollect(C->QSCollectID()))
            continue;
        TOrderTally& T = ATallies[K];
        if (!Counted) {
            TPict* P = PV->Pict();
            Counted = !(P && P->BarcodeState() == TBarcodeState::bcsBarcode);
        }
        // The barcode state holds back the counts alone; the validation below still runs. Three
        // persons with order counts 1, 2 and 1 give 4 prints and 3 pictures.
        if (*Counted) {
            T.Prints += PV->OrderCount();
            ++T.Pictures;
        }
        // The first fault in tree order is the one a walk of its own reports.
        if (T.Valid && (K >= AValidate.size() || AValidate[K]))
            T.Valid = PV->OrderValidation(C, false, &T.Msg, ALaborMode);
    }
}

// Looks at the order slot of objects on the order level and then at the children. Testing the
// order count first avoids the climb to the root for slots without orders. The predicate may be
// called several times for the same product.
template <typename F>
bool TDataObject::AnyOrderedProductBelow(F&& APredicate) const
{
    for (const auto& PV : FPicts)
        if (PV->ProdCollectCount() > 0) {
            TQSCustomRoot* R = Root();
            if (IsOrderLevel(R) && PV->MetaID() == R->ProdValue())
                for (int I = 0; I < PV->ProdCollectCount(); ++I)
                    if (const IQSProdCollect* C = PV->GetProductCollect(I))
                        for (int J = 0, N = C->QSProductCount(); J < N; ++J)
                            if (APredicate(C->QSProduct(J)))
                                return true;
        }
    for (const auto& C : FItems)
        if (C->AnyOrderedProductBelow(APredicate))
            return true;
    return false;
}

// The photo CD rule in TPictValue::OrderValidation calls this for each pose of a group.
bool TDataObject::IsProductAvailable(int32_t AProductID) const
{
    return AnyOrderedProductBelow([AProductID](const TQSProductInfo& P) { return P.ProductID == AProductID; });
}

// Product and border must match on the same product entry; one entry with the product and another
// with the border are not enough.
bool TDataObject::IsProductAvailable(int32_t AProductID, int32_t ABorderID) const
{
    return AnyOrderedProductBelow([AProductID, ABorderID](const TQSProductInfo& P) {
        return P.ProductID == AProductID && P.BorderID == ABorderID;
    });
}

// True when anything is ordered in this subtree. It needs no product data, so an ordered id counts
// even if the root no longer has the set.
bool TDataObject::IsProductAvailable() const
{
    TQSCustomRoot* R = Root();
    if (!R || R->ProdValue() == 0)
        return false;
    if (IsOrderLevel(R)) {
        TPictValue* PV = OrderPictValue(R, false);
        return PV && PV->ProdCollectCount() > 0;
    }
    for (const auto& C : FItems)
        if (C->IsProductAvailable())
            return true;
    // A pose without ordered persons still orders when its group's Quorra
    // set offers a product for it.
    if (FMetaID == QSMeta::LevelPose && R->IsQuorraAvailable())
        if (TDataObject* Group = ParentObject())
            return Group->IsQuorraProductAvailable(ShortName());
    return false;
}

bool TDataObject::IsProductTypAvailable(int32_t AProductTyp) const
{
    // Takes in every picture slot on any level, whereas the test by product id keeps to the order
    // slot.
    for (const auto& PV : FPicts)
        if (PV->IsProductTypAvailable(AProductTyp))
            return true;
    for (const auto& C : FItems)
        if (C->IsProductTypAvailable(AProductTyp))
            return true;
    return false;
}

// On the Quorra level the sets of the group decide and the search ends there, also when the answer
// is no. Levels above ask their children.
bool TDataObject::IsQuorraProductAvailable(int32_t AProductID) const
{
    if (OnQuorraLevel()) {
        TQSCustomRoot* R = Root();
        for (int32_t ID : FQuorraList)
            if (const IQSProdCollect* C = R ? R->GetQuorraProdCollectByID(ID) : nullptr)
                for (int J = 0, N = C->QSProductCount(); J < N; ++J)
                    if (C->QSProduct(J).ProductID == AProductID)
                        return true;
        return false;
    }
    for (const auto& C : FItems)
        if (C->IsQuorraProductAvailable(AProductID))
            return true;
    return false;
}

bool TDataObject::IsQuorraProductAvailable() const
{
    if (OnQuorraLevel())
        return !FQuorraList.empty();
    for (const auto& C : FItems)
        if (C->IsProductAvailable())
            return true;
    return false;
}

// Meant to be called on the group itself: on any other level the answer is false without a search.
// IsProductAvailable calls it on the parent of a pose.
bool TDataObject::IsQuorraProductAvailable(const QString& APoseName) const
{
    if (!OnQuorraLevel())
        return false;
    TQSCustomRoot* R = Root();
    for (int32_t ID : FQuorraList)
        if (R && QuorraOffers(R->GetQuorraProdCollectByID(ID), APoseName))
            return true;
    return false;
}

// Narrows the question to one set, which the group must also have ticked.
bool TDataObject::IsQuorraProductAvailable(int32_t AProdCollectID, const QString& APoseName) const
{
    if (!OnQuorraLevel() || !Contains(FQuorraList, AProdCollectID))
        return false;
    TQSCustomRoot* R = Root();
    return R && QuorraOffers(R->GetQuorraProdCollectByID(AProdCollectID), APoseName);
}

bool TDataObject::IsGruppenbild() const
{
    TQSCustomRoot* R = Root();
    if (!IsOrderLevel(R))
        return false;
    // The name is that of the parent, so a person counts as a group picture when its pose is
    // called for example "Gruppenbild 2".
    TDataObject* P = ParentObject();
    return P && P->GetValueTextByID(QSMeta::ValueName).contains(QLatin1String("Gruppenbild"), Qt::CaseInsensitive);
}

bool TDataObject::IsPureBarcode(bool AInclGruppenbild) const
{
    QString Name = ShortName();
    // The prefix is cut off before the names are compared: "[Color] Gruppenbild" is treated like
    // "Gruppenbild".
    for (const char* Prefix : {"[Color] ", "[Braunton] ", "[SchwarzWeiß] "}) {
        const QString P = QString::fromUtf8(Prefix);
        if (Name.startsWith(P, Qt::CaseInsensitive))
            Name = Name.mid(P.size());
    }
    // Poses with group pictures pass without a look at their barcodes unless the caller asks for
    // them; the names must match exactly here.
    if (!AInclGruppenbild)
        for (const char* Special : {"Gruppenbild", "Gruppenbild 2", "Gruppenbild 3", "Klassenspiegel"})
            if (Name == QLatin1String(Special))
                return true;
    // One picture without a barcode id spoils the result. Slots without a picture do not, so an
    // empty subtree counts as pure.
    for (const auto& PV : FPicts)
        if (TPict* P = PV->Pict(); P && P->BarcodeID().isEmpty())
            return false;
    for (const auto& C : FItems)
        if (!C->IsPureBarcode(AInclGruppenbild))
            return false;
    return true;
}

// AIDs lists the sets that may stay; orders for any other set are removed below this object.
void TDataObject::ResetProductIDs(const std::vector<int32_t>& AIDs)
{
    TQSCustomRoot* R = Root();
    if (!R || R->ProdValue() == 0)
        return;
    if (IsOrderLevel(R)) {
        TPictValue* PV = OrderPictValue(R, true);
        // From the back, so that removing an entry does not shift those still to be visited.
        for (int I = PV->ProdCollectCount() - 1; I >= 0; --I)
            if (const int32_t ID = PV->GetProdCollectID(I); !Contains(AIDs, ID))
                PV->ExcludeProdCollect(ID);
        return;
    }
    for (const auto& C : FItems)
        C->ResetProductIDs(AIDs);
}

// Depth first: own values, own pictures, then the children, ending at the first finding. As each
// call clears the outputs first, going on would erase the finding.
void TDataObject::Check(QString& AMsg, TQSCommon*& AObj)
{
    TQSCommon::Check(AMsg, AObj);
    for (const auto& V : FValues) {
        V->Check(AMsg, AObj);
        // Either output counts as a finding, so a check may give a message without an object or
        // the other way round.
        if (AObj || !AMsg.isEmpty())
            return;
    }
    for (const auto& P : FPicts) {
        P->Check(AMsg, AObj);
        if (AObj || !AMsg.isEmpty())
            return;
    }
    for (const auto& C : FItems) {
        C->Check(AMsg, AObj);
        if (AObj || !AMsg.isEmpty())
            return;
    }
}

// Tests a set against the poses directly below this group. Each pose named by a product has to
// exist, and poses whose products share a group index must have the same number of pictures.
// Products without a pose name are ignored.
bool TDataObject::ValidateQuorra(const IQSProdCollect* AProdCollect, QString& AMsg) const
{
    const QString Head = QStringLiteral("Quorra \"%1\":\r\n").arg(ShortName());
    struct TPoseProduct {
        QString Pose;
        int32_t GroupIndex;
    };
    std::vector<TPoseProduct> Products;
    QStringList Missing;
    for (int I = 0, N = AProdCollect->QSProductCount(); I < N; ++I) {
        const TQSProductInfo P = AProdCollect->QSProduct(I);
        if (P.QuorraPose.isEmpty())
            continue;
        Products.push_back({P.QuorraPose, P.QuorraGruppenIndex});
        // A pose named by several products is reported once, in whatever letter case it appears.
        if (!FindByShortName(P.QuorraPose) && !Missing.contains(P.QuorraPose, Qt::CaseInsensitive))
            Missing << P.QuorraPose;
    }
    if (Missing.size() == 1) {
        AMsg = Head + QStringLiteral("Pose \"%1\" nicht vorhanden.").arg(Missing.first());
        return false;
    }
    if (Missing.size() > 1) {
        TStringList Names(Missing);
        AMsg = Head + QStringLiteral("Posen \"%1\" nicht vorhanden.").arg(Names.CommaText());
        return false;
    }
    for (size_t I = 0; I < Products.size(); ++I)
        for (size_t J = I + 1; J < Products.size(); ++J) {
            // Index 0 means that the product is not tied to others. With index 1 on two poses
            // holding 24 and 23 pictures the set is refused.
            if (Products[I].GroupIndex == 0 || Products[I].GroupIndex != Products[J].GroupIndex)
                continue;
            const TDataObject* A = FindByShortName(Products[I].Pose);
            const TDataObject* B = FindByShortName(Products[J].Pose);
            const int SumA = A ? A->PictSum() : 0;
            const int SumB = B ? B->PictSum() : 0;
            if (SumA != SumB) {
                AMsg = Head + Exception::Fmt(QStringLiteral("Anzahl der Bilder in den Posen \"%s=%d\" und "
                                                            "\"%s=%d\" unterscheiden sich."),
                                             Products[I].Pose, SumA, Products[J].Pose, SumB);
                return false;
            }
        }
    return true;
}

// Validates a set over the subtree and returns false with the first fault. Normal mode ends at the
// order level and tests the picture value there; Quorra mode ends at the group and tests its
// poses. Objects that have not ordered the set are valid.
bool TDataObject::OrderValidation(const IQSProdCollect* AProdCollect, bool AQuorraMode, QString* AMsg,
                                  bool ALaborMode)
{
    // Each step of the recursion makes one, but the first keeps the pose counts for the whole
    // walk.
    TValidationPass Pass;
    // Collected locally because AMsg may be null while the calls below need a place for their
    // text.
    QString Msg;
    if (AMsg)
        AMsg->clear();
    TQSCustomRoot* R = Root();
    if (!AQuorraMode && IsOrderLevel(R)) {
        if (!AProdCollect || R->ProdValue() == 0)
            return true;
        TPictValue* PV = OrderPictValue(R, false);
        if (!PV || !PV->HasProdCollect(AProdCollect->QSCollectID()))
            return true;
        const bool Ok = PV->OrderValidation(AProdCollect, AQuorraMode, &Msg, ALaborMode);
        if (AMsg)
            *AMsg = Msg;
        return Ok;
    }
    if (AQuorraMode && OnQuorraLevel()) {
        // In lab mode the Quorra rules are not applied at all, nor for a group that has not ticked
        // the set.
        if (ALaborMode || !AProdCollect ||
            GetQuorraState(AProdCollect->QSCollectID()) != TOrderState::os_Checked)
            return true;
        const bool Ok = ValidateQuorra(AProdCollect, Msg);
        if (AMsg)
            *AMsg = Msg;
        return Ok;
    }
    for (const auto& C : FItems)
        if (!C->OrderValidation(AProdCollect, AQuorraMode, &Msg, ALaborMode)) {
            if (AMsg)
                *AMsg = Msg;
            return false;
        }
    return true;
}

// ================================================================== TPict
void TPict::DoInit()
{
    FID = 0;
    FOriginalID = 0;
    FOriginalFileName.clear();
    FWidth = 0;
    FHeight = 0;
    FClipRect = TRect();
    FRotate = 0;
    FRotateOffset = 0;
    FLabRetusche = false;
    FLabFreistellen = false;
    FLabSelectCopy = false;
    FBarcodeState = TBarcodeState::bcsNone;
    FBarcodeSpecialTyp = TBarcodeSpecialTyp::bcstNone;
    FBarcodeID.clear();
    FBarcodeNurGruppenbild = false;
    FBarcodePictID = 0;
    FIsQRCode = false;
    FAusarbeitung = TAusarbeitung::aColor;
    FCorrectionPerformed = TPerformedTyp::ptNone;
    FClippingPerformed = TPerformedTyp::ptNone;
}

void TPict::DoRead(TQLReader& AReader)
{
    TQSCommon::DoRead(AReader);
    // Fields of later versions keep these defaults: a version 4 file ends after the copy flag, so
    // its pictures have no barcode and no performed corrections.
    TPict::DoInit();
    const uint8_t V = ReadVersion(AReader, 13, "TPict");
    // The blocks follow each other in the order in which fields were added, and DoWrite has to
    // keep to that sequence. A new field needs a new version and a block at the end.
    if (V >= 1) {
        FID = AReader.ReadLongint();
        FOriginalFileName = AReader.ReadAnsiString();
        FWidth = AReader.ReadLongint();
        FHeight = AReader.ReadLongint();
    }
    if (V >= 2) {
        FClipRect.Left = AReader.ReadLongint();
        FClipRect.Top = AReader.ReadLongint();
        FClipRect.Right = AReader.ReadLongint();
        FClipRect.Bottom = AReader.ReadLongint();
        FRotate = AReader.ReadLongint();
    }
    if (V >= 3)
        FLabRetusche = AReader.ReadBoolean();
    if (V >= 4)
        FLabSelectCopy = AReader.ReadBoolean();
    if (V >= 5) {
        FBarcodeState = ReadEnum(AReader, TBarcodeState::bcsLink);
        FBarcodeID = AReader.ReadAnsiString();
    }
    if (V >= 6) {
        FBarcodeSpecialTyp = ReadEnum(AReader, TBarcodeSpecialTyp::bcstNurGruppenbild);
        FBarcodePictID = AReader.ReadLongint();
    }
    if (V >= 7)
        FBarcodeNurGruppenbild = AReader.ReadBoolean();
    if (V >= 8)
        FLabFreistellen = AReader.ReadBoolean();
    if (V >= 9)
        FOriginalID = AReader.ReadLongint();
    if (V >= 10)
        FRotateOffset = AReader.ReadDouble();
    if (V >= 11)
        FAusarbeitung = ReadEnum(AReader, TAusarbeitung::aBleistift);
    if (V >= 12)
        FIsQRCode = AReader.ReadBoolean();
    if (V >= 13) {
        FCorrectionPerformed = ReadEnum(AReader, TPerformedTyp::ptPict);
        FClippingPerformed = ReadEnum(AReader, TPerformedTyp::ptPict);
    }
    // The id was read straight into the field and not through SetID, so the root has to be told
    // that its index may be stale.
    if (TQSCustomRoot* R = Root())
        R->InvalidatePictIndex();
}

void TPict::DoWrite(TQLWriter& AWriter) const
{
    TQSCommon::DoWrite(AWriter);
    // Written in the newest form whatever version the picture was read from.
    AWriter.WriteByte(13);
    AWriter.WriteLongint(FID);
    AWriter.WriteAnsiString(FOriginalFileName);
    AWriter.WriteLongint(FWidth);
    AWriter.WriteLongint(FHeight);
    AWriter.WriteLongint(FClipRect.Left);
    AWriter.WriteLongint(FClipRect.Top);
    AWriter.WriteLongint(FClipRect.Right);
    AWriter.WriteLongint(FClipRect.Bottom);
    AWriter.WriteLongint(FRotate);
    AWriter.WriteBoolean(FLabRetusche);
    AWriter.WriteBoolean(FLabSelectCopy);
    AWriter.WriteByte(uint8_t(FBarcodeState));
    AWriter.WriteAnsiString(FBarcodeID);
    AWriter.WriteByte(uint8_t(FBarcodeSpecialTyp));
    AWriter.WriteLongint(FBarcodePictID);
    AWriter.WriteBoolean(FBarcodeNurGruppenbild);
    AWriter.WriteBoolean(FLabFreistellen);
    AWriter.WriteLongint(FOriginalID);
    AWriter.WriteDouble(FRotateOffset);
    AWriter.WriteByte(uint8_t(FAusarbeitung));
    AWriter.WriteBoolean(FIsQRCode);
    AWriter.WriteByte(uint8_t(FCorrectionPerformed));
    AWriter.WriteByte(uint8_t(FClippingPerformed));
}

// Changing the id goes through here so that the root can correct its index. It is told the old id
// after the field has the new one.
void TPict::SetID(int32_t AValue)
{
    if (FID == AValue)
        return;
    const int32_t Old = FID;
    FID = AValue;
    if (TQSCustomRoot* R = Root())
        R->PictIDChanged(Old);
}

// A source that is null or no picture leaves this one untouched.
void TPict::Assign(const TQSCommon* ASource)
{
    auto* S = dynamic_cast<const TPict*>(ASource);
    if (!S)
        return;
    // Through the setter, as the root's index has to follow the new id.
    SetID(S->FID);
    FOriginalID = S->FOriginalID;
    FOriginalFileName = S->FOriginalFileName;
    FWidth = S->FWidth;
    FHeight = S->FHeight;
    FClipRect = S->FClipRect;
    FRotate = S->FRotate;
    FRotateOffset = S->FRotateOffset;
    FLabRetusche = S->FLabRetusche;
    FLabFreistellen = S->FLabFreistellen;
    FBarcodeState = S->FBarcodeState;
    FBarcodeID = S->FBarcodeID;
    FBarcodeNurGruppenbild = S->FBarcodeNurGruppenbild;
    FIsQRCode = S->FIsQRCode;
    FCorrectionPerformed = S->FCorrectionPerformed;
    FClippingPerformed = S->FClippingPerformed;
}

void TPict::Clear()
{
    FWidth = 0;
    FHeight = 0;
}

QString TPict::GetName() const { return QSCommon::ExtractFileNamePart(GetFileName()); }

TAusrichtung TPict::GetAusrichtung() const
{
    // A square picture counts as portrait.
    return FHeight < FWidth ? TAusrichtung::aQuer : TAusrichtung::aHoch;
}

QString TPict::SizeStr() const { return QStringLiteral("%1x%2").arg(FWidth).arg(FHeight); }

int TPict::Index() const
{
    TQSCustomRoot* R = Root();
    return R ? R->IndexOfPict(this) : -1;
}

// For a QR code picture, the number of ordinary pictures that carry its barcode id; other QR
// pictures are left out. It walks the complete picture list on each call.
int TPict::QRCodeRefCount() const
{
    TQSCustomRoot* R = Root();
    if (!FIsQRCode || !R)
        return 0;
    int N = 0;
    for (int I = 0; I < R->PictCount(); ++I)
        if (TPict* P = R->GetPict(I); P && !P->IsQRCode() && P->BarcodeID() == FBarcodeID)
            ++N;
    return N;
}

namespace {
using QLib4GraphicUtils::TBitmap32;

[[noreturn]] void RaiseBadContainer(const QString& AFileName, const QString& AReason)
{
    throw QSCommon::EQBPFileError(
        QStringLiteral("Die Bilddatei \"%1\" ist beschädigt: %2").arg(AFileName, AReason));
}

// Low byte first, whatever the byte order of the machine.
void PutU16(char* P, uint16_t V)
{
    P[0] = char(V & 0xFF);
    P[1] = char(V >> 8);
}

void PutU32(char* P, uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        P[I] = char((V >> (8 * I)) & 0xFF);
}

uint32_t GetU32(const char* P)
{
    // Built from the highest byte down; the bytes 39 30 00 00 in hex give 12345. The cast to
    // unsigned keeps a byte above 127 from filling the higher bits with ones.
    uint32_t V = 0;
    for (int I = 3; I >= 0; --I)
        V = (V << 8) | uint8_t(P[I]);
    return V;
}

// Places in the container have 32 bits. A value beyond that is refused, as a cut-off one would
// point to a wrong place in the file.
uint32_t ToU32(int64_t AValue, const QString& AFileName)
{
    if (AValue < 0 || AValue > int64_t(UINT32_MAX))
        throw QSCommon::EQBPFileError(QStringLiteral("Die Bilddatei \"%1\" wird zu groß.").arg(AFileName));
    return uint32_t(AValue);
}

// Replaces the file as a whole: a reader on another thread or a crash sees
// the old container or the new one, never a part of it.
void SaveWhole(const QString& AFileName, const std::function<void(QSaveFile&)>& AWrite)
{
    if (AFileName.isEmpty())
        throw QSCommon::EQBPFileError(QStringLiteral("Der Bilddatei fehlt ein Dateiname."));
    QSaveFile F(AFileName);
    // Unbuffered, so that a write that fails says so at once: a buffer that
    // failed to go out on a seek is reported by nothing, and the next write
    // clears the error.
    if (!F.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(AFileName, SysErrorText(F.errorString())));
    // If this throws, the commit is not reached and QSaveFile throws its temporary file away,
    // leaving the old container in place.
    AWrite(F);
    QString Reason;
    if (!RtlSaveFile::Commit(F, &Reason))
        throw EWriteError(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2").arg(AFileName, Reason));
}

void WriteAll(QSaveFile& AFile, const char* AData, int64_t ASize)
{
    QString Reason;
    if (!RtlSaveFile::Write(AFile, AData, ASize, &Reason))
        throw EWriteError(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2").arg(AFile.fileName(), Reason));
}

// The temporary file of a safe save as a write-only stream.
class TSaveFileStream : public TStream {
public:
    explicit TSaveFileStream(QSaveFile& AFile) : FFile(AFile) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* ABuffer, int64_t ACount) override
    {
        QString Reason;
        if (!RtlSaveFile::Write(FFile, static_cast<const char*>(ABuffer), ACount, &Reason))
            Fail(Reason);
        return ACount;
    }
    // WriteToQBPFile goes back to the start with it to replace the placeholder header.
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override
    {
        const int64_t Base = AOrigin == TSeekOrigin::soBeginning ? 0
                             : AOrigin == TSeekOrigin::soCurrent ? FFile.pos()
                                                                 : FFile.size();
        if (!FFile.seek(Base + AOffset))
            Fail();
        return FFile.pos();
    }
    int64_t Size() override { return FFile.size(); }
    void SetSize(int64_t ANewSize) override
    {
        if (!FFile.resize(ANewSize))
            Fail();
    }

private:
    [[noreturn]] void Fail(const QString& AReason = QString())
    {
        throw EWriteError(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2")
                              .arg(FFile.fileName(), AReason.isEmpty() ? SysErrorText(FFile.errorString()) : AReason));
    }
    // Borrowed: the file has to outlive the stream.
    QSaveFile& FFile;
};

QString HeaderName(const QString& AOriginalFileName)
{
    return QSCommon::ExtractFileNamePart(AOriginalFileName);
}
}   // namespace

// Writes the full picture, the view and the preview as JPEGs into the container of this picture.
// The reductions work in place, so afterwards ABitmap holds the smallest size made and the caller
// can no longer use it as the full picture.
void TPict::WriteToQBPFile(TBitmap32& ABitmap, const TRenderingRec& ARenderingData)
{
    using QSCommon::TQBPEntry;
    QSCommon::TQBPHeader Header;
    Header.Name = HeaderName(FOriginalFileName);
    // Taken before the reductions, so the picture keeps the size of the full image.
    FWidth = ABitmap.Width();
    FHeight = ABitmap.Height();
    const int32_t Quality = std::clamp<int32_t>(ARenderingData.JpegQuality, 1, 100);
    const QString FileName = GetFileName();

    // The JPEGs go straight into the temporary file of the safe save; an
    // error before the end discards it and leaves any old container as it was.
    SaveWhole(FileName, [&](QSaveFile& AFile) {
        TSaveFileStream Stream(AFile);
        // Holds the place of the header, whose offsets and sizes are known only after encoding.
        Stream.WriteBytes(QByteArray(QSCommon::QBPHeaderSize, '\0'));
        auto Encode = [&](TQBPEntry& AEntry) {
            const int64_t Start = Stream.Position();
            QLib4GraphicLibJPEG::WriteJPEG(ABitmap, &Stream, Quality);
            // The length is the distance the stream moved while encoding; both numbers are checked
            // against the 32-bit limit.
            AEntry = {QSCommon::QBPKindJPEG, ToU32(Start, FileName), ToU32(Stream.Position() - Start, FileName)};
        };
        auto Reduce = [&](int32_t ASize, TQBPEntry& AEntry, const TQBPEntry& APrevious) {
            // The shorter side is brought to ASize. With 3000x2000 and 800 the factor is 0.4 and
            // the result 1200x800; a following 200 starts from there with 0.25 and gives 300x200.
            const int32_t S = std::min(ABitmap.Width(), ABitmap.Height());
            if (ASize < S) {
                const double F = double(ASize) / S;
                // A very long and narrow picture could round to 0 on one side.
                const int32_t W = std::max(1, RtlMath::Round(ABitmap.Width() * F));
                const int32_t H = std::max(1, RtlMath::Round(ABitmap.Height() * F));
                QLib4GraphicResample::Resample(ABitmap, ABitmap, W, H, QLib4GraphicUtils::TResamplerKind::rkCubic);
                Encode(AEntry);
            } else {
                // The picture is small enough already. The entry repeats the place of the larger
                // one, so both point to the same JPEG and nothing is stored twice.
                AEntry = APrevious;
            }
        };
        Encode(Header.Entries[0]);
        Reduce(ARenderingData.ViewSize, Header.Entries[1], Header.Entries[0]);
        Reduce(ARenderingData.PreviewSize, Header.Entries[2], Header.Entries[1]);
        // The finished header overwrites the placeholder, which has the same size.
        Stream.SetPosition(0);
        Stream.WriteBytes(QSCommon::EncodeQBPHeader(Header));
    });
}

// ========================================================= module helpers
namespace QSCommon {

// A version above ACurrent comes from a newer program whose fields cannot be skipped, so reading
// stops. Version 0 is let through and leaves a class at its defaults.
uint8_t ReadVersion(TQLReader& AReader, uint8_t ACurrent, const char* AClass)
{
    const uint8_t V = AReader.ReadByte();
    if (V > ACurrent)
        throw EQLReadError(QStringLiteral("%1: unbekannte Version %2").arg(QLatin1String(AClass)).arg(V));
    return V;
}

// Tests a count before anyone allocates for it. The product is taken in 64 bits, where it cannot
// overflow. AMinItemSize may be too low, but not too high, or valid files would be refused.
int32_t ReadCheckedCount(TQLReader& AReader, int64_t AMinItemSize)
{
    const int32_t N = AReader.ReadCount();
    if (int64_t(N) * AMinItemSize > AReader.BytesLeft())
        throw EQLReadError(QStringLiteral("QLStream Error: unexpected file end"));
    return N;
}

void RegisterClasses()
{
    RegisterQSClass<TQSCommon>();
    RegisterQSClass<TMeta>();
    RegisterQSClass<TValueMeta>();
    RegisterQSClass<TPictMeta>();
    RegisterQSClass<TObjectMeta>();
    RegisterQSClass<TMetaInstance>();
    RegisterQSClass<TValue>();
    RegisterQSClass<TDataValue>();
    RegisterQSClass<TPictValue>();
    RegisterQSClass<TDataObject>();
    RegisterQSClass<TPict>();
}

QString ExtractFileNamePart(const QString& APath)
{
    // Both separators count, so Windows paths are cut correctly on any platform. Without a
    // separator the position is -1 and the whole text is returned.
    const qsizetype P = std::max(APath.lastIndexOf(u'/'), APath.lastIndexOf(u'\\'));
    return APath.mid(P + 1);
}

// The layout is fixed: three letters, the version at 3, three entries of 12 bytes from 9 to 44,
// the name length at 45 and up to 100 bytes of name from 46. Bytes not set here stay zero.
// ReadQBPHeader relies on the same offsets.
QByteArray EncodeQBPHeader(const TQBPHeader& AHeader)
{
    QByteArray H(QBPHeaderSize, '\0');
    char* P = H.data();
    P[0] = 'Q';
    P[1] = 'B';
    P[2] = 'P';
    PutU16(P + 3, AHeader.Version);
    for (int I = 0; I < 3; ++I) {
        PutU32(P + 9 + 12 * I, AHeader.Entries[I].Kind);
        PutU32(P + 13 + 12 * I, AHeader.Entries[I].Offset);
        PutU32(P + 17 + 12 * I, AHeader.Entries[I].Size);
    }
    // cp1252 holds one byte per character, so cutting the bytes cuts the name.
    const QByteArray Name = RtlWin1252::FromUnicode(AHeader.Name).left(100);
    P[45] = char(Name.size());
    std::copy(Name.begin(), Name.end(), P + 46);
    return H;
}

// Reads the header from the current position, so the stream has to stand at the start, and checks
// it against the size of the file.
TQBPHeader ReadQBPHeader(TStream* AStream, int64_t AFileSize, const QString& AFileName)
{
    if (AFileSize < QBPHeaderSize)
        RaiseBadContainer(AFileName, QStringLiteral("die Datei ist kürzer als ihr Kopf"));
    char H[QBPHeaderSize];
    AStream->ReadBuffer(H, QBPHeaderSize);
    // Magic, version and entry kind are left alone: containers of older
    // writers carry other values there and must stay readable. What could
    // lead a read astray, the place of every entry and the name's length,
    // is checked.
    TQBPHeader Result;
    Result.Version = uint16_t(uint8_t(H[3]) | (uint8_t(H[4]) << 8));
    for (int I = 0; I < 3; ++I) {
        TQBPEntry& E = Result.Entries[I];
        E = {GetU32(H + 9 + 12 * I), GetU32(H + 13 + 12 * I), GetU32(H + 17 + 12 * I)};
        // Kind 0 marks an absent entry, whose place is not looked at. The end is added up in 64
        // bits, because in 32 bits a large offset plus size could wrap to a small number and pass.
        if (E.Kind != 0 && (E.Offset < uint32_t(QBPHeaderSize) || int64_t(E.Offset) + E.Size > AFileSize))
            RaiseBadContainer(AFileName, QStringLiteral("Eintrag %1 liegt außerhalb der Datei").arg(I + 1));
    }
    // Read as unsigned; lengths from 128 up would otherwise turn negative and slip past the test
    // below.
    const int N = uint8_t(H[45]);
    if (N > 100)
        RaiseBadContainer(AFileName, QStringLiteral("der Name ist zu lang"));
    Result.Name = RtlWin1252::ToUnicode(H + 46, N);
    return Result;
}

namespace {
// AEmpty tells an absent entry from one that is there with no bytes. AEntry must be 0 to 2, which
// the callers see to.
QByteArray ReadEntryBytes(const QString& AFileName, int AEntry, bool& AEmpty)
{
    TFileStream File(AFileName, fmOpenRead | fmShareDenyWrite);
    const TQBPHeader Header = ReadQBPHeader(&File, File.Size(), AFileName);
    const TQBPEntry& E = Header.Entries[AEntry];
    AEmpty = E.Kind == 0;
    if (AEmpty)
        return QByteArray();
    File.SetPosition(E.Offset);
    // The size has been checked against the file by now, so a damaged header cannot ask for more
    // memory than the file is long.
    QByteArray Bytes(qsizetype(E.Size), Qt::Uninitialized);
    File.ReadBuffer(Bytes.data(), E.Size);
    return Bytes;
}
}   // namespace

// 0 is the full picture, 1 the view and 2 the preview. An absent entry gives an empty array.
QByteArray ReadQBPEntry(const QString& AFileName, int AEntry)
{
    if (AEntry < 0 || AEntry > 2)
        throw EArgumentError(QStringLiteral("Ungültiger Eintrag %1").arg(AEntry));
    bool Empty = false;
    return ReadEntryBytes(AFileName, AEntry, Empty);
}

// Builds a container from three JPEGs that are already encoded. Their sizes are known beforehand,
// so the header can be written first and the data follows without going back. The three streams
// must not be null.
void WriteQBPFile(const QString& AFileName, const QString& AOriginalFileName, TStream* AFullStream,
                  TStream* AViewStream, TStream* APreviewStream)
{
    TStream* Streams[3] = {AFullStream, AViewStream, APreviewStream};
    TQBPHeader Header;
    Header.Name = HeaderName(AOriginalFileName);
    int64_t Offset = QBPHeaderSize;
    for (int I = 0; I < 3; ++I) {
        const int64_t Size = Streams[I]->Size();
        Header.Entries[I] = {QBPKindJPEG, ToU32(Offset, AFileName), ToU32(Size, AFileName)};
        Offset += Size;
    }
    // The entries check where each one starts and how long it is; this checks where the last one
    // ends.
    ToU32(Offset, AFileName);
    SaveWhole(AFileName, [&](QSaveFile& F) {
        const QByteArray Head = EncodeQBPHeader(Header);
        WriteAll(F, Head.constData(), Head.size());
        // Copied in pieces of 1 MiB, so large pictures need little memory.
        constexpr int64_t Piece = 1 << 20;
        std::unique_ptr<char[]> Buffer(new char[Piece]);
        for (TStream* S : Streams) {
            // Size() covers the whole stream, so copying has to begin at its start wherever the
            // caller left it.
            S->SetPosition(0);
            for (int64_t Left = S->Size(); Left > 0;) {
                const int64_t N = std::min(Left, Piece);
                S->ReadBuffer(Buffer.get(), N);
                WriteAll(F, Buffer.get(), N);
                Left -= N;
            }
        }
    });
}

void ReadQBPPicture(const QString& AFileName, TBitmap32& ABitmap)
{
    bool Empty = false;
    const QByteArray Bytes = ReadEntryBytes(AFileName, 0, Empty);
    // An absent entry is no error; the caller's bitmap stays as it was.
    if (Empty)
        return;
    TBytesReadStream Stream(Bytes.constData(), Bytes.size());
    // Decoded into a bitmap of its own, so that a damaged JPEG leaves ABitmap untouched.
    TBitmap32 Picture;
    try {
        QLib4GraphicLibJPEG::ReadJPEG(&Stream, Picture);
    } catch (const EJPEGError& E) {
        // The decoder knows just a stream; the file name is added here for the message.
        throw E.ForFile(AFileName);
    }
    ABitmap = std::move(Picture);
}

// ------------------------------------------------------------ date texts
namespace {
// In all four tables the position plus one is the month.
const char* const EnglishShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const GermanShortMonths[12] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                           "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const char* const EnglishLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
const char* const GermanLongMonths[12] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                          "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

// The month a name stands for (1..12), 0 when it is none; any letter case,
// long or short, German or English.
int MonthOfName(const QString& AName)
{
    // The whole name must match, so an unknown abbreviation gives 0 instead of a guess.
    for (const char* const* Table : {GermanLongMonths, EnglishLongMonths, GermanShortMonths, EnglishShortMonths})
        for (int M = 0; M < 12; ++M)
            if (AName.compare(QString::fromUtf8(Table[M]), Qt::CaseInsensitive) == 0)
                return M + 1;
    return 0;
}

// Day, an optional dot or dash, the month as a name or a number, the year
// with two or four digits: "3. März 2010", "3 mar 10", "05-Okt-2010".
bool TryLenientDate(const QString& AText, TDateTime& AValue)
{
    // The middle part is either letters alone, with an optional dot, or one or two digits. The
    // Unicode option makes the ä of "März" count as a letter.
    static const QRegularExpression Re(
        QStringLiteral("^\\s*(\\d{1,2})\\s*[.\\-/]?\\s*([^\\W\\d_]+\\.?|\\d{1,2})\\s*[.\\-/,]?\\s*(\\d{4}|\\d{2})\\s*$"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch M = Re.match(AText);
    if (!M.hasMatch())
        return false;
    const int Day = M.captured(1).toInt();
    QString MonthText = M.captured(2);
    // "Okt." has to lose its dot to be found in the tables.
    if (MonthText.endsWith(u'.'))
        MonthText.chop(1);
    bool Numeric = false;
    int Month = MonthText.toInt(&Numeric);
    if (!Numeric)
        Month = MonthOfName(MonthText);
    int Year = M.captured(3).toInt();
    // 49 becomes 2049 and 50 becomes 1950.
    if (M.captured(3).size() == 2)
        Year += Year < 50 ? 2000 : 1900;   // as the run-time layer reads two-digit years
    // Month 0 is a name nobody knows; the encoder refuses days that the month does not have.
    return Month > 0 && RtlDateTime::TryEncodeDate(Year, Month, Day, AValue);
}
}   // namespace

// Turns a typed date into a value in three steps: month names become numbers, twelve fixed
// patterns are tried, and then the lenient form. 0 means that no date was recognised, and that is
// also the answer for a blank text.
TDateTime ParseDateText(const QString& AText)
{
    if (AText.trimmed().isEmpty())
        return 0;
    QString Text = AText;
    // "05-Okt-2010" becomes "05-10-2010" and then fits a pattern. One month per table is replaced.
    for (const char* const* Table : {EnglishShortMonths, GermanShortMonths})
        for (int M = 0; M < 12; ++M) {
            const QString Name = QString::fromUtf8(Table[M]);
            if (Text.contains(Name, Qt::CaseSensitive)) {
                Text.replace(Name, QString::asprintf("%.2d", M + 1), Qt::CaseInsensitive);
                break;
            }
        }
    // The order decides about ambiguous texts: the day comes first, so 10.11.12 is tried as 10
    // November before it could be read as a year.
    static const struct {
        char16_t Separator;
        const char* Formats[4];
    } Patterns[] = {
        {u'.', {"dd.mm.yy", "dd.mm.yyyy", "yy.mm.dd", "yyyy.mm.dd"}},
        {u'-', {"dd-mm-yy", "dd-mm-yyyy", "yy-mm-dd", "yyyy-mm-dd"}},
        {u'/', {"dd/mm/yy", "dd/mm/yyyy", "yy/mm/dd", "yyyy/mm/dd"}},
    };
    // A copy, so trying out separators and formats does not change the settings of the program.
    TFormatSettings FS = FormatSettings();
    for (const auto& P : Patterns)
        for (const char* F : P.Formats) {
            FS.DateSeparator = QChar(P.Separator);
            FS.ShortDateFormat = QString::fromLatin1(F);
            TDateTime V = 0;
            if (TryStrToDate(Text, V, FS))
                return V;
        }
    TDateTime V = 0;
    // Gets the text as typed. In "3. März 2010" the replacement above has turned "Mär" into 03 and
    // left "03z", which no longer names a month.
    if (TryLenientDate(AText, V))
        return V;
    return 0;
}

}   // namespace QSCommon
