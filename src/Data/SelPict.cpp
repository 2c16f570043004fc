/*
 * Keeps a picture's slot, rotation, crop and colour settings, renders its preview from the
 * container file, and manages the numbered container files of a picture list. Rotation, colour and
 * sepia setters end in Change, which drops the cached preview and then tells OnChange and the
 * list. Pose and list correction count only while the owning list is an input list, so the same
 * getters can give other values in a project. A container's file name is built from the picture's
 * id, so the list moves a new picture to a higher id when its number is already taken on disk.
 */
#include "Data/SelPict.h"
#include "QLib/QLib3/QLNames.h"
#include "QLib/QLib4/Common/QLFileUtils.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/RTL/RtlRename.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <sys/stat.h>

using namespace QLClasses;
using QSCommon::ReadEnum;
using QSCommon::ReadVersion;
using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {
int32_t NormalizeAngle(int32_t AValue)
{
    // A quarter turn is 9000, so a full one is 36000. The remainder keeps the sign in C++: -9000
    // stays -9000 and needs the added turn to become 27000, while 45000 becomes 9000 at once.
    AValue %= 36000;
    return AValue < 0 ? AValue + 36000 : AValue;
}

// The argument need not be normalized: SetPose passes a difference of two angles and
// SetBitmapItemData a negated one.
TAngle QuarterTurn(int32_t AAngle) { return QLUtils::IntToAngle(AAngle); }

// The same file on disk (by device and inode), whatever the names say.
bool IsSameFile(const QString& A, const QString& B)
{
    struct stat SA {};
    struct stat SB {};
    // stat follows symbolic links, so a link and its target count as the same file. If either name
    // cannot be looked up, as with a target not yet written, the files count as different.
    if (::stat(QFile::encodeName(A).constData(), &SA) != 0 || ::stat(QFile::encodeName(B).constData(), &SB) != 0)
        return false;
    return SA.st_dev == SB.st_dev && SA.st_ino == SB.st_ino;
}

[[noreturn]] void AssertState()
{
    throw QSCommon::EAssertionFailed(
        QStringLiteral("Assertion fehlgeschlagen (TSelPict: das Bild hat keine Bilddatei)"));
}
}   // namespace

// =============================================================== TSelPict
TSelPict::TSelPict()
    : FClipping(std::make_unique<TClipping>()), FCorrection(std::make_unique<TCorrection>()),
      FActiveHelpLines(std::make_unique<TStringList>())
{
    FClipping->SetParent(this);
    FClipping->Init();
    // The default ratio is read here, so ProgramState must be usable before the first picture is
    // constructed.
    FClipping->SetBasicRatio(ProgramState().RenderingData().Ratio);
    FCorrection->SetParent(this);
    FCorrection->Init();
}

TSelPict::~TSelPict() = default;

// Null without a parent and also under a parent of another type, so callers test the result or ask
// InInputList first.
TSelPictList* TSelPict::List() const { return dynamic_cast<TSelPictList*>(Parent()); }

bool TSelPict::InInputList() const
{
    TSelPictList* L = List();
    return L && L->IsInputList();
}

void TSelPict::DoInit()
{
    TPict::DoInit();
    FError = false;
    FErrorMsg.clear();
    FGroup.clear();
    FPoseName.clear();
    FCancel = false;
    FPoseID = 0;
    FAngle90 = 0;
    FAngleOffset = 0;
    FClipping->Init();
    FClipping->SetBasicRatio(ProgramState().RenderingData().Ratio);
    FCorrection->Init();
    FColorMode = cmColor;
    FSepia = TSepiaRec{0, 0, 0, 0};
    FActiveHelpLines->Clear();
    FCardOrigin = 0;
    FEndsCode = false;
    FHotfolderFile = THotfolderFile();
    FAutoImportOrderCount = 0;
    FAutoImportProdCollectID = 0;
}

