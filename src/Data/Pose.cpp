/*
 * Keeps poses, each a named set of clipping, correction, colour mode, rotation and help lines, in
 * a list that owns them. A pose joins through Add or Insert, which make the list its parent and
 * settle its id; from then on its index can be asked of the list. Reading goes another way: the
 * poses arrive with their stored ids, after which the id counter and the pose indices are put
 * right. Pose and list each write a version byte of their own ahead of their data.
 */
#include "Data/Pose.h"
#include "QLib/QLib3/QLNames.h"
#include <algorithm>

using QLClasses::TQLReader;
using QLClasses::TQLWriter;

namespace {
// A new field needs a higher number here, a place at the end of DoWrite and a branch in DoRead
// that gives older data a value.
constexpr uint8_t PoseVersion = 5;
constexpr uint8_t PoseListVersion = 1;
}

TPose::TPose()
    : FClipping(std::make_unique<TClipping>()),
      FCorrection(std::make_unique<TCorrection>()),
      FActiveHelpLines(std::make_unique<TStringList>())
{
    FClipping->SetParent(this);
    FClipping->Init();
    // Set after Init, so that Init cannot undo it; DoInit keeps the same order.
    FClipping->SetBasicRatio(ProgramState().RenderingData().Ratio);
    FCorrection->SetParent(this);
    FCorrection->Init();
}

TPose::~TPose() = default;

void TPose::DoInit()
{
    TQSCommon::DoInit();
    // An id of 0 means none given yet; GiveID replaces it when the pose joins a list.
    FID = 0;
    FName = QStringLiteral("neue Pose");
    FAngle90 = 0;
    FAngleOffset = 0.0;
    FClipping->Init();
    FClipping->SetBasicRatio(ProgramState().RenderingData().Ratio);
    FCorrection->Init();
    FColorMode = cmColor;
    FSepia = TSepiaRec{};
    FFixObject = false;
    FActive = true;
    FActiveHelpLines->Clear();
    FAssignClassID = 0;
    FAssignValueID = 0;
}

// Resets only the look of the picture. Id, name, both angles, the active flag and the help lines
// stay.
void TPose::Clear()
{
    FClipping->Clear();
    FCorrection->Clear();
    FColorMode = cmColor;
    FSepia = TSepiaRec{};
}

// Clipping, correction and help lines are copied by content, so each pose keeps objects of its
// own. The id comes along: a copy that joins the source's own list with it shares that id, and
// GetPoseByID finds only the first of the two.
void TPose::Assign(const TPose* ASource)
{
    FID = ASource->FID;
    FName = ASource->FName;
    FActive = ASource->FActive;
    FClipping->Assign(ASource->FClipping.get());
    FCorrection->Assign(ASource->FCorrection.get());
    FAngle90 = ASource->FAngle90;
    FAngleOffset = ASource->FAngleOffset;
    FColorMode = ASource->FColorMode;
    FSepia = ASource->FSepia;
    FActiveHelpLines->Assign(*ASource->FActiveHelpLines);
}

// Searches for the present place in the list, counting inactive poses too, unlike the number that
// ResetPoseIndex gives. Without a pose list as parent the result is -1.
int TPose::GetIndex() const
{
    if (auto* List = dynamic_cast<TPoseList*>(Parent()))
        return List->IndexOf(this);
    return -1;
}

void TPose::DoRead(TQLReader& AReader)
{
    TQSCommon::DoRead(AReader);
    const uint8_t V = AReader.ReadByte();
    // The layout of a newer version is unknown, so reading on would take its bytes for the wrong
    // fields.
    if (V > PoseVersion)
        throw QLClasses::EQLReadError(QStringLiteral("TPose: unbekannte Version %1").arg(V));
    if (V >= 1) {
        FID = AReader.ReadLongint();
        FName = AReader.ReadAnsiString();
        FAngle90 = AReader.ReadLongint();
        FClipping->Read(AReader);
        FCorrection->Read(AReader);
        const uint8_t Mode = AReader.ReadByte();
        // Checked before the cast, so that a damaged byte never becomes a colour mode outside the
        // enumeration.
        if (Mode > uint8_t(cmSepia))
            throw QLClasses::EQLReadError(
                QStringLiteral("QLStream Error: invalid enumeration value %1").arg(Mode));
        FColorMode = TColorMode2(Mode);
        FActive = AReader.ReadBoolean();
        ReadAnsiNameList(AReader, *FActiveHelpLines);
    }
    // Each later version only appends to the one before, hence the steps: data of version 2 ends
    // after these two values, data of version 3 after the sepia values.
    if (V >= 2) {
        FAssignClassID = AReader.ReadSmallint();
        FAssignValueID = AReader.ReadSmallint();
    } else {
        FAssignClassID = 0;
        FAssignValueID = 0;
    }
    // Before version 3 the sepia values stay as they are.
    if (V >= 3) {
        FSepia.Master = AReader.ReadLongint();
        FSepia.Red = AReader.ReadLongint();
        FSepia.Green = AReader.ReadLongint();
        FSepia.Blue = AReader.ReadLongint();
    }
    // Older data gets fixed values here, so nothing is left over from what the pose held before
    // the read.
    FAngleOffset = V >= 4 ? AReader.ReadDouble() : 0.0;
    FFixObject = V >= 5 ? AReader.ReadBoolean() : false;
}

