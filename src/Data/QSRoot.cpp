/*
 * Holds the root of an order: a tree of data objects with its meta description, the owned
 * pictures, the product data and a long row of order settings. The tree's picture values refer to
 * products by collect id, so most order methods walk the product collects and ask the tree how
 * often each id is used. DoRead and DoWrite stream all of this in one fixed field order, governed
 * by a version number. PrepareOrder, the clean-up methods and the shop preparation then derive or
 * trim data from the loaded state. Product data that is replaced or thinned out has to be followed
 * by ResetProductIDs, so that the tree learns which ids still exist.
 */
#include "Data/QSRoot.h"
#include "QLib/QLib3/QLNames.h"
#include <QFile>
#include <algorithm>

using namespace QLClasses;
using QSCommon::ReadCheckedCount;
using QSCommon::ReadEnum;
using QSCommon::ReadVersion;

namespace {
// Delphi's Trim: every character up to the blank goes at both ends.
QString TrimBlanks(const QString& AText)
{
    // B and E close in on the text from both ends, E being one past the last kept character. For a
    // blank, "Anna" and a tab, B stops at 1 and E at 5, so mid(1, 4) gives "Anna". In an all-blank
    // text B runs up to E, the second loop does not start and the result is empty.
    qsizetype B = 0;
    qsizetype E = AText.size();
    while (B < E && AText[B].unicode() <= 0x20)
        ++B;
    while (E > B && AText[E - 1].unicode() <= 0x20)
        --E;
    return AText.mid(B, E - B);
}

// Every object below AObject, depth first, parents before their children.
template <typename F>
void ForEachDescendant(TDataObject* AObject, F&& AFunc)
{
    for (int I = 0; I < AObject->Count(); ++I) {
        TDataObject* C = AObject->GetItems(I);
        // AFunc runs before the children of C are walked, so it must leave C in place. Removing C
        // here would also move the next sibling into its slot and skip it, which is why
        // DeleteUnusedObjects has a loop of its own.
        AFunc(C);
        ForEachDescendant(C, AFunc);
    }
}

// Visits the ordinary collects first and then those of the Quorra list, leaving out null entries.
// Without product data AFunc is not called at all, so callers can pass FProdData unchecked. A
// return inside AFunc ends only that one collect, not the walk; searches therefore test their own
// Found flag.
template <typename F>
void ForEachCollect(const TProdData* AData, F&& AFunc)
{
    if (!AData)
        return;
    for (int I = 0; I < AData->Count(); ++I)
        if (TProdCollect* C = AData->GetProdCollect(I))
            AFunc(C);
    if (const TQuorraList* Q = AData->QuorraProdCollectList())
        for (int I = 0; I < Q->Count(); ++I)
            if (TProdCollect* C = Q->GetProdCollect(I))
                AFunc(C);
}

// ACollect must not be null; null products inside it are passed over.
template <typename F>
void ForEachProduct(const TProdCollect* ACollect, F&& AFunc)
{
    for (int I = 0; I < ACollect->Count(); ++I)
        if (TProduct* P = ACollect->GetProduct(I))
            AFunc(P);
}

// The result is a separate object owned by the caller, or null for a null source, so a root can
// take over a missing profile without a special case.
std::unique_ptr<TQLICCProfile> CopyProfile(TQLICCProfile* AProfile)
{
    if (!AProfile)
        return nullptr;
    return std::make_unique<TQLICCProfile>(AProfile);
}

// Carries one value per group from an old list into a newly built one; AValue names the member to
// copy, such as the prize or the date. Records without a saved partner keep what they have, and
// saved groups that are not in ANew are dropped. If group 5 was saved with 2.5 and later with 3.0,
// it gets 3.0, the same record that the index searches from the back would find.
template <typename TRec>
void TakeSavedValues(std::vector<TRec>& ANew, const std::vector<TRec>& ASaved, auto TRec::*AValue)
{
    for (TRec& R : ANew)
        for (const TRec& S : ASaved)
            if (S.GroupID == R.GroupID)
                R.*AValue = S.*AValue;   // the last one with that group wins
}
}   // namespace

// ========================================================= module helpers
namespace QSRoot {
using namespace XMLFXBarcodeProjectV2;

// The position in Names is cast straight to the enum, so the table has to keep the order of
// TBackTextMode, and the loop bound has to grow with it. Case does not matter, but surrounding
// blanks do: they make a name unknown, and unknown text gives btNone.
TBackTextMode StrToBackTextMode(const QString& AText)
{
    static const char* const Names[] = {"None", "OriginalFileName", "CopyRightText", "VeskImport"};
    for (int I = 0; I < 4; ++I)
        if (AText.compare(QLatin1String(Names[I]), Qt::CaseInsensitive) == 0)
            return TBackTextMode(I);
    return TBackTextMode::btNone;
}

// Finds the first person whose PerID or QRCode equals the barcode. A missing project, an empty
// barcode and a failed search all return an empty IXMLPerson, which the caller tests with its own
// means instead of a null pointer.
IXMLPerson FindBarcodeProjectPerson(const IXMLFXBarcodeProject* AProject, const QString& ABarcodeID)
{
    if (!AProject || AProject->IsNull() || ABarcodeID.isEmpty())
        return IXMLPerson();
    QString Code = ABarcodeID;
    // The codes are compared with each dash turned into a zero: "12-34" is looked up as "12034".
    // Only the search text is changed, so a PerID that itself contains a dash cannot match.
    Code.replace(u'-', u'0');
    const IXMLGroupList Groups = AProject->GroupList();
    for (int G = 0; G < Groups.Count(); ++G) {
        const IXMLPersonList Persons = Groups.Group(G).PersonList();
        for (int P = 0; P < Persons.Count(); ++P) {
            const IXMLPerson Person = Persons.Person(P);
            if (Person.PerID() == Code || Person.QRCode() == Code)
                return Person;
        }
    }
    return IXMLPerson();
}

// Returns the first group whose Bezeichnung equals AName without regard to case, or an empty
// IXMLGroup. Unlike the person search, an empty name is not refused: it matches a group whose
// Bezeichnung is empty.
IXMLGroup FindBarcodeProjectGroup(const IXMLFXBarcodeProject* AProject, const QString& AName)
{
    if (!AProject || AProject->IsNull())
        return IXMLGroup();
    const IXMLGroupList Groups = AProject->GroupList();
    for (int G = 0; G < Groups.Count(); ++G)
        if (Groups.Group(G).Bezeichnung().compare(AName, Qt::CaseInsensitive) == 0)
            return Groups.Group(G);
    return IXMLGroup();
}

void RegisterClasses() { RegisterQLClass<TQSRoot>(TQSRoot::ClassID); }
}   // namespace QSRoot

// Null both when there is no product data and when the lookup yields nothing.
const IQSProdCollect* TQSRoot::GetProdCollectByID(int32_t AID) const
{
    return FProdData ? FProdData->GetProdCollectByID(AID) : nullptr;
}

const IQSProdCollect* TQSRoot::GetQuorraProdCollectByID(int32_t AID) const
{
    return FProdData ? FProdData->QuorraProdCollectList()->GetProdCollectByID(AID) : nullptr;
}

// ================================================================ TQSRoot
TQSRoot::TQSRoot() : FMeta(std::make_unique<TObjectMeta>()), FData(std::make_unique<TDataObject>()),
                     FTaschenNrList(std::make_unique<TStringList>())
{
    // The parent is set before Init here, the same order AddNew uses for pictures. The root's own
    // plain fields are not set in this constructor; DoInit does that.
    FMeta->SetParent(this);
    FMeta->Init();
    FData->SetParent(this);
    FData->Init();
}

TQSRoot::~TQSRoot()
{
    // Pictures and tree ask their root on the way out; free them first.
    FPicts.clear();
    FData.reset();
    FMeta.reset();
}