void TSelPict::DoRead(TQLReader& AReader)
{
    TPict::DoRead(AReader);
    // The fields follow in exactly the order DoWrite puts them, and each later version has its
    // fields after the older ones. A new field therefore belongs at the end, behind a higher
    // Version, or older streams would be read out of step.
    const uint8_t V = ReadVersion(AReader, Version, "TSelPict");
    if (V >= 1) {
        FState = ReadEnum(AReader, TSelPictState::sp_Project);
        FError = AReader.ReadBoolean();
        FErrorMsg = AReader.ReadAnsiString();
        FGroup = AReader.ReadAnsiString();
        FPoseName = AReader.ReadAnsiString();
        FCancel = AReader.ReadBoolean();
        FPoseID = AReader.ReadLongint();
        FAngle90 = AReader.ReadLongint();
        FClipping->Read(AReader);
        FCorrection->Read(AReader);
        FColorMode = ReadEnum(AReader, cmSepia);
        ReadAnsiNameList(AReader, *FActiveHelpLines);
    }
    // Before version 2 the sepia tone and the retouch mark stay as they are.
    if (V >= 2) {
        FSepia.Master = AReader.ReadLongint();
        FSepia.Red = AReader.ReadLongint();
        FSepia.Green = AReader.ReadLongint();
        FSepia.Blue = AReader.ReadLongint();
        FRetusche = AReader.ReadBoolean();
    }
    if (V >= 3) {
        FAutoImportProdCollectID = AReader.ReadLongint();
        FAutoImportOrderCount = AReader.ReadLongint();
    } else {
        FAutoImportProdCollectID = 0;
        FAutoImportOrderCount = 0;
    }
    FAngleOffset = V >= 4 ? AReader.ReadDouble() : 0.0;
    // Streams before version 5 carry no import state; their pictures count as ready, so nobody
    // waits for an import that is not running.
    SetSelImportState(V >= 5 ? ReadEnum(AReader, TSelImportState::sisError) : TSelImportState::sisReady);
}

void TSelPict::DoWrite(TQLWriter& AWriter) const
{
    TPict::DoWrite(AWriter);
    AWriter.WriteByte(Version);
    AWriter.WriteByte(uint8_t(FState));
    AWriter.WriteBoolean(FError);
    AWriter.WriteAnsiString(FErrorMsg);
    AWriter.WriteAnsiString(FGroup);
    // The name is looked up afresh, which is why FPoseName is mutable. Outside an input list Pose
    // is null, so an empty name is stored and the member is emptied as well.
    const TPose* P = Pose();
    FPoseName = P ? P->Name() : QString();
    AWriter.WriteAnsiString(FPoseName);
    AWriter.WriteBoolean(FCancel);
    AWriter.WriteLongint(FPoseID);
    AWriter.WriteLongint(FAngle90);
    FClipping->Write(AWriter);
    FCorrection->Write(AWriter);
    AWriter.WriteByte(uint8_t(FColorMode));
    AWriter.WriteAnsiStringList(*FActiveHelpLines);
    AWriter.WriteLongint(FSepia.Master);
    AWriter.WriteLongint(FSepia.Red);
    AWriter.WriteLongint(FSepia.Green);
    AWriter.WriteLongint(FSepia.Blue);
    AWriter.WriteBoolean(FRetusche);
    AWriter.WriteLongint(FAutoImportProdCollectID);
    AWriter.WriteLongint(FAutoImportOrderCount);
    AWriter.WriteDouble(FAngleOffset);
    AWriter.WriteByte(uint8_t(SelImportState()));
}

void TSelPict::Assign(const TQSCommon* ASource)
{
    // The slot (class id, value id and path) is not among the copied fields. A duplicate therefore
    // does not occupy its source's slot and does not trip the check in SetAssignInstruction.
    TPict::Assign(ASource);
    auto* S = dynamic_cast<const TSelPict*>(ASource);
    if (!S || S == this)
        return;
    FState = S->FState;
    // An atomic cannot be copied as a member, so the state goes through its load and store.
    SetSelImportState(S->SelImportState());
    FError = S->FError;
    FErrorMsg = S->FErrorMsg;
    FPoseID = S->FPoseID;
    FGroup = S->FGroup;
    FCancel = S->FCancel;
    FAngle90 = S->FAngle90;
    FAngleOffset = S->FAngleOffset;
    FColorMode = S->FColorMode;
    FSepia = S->FSepia;
    FClipping->Assign(S->FClipping.get());
    FCorrection->Assign(S->FCorrection.get());
}

void TSelPict::Clear()
{
    FPoseID = 0;
    FGroup.clear();
    FCancel = false;
    FError = false;
    FErrorMsg.clear();
    FClipping->Clear();
    FCorrection->Clear();
    FColorMode = cmColor;
    FSepia = TSepiaRec{0, 0, 0, 0};
    // Dropped directly, because Clear does not call Change itself.
    FPreviewBitmap.reset();
}

void TSelPict::Change()
{
    // Dropped before anyone is told, so a listener that asks for the preview gets a new rendering.
    // A reference from GetPreviewBitmap is invalid after this.
    FPreviewBitmap.reset();
    if (OnChange)
        OnChange(this);
    if (TSelPictList* list = List())
        list->PictChanged(this);
}

QString TSelPict::GetFileName() const
{
    switch (FState) {
    case TSelPictState::sp_Prepare: return OriginalFileName();
    case TSelPictState::sp_Input:
    case TSelPictState::sp_Project: {
        TSelPictList* L = List();
        const QString Folder = L ? L->PictFolder(FState) : QString();
        // The folder must end in a slash, as the name is simply appended. Id 7 gives "0007.QBP"
        // and 12345 gives "12345.QBP"; the four digits are a minimum, not a limit.
        return Folder.isEmpty() ? QString() : Folder + QString::asprintf("%.4d.QBP", ID());
    }
    default: return QString();
    }
}