// Writes the newest layout whatever version was read; the order must match DoRead field for field,
// since nothing in the data names a field.
void TPose::DoWrite(TQLWriter& AWriter) const
{
    TQSCommon::DoWrite(AWriter);
    AWriter.WriteByte(PoseVersion);
    AWriter.WriteLongint(FID);
    AWriter.WriteAnsiString(FName);
    AWriter.WriteLongint(FAngle90);
    FClipping->Write(AWriter);
    FCorrection->Write(AWriter);
    AWriter.WriteByte(uint8_t(FColorMode));
    AWriter.WriteBoolean(FActive);
    AWriter.WriteAnsiStringList(*FActiveHelpLines);
    AWriter.WriteSmallint(FAssignClassID);
    AWriter.WriteSmallint(FAssignValueID);
    AWriter.WriteLongint(FSepia.Master);
    AWriter.WriteLongint(FSepia.Red);
    AWriter.WriteLongint(FSepia.Green);
    AWriter.WriteLongint(FSepia.Blue);
    AWriter.WriteDouble(FAngleOffset);
    AWriter.WriteBoolean(FFixObject);
}

// ------------------------------------------------------------- TPoseList

TPoseList::~TPoseList() = default;

void TPoseList::DoInit()
{
    TQSCommon::DoInit();
}

// With the counter at 5, a pose without an id gets 5 and the counter goes to 6; one that brings 9
// keeps it and moves the counter to 10; one that brings 3 changes nothing.
void TPoseList::GiveID(TPose* APose)
{
    if (APose->ID() == 0) {
        APose->SetID(FNewID);
        ++FNewID;
    } else if (APose->ID() >= FNewID) {
        // A pose that brings its own id (copied from another list) must not
        // meet it again as the id of the next new pose.
        FNewID = APose->ID() + 1;
    }
}

TPose* TPoseList::Add(std::unique_ptr<TPose> APose)
{
    APose->SetParent(this);   // a pose's index is its place in its parent list
    GiveID(APose.get());
    // The list takes ownership. The returned pointer stays good when the list grows or is
    // reordered, because only the owning pointers move, but not after the pose is deleted.
    FList.push_back(std::move(APose));
    return FList.back().get();
}

TPose* TPoseList::Add(const QString& APoseName, bool AFixObject)
{
    auto Pose = std::make_unique<TPose>();
    // Has to come before the setters: DoInit would put the name back to "neue Pose" and the sepia
    // values to their defaults.
    Pose->Init();
    Pose->SetParent(this);
    Pose->SetName(APoseName);
    Pose->Clipping()->SetBasicRatio(ProgramState().RenderingData().Ratio);
    const TSepiaRec Sepia = ProgramState().SepiaRec();
    Pose->SetSepiaMaster(Sepia.Master);
    Pose->SetSepiaRed(Sepia.Red);
    Pose->SetSepiaGreen(Sepia.Green);
    Pose->SetSepiaBlue(Sepia.Blue);
    Pose->SetFixObject(AFixObject);
    // The pose still has id 0 here, so the other Add gives it the next one.
    return Add(std::move(Pose));
}

TPose* TPoseList::Insert(int AIndex, std::unique_ptr<TPose> APose)
{
    // Any index is accepted: in a list of three, -1 inserts at the front and 99 appends.
    AIndex = std::clamp(AIndex, 0, Count());
    APose->SetParent(this);
    GiveID(APose.get());
    auto It = FList.insert(FList.begin() + AIndex, std::move(APose));
    return It->get();
}