// Puts the settings back to their start values, with ClearProjectData covering the project's part.
// It does not itself touch the meta data, the tree, the pictures or the product data; emptying the
// first three is the work of Clear. This is also where the id counters go back to 0.
void TQSRoot::DoInit()
{
    TQSCustomRoot::DoInit();
    FNewObjID = 0;
    FNewPictID = 0;
    FProdValue = 0;
    FProdClass = 0;
    FLabID = 0;
    FDeviceID = 0;
    FPreferKdID = 0;
    FTaschenNr.clear();
    FOnlineOrderMode = false;
    FLaborMode = false;
    FWorkingColorSpaceFileName.clear();
    FModuleType = 0;
    FServiceObsolet = TServiceObsolet::sStandardObsolet;
    FLabCorrection = false;
    FForceLabCorrect = false;
    FForceLabCorrectCount = 0;
    FLabRetusche = false;
    FLabRetuscheCount = 0;
    FLabAllCorrectionCount = 0;
    FLabSingleCorrectionCount = 0;
    FLabFreistellen = false;
    FInvoiceCorrection = false;
    FInvoiceClipping = false;
    FCopyRightText.clear();
    FBackTextMode = TBackTextMode::btNone;
    ClearProjectData();
    FGrpBildBorder.clear();
    FLastOrderMode = TOrderMode::omNone;
    FLastOrderDate = 0;
    FLastOrderResult.clear();
    FBarcodeProject.reset();
    FBCData.reset();
    FOrderKind = TOrderKind::okStandard;
    FBestellBemerkungLabor.clear();
    FVeskImportData.reset();
}

// These flags are results, not settings: PrepareOrder drops them all and finds them again from the
// tree and the products. A new flag has to be added here too, or it would stay set after its
// product has left the order.
void TQSRoot::ResetAvailability()
{
    FIsGrpBildAvailable = false;
    FIsSchulspiegelAvailable = false;
    FIsLehrerspiegelAvailable = false;
    FIsSAWLayoutColorAvailable = false;
    FIsZMLayoutColorAvailable = false;
    FIsKlassenspiegelAvailable = false;
    FIsKSFreiesDesignAvailable = false;
}

// Shared by DoInit and Clear. The values chosen here, such as -1 for the two index fields and
// 0xFFFFFF for the layout colours, are the same ones DoRead falls back to when a stream is too old
// to hold the field.
void TQSRoot::ClearProjectData()
{
    FTaschenNrList->Clear();
    FOrderInfo1.clear();
    FOrderInfo2.clear();
    FPhotographerID.clear();
    FPhotographerName.clear();
    FPhotographerEMail.clear();
    FANr.clear();
    FKNr.clear();
    FTeilauftrag = false;
    FTeilauftragIndex = -1;
    FAnzahlTeilauftraege = 0;
    ResetAvailability();
    FSAWLayoutColor = 0xFFFFFF;
    FZMLayoutColor = 0xFFFFFF;
    FGrpBildText.clear();
    FGrpBildMode = TGrpBildMode::gmNone;
    InitSchulspiegelRec(FSchulspiegelData);
    InitSchulspiegelRec(FLehrerspiegelData);
    FCashList.clear();
    FAusweisList.clear();
    FKlassenspiegelText.clear();
    FKSFreiesDesignPID = -1;
}

// Empties the content but keeps the id counters, so pictures added afterwards go on with higher
// numbers instead of reusing old ones. Product data, the barcode project and the name of the
// colour profile file stay as well.
void TQSRoot::Clear()
{
    FMeta->Clear();
    FData->Clear();
    FWorkingColorSpace.reset();
    FVeskImportData.reset();
    FPicts.clear();
    InvalidatePictIndex();
    ClearProjectData();
}

void TQSRoot::Assign(const TQSCommon* ASource)
{
    auto* S = dynamic_cast<const TQSRoot*>(ASource);
    // A null source fails the cast just like an object of another class, so both end in the
    // exception, before anything in this root has been changed.
    if (!S)
        throw QSCommon::EAssertionFailed(QStringLiteral("Assertion fehlgeschlagen (TQSRoot.Assign)"));
    // Without this test the Clear below would empty the very object that is about to be copied.
    if (S == this)
        return;
    TQSRoot::Clear();   // the root's part only: a list's Clear may also empty its folder
    // The lab and device numbers, the lab's counts and remark and the last
    // order's mode, date and result belong to one order: whoever builds the
    // next one sets them, so an order root never repeats its predecessor's.
    SetMeta(S->FMeta.get());
    SetData(S->FData.get());
    // Copied directly and not through SetProdData, so ResetProductIDs does not run over the tree
    // that was just taken from the source.
    if (S->FProdData) {
        FProdData = std::make_unique<TProdData>();
        FProdData->ReadFromObject(S->FProdData.get());
    } else {
        FProdData.reset();
    }
    FWorkingColorSpaceFileName = S->FWorkingColorSpaceFileName;
    FWorkingColorSpace = CopyProfile(S->FWorkingColorSpace.get());
    FOrderKind = S->FOrderKind;
    // The copies are pushed straight into FPicts because Add would hand each of them a new id
    // through AttachPict.
    for (const auto& P : S->FPicts) {
        std::unique_ptr<TPict> N = CreatePict();
        N->SetParent(this);
        N->Init();
        N->Assign(P.get());
        FPicts.push_back(std::move(N));
    }
    // The pictures went in without Insert, so the index has to be dropped by hand.
    InvalidatePictIndex();
    // Both counters continue the numbering of the source, so that the next new picture here does
    // not get a number the source has already given out.
    FNewObjID = S->FNewObjID;
    FNewPictID = S->FNewPictID;
    FProdValue = S->FProdValue;
    FProdClass = S->FProdClass;
    FPreferKdID = S->FPreferKdID;
    FTaschenNr = S->FTaschenNr;
    FOnlineOrderMode = S->FOnlineOrderMode;
    FLaborMode = S->FLaborMode;
    FModuleType = S->FModuleType;
    FServiceObsolet = S->FServiceObsolet;
    FLabCorrection = S->FLabCorrection;
    FInvoiceCorrection = S->FInvoiceCorrection;
    FInvoiceClipping = S->FInvoiceClipping;
    FForceLabCorrect = S->FForceLabCorrect;
    FForceLabCorrectCount = S->FForceLabCorrectCount;
    FLabRetusche = S->FLabRetusche;
    FLabFreistellen = S->FLabFreistellen;
    FCopyRightText = S->FCopyRightText;
    FBackTextMode = S->FBackTextMode;
    FTaschenNrList->Assign(*S->FTaschenNrList);
    FOrderInfo1 = S->FOrderInfo1;
    FOrderInfo2 = S->FOrderInfo2;
    FPhotographerID = S->FPhotographerID;
    FPhotographerName = S->FPhotographerName;
    FPhotographerEMail = S->FPhotographerEMail;
    FANr = S->FANr;
    FKNr = S->FKNr;
    FTeilauftrag = S->FTeilauftrag;
    FTeilauftragIndex = S->FTeilauftragIndex;
    FAnzahlTeilauftraege = S->FAnzahlTeilauftraege;
    FIsGrpBildAvailable = S->FIsGrpBildAvailable;
    FIsSchulspiegelAvailable = S->FIsSchulspiegelAvailable;
    FIsLehrerspiegelAvailable = S->FIsLehrerspiegelAvailable;
    FIsSAWLayoutColorAvailable = S->FIsSAWLayoutColorAvailable;
    FIsZMLayoutColorAvailable = S->FIsZMLayoutColorAvailable;
    FIsKlassenspiegelAvailable = S->FIsKlassenspiegelAvailable;
    FIsKSFreiesDesignAvailable = S->FIsKSFreiesDesignAvailable;
    FSAWLayoutColor = S->FSAWLayoutColor;
    FZMLayoutColor = S->FZMLayoutColor;
    FGrpBildText = S->FGrpBildText;
    FGrpBildMode = S->FGrpBildMode;
    FGrpBildBorder = S->FGrpBildBorder;
    FSchulspiegelData = S->FSchulspiegelData;
    FLehrerspiegelData = S->FLehrerspiegelData;
    FKlassenspiegelText = S->FKlassenspiegelText;
    FKSFreiesDesignPID = S->FKSFreiesDesignPID;
    FCashList = S->FCashList;
    FAusweisList = S->FAusweisList;
    SetBarcodeProject(S->BarcodeProject());
    SetVeskImportData(S->FVeskImportData.get());
}