TAusrichtung TSelPict::GetAusrichtung() const
{
    const TAusrichtung A = TPict::GetAusrichtung();
    const TAngle Q = QuarterTurn(FAngle90);
    // A half turn keeps the orientation. After a quarter turn either way aHoch and aQuer change
    // places, and another value passes through unchanged.
    if (Q != TAngle::a90 && Q != TAngle::a270)
        return A;
    if (A == TAusrichtung::aHoch)
        return TAusrichtung::aQuer;
    if (A == TAusrichtung::aQuer)
        return TAusrichtung::aHoch;
    return A;
}

void TSelPict::SetCancel(bool AValue)
{
    FCancel = AValue;
    if (AValue) {
        FPoseID = 0;
        FRetusche = false;
        // A frame set by hand survives the cancelling. For an assigned one only the state is reset
        // here; its size and offsets are not touched.
        if (FClipping->State() == TClippingState::cs_Assigned)
            FClipping->SetState(TClippingState::cs_None);
    }
}

TPose* TSelPict::Pose() const
{
    if (!InInputList())
        return nullptr;
    // Looked up by id on each call instead of being kept as a pointer, so another pose list takes
    // effect without a change to the picture.
    TPoseList* L = List()->PoseList();
    return L ? L->GetPoseByID(FPoseID) : nullptr;
}

void TSelPict::SetPose(TPose* APose)
{
    const TPose* Current = Pose();
    // Turning by the difference keeps what the user turned by hand: a picture at 9000 under a pose
    // of 0 goes to 18000 under a pose of 9000. No pose counts as 0. The old pose must be read
    // before FPoseID is overwritten below.
    const int32_t D = (APose ? APose->Angle90() : 0) - (Current ? Current->Angle90() : 0);
    switch (QuarterTurn(D)) {
    case TAngle::a90: RotateRight(); break;
    case TAngle::a180:
        // Two quarter turns also carry the crop offsets round: (dx, dy) becomes (dy, -dx) and then
        // (-dx, -dy).
        RotateLeft();
        RotateLeft();
        break;
    case TAngle::a270: RotateLeft(); break;
    default: break;
    }
    if (APose) {
        FAngleOffset = APose->AngleOffset();
        FPoseID = APose->ID();
        // This follows the turn, so the pose's offsets replace the turned ones. A frame set by
        // hand stays, with its offsets turned along with the picture.
        if (FClipping->State() != TClippingState::cs_Manual) {
            SetClipping(APose->Clipping());
            FClipping->SetState(TClippingState::cs_Assigned);
        }
    } else {
        FPoseID = 0;
    }
}

void TSelPict::SetAngle90(int32_t AValue)
{
    // Unlike RotateLeft and RotateRight, this leaves the crop offsets as they are.
    FAngle90 = NormalizeAngle(AValue);
    Change();
}

void TSelPict::SetAngleOffset(double AValue)
{
    FAngleOffset = AValue;
    Change();
}

void TSelPict::SetColorMode(TColorMode2 AValue)
{
    FColorMode = AValue;
    Change();
}

void TSelPict::SetSepiaMaster(int32_t AValue)
{
    FSepia.Master = AValue;
    Change();
}

void TSelPict::SetSepiaRed(int32_t AValue)
{
    FSepia.Red = AValue;
    Change();
}

void TSelPict::SetSepiaGreen(int32_t AValue)
{
    FSepia.Green = AValue;
    Change();
}

void TSelPict::SetSepiaBlue(int32_t AValue)
{
    FSepia.Blue = AValue;
    Change();
}

void TSelPict::SetClipping(const TClipping* AClipping)
{
    if (!AClipping)
        return;
    // SetClipping does not call Change itself; SetAssignInstruction does so once the whole
    // assignment is in place.
    FClipping->SetSize(AClipping->Size());
    FClipping->SetBasicRatio(AClipping->BasicRatio());
    FClipping->SetRatioFlip(AClipping->RatioFlip());
    FClipping->Setdx(AClipping->dx());
    FClipping->Setdy(AClipping->dy());
}

void TSelPict::RotateLeft()
{
    FAngle90 = NormalizeAngle(FAngle90 - 9000);
    // The old dx is kept because the next line overwrites it. Offsets (0.2, 0.1) become (0.1,
    // -0.2), so the frame stays on the same part of the turned picture.
    const double DX = FClipping->dx();
    FClipping->Setdx(FClipping->dy());
    FClipping->Setdy(-DX);
    Change();
}

void TSelPict::RotateRight()
{
    FAngle90 = NormalizeAngle(FAngle90 + 9000);
    // The reverse of RotateLeft: (0.1, -0.2) goes back to (0.2, 0.1).
    const double DX = FClipping->dx();
    FClipping->Setdx(-FClipping->dy());
    FClipping->Setdy(DX);
    Change();
}