// The name is compared without regard to case, so "portrait" finds an existing "Portrait", which
// keeps its spelling.
TPose* TPoseList::GetOrAdd(const QString& APoseName)
{
    if (TPose* Pose = GetPoseByName(APoseName))
        return Pose;
    return Add(APoseName, false);
}

// A wrong index raises here, whereas the searches by id and name answer nullptr when they find
// nothing.
TPose* TPoseList::GetPose(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(AIndex));
    return FList[size_t(AIndex)].get();
}

TPose* TPoseList::GetPoseByID(int32_t AID) const
{
    for (const auto& Pose : FList)
        if (Pose->ID() == AID)
            return Pose.get();
    return nullptr;
}

TPose* TPoseList::GetPoseByName(const QString& AName) const
{
    for (const auto& Pose : FList)
        if (Pose->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return Pose.get();
    return nullptr;
}

// Compares addresses, not contents: an equal copy or a null pointer gives -1.
int TPoseList::IndexOf(const TPose* APose) const
{
    for (int I = Count() - 1; I >= 0; --I)
        if (FList[size_t(I)].get() == APose)
            return I;
    return -1;
}

// AIndex is the place the pose has afterwards: in A, B, C, D, moving A to 2 gives B, C, A, D. An
// index outside the list or a pose of another list changes nothing.
void TPoseList::MoveTo(TPose* APose, int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    const int From = IndexOf(APose);
    if (From < 0 || From == AIndex)
        return;
    auto Item = std::move(FList[size_t(From)]);
    FList.erase(FList.begin() + From);
    // After the erase the list is one shorter, so the highest allowed index is now its end, where
    // inserting is still valid.
    FList.insert(FList.begin() + AIndex, std::move(Item));
}

void TPoseList::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(AIndex));
    // Destroys the pose, so pointers to it are invalid from here on. The id counter is not
    // lowered, and the id is not handed out again.
    FList.erase(FList.begin() + AIndex);
}

void TPoseList::Clear()
{
    // The counter keeps its value, so poses added later do not take up the ids of the removed
    // ones.
    FList.clear();
}

// Numbers the active poses without gaps: active, inactive, active gives 0, -1, 1. The numbers do
// not follow by themselves when a pose is moved, removed or switched.
void TPoseList::ResetPoseIndex()
{
    int32_t Index = 0;
    for (const auto& Pose : FList)
        Pose->SetPoseIndex(Pose->Active() ? Index++ : -1);
}

void TPoseList::DoRead(TQLReader& AReader)
{
    TQSCommon::DoRead(AReader);
    QSCommon::ReadVersion(AReader, PoseListVersion, "TPoseList");
    FList.clear();
    // The count is tested against the bytes left before the loop, so a damaged one fails at once;
    // the 64-bit product cannot overflow.
    const int32_t N = AReader.ReadCount();
    // Every pose is at least its class id and its version byte.
    if (int64_t(N) * 3 > AReader.BytesLeft())
        throw QLClasses::EQLReadError(QStringLiteral("QLStream Error: unexpected file end"));
    for (int32_t I = 0; I < N; ++I) {
        std::unique_ptr<TPose> Pose;
        AReader.ReadObject(Pose, [this](QLClasses::TObject* AObject) {
            if (auto* P = dynamic_cast<TPose*>(AObject))
                P->SetParent(this);
        });
        // An entry that yields no pose is skipped, so the list can end up shorter than the count.
        if (Pose)
            FList.push_back(std::move(Pose));
    }
    // With a stored counter of 2 and poses 1 and 4, the loop below raises it to 5.
    FNewID = AReader.ReadLongint();
    // A damaged counter must not hand out an id a pose already has.
    for (const auto& Pose : FList)
        FNewID = std::max(FNewID, Pose->ID() + 1);
    // The pose indices are not part of the data and have to be worked out anew from the active
    // flags.
    ResetPoseIndex();
}

void TPoseList::DoWrite(TQLWriter& AWriter) const
{
    TQSCommon::DoWrite(AWriter);
    AWriter.WriteByte(PoseListVersion);
    AWriter.WriteCount(int64_t(FList.size()));
    for (const auto& Pose : FList)
        AWriter.WriteObject(Pose.get());
    AWriter.WriteLongint(FNewID);
}

namespace Pose {
// Has to run before a pose list is read, since ReadObject creates the poses from the class ids in
// the data.
void RegisterClasses()
{
    RegisterQSClass<TCorrection>();
    RegisterQSClass<TClipping>();
    RegisterQSClass<TPose>();
}
}