// ------------------------------------------------------------ the stream
void TQSRoot::DoRead(TQLReader& AReader)
{
    TQSCustomRoot::DoRead(AReader);
    // The version decides how much follows. Each block below is read only if the stream is new
    // enough, otherwise its field gets a default. The order has to match DoWrite exactly: one
    // field too many or too few shifts everything after it.
    const uint8_t V = ReadVersion(AReader, Version, "TQSRoot");
    if (V >= 1) {
        // Both counters wait in locals until the pictures are loaded. AddNew raises FNewPictID for
        // each picture, so with the field set here, 3 pictures would push a stored 10 up to 13.
        const int32_t ObjID = AReader.ReadLongint();
        const int32_t PictID = AReader.ReadLongint();
        FLabID = AReader.ReadWord();
        FDeviceID = AReader.ReadWord();
        FProdValue = AReader.ReadSmallint();
        FProdClass = AReader.ReadSmallint();
        FMeta->Clear();
        FMeta->Read(AReader);
        FData->Clear();
        FData->Read(AReader);
        FPicts.clear();
        InvalidatePictIndex();
        const int32_t N = ReadCheckedCount(AReader, 1);
        FPicts.reserve(size_t(N));
        for (int32_t I = 0; I < N; ++I)
            AddNew()->Read(AReader);
        // While loading, each picture first got a running number from AddNew and was then read, so
        // an index built in between could be out of date.
        InvalidatePictIndex();
        // A loop of its own, so that PictRead finds the complete picture list whichever picture it
        // is called for.
        for (const auto& P : FPicts)
            PictRead(P.get());
        AReader.ReadObject(FProdData);
        FNewObjID = ObjID;
        FNewPictID = PictID;
    }
    FPreferKdID = V >= 2 ? AReader.ReadLongint() : 0;
    FTaschenNr = V >= 3 ? AReader.ReadAnsiString() : QString();
    const bool OldCorrection = V >= 4 ? AReader.ReadBoolean() : false;
    FModuleType = V >= 5 ? AReader.ReadByte() : 0;
    // Before version 6 there was only the yes or no read just above, so it is translated into one
    // of two service values. From version 6 on that flag is still read, to stay in step with the
    // stream, but has no effect.
    if (V >= 6)
        FServiceObsolet = ReadEnum(AReader, TServiceObsolet::sExpressObsolet);
    else
        FServiceObsolet = OldCorrection ? TServiceObsolet::sCorrectionObsolet : TServiceObsolet::sStandardObsolet;
    // The flag is not stored under its own name; it is derived from the service value, whichever
    // way that was found.
    FLabCorrection = FServiceObsolet == TServiceObsolet::sCorrectionObsolet;
    FWorkingColorSpace.reset();
    if (V >= 7) {
        FWorkingColorSpaceFileName = AReader.ReadAnsiString();
        const int32_t N = AReader.ReadLongint();
        // The length is checked before the buffer is created, so a damaged count can neither be
        // negative nor ask for more memory than the stream has bytes left.
        if (N < 0 || N > AReader.BytesLeft())
            throw EQLReadError(QStringLiteral("QLStream Error: unexpected file end"));
        // A length of 0 means that no profile was stored, and FWorkingColorSpace stays null. The
        // profile is handed over only after its bytes were loaded; if that throws, no half-loaded
        // profile remains.
        if (N > 0) {
            QByteArray Bytes(N, Qt::Uninitialized);
            AReader.ReadBuffer(Bytes.data(), N);
            auto Profile = std::make_unique<TQLICCProfile>();
            Profile->LoadFromBytes(Bytes);
            FWorkingColorSpace = std::move(Profile);
        }
    } else {
        FWorkingColorSpaceFileName.clear();
    }
    FLabRetusche = V >= 8 ? AReader.ReadBoolean() : false;
    FLabRetuscheCount = V >= 9 ? AReader.ReadLongint() : 0;
    if (V >= 10) {
        FBackTextMode = ReadEnum(AReader, TBackTextMode::btVeskImport);
        FCopyRightText = AReader.ReadAnsiString();
    } else {
        FBackTextMode = TBackTextMode::btNone;
        FCopyRightText.clear();
    }
    if (V >= 11)
        ReadAnsiNameList(AReader, *FTaschenNrList);
    else
        FTaschenNrList->Clear();
    // Versions 12 and 13 hold the photographer once; it is kept.
    FPhotographerID = V >= 12 ? AReader.ReadAnsiString() : QString();
    FOrderInfo1 = V >= 13 ? AReader.ReadAnsiString() : QString();
    FCashList.clear();
    if (V >= 14) {
        // Replaces the value read for version 12: newer streams hold the same field a second time,
        // and both copies have to be consumed.
        FPhotographerID = AReader.ReadAnsiString();
        FPhotographerEMail = AReader.ReadAnsiString();
        FANr = AReader.ReadAnsiString();
        FKNr = AReader.ReadAnsiString();
        FTeilauftrag = AReader.ReadBoolean();
        FAnzahlTeilauftraege = AReader.ReadLongint();
        FIsGrpBildAvailable = AReader.ReadBoolean();
        FGrpBildText = AReader.ReadAnsiString();
        // A byte beyond the last known mode is lowered to gmBorder, so the cast cannot produce a
        // value outside the enum.
        FGrpBildMode = TGrpBildMode(std::min<uint8_t>(AReader.ReadByte(), uint8_t(TGrpBildMode::gmBorder)));
        // One record is a 4-byte group number and an 8-byte double, 12 bytes together, which is
        // the size passed for the count. The group's name is not in the stream; the records get
        // one when PrepareOrder builds the list anew.
        const int32_t N = ReadCheckedCount(AReader, 12);
        FCashList.resize(size_t(N));
        for (TCashRec& R : FCashList) {
            R.GroupID = AReader.ReadLongint();
            R.Prize = AReader.ReadDouble();
        }
    } else {
        FPhotographerEMail.clear();
        FANr.clear();
        FKNr.clear();
        FTeilauftrag = false;
        FAnzahlTeilauftraege = 0;
        FIsGrpBildAvailable = false;
        FGrpBildText.clear();
        FGrpBildMode = TGrpBildMode::gmNone;
    }
    FPhotographerName = V >= 15 ? AReader.ReadAnsiString() : QString();
    if (V >= 16) {
        FGrpBildBorder = AReader.ReadAnsiString();
        FLastOrderMode = ReadEnum(AReader, TOrderMode::omCDIntern);
        FLastOrderDate = AReader.ReadDateTime();
        FLastOrderResult = AReader.ReadAnsiString();
    } else {
        FGrpBildBorder.clear();
        FLastOrderMode = TOrderMode::omNone;
        FLastOrderDate = 0;
        FLastOrderResult.clear();
    }
    FOnlineOrderMode = V >= 17 ? AReader.ReadBoolean() : false;
    // The evaluated project goes together with its source, otherwise BCData would keep answering
    // from the project held before the read.
    FBarcodeProject.reset();
    FBCData.reset();
    if (V >= 18) {
        const QString Text = AReader.ReadUnicodeString();
        if (!Text.isEmpty())
            FBarcodeProject = XMLFXBarcodeProjectV2::GetFXBarcodeProject(
                XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(Text));
    }
    FAusweisList.clear();
    if (V >= 19) {
        // Again 12 bytes a record: a 4-byte group number and an 8-byte date. As with the cash
        // list, the name is left out.
        const int32_t N = ReadCheckedCount(AReader, 12);
        FAusweisList.resize(size_t(N));
        for (TAusweisRec& R : FAusweisList) {
            R.GroupID = AReader.ReadLongint();
            R.Date = AReader.ReadDateTime();
        }
    }
    FLabFreistellen = V >= 20 ? AReader.ReadBoolean() : false;
    FOrderInfo2 = V >= 21 ? AReader.ReadAnsiString() : QString();
    FTeilauftragIndex = V >= 22 ? AReader.ReadLongint() : -1;
    FLabAllCorrectionCount = V >= 23 ? AReader.ReadLongint() : 0;
    FLabSingleCorrectionCount = V >= 23 ? AReader.ReadLongint() : 0;
    InitSchulspiegelRec(FSchulspiegelData);
    InitSchulspiegelRec(FLehrerspiegelData);
    if (V >= 24) {
        ReadSchulspiegelRec(AReader, FSchulspiegelData);
        ReadSchulspiegelRec(AReader, FLehrerspiegelData);
        FIsSchulspiegelAvailable = AReader.ReadBoolean();
        FIsLehrerspiegelAvailable = AReader.ReadBoolean();
    } else {
        FIsSchulspiegelAvailable = false;
        FIsLehrerspiegelAvailable = false;
    }
    FForceLabCorrect = V >= 25 ? AReader.ReadBoolean() : false;
    FForceLabCorrectCount = V >= 26 ? AReader.ReadLongint() : 0;
    const bool OldOnlineShop = V >= 27 ? AReader.ReadBoolean() : false;
    // Before version 28 the order kind was only a yes or no for the online shop, which maps to
    // okOnlineShopProof or okStandard. Newer streams still hold that flag, but it is no longer
    // used.
    if (V >= 28)
        FOrderKind = ReadEnum(AReader, TOrderKind::okKennwortkarteVesk);
    else
        FOrderKind = OldOnlineShop ? TOrderKind::okOnlineShopProof : TOrderKind::okStandard;
    if (V >= 29)
        FBestellBemerkungLabor = AReader.ReadAnsiString();
    if (V >= 30) {
        FIsSAWLayoutColorAvailable = AReader.ReadBoolean();
        FIsZMLayoutColorAvailable = AReader.ReadBoolean();
        FSAWLayoutColor = AReader.ReadLongword();
        FZMLayoutColor = AReader.ReadLongword();
    } else {
        FIsSAWLayoutColorAvailable = false;
        FIsZMLayoutColorAvailable = false;
        FSAWLayoutColor = 0xFFFFFF;
        FZMLayoutColor = 0xFFFFFF;
    }
    if (V >= 31 && AReader.ReadBoolean()) {
        FVeskImportData = std::make_unique<TVeskImportData>();
        FVeskImportData->Read(AReader);
    }
    if (V >= 32) {
        FIsKlassenspiegelAvailable = AReader.ReadBoolean();
        FIsKSFreiesDesignAvailable = AReader.ReadBoolean();
        FKlassenspiegelText = AReader.ReadAnsiString();
        FKSFreiesDesignPID = AReader.ReadLongint();
    } else {
        FIsKlassenspiegelAvailable = false;
        FIsKSFreiesDesignAvailable = false;
        FKlassenspiegelText.clear();
        FKSFreiesDesignPID = -1;
    }
    FLaborMode = V >= 33 ? AReader.ReadBoolean() : false;
    FInvoiceCorrection = V >= 34 ? AReader.ReadBoolean() : false;
    FInvoiceClipping = V >= 34 ? AReader.ReadBoolean() : false;
    // Runs at the very end of the read, when the tree and the product data are both complete, so
    // the ids passed to the tree are those of the collects just loaded.
    ResetProductIDs();
}