TCorrectionValues TSelPict::CorrectionValues() const
{
    TCorrectionValues V = FCorrection->Values();
    if (InInputList()) {
        auto AddValues = [&V](const TCorrection* C) {
            if (C)
                for (size_t I = 0; I < V.size(); ++I)
                    V[I] += C->Values()[I];
        };
        AddValues(List()->ListCorrection());
        if (const TPose* P = Pose())
            AddValues(P->Correction());
    }
    // The clamp comes after the whole sum, so the parts can balance each other: own 80, list 50
    // and pose -60 give 70, whereas clamping at each step would give 40.
    for (int32_t& X : V)
        X = std::clamp<int32_t>(X, -100, 100);
    return V;
}

bool TSelPict::IsCorrection() const
{
    const TCorrectionValues V = CorrectionValues();
    // Looks at the combined values, so an own 10 against a list value of -10 is no correction.
    return std::any_of(V.begin(), V.end(), [](int32_t X) { return X != 0; });
}

void TSelPict::GetGradationValues(TQLGradation2& AGradation) const
{
    AGradation.Clear();
    AGradation.SetColorMode(cmColor);
    AGradation.SetSepiaRec(TSepiaRec{0, 0, 0, 0});
    const auto* R = dynamic_cast<const TQSRoot*>(Root());
    // When the root has lab correction on, the result stays neutral: cleared curves, cmColor and
    // no sepia, even for a picture set to sepia.
    if (R && R->LabCorrection())
        return;
    const TCorrectionValues V = CorrectionValues();
    using CT = TCorrectionTyp;
    AGradation.GetChannel(cMaster)->SetIntensity(V[size_t(CT::ct_Intensity)]);
    AGradation.GetChannel(cMaster)->SetContrast(V[size_t(CT::ct_Contrast)]);
    AGradation.SetSaturation(V[size_t(CT::ct_Saturation)]);
    AGradation.GetChannel(cRed)->SetGamma100(V[size_t(CT::ct_Red)]);
    AGradation.GetChannel(cGreen)->SetGamma100(V[size_t(CT::ct_Green)]);
    AGradation.GetChannel(cBlue)->SetGamma100(V[size_t(CT::ct_Blue)]);
    // Put aside across the Add calls and set again below, so the result carries the clamped total
    // whatever Add does to the saturation.
    const int32_t Saturation = AGradation.Saturation();
    const TPose* P = Pose();
    if (InInputList()) {
        if (const TCorrection* C = List()->ListCorrection())
            AGradation.Add(C->Gradation());
        if (P)
            AGradation.Add(P->Correction()->Gradation());
    }
    AGradation.Add(FCorrection->Gradation());
    AGradation.SetSaturation(Saturation);
    // With a pose its colour mode and sepia tone win, and the picture's own settings are not
    // looked at.
    if (P) {
        AGradation.SetColorMode(P->ColorMode());
        AGradation.SetSepiaRec(TSepiaRec{P->SepiaMaster(), P->SepiaRed(), P->SepiaGreen(), P->SepiaBlue()});
    } else {
        AGradation.SetColorMode(FColorMode);
        AGradation.SetSepiaRec(FSepia);
    }
}

void TSelPict::GetGradationValues(QLib4GraphicGradation::TQLGradation& AGradation, int32_t& ASaturation,
                                  bool ASepia) const
{
    using QLib4GraphicUtils::TQLChannelTyp;
    AGradation.Clear();
    ASaturation = 0;
    TQLGradation2 G;
    G.Init();
    GetGradationValues(G);
    ASaturation = G.Saturation();
    if (!ASepia) {
        // The casts rely on both channel enums using the same order for 0 to 3.
        for (int C = 0; C < 4; ++C) {
            const TQLGradationChannel2* Ch = G.GetChannel(TChannel2(C));
            AGradation.SetIntensity100(TQLChannelTyp(C), Ch->Intensity());
            AGradation.SetContrast100(TQLChannelTyp(C), Ch->Contrast());
            AGradation.SetGamma100(TQLChannelTyp(C), Ch->Gamma100());
        }
    } else if (G.ColorMode() == cmSepia) {
        // Master and channel are added without a clamp: 10 and 5 give 15. With ASepia set and
        // another colour mode the curves stay cleared, though ASaturation is still filled.
        AGradation.SetGamma100(QLib4GraphicUtils::ctRed, G.SepiaMaster() + G.SepiaRed());
        AGradation.SetGamma100(QLib4GraphicUtils::ctGreen, G.SepiaMaster() + G.SepiaGreen());
        AGradation.SetGamma100(QLib4GraphicUtils::ctBlue, G.SepiaMaster() + G.SepiaBlue());
    }
}

const QImage& TSelPict::GetPreviewBitmap(const QLib4GraphicUtils::TRect& ABoundsRect)
{
    // A cached preview is returned whatever size ABoundsRect asks for; a new size takes effect
    // only once the cache has been dropped.
    if (FPreviewBitmap)
        return *FPreviewBitmap;
    QLib4GraphicBitmapCache::TQLBitmapItem Item(0);
    Item.SetTransformMode(QLib4GraphicBitmapCache::tmFinish);
    Item.SetOnLoadFromStream([this](int32_t AID, TStream* AStream, QLib4GraphicBitmapCache::TQLLoadResult& AResult) {
        LoadPreviewEvent(AID, AStream, AResult);
    });
    Item.SetBoundsRect(ABoundsRect);
    SetBitmapItemData(&Item);
    Item.Execute();
    auto Preview = std::make_unique<QImage>(Item.Bitmap().Image().convertToFormat(QImage::Format_RGB888));
    // QPainter cannot paint on a null image, so an empty rendering gets no label. It is still
    // cached below and returned until the next change.
    if (IsQRCode() && !Preview->isNull()) {
        QPainter Painter(Preview.get());
        QFont Font = Painter.font();
        Font.setBold(true);
        // A pixel size must be above zero, hence the minimum: a height of 120 gives 20, a height
        // of 4 would give 0.
        Font.setPixelSize(std::max(1, Preview->height() / 6));
        Painter.setFont(Font);
        Painter.setPen(QColor(0, 0, 0x80));   // navy
        // The origin moves to the lower left corner before the turn. In the other order the shift
        // itself would be turned and the text would start elsewhere.
        Painter.translate(-5, Preview->height() - 25);
        Painter.rotate(-60.0);   // counter-clockwise, as the platform's font escapement
        Painter.drawText(0, 0, QStringLiteral("QR-Code"));
    }
    // Stored only when finished, so an exception while rendering leaves no half-made preview in
    // the cache.
    FPreviewBitmap = std::move(Preview);
    return *FPreviewBitmap;
}

void TSelPict::SetBitmapItemData(QLib4GraphicBitmapCache::TQLBitmapItem* AItem) const
{
    if (!AItem)
        return;
    // The angle goes in negated: a picture at 9000 is passed on as -9000.
    AItem->SetAngle90(QLib4GraphicUtils::TAngle90(QuarterTurn(-FAngle90)));
    AItem->SetAngleOffset(FAngleOffset);
    TQLGradation2 G;
    G.Init();
    GetGradationValues(G);
    for (int C = 0; C < 4; ++C) {
        const TQLGradationChannel2* Ch = G.GetChannel(TChannel2(C));
        AItem->SetIntensity100(QLib4GraphicUtils::TQLChannelTyp(C), Ch->Intensity());
        AItem->SetContrast100(QLib4GraphicUtils::TQLChannelTyp(C), Ch->Contrast());
        AItem->SetGamma100(QLib4GraphicUtils::TQLChannelTyp(C), Ch->Gamma100());
    }
    AItem->SetSaturation100(G.Saturation());
    AItem->SetColorSpace(QLib4GraphicUtils::TQLColorSpace(G.ColorMode()));
    AItem->SetSepiaMaster100(G.SepiaMaster());
    AItem->SetSepiaRed100(G.SepiaRed());
    AItem->SetSepiaGreen100(G.SepiaGreen());
    AItem->SetSepiaBlue100(G.SepiaBlue());
    AItem->SetMinScale(0.75);
    // The item takes the reciprocal, so a ratio of 0.8 goes in as 1.25. CurrentRatio must not be
    // zero, or the item would get an infinite ratio.
    AItem->SetRatio(1.0 / FClipping->CurrentRatio());
    AItem->SetScale(FClipping->Size());
    AItem->SetDXrel(FClipping->dx());
    AItem->SetDYrel(FClipping->dy());
}

void TSelPict::GetBitmapItemData(const QLib4GraphicBitmapCache::TQLBitmapItem* AItem)
{
    if (!AItem)
        return;
    FClipping->SetSize(AItem->Scale());
    FClipping->Setdx(AItem->DXrel());
    FClipping->Setdy(AItem->DYrel());
    // Comes last because it raises Change, so listeners see the new size and offsets too. Quarter
    // turn, ratio and tone values are not taken back from the item.
    SetAngleOffset(AItem->AngleOffset());
}