// Writes always in the newest layout. The number behind a line is the version that brought the
// field, and lines without one belong to the number above them. A new field goes to the end, with
// Version raised and a matching branch in DoRead; inserting one in the middle would make existing
// streams unreadable.
void TQSRoot::DoWrite(TQLWriter& AWriter) const
{
    TQSCustomRoot::DoWrite(AWriter);
    AWriter.WriteByte(Version);
    AWriter.WriteLongint(FNewObjID);
    AWriter.WriteLongint(FNewPictID);
    AWriter.WriteWord(FLabID);
    AWriter.WriteWord(FDeviceID);
    AWriter.WriteSmallint(FProdValue);
    AWriter.WriteSmallint(FProdClass);
    FMeta->Write(AWriter);
    FData->Write(AWriter);
    AWriter.WriteCount(int64_t(FPicts.size()));
    for (const auto& P : FPicts)
        P->Write(AWriter);
    AWriter.WriteObject(FProdData.get());
    AWriter.WriteLongint(FPreferKdID);                       // 2
    AWriter.WriteAnsiString(FTaschenNr);                     // 3
    // Holds the place of the version 4 flag. DoRead looks at it only in streams older than 6, so
    // its value no longer matters, but the byte must stay.
    AWriter.WriteBoolean(false);                             // 4
    AWriter.WriteByte(FModuleType);                          // 5
    // The byte is made from FLabCorrection alone; FServiceObsolet itself is not written.
    AWriter.WriteByte(FLabCorrection ? 1 : 0);               // 6
    AWriter.WriteAnsiString(FWorkingColorSpaceFileName);     // 7
    if (FWorkingColorSpace && FWorkingColorSpace->IsValid()) {
        const QByteArray& Bytes = FWorkingColorSpace->Bytes();
        AWriter.WriteLongint(int32_t(Bytes.size()));
        AWriter.WriteBuffer(Bytes.constData(), Bytes.size());
    } else {
        // A missing or invalid profile is stored as length 0, which DoRead takes as no profile.
        AWriter.WriteLongint(0);
    }
    AWriter.WriteBoolean(FLabRetusche);                      // 8
    AWriter.WriteLongint(FLabRetuscheCount);                 // 9
    AWriter.WriteByte(uint8_t(FBackTextMode));               // 10
    AWriter.WriteAnsiString(FCopyRightText);
    AWriter.WriteAnsiStringList(*FTaschenNrList);            // 11
    // Written here and once more for version 14, because both places exist in the layout and
    // DoRead consumes both.
    AWriter.WriteAnsiString(FPhotographerID);                // 12
    AWriter.WriteAnsiString(FOrderInfo1);                    // 13
    AWriter.WriteAnsiString(FPhotographerID);                // 14
    AWriter.WriteAnsiString(FPhotographerEMail);
    AWriter.WriteAnsiString(FANr);
    AWriter.WriteAnsiString(FKNr);
    AWriter.WriteBoolean(FTeilauftrag);
    AWriter.WriteLongint(FAnzahlTeilauftraege);
    AWriter.WriteBoolean(FIsGrpBildAvailable);
    AWriter.WriteAnsiString(FGrpBildText);
    AWriter.WriteByte(uint8_t(FGrpBildMode));
    AWriter.WriteCount(int64_t(FCashList.size()));
    for (const TCashRec& R : FCashList) {
        AWriter.WriteLongint(R.GroupID);
        AWriter.WriteDouble(R.Prize);
    }
    AWriter.WriteAnsiString(FPhotographerName);              // 15
    AWriter.WriteAnsiString(FGrpBildBorder);                 // 16
    AWriter.WriteByte(uint8_t(FLastOrderMode));
    AWriter.WriteDateTime(FLastOrderDate);
    AWriter.WriteAnsiString(FLastOrderResult);
    AWriter.WriteBoolean(FOnlineOrderMode);                  // 17
    AWriter.WriteUnicodeString(FBarcodeProject ? FBarcodeProject->XMLText() : QString());   // 18
    AWriter.WriteCount(int64_t(FAusweisList.size()));        // 19
    for (const TAusweisRec& R : FAusweisList) {
        AWriter.WriteLongint(R.GroupID);
        AWriter.WriteDateTime(R.Date);
    }
    AWriter.WriteBoolean(FLabFreistellen);                   // 20
    AWriter.WriteAnsiString(FOrderInfo2);                    // 21
    AWriter.WriteLongint(FTeilauftragIndex);                 // 22
    AWriter.WriteLongint(FLabAllCorrectionCount);            // 23
    AWriter.WriteLongint(FLabSingleCorrectionCount);
    WriteSchulspiegelRec(AWriter, FSchulspiegelData);        // 24
    WriteSchulspiegelRec(AWriter, FLehrerspiegelData);
    AWriter.WriteBoolean(FIsSchulspiegelAvailable);
    AWriter.WriteBoolean(FIsLehrerspiegelAvailable);
    AWriter.WriteBoolean(FForceLabCorrect);                  // 25
    AWriter.WriteLongint(FForceLabCorrectCount);             // 26
    // Place of the former online shop flag. The order kind in the next field has taken over its
    // meaning.
    AWriter.WriteBoolean(false);                             // 27
    AWriter.WriteByte(uint8_t(FOrderKind));                  // 28
    AWriter.WriteAnsiString(FBestellBemerkungLabor);         // 29
    AWriter.WriteBoolean(FIsSAWLayoutColorAvailable);        // 30
    AWriter.WriteBoolean(FIsZMLayoutColorAvailable);
    AWriter.WriteLongword(FSAWLayoutColor);
    AWriter.WriteLongword(FZMLayoutColor);
    AWriter.WriteBoolean(FVeskImportData != nullptr);        // 31
    if (FVeskImportData)
        FVeskImportData->Write(AWriter);
    AWriter.WriteBoolean(FIsKlassenspiegelAvailable);        // 32
    AWriter.WriteBoolean(FIsKSFreiesDesignAvailable);
    AWriter.WriteAnsiString(FKlassenspiegelText);
    AWriter.WriteLongint(FKSFreiesDesignPID);
    AWriter.WriteBoolean(FLaborMode);                        // 33
    AWriter.WriteBoolean(FInvoiceCorrection);                // 34
    AWriter.WriteBoolean(FInvoiceClipping);
}

// -------------------------------------------------------------- pictures
TObjectMeta* TQSRoot::GetMetaByID(int16_t AID) const { return FMeta ? FMeta->FindLevel(AID) : nullptr; }

// An index outside the list gives null, which DeleteWithFile relies on.
TPict* TQSRoot::GetPict(int AIndex) const
{
    return AIndex >= 0 && AIndex < PictCount() ? FPicts[size_t(AIndex)].get() : nullptr;
}

// AddNew and Assign both get their pictures from here, so the class of a new picture is chosen in
// one place.
std::unique_ptr<TPict> TQSRoot::CreatePict() const { return std::make_unique<TPict>(); }

// Numbers are given by counting up first, so after DoInit the first picture gets 1 and 0 is not
// handed out. An id the picture had before is replaced, whoever set it.
void TQSRoot::AttachPict(TPict* APict)
{
    APict->SetParent(this);
    APict->SetID(++FNewPictID);
}

TPict* TQSRoot::Add(std::unique_ptr<TPict> APict) { return Insert(PictCount(), std::move(APict)); }

// Takes ownership and returns a plain pointer that is good as long as the picture stays in the
// list. An index out of range is moved to the nearest end: with 3 pictures, 10 becomes 3 and -1
// becomes 0. APict must not be null, as AttachPict uses it at once.
TPict* TQSRoot::Insert(int AIndex, std::unique_ptr<TPict> APict)
{
    TPict* P = APict.get();
    AIndex = std::clamp(AIndex, 0, PictCount());
    FPicts.insert(FPicts.begin() + AIndex, std::move(APict));
    // The list has already grown here, so this asks whether the picture landed anywhere but at the
    // end. Appending leaves the positions of the others alone; any other place shifts those behind
    // it.
    if (AIndex != PictCount() - 1)
        InvalidatePictIndex();
    AttachPict(P);
    return P;
}

TPict* TQSRoot::AddNew()
{
    // Initialised before it is attached: Init would reset the id it gets.
    std::unique_ptr<TPict> P = CreatePict();
    P->SetParent(this);
    P->Init();
    return Add(std::move(P));
}

// Removes the picture from the list only; its file is the matter of DeleteWithFile. With AFree the
// picture is destroyed and the result is null. Without it the caller becomes the owner, and the
// parent is cleared so that the picture no longer points to this root.
std::unique_ptr<TPict> TQSRoot::Delete(int AIndex, bool AFree)
{
    if (AIndex < 0 || AIndex >= PictCount())
        return nullptr;
    std::unique_ptr<TPict> P = std::move(FPicts[size_t(AIndex)]);
    FPicts.erase(FPicts.begin() + AIndex);
    InvalidatePictIndex();
    if (AFree)
        P.reset();
    else
        P->SetParent(nullptr);
    return P;
}

QString TQSRoot::ContainerFileName(const TPict* APict) const
{
    const QString Path = GetPath();
    if (!APict || Path.isEmpty())
        return QString();
    // The id is padded to at least four digits: 7 gives "0007.QBP" and 12345 gives "12345.QBP".
    // The path is joined as it is, so GetPath has to end with its delimiter.
    return Path + QString::asprintf("%.4d.QBP", APict->ID());
}

void TQSRoot::DeleteWithFile(int AIndex)
{
    TPict* P = GetPict(AIndex);
    if (!P)
        return;
    // The name has to be built before Delete, which destroys the picture and its id with it. A
    // root without a path has an empty name here, and then only the picture itself is removed.
    const QString F = ContainerFileName(P);
    if (!F.isEmpty() && QFile::exists(F))
        RemoveContainer(F);
    Delete(AIndex, true);
}

void TQSRoot::RemoveContainer(const QString& AFile) { QFile::remove(AFile); }

void TQSRoot::DeletePict(TPict* APict) { DeleteWithFile(IndexOf(APict)); }

// ------------------------------------------- meta, tree and product data
void TQSRoot::SetMeta(const TObjectMeta* AValue)
{
    // FMeta is emptied before the copy starts, so AValue has to be another object than FMeta
    // itself. Null just leaves it empty. SetData below works the same way.
    FMeta->Clear();
    if (AValue)
        FMeta->ReadFromObject(AValue);
}

void TQSRoot::SetData(const TDataObject* AValue)
{
    FData->Clear();
    if (AValue)
        FData->ReadFromObject(AValue);
}

void TQSRoot::SetProdData(const TProdData* AValue)
{
    if (AValue == FProdData.get())
        return;
    if (AValue) {
        // The copy is finished before the old product data is let go, so an exception while
        // reading leaves the root as it was. The caller keeps its own object.
        auto N = std::make_unique<TProdData>();
        N->ReadFromObject(AValue);
        FProdData = std::move(N);
    } else {
        FProdData.reset();
    }
    ResetProductIDs();
}

void TQSRoot::SetWorkingColorSpace(TQLICCProfile* AValue)
{
    if (AValue == FWorkingColorSpace.get())
        return;
    FWorkingColorSpace = CopyProfile(AValue);
}

void TQSRoot::SetBarcodeProject(const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject* AValue)
{
    if (AValue && !AValue->IsNull()) {
        // A document of our own, so that the two roots never share one.
        FBarcodeProject = XMLFXBarcodeProjectV2::GetFXBarcodeProject(
            XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(AValue->XMLText()));
    } else {
        FBarcodeProject.reset();
    }
    FBCData.reset();
}

// Evaluates the barcode project at the first request and keeps the result until the project
// changes. The pointer belongs to the root and becomes invalid when SetBarcodeProject, DoRead or
// DoInit drops the cached data. Null means there is no project.
const BarcodeData::TBCProject* TQSRoot::BCData() const
{
    if (!FBarcodeProject)
        return nullptr;
    if (!FBCData)
        FBCData = BarcodeData::BuildBCProject(*FBarcodeProject);
    return FBCData.get();
}

const BarcodeData::TBCPerson* TQSRoot::FindBCPerson(const QString& ABarcodeID) const
{
    const BarcodeData::TBCProject* P = BCData();
    return P ? P->FindBCPerson(ABarcodeID) : nullptr;
}

void TQSRoot::SetVeskImportData(const TVeskImportData* AValue)
{
    if (AValue == FVeskImportData.get())
        return;
    if (AValue) {
        auto N = std::make_unique<TVeskImportData>();
        N->Load(*AValue);
        FVeskImportData = std::move(N);
    } else {
        FVeskImportData.reset();
    }
}

// Passes the value on to the product data that is present now. SetProdData does not repeat this,
// so product data set later brings its own value; the same holds for SetOrderKind.
void TQSRoot::SetLabFreistellen(bool AValue)
{
    FLabFreistellen = AValue;
    if (FProdData)
        FProdData->SetLabFreistellen(AValue);
}

void TQSRoot::SetOrderKind(TOrderKind AValue)
{
    FOrderKind = AValue;
    if (FProdData)
        FProdData->SetOrderKind(AValue);
}