void TSelPict::SetAssignInstruction(TPose* APose, int16_t AAssignClassID, int16_t AAssignValueID,
                                    const QString& APath)
{
    TSelPictList* L = List();
    const TOrderKind Kind = L ? L->OrderKind() : TOrderKind::okStandard;
    // A QR code picture ignores a release, and under okKennwortkarteVesk an assignment as well.
    // Without a list the order kind counts as okStandard.
    if (IsQRCode() && (Kind == TOrderKind::okKennwortkarteVesk || !APose))
        return;
    // Before anything changes: a slot holds one picture only.
    if (APose && L && !APath.endsWith(QStringLiteral("//"))) {
        for (int I = 0; I < L->Count(); ++I) {
            const TSelPict* O = L->GetSelPict(I);
            // A slot is taken only when class id, value id and path all agree, the path in any
            // letter case. Skipping this picture lets it be assigned to its own slot again.
            if (O == this || O->FAssignClassID != AAssignClassID || O->FAssignValueID != AAssignValueID ||
                O->FAssignPath.compare(APath, Qt::CaseInsensitive) != 0)
                continue;
            QString Shown = O->FAssignPath;
            if (Shown.endsWith(u'/'))
                Shown.chop(1);
            throw Exception(QStringLiteral("Diese Zuweisung wurde bereits an ein Bild vergeben\r\n\"%1\"").arg(Shown));
        }
    }
    // With a pose this just clears the flag and leaves the old pose id, which SetPose needs for
    // the turn. Without one it drops the pose, the retouch mark and an assigned frame.
    SetCancel(APose == nullptr);
    if (APose) {
        SetPose(APose);
        FAssignClassID = AAssignClassID;
        FAssignValueID = AAssignValueID;
        FAssignPath = APath;
        // The first part is skipped: "A/B/C/" gives group B and pose name C. A shorter path leaves
        // the absent parts empty instead of reading past the list.
        const QStringList Parts = APath.split(u'/');
        FGroup = Parts.size() > 1 ? Parts[1] : QString();
        FPoseName = Parts.size() > 2 ? Parts[2] : QString();
        // Only a picture that has a barcode id and no state yet becomes a link; a state set
        // earlier is kept.
        if (Kind == TOrderKind::okOnlineShopKennwortkarte && BarcodeState() == TBarcodeState::bcsNone &&
            !BarcodeID().isEmpty())
            SetBarcodeState(TBarcodeState::bcsLink);
    } else {
        FAssignClassID = 0;
        FAssignValueID = 0;
        FAssignPath.clear();
        FGroup.clear();
        FPoseName.clear();
        SetBarcodeState(TBarcodeState::bcsNone);
        SetBarcodeSpecialTyp(TBarcodeSpecialTyp::bcstNone);
        SetBarcodeNurGruppenbild(false);
        SetIsQRCode(false);
        FCardOrigin = 0;
    }
    // Raised at the end so that listeners see slot, group and barcode state together. A turn in
    // SetPose may already have raised one before these were set.
    Change();
}

// --------------------------------------------------------- the container
void TSelPict::WriteToQBPFile(QLib4GraphicUtils::TBitmap32& ABitmap)
{
    TPict::WriteToQBPFile(ABitmap, ProgramState().RenderingData());
}

void TSelPict::ReadEntry(int AEntry, TStream* AStream) const
{
    // A camera file or a picture without a state has no container entries, so asking for one
    // throws instead of giving an empty result.
    if (FState != TSelPictState::sp_Input && FState != TSelPictState::sp_Project)
        AssertState();
    const QByteArray Bytes = QSCommon::ReadQBPEntry(GetFileName(), AEntry);
    if (!Bytes.isEmpty())
        AStream->WriteBytes(Bytes);
}

void TSelPict::ReadEntry(int AEntry, QLib4GraphicUtils::TBitmap32& ABitmap) const
{
    TMemoryStream S;
    ReadEntry(AEntry, &S);
    // No bytes means the entry gave nothing; the caller's bitmap is then left as it was.
    if (S.Size() == 0)
        return;
    // Writing left the position at the end, where the decoder would find no data.
    S.SetPosition(0);
    try {
        QLib4GraphicLibJPEG::ReadJPEG(&S, ABitmap);
    } catch (const EJPEGError& E) {
        // The decoder sees a stream without a name, so the file is added to the error here.
        throw E.ForFile(GetFileName());
    }
}