// A number set directly has priority; otherwise the first entry of the list stands in, and an
// empty list gives an empty text.
QString TQSRoot::GetTaschenNr() const
{
    if (!FTaschenNr.isEmpty())
        return FTaschenNr;
    return FTaschenNrList->Count() > 0 ? FTaschenNrList->Strings(0) : QString();
}

// Searches from the back, so the last record counts if a group occurs twice. The -1 for a missing
// group is what PrepareOrder uses to add just one record per group.
int TQSRoot::GetCashPrizeIndex(int32_t AGroupID) const
{
    for (int I = CashPrizeCount() - 1; I >= 0; --I)
        if (FCashList[size_t(I)].GroupID == AGroupID)
            return I;
    return -1;
}

int TQSRoot::GetAusweisDateIndex(int32_t AGroupID) const
{
    for (int I = AusweisDateCount() - 1; I >= 0; --I)
        if (FAusweisList[size_t(I)].GroupID == AGroupID)
            return I;
    return -1;
}

// ----------------------------------------------------------------- counts
int TQSRoot::GetPictOrderCount() const
{
    int N = 0;
    ForEachCollect(FProdData.get(), [&](TProdCollect* C) { N += FData->GetProductCount(C->ID(), false); });
    return N;
}

int TQSRoot::LabRetuschePictCount() const
{
    return int(std::count_if(FPicts.begin(), FPicts.end(), [](const auto& P) { return P->LabRetusche(); }));
}

int TQSRoot::CorrectionPerformedCount(TPerformedTyp ATyp) const
{
    return int(std::count_if(FPicts.begin(), FPicts.end(),
                             [ATyp](const auto& P) { return P->CorrectionPerformed() == ATyp; }));
}

int TQSRoot::ClippingPerformedCount() const
{
    return int(std::count_if(FPicts.begin(), FPicts.end(),
                             [](const auto& P) { return P->ClippingPerformed() == TPerformedTyp::ptPict; }));
}

// Counts the pictures marked for colour work, leaving out those whose state shows them to be
// barcode pictures.
int TQSRoot::InvoiceCorrectionCount() const
{
    return int(std::count_if(FPicts.begin(), FPicts.end(), [](const auto& P) {
        return P->Ausarbeitung() == TAusarbeitung::aColor && P->BarcodeState() != TBarcodeState::bcsBarcode;
    }));
}

QString TQSRoot::GetIDText() const
{
    if (FCurFileName.isEmpty())
        return QString();
    // Takes the first 10 of the last 29 characters and skips the separators at positions 2 and 5.
    // If that part is "12-34-5678", the result is "12_34_5678". The method depends on the fixed
    // length of the name's tail; a name under 29 characters is cut from its very beginning.
    const QString S = FCurFileName.right(29).left(10);
    return QStringLiteral("%1_%2_%3").arg(S.mid(0, 2), S.mid(3, 2), S.mid(6, 4));
}

QString TQSRoot::GetArchivIDText() const
{
    if (FCurFileName.isEmpty())
        return QString();
    // The same cut as in GetIDText, joined without underscores: "12-34-5678" becomes "12345678".
    // The two have to change together if the form of the file names changes.
    const QString S = FCurFileName.right(29).left(10);
    return S.mid(0, 2) + S.mid(3, 2) + S.mid(6, 4);
}

// Finds the longest archive time among the collects that are used in the tree; 0 means that none
// was found.
int32_t TQSRoot::GetMaxArchiveDuration() const
{
    int32_t Max = 0;
    ForEachCollect(FProdData.get(), [&](TProdCollect* C) {
        if (FData->GetProductCount(C->ID(), false) <= 0)
            return;
        for (int I = 0; I < C->Count(); ++I) {
            TProduct* P = C->GetProduct(I);
            const int32_t D = P && P->DefProduct() ? P->DefProduct()->Archiv() : 0;
            // The first product without an archive time ends its collect, while values before it
            // still count. Times of 30, 0 and 90 in one collect contribute only the 30.
            if (D <= 0)
                break;
            Max = std::max(Max, D);
        }
    });
    return Max;
}

// Lists the ids of pictures that the tree does not refer to and returns false if there is one.
// AMsgList is only added to, so the caller decides whether it starts empty.
bool TQSRoot::CheckAllPictData(TStringList& AMsgList) const
{
    bool Ok = true;
    for (const auto& P : FPicts)
        if (FData->GetRefCount(P->ID()) == 0) {
            AMsgList.Add(QString::number(P->ID()));
            Ok = false;
        }
    return Ok;
}

// Meta data, tree and pictures are checked in this order, and the first message ends the run. AMsg
// doubles as the stop signal, so it should be empty when the call is made.
void TQSRoot::Check(QString& AMsg, TQSCommon*& AObj)
{
    FMeta->Check(AMsg, AObj);
    if (!AMsg.isEmpty())
        return;
    FData->Check(AMsg, AObj);
    if (!AMsg.isEmpty())
        return;
    for (const auto& P : FPicts) {
        P->Check(AMsg, AObj);
        if (!AMsg.isEmpty())
            return;
    }
}

// ------------------------------------------------------------- the order
void TQSRoot::ResetProductIDs()
{
    std::vector<int32_t> IDs;
    ForEachCollect(FProdData.get(), [&](TProdCollect* C) { IDs.push_back(C->ID()); });
    FData->ResetProductIDs(IDs);
}

// Stores two counts from the tree in every collect, the second one asked for with the single
// option. They are a snapshot: later changes in the tree do not reach them until this runs again.
void TQSRoot::ResetPictCount()
{
    ForEachCollect(FProdData.get(), [&](TProdCollect* C) {
        C->SetPictCount(FData->GetProductCount(C->ID(), false));
        C->SetPictCountSingle(FData->GetProductCount(C->ID(), true));
    });
}

void TQSRoot::ClearOrderState()
{
    ForEachCollect(FProdData.get(), [&](TProdCollect* C) { FData->SetState(C->ID(), TOrderState::os_Unchecked); });
}

void TQSRoot::LoadProdData(const QString& AFileName, const TDefProductDefinition* AProductDefinition,
                           TOrderKind AOrderKind, const IXMLQuorraDefinition* AXMLQuorraDefinition)
{
    // Built in a local object, so the root keeps its present product data until the new one is
    // complete. SetProdData then takes a copy and renews the product ids.
    auto Data = std::make_unique<TProdData>();
    if (!AFileName.isEmpty() && QFile::exists(AFileName))
        Data->ReadFromFile(AFileName);
    else
        Data->Init();
    Data->SetOrderKind(AOrderKind);
    Data->UpdateDefinition(AProductDefinition);
    if (AXMLQuorraDefinition) {
        // The order way and the switch below go by the root's FOrderKind, while AOrderKind goes
        // only into the new product data. The root's kind therefore has to be set before this
        // call. A kind without a way name gets an empty IXMLBestellweg.
        const QString Way = Product::QuorraOrderWayName(FOrderKind);
        Data->UpdateQuorra(Way.isEmpty() ? IXMLBestellweg() : AXMLQuorraDefinition->FindBestellweg(Way));
    }
    switch (FOrderKind) {
    case TOrderKind::okOnlineShopProof: Data->SetOnlineShopData(); break;
    case TOrderKind::okOnlineShopKennwortkarte:
    case TOrderKind::okKennwortkarteVesk: Data->SetBilduploadData(); break;
    default: break;
    }
    SetProdData(Data.get());
}

void TQSRoot::CheckFreistellenToOrder()
{
    // With the lab's Freistellen switched on, the products that need it may stay in the order, so
    // there is nothing to remove.
    if (FLabFreistellen || !FProdData)
        return;
    std::vector<int32_t> IDs;
    ForEachCollect(FProdData.get(), [&](TProdCollect* C) {
        if (C->IsLabFreistellenExist())
            IDs.push_back(C->ID());
    });
    if (IDs.empty())
        return;
    // Takes the collects found above off the picture values, but leaves them in the product data.
    // Only objects of the class FProdClass carry such values, and those without a picture value
    // under FProdValue are passed over.
    ForEachDescendant(FData.get(), [&](TDataObject* O) {
        if (O->MetaID() != FProdClass)
            return;
        if (TPictValue* V = O->GetPictByID(FProdValue))
            for (int32_t ID : IDs)
                V->ExcludeProdCollect(ID);
    });
}

// Works out from the tree which kinds of product the order really contains, rebuilds the cash and
// Ausweis lists and resets the settings of kinds that do not occur. It can run repeatedly: prizes
// and dates already entered are carried over by group id.
void TQSRoot::PrepareOrder(const TStringList& ASAWLayoutColorList, const TStringList& AZMLayoutColorList)
{
    ResetAvailability();
    const std::vector<TCashRec> SavedCash = std::move(FCashList);
    const std::vector<TAusweisRec> SavedAusweis = std::move(FAusweisList);
    // A vector that was moved from is valid, but its content is not specified, so both lists are
    // emptied explicitly before they are filled again.
    FCashList.clear();
    FAusweisList.clear();
    const bool ProofKind =
        FOrderKind == TOrderKind::okOnlineShopProof || FOrderKind == TOrderKind::okOnlineShopKennwortkarte;
    static const char* const GroupPoseNames[] = {"Gruppenbild", "Gruppenbild 2", "Gruppenbild 3", "Klassenspiegel"};

    for (int G = 0; G < FData->Count(); ++G) {
        TDataObject* Group = FData->GetItems(G);
        // Quorra collects are judged by their order state in the tree and not by picture values.
        // The question does not depend on the group, so it is asked again for later groups only
        // until it has succeeded once.
        if (FProdData && FProdData->IsQuorraAvailable() && !FIsGrpBildAvailable) {
            const TQuorraList* Q = FProdData->QuorraProdCollectList();
            for (int I = 0; I < Q->Count() && !FIsGrpBildAvailable; ++I) {
                TProdCollect* C = Q->GetProdCollect(I);
                if (C && C->IsProductKindAvailable(TProductKind::pkGruppenbild) &&
                    FData->GetQuorraState(C->ID()) != TOrderState::os_Unchecked)
                    FIsGrpBildAvailable = true;
            }
        }
        for (int PI = 0; PI < Group->Count(); ++PI) {
            TDataObject* Pose = Group->GetItems(PI);
            // For the two proof kinds a pose with one of these names is enough to make the group
            // picture available, even if no product was ordered for it.
            if (ProofKind)
                for (const char* N : GroupPoseNames)
                    if (Pose->ShortName().compare(QLatin1String(N), Qt::CaseInsensitive) == 0)
                        FIsGrpBildAvailable = true;
            for (int PE = 0; PE < Pose->Count(); ++PE) {
                TPictValue* V = Pose->GetItems(PE)->GetPictByID(FProdValue);
                if (!V || !FProdData)
                    continue;
                for (int CI = 0; CI < V->ProdCollectCount(); ++CI) {
                    // Ids without a collect are passed over, so a picture value that still names a
                    // removed collect does no harm here.
                    TProdCollect* C = FProdData->GetProdCollectByID(V->GetProdCollectID(CI));
                    if (!C)
                        continue;
                    ForEachProduct(C, [&](TProduct* P) {
                        const QString Ext = P->ExtName();
                        if (!Ext.isEmpty() && ASAWLayoutColorList.IndexOf(Ext) >= 0)
                            FIsSAWLayoutColorAvailable = true;
                        if (!Ext.isEmpty() && AZMLayoutColorList.IndexOf(Ext) >= 0)
                            FIsZMLayoutColorAvailable = true;
                        if (P->ProductTyp() == TProductTyp::ptKlassenspiegel) {
                            FIsKlassenspiegelAvailable = true;
                            if (P->DefBorder() && P->DefBorder()->FreiesDesign())
                                FIsKSFreiesDesignAvailable = true;
                        }
                        switch (P->Kind()) {
                        case TProductKind::pkGruppenbild: FIsGrpBildAvailable = true; break;
                        case TProductKind::pkAusweis:
                            // Several people of a group may order the same kind, but the group
                            // gets a single record. Its date starts at 0 and is filled from the
                            // saved list after the loops.
                            if (GetAusweisDateIndex(Group->ID()) < 0)
                                FAusweisList.push_back({Group->ID(), Group->GetName(), 0});
                            break;
                        case TProductKind::pkCash:
                            if (GetCashPrizeIndex(Group->ID()) < 0)
                                FCashList.push_back({Group->ID(), Group->GetName(), 0});
                            break;
                        case TProductKind::pkSchulspiegel: FIsSchulspiegelAvailable = true; break;
                        case TProductKind::pkLehrerspiegel: FIsLehrerspiegelAvailable = true; break;
                        default: break;
                        }
                    });
                }
            }
        }
    }
    // If group 5 had a prize of 2.5 and groups 5 and 7 now order such a product, 5 gets its 2.5
    // back and 7 stays at 0. This has to come before the saved lists go out of scope.
    TakeSavedValues(FCashList, SavedCash, &TCashRec::Prize);
    TakeSavedValues(FAusweisList, SavedAusweis, &TAusweisRec::Date);

    // From here on, settings without a matching product are reset, so that they cannot go along
    // with an order they do not belong to.
    if (!FIsGrpBildAvailable) {
        FGrpBildMode = TGrpBildMode::gmNone;
        FGrpBildText.clear();
        FGrpBildBorder.clear();
    }
    if (!FIsSchulspiegelAvailable)
        InitSchulspiegelRec(FSchulspiegelData);
    if (!FIsLehrerspiegelAvailable)
        InitSchulspiegelRec(FLehrerspiegelData);
    if (!FIsKlassenspiegelAvailable)
        FKlassenspiegelText.clear();
    else if (FKlassenspiegelText.isEmpty() && FVeskImportData)
        FKlassenspiegelText = FVeskImportData->GruppenbildText();
    if (!FIsKSFreiesDesignAvailable)
        FKSFreiesDesignPID = -1;
}

// Removes the objects of class FProdClass that have neither an ordered product nor a QR code
// picture. Objects of other classes are only searched and remain even if nothing is left below
// them.
void TQSRoot::DeleteUnusedObjects()
{
    // Held in a std::function so that the lambda can call itself by name.
    std::function<void(TDataObject*)> Sweep = [&](TDataObject* AObject) {
        // Runs backwards because Delete moves the later children down; going forwards, the one
        // after a deleted child would be missed.
        for (int I = AObject->Count() - 1; I >= 0; --I) {
            TDataObject* C = AObject->GetItems(I);
            if (C->MetaID() != FProdClass) {
                Sweep(C);
                continue;
            }
            bool Keep = false;
            for (int P = 0; P < C->PictCount() && !Keep; ++P) {
                TPictValue* V = C->GetPict(P);
                Keep = V->ProdCollectCount() > 0 || (V->Pict() && V->Pict()->IsQRCode());
            }
            if (!Keep)
                AObject->Delete(I);
        }
    };
    Sweep(FData.get());
}

// Trims the blanks from the value AValueID of every object below the tree's root and keeps the
// results distinct among siblings. Names that need no trimming are left alone, even if two
// siblings already share one.
void TQSRoot::RepairNames(int16_t AValueID)
{
    ForEachDescendant(FData.get(), [&](TDataObject* O) {
        TDataValue* V = O->GetValueByID(AValueID);
        TDataObject* Parent = O->ParentObject();
        if (!V || !Parent)
            return;
        const QString Text = V->AsAnsiString();
        const QString Trimmed = TrimBlanks(Text);
        if (Trimmed == Text)
            return;
        // Compares exactly, including case, with the present values of the siblings. One that
        // still has its blanks does not count as equal, so of "Anna " and " Anna" the first
        // becomes "Anna" and only the second has to give way.
        auto Taken = [&](const QString& AName) {
            for (int I = 0; I < Parent->Count(); ++I) {
                TDataObject* S = Parent->GetItems(I);
                if (S == O)
                    continue;
                if (TDataValue* SV = S->GetValueByID(AValueID); SV && SV->AsAnsiString() == AName)
                    return true;
            }
            return false;
        };
        QString Name = Trimmed;
        // Counts up until a free name is found: "Anna", then "Anna (1)", then "Anna (2)". The
        // number is always added to the trimmed name and not to the previous attempt.
        for (int N = 1; Taken(Name); ++N)
            Name = QStringLiteral("%1 (%2)").arg(Trimmed).arg(N);
        V->SetAsAnsiString(Name);
    });
}