void TSelPict::WriteToJPG(const QString& AFileName) const
{
    // A camera file is passed over silently, but sp_None gets past this test and throws in
    // ReadEntry. The stored JPEG bytes are written out as they are, without a new compression.
    if (FState == TSelPictState::sp_Prepare)
        return;
    TMemoryStream S;
    ReadEntry(0, &S);
    QSaveFile F(AFileName);
    QString Reason;
    if (!RtlSaveFile::Save(F, S.Data(), &Reason))
        throw EWriteError(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2").arg(AFileName, Reason));
}

void TSelPict::LoadPreviewEvent(int32_t, TStream* AStream, QLib4GraphicBitmapCache::TQLLoadResult& AResult) const
{
    ReadEntry(2, AStream);
    AResult = QLib4GraphicBitmapCache::lrOK;
}

void TSelPict::LoadViewEvent(int32_t, TStream* AStream, QLib4GraphicBitmapCache::TQLLoadResult& AResult) const
{
    ReadEntry(1, AStream);
    AResult = QLib4GraphicBitmapCache::lrOK;
}

// =========================================================== TSelPictList
QString TSelPictList::GetPath() const { return ProgramState().DataPath(); }

QString TSelPictList::ContainerFileName(const TPict* APict) const
{
    // Never a camera file: only the containers this list made.
    auto* P = dynamic_cast<const TSelPict*>(APict);
    if (!P || (P->State() != TSelPictState::sp_Input && P->State() != TSelPictState::sp_Project))
        return QString();
    return P->GetFileName();
}

void TSelPictList::DoRead(TQLReader& AReader)
{
    // While this is set, AttachPict leaves the ids alone. The guard below resets it even when
    // reading throws; otherwise pictures added later would skip the check for taken numbers.
    FReading = true;
    struct TDone {
        bool& F;
        ~TDone() { F = false; }
    } done{FReading};
    TQSRoot::DoRead(AReader);
    // The byte DoWrite adds at the end. Its value is not used, but it must be consumed so that
    // whatever follows is read from the right place.
    AReader.ReadByte();
}

QString TSelPictList::ContainerFolder() const
{
    return PictFolder(IsInputList() ? TSelPictState::sp_Input : TSelPictState::sp_Project);
}

int32_t TSelPictList::HighestStoredContainerID() const
{
    const QString Folder = ContainerFolder();
    if (Folder.isEmpty())
        return 0;
    // A file set aside keeps its number too: the photographer finds it
    // under that name, and no new picture is to look like it.
    static const QRegularExpression Own(QStringLiteral("^([0-9]{4,9})(?: \\([0-9]+\\))?\\.QBP(\\.del)?$"));
    int32_t Highest = 0;
    for (const QString& F : {Folder, UnplacedFolder(Folder)})
        for (const QString& Name : QDir(F).entryList(QDir::Files | QDir::Hidden)) {
            // "0012.QBP", "0012 (2).QBP" and "0012.QBP.del" all count as 12, while "012.QBP" has
            // too few digits. With nine digits at most, the number fits into 32 bits.
            const QRegularExpressionMatch M = Own.match(Name);
            if (M.hasMatch())
                Highest = std::max(Highest, M.captured(1).toInt());
        }
    return Highest;
}

QString TSelPictList::UnplacedFolder(const QString& AFolder)
{
    // An empty folder stays empty, since a bare subfolder name would point into the current
    // directory. AFolder must end in a slash.
    return AFolder.isEmpty() ? QString() : AFolder + QLatin1String(SelPict::UnplacedFolderName) + u'/';
}

int TSelPictList::SetAsideUnplaced(const QString& AFolder, const QStringList& ANames, QStringList* AFailed)
{
    if (ANames.isEmpty())
        return 0;
    const QString To = UnplacedFolder(AFolder);
    int Moved = 0;
    // mkpath also succeeds when the folder is already there. If it cannot be made, no file is
    // moved and every name goes to AFailed.
    const bool Made = QDir().mkpath(To);
    for (const QString& Name : ANames) {
        QString Target = To + Name;
        // The number goes before the first dot: "0012.QBP.del" becomes "0012 (2).QBP.del", which
        // HighestStoredContainerID still recognizes.
        const int Dot = Name.indexOf(u'.');
        // exists follows links and reports a dangling one as absent, so links are tested
        // separately to keep their names from being taken.
        for (int N = 2; QFileInfo::exists(Target) || QFileInfo(Target).isSymLink(); ++N)
            Target = To + (Dot < 0 ? Name + QStringLiteral(" (%1)").arg(N)
                                   : Name.left(Dot) + QStringLiteral(" (%1)").arg(N) + Name.mid(Dot));
        // A rename within the folder's own disk: the file is whole under
        // one name or the other at every moment.
        if (Made && RtlRename::Rename(AFolder + Name, Target, RtlRename::rtKeep))
            ++Moved;
        else if (AFailed)
            *AFailed << Name;
    }
    return Moved;
}

void TSelPictList::SkipStoredContainerIDs() { RaiseNewPictID(HighestStoredContainerID()); }

void TSelPictList::AttachPict(TPict* APict)
{
    TQSRoot::AttachPict(APict);
    if (FReading)
        return;
    const QString Folder = ContainerFolder();
    if (Folder.isEmpty())
        return;
    const QString Name = Folder + QString::asprintf("%.4d.QBP", APict->ID());
    // A container with ".del" behind its name still holds its number.
    if (!QFileInfo(Name).isFile() && !QFileInfo(Name + QStringLiteral(".del")).isFile())
        return;
    // If 0012.QBP is taken and 40 is the highest number on disk, a picture with id 12 gets at
    // least 41. The counter is then raised to that id so the next picture does not get it again.
    SkipStoredContainerIDs();
    APict->SetID(NewPictID() + 1);
    RaiseNewPictID(APict->ID());
}

void TSelPictList::DoWrite(TQLWriter& AWriter) const
{
    TQSRoot::DoWrite(AWriter);
    AWriter.WriteByte(1);
}

void TSelPictList::Change()
{
    // Each picture raises its own Change, so PictChanged is called once per picture and not once
    // for the list.
    for (int I = 0; I < Count(); ++I)
        GetSelPict(I)->Change();
}

void TSelPictList::ClearTempSelected()
{
    for (int I = 0; I < Count(); ++I)
        GetSelPict(I)->SetTempSelected(false);
}

int32_t TSelPictList::Duplicate(int AIndex, QString* AReason)
{
    auto Refuse = [AReason](const QString& AText) {
        if (AReason)
            *AReason = AText;
        return -1;
    };
    if (AReason)
        AReason->clear();
    TSelPict* Source = GetSelPict(AIndex);
    if (!Source)
        return Refuse(QStringLiteral("Es gibt kein Bild zum Kopieren."));
    if (Source->Error())
        return Refuse(QStringLiteral("Das Bild \"%1\" wurde nicht fehlerfrei eingelesen und kann nicht kopiert werden.")
                          .arg(Source->OriginalFileName()));
    auto N = std::make_unique<TSelPict>();
    N->SetParent(this);
    // Init comes before Assign, as it would reset the copied values.
    N->Init();
    N->Assign(Source);
    TSelPict* Copy = static_cast<TSelPict*>(Insert(AIndex + 1, std::move(N)));
    const QString From = Source->GetFileName();
    // Asked after the insert, because AttachPict can still change the id and with it the file
    // name.
    const QString To = Copy->GetFileName();
    // Two pictures in state sp_Prepare with the same original name share one camera file, which
    // must not be copied onto itself. Without a source file or target folder the entry alone is
    // copied, and that counts as success.
    if (!From.isEmpty() && !To.isEmpty() && QFileInfo::exists(From) && QFileInfo(To).absoluteDir().exists() &&
        !IsSameFile(From, To)) {
        try {
            QLFileUtils::CopyFileData(From, To);
        } catch (const std::exception& e) {
            // The new entry is taken back, so no picture stays in the list without its file.
            Delete(AIndex + 1, true);
            const Exception* X = dynamic_cast<const Exception*>(&e);
            return Refuse(QStringLiteral("Die Bilddatei \"%1\" konnte nicht kopiert werden.\r\n%2")
                              .arg(From, X ? X->Message() : QString::fromLocal8Bit(e.what())));
        }
    }
    return Copy->ID();
}

TDataObject* TSelPictList::Duplicate(TDataObject* ASource, QString* AReason)
{
    if (AReason)
        AReason->clear();
    TDataObject* Parent = ASource ? ASource->ParentObject() : nullptr;
    if (!Parent)
        return nullptr;
    // The picture is copied first: a person standing without its picture
    // would be saved so and fail every time it is shown.
    const TPictValue* SourceSlot = ASource->GetPictByID(QSMeta::ProdValue);
    const TPict* P = SourceSlot ? GetPictByID(SourceSlot->PID()) : nullptr;
    // Stays -1 when the source person has no picture; a failed copy also gives -1 but returns
    // before a person is inserted.
    int32_t NewPID = -1;
    if (P) {
        NewPID = Duplicate(IndexOf(P), AReason);
        if (NewPID < 0)
            return nullptr;
    }
    TDataObject* Copy = Parent->Insert(ASource->Index() + 1);
    // The picture was copied before the person, so it has to go again here or it would stay in the
    // list without an owner.
    if (!Copy) {
        // The container may be the camera's own file: only the entry goes.
        if (NewPID >= 0)
            Delete(IndexOf(GetPictByID(NewPID)), true);
        return nullptr;
    }
    // A copy is a new person: its values as text and its own picture, but
    // nothing of what was ordered for the source.
    Copy->Assign(ASource);
    // Set after Assign, which may bring the source's picture id along; both persons would then
    // share one picture. A source without a picture leaves -1 here.
    if (TPictValue* Slot = Copy->GetPictByID(QSMeta::ProdValue))
        Slot->SetPID(NewPID);
    // Bounded by both counts, so a copy with fewer values is not indexed past its end.
    for (int I = 0; I < ASource->ValueCount() && I < Copy->ValueCount(); ++I)
        Copy->GetValue(I)->SetAsAnsiString(ASource->GetValue(I)->AsAnsiString());
    return Copy;
}

namespace SelPict {
void RegisterClasses()
{
    RegisterQLClass<TSelPict>(TSelPict::ClassID);
    RegisterQLClass<TSelPictList>(TSelPictList::ClassID);
}
}