// Notes for each object its present position among its siblings. SortBySortIndex can later bring
// the objects below the poses back into this order, provided the indexes were not changed in
// between.
void TQSRoot::SetSortIndex()
{
    std::function<void(TDataObject*)> Walk = [&](TDataObject* AObject) {
        for (int I = 0; I < AObject->Count(); ++I) {
            AObject->GetItems(I)->SetTempSortIndex(I);
            Walk(AObject->GetItems(I));
        }
    };
    FData->SetTempSortIndex(0);
    Walk(FData.get());
}

// Sorts only the third level, the objects below each pose; groups and poses keep their places. It
// is a selection sort that exchanges objects in place, so objects with equal indexes may change
// their order.
void TQSRoot::SortBySortIndex()
{
    constexpr int32_t Unmovable = 1000000;
    for (int G = 0; G < FData->Count(); ++G) {
        TDataObject* Group = FData->GetItems(G);
        for (int P = 0; P < Group->Count(); ++P) {
            TDataObject* Pose = Group->GetItems(P);
            for (int I = 0; I < Pose->Count(); ++I) {
                int M = I;
                for (int J = I + 1; J < Pose->Count(); ++J) {
                    const int32_t S = Pose->GetItems(J)->TempSortIndex();
                    // Indexes from 1000000 on are never picked as the smallest, but they can be
                    // pushed back by a smaller one. The indexes 5, 1000000, 2 become 2, 5,
                    // 1000000. Several such objects end up at the back in whatever order the
                    // exchanges leave them.
                    if (S < Unmovable && S < Pose->GetItems(M)->TempSortIndex())
                        M = J;
                }
                if (M != I)
                    Pose->Exchange(I, M);
            }
        }
    }
}

bool TQSRoot::IsProductExist(int32_t AProductID, bool AOnlyUsed) const
{
    bool Found = false;
    ForEachCollect(FProdData.get(), [&](TProdCollect* C) {
        // The walk cannot be broken off, so after a hit the remaining collects are just skipped.
        // With AOnlyUsed a collect counts only if the tree has at least one picture for it.
        if (Found || (AOnlyUsed && FData->GetProductCount(C->ID(), false) <= 0))
            return;
        ForEachProduct(C, [&](TProduct* P) { Found = Found || P->ProductID() == AProductID; });
    });
    return Found;
}

bool TQSRoot::IsProductExist(int32_t AProductID, int32_t ABorderID, bool AOnlyUsed) const
{
    bool Found = false;
    ForEachCollect(FProdData.get(), [&](TProdCollect* C) {
        if (Found || (AOnlyUsed && FData->GetProductCount(C->ID(), false) <= 0))
            return;
        ForEachProduct(C, [&](TProduct* P) {
            // Both ids have to match in the same product; a hit for the product in one place and
            // for the border in another is not enough.
            Found = Found || (P->ProductID() == AProductID && P->BorderID() == ABorderID);
        });
    });
    return Found;
}

bool TQSRoot::IsProductTypAvailable(TProductTyp AProductTyp, bool AOnlyUsed) const
{
    bool Found = false;
    ForEachCollect(FProdData.get(), [&](TProdCollect* C) {
        if (Found || (AOnlyUsed && FData->GetProductCount(C->ID(), false) <= 0))
            return;
        Found = C->IsProductTypAvailable(AProductTyp);
    });
    return Found;
}

// Makes the product data smaller before it is sent: the thumbnails are emptied throughout the
// definition, and ordinary collects that no picture uses are deleted. The Quorra list is not
// thinned out. The change is made in the root itself, so the removed data is gone here as well.
void TQSRoot::ClearUnusedDataToUpload()
{
    if (!FProdData)
        return;
    if (TDefProductDefinition* Def = FProdData->Definition()) {
        std::function<void(TQLNode*)> Strip = [&](TQLNode* ANode) {
            if (auto* D = dynamic_cast<TDefNode*>(ANode)) {
                D->SetThumbnail100(QByteArray());
                D->SetThumbnail400(QByteArray());
            }
            for (int I = 0; I < ANode->Count(); ++I)
                Strip(ANode->Items(I));
        };
        Strip(Def);
    }
    // Backwards again, as each deletion shifts the collects behind it.
    for (int I = FProdData->Count() - 1; I >= 0; --I)
        if (FData->GetProductCount(FProdData->GetProdCollect(I)->ID(), false) <= 0)
            FProdData->Delete(I);
    // The tree still knows the ids of the deleted collects and has to be given the reduced set.
    ResetProductIDs();
}

// Gives each shop or upload collect one product for every colour type of the definition. It does
// nothing for other order kinds or when there are no colour types.
void TQSRoot::PrepareOnlineShopProduction()
{
    if (!FProdData || (FOrderKind != TOrderKind::okOnlineShopProof &&
                       FOrderKind != TOrderKind::okOnlineShopKennwortkarte &&
                       FOrderKind != TOrderKind::okKennwortkarteVesk))
        return;
    const TDefProductDefinition* Def = FProdData->Definition();
    const TDefColorTypList* Types = Def ? Def->DefColorTypList() : nullptr;
    if (!Types || Types->Count() == 0)
        return;
    for (int I = 0; I < FProdData->Count(); ++I) {
        TProdCollect* C = FProdData->GetProdCollect(I);
        // Only collects with exactly one product are expanded. This also makes a second run
        // harmless: a collect that has already grown to several products is skipped.
        if (!(C->IsOnlineShopExist() || C->IsBilduploadExist()) || C->Count() != 1)
            continue;
        TProduct* First = C->GetProduct(0);
        // The product at hand takes the first colour type and the loop adds the others, starting
        // at 1. With 3 types, one product becomes 3, all with the same product and border id.
        First->SetColorTypID(Types->GetDefColorTyp(0)->ID());
        for (int T = 1; T < Types->Count(); ++T) {
            auto* P = static_cast<TProduct*>(C->Add());
            P->SetProductID(First->ProductID());
            P->SetBorderID(First->BorderID());
            P->SetColorTypID(Types->GetDefColorTyp(T)->ID());
        }
    }
}

// Moves a picture's name from its own folder into the folder of the import file, if both lie below
// the same parent folder. With an import file "D:\Jobs\Order1\a.xml", the name
// "D:\Jobs\Pics\1.jpg" becomes "Order1\1.jpg". In all other cases the name comes back unchanged.
QString TQSRoot::GetVeskImportOriginalFilename(const QString& AOriginalFileName) const
{
    if (!FVeskImportData)
        return AOriginalFileName;
    QString Partner = FVeskImportData->FileName();
    Partner.replace(u'\\', u'/');
    const QString PartnerFolder = Partner.left(Partner.lastIndexOf(u'/'));   // without the delimiter
    const qsizetype Up = PartnerFolder.lastIndexOf(u'/');
    // An import file directly on a drive, such as "C:/a.xml", leaves only "C:" as its folder.
    // There is no parent folder to compare with, so the name stays as it is.
    if (Up < 0)
        return AOriginalFileName;
    const QString Above = PartnerFolder.left(Up + 1);
    const QString Own = PartnerFolder.mid(Up + 1);
    QString Name = AOriginalFileName;
    Name.replace(u'\\', u'/');
    if (!Name.startsWith(Above, Qt::CaseInsensitive))
        return AOriginalFileName;
    const QString Rest = Name.mid(Above.size());
    const qsizetype Cut = Rest.indexOf(u'/');
    // The first folder below the shared parent is cut off and replaced by the import file's
    // folder: "Pics/1.jpg" loses "Pics/". A file lying directly in the parent has no such folder
    // and is kept whole.
    return Own + u'\\' + (Cut < 0 ? Rest : Rest.mid(Cut + 1));
}
