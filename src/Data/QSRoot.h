#pragma once
// The root of all stored data of one project: the meta chain and the data
// tree, the flat picture list, the product data, the order and lab fields,
// the overview and group-picture data, the cash prices and ID-card dates per
// group, the attached barcode project and the partner import. The picture
// list and the project derive from it; a project file is this class's body
// followed by theirs.
//
// Old projects must read exactly, so the body keeps every one of its 34
// versions with the defaults an older file implies.
#include "Data/BarcodeData.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/QSCommon.h"
#include "Data/VeskImportData.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include "Data/XMLQuorraDefinition.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/RTL/RtlStringList.h"
#include <QHash>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using VeskImportData::TVeskImportData;

enum class TBackTextMode : uint8_t { btNone = 0, btOriginalFileName = 1, btCopyRightText = 2, btVeskImport = 3 };
enum class TServiceObsolet : uint8_t { sStandardObsolet = 0, sCorrectionObsolet = 1, sExpressObsolet = 2 };
enum class TOrderMode : uint8_t { omNone = 0, omLabor = 1, omOnline = 2, omCDExtern = 3, omCDIntern = 4 };

struct TCashRec {
    int32_t GroupID = 0;
    QString GroupName;   // in memory only
    double Prize = 0;
};

struct TAusweisRec {
    int32_t GroupID = 0;
    QString GroupName;   // in memory only
    TDateTime Date = 0;
};

namespace QSRoot {
// "None", "OriginalFileName", "CopyRightText", "VeskImport" in any letter
// case; every other text btNone.
TBackTextMode StrToBackTextMode(const QString& AText);
// The person of the barcode project whose PerID, or failing that whose
// QRCode, equals the code after every "-" became "0"; group after group in
// document order. A null binding for no project, an empty code or no match.
XMLFXBarcodeProjectV2::IXMLPerson FindBarcodeProjectPerson(
    const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject* AProject, const QString& ABarcodeID);
// The first group whose Bezeichnung equals the name ignoring case.
XMLFXBarcodeProjectV2::IXMLGroup FindBarcodeProjectGroup(
    const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject* AProject, const QString& AName);
// Registers TQSRoot; part of the start-up registration.
void RegisterClasses();
}

class TQSRoot : public TQSCustomRoot {
public:
    static constexpr int16_t ClassID = QSClassID::TQSRoot;
    static constexpr uint8_t Version = 34;
    TQSRoot();
    ~TQSRoot() override;
    QString ClassName() const override { return QStringLiteral("TQSRoot"); }

    // --- what the data tree asks of its root
    TObjectMeta* GetMetaByID(int16_t AID) const override;
    int16_t ProdClass() const override { return FProdClass; }
    int16_t ProdValue() const override { return FProdValue; }
    int32_t NewObjectID() override { return ++FNewObjID; }
    int PictCount() const override { return int(FPicts.size()); }
    TPict* GetPict(int AIndex) const override;
    void DeletePict(TPict* APict) override;
    const IQSProdCollect* GetProdCollectByID(int32_t AID) const override;
    const IQSProdCollect* GetQuorraProdCollectByID(int32_t AID) const override;
    bool IsQuorraAvailable() const override { return FProdData && FProdData->IsQuorraAvailable(); }

    // --- meta chain, data tree, product data
    TObjectMeta* Meta() const { return FMeta.get(); }
    TDataObject* Data() const { return FData.get(); }
    // Replace the own object by a copy of the given one.
    void SetMeta(const TObjectMeta* AValue);
    void SetData(const TDataObject* AValue);
    TProdData* ProdData() const { return FProdData.get(); }
    // A deep copy of AValue; nullptr frees the product data and removes
    // every ordered compilation from the tree. Then ResetProductIDs.
    void SetProdData(const TProdData* AValue);
    void SetProdValue(int16_t AValue) { FProdValue = AValue; }
    void SetProdClass(int16_t AValue) { FProdClass = AValue; }
    int32_t NewObjID() const { return FNewObjID; }
    int32_t NewPictID() const { return FNewPictID; }
    void ClearNewPictID() { FNewPictID = 0; }
    void RaiseNewPictID(int32_t AAtLeast) { FNewPictID = std::max(FNewPictID, AAtLeast); }
    void ClearNewObjID() { FNewObjID = 0; }

    // --- pictures
    // Appends / inserts APict (the root takes it) and attaches it.
    TPict* Add(std::unique_ptr<TPict> APict);
    TPict* Insert(int AIndex, std::unique_ptr<TPict> APict);
    // The picture factory: a new picture of the list's class, initialised,
    // then attached (so it has the next id), appended.
    virtual TPict* AddNew();
    // Removes the picture; it is freed unless AFree is false, in which case
    // the caller receives it.
    std::unique_ptr<TPict> Delete(int AIndex, bool AFree = true);
    // Deletes the picture's container file (when it has one) and the picture.
    void DeleteWithFile(int AIndex);
    // How a deleted picture's container goes; a project sets it aside until
    // its file no longer lists the picture.
    virtual void RemoveContainer(const QString& AFile);
    int IndexOf(const TPict* APict) const { return IndexOfPict(APict); }
    int Count() const { return PictCount(); }
    // The folder of the container files; none in the root.
    virtual QString GetPath() const { return QString(); }
    // The container file of a picture of this list, built from GetPath()
    // and the picture id only; empty when the picture has none.
    virtual QString ContainerFileName(const TPict* APict) const;

    // --- colour profile, barcode project, partner data
    const QString& WorkingColorSpaceFileName() const { return FWorkingColorSpaceFileName; }
    void SetWorkingColorSpaceFileName(const QString& AValue) { FWorkingColorSpaceFileName = AValue; }
    TQLICCProfile* WorkingColorSpace() const { return FWorkingColorSpace.get(); }
    void SetWorkingColorSpace(TQLICCProfile* AValue);
    // A null binding means none.
    const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject* BarcodeProject() const
    {
        return FBarcodeProject ? &*FBarcodeProject : nullptr;
    }
    void SetBarcodeProject(const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject* AValue);
    // The binding to change persons and groups in place (they are stored
    // with the project); call ClearBCData afterwards. nullptr for none.
    XMLFXBarcodeProjectV2::IXMLFXBarcodeProject* EditBarcodeProject()
    {
        return FBarcodeProject ? &*FBarcodeProject : nullptr;
    }
    // Drops the persons built from the XML; the next BCData builds them anew.
    void ClearBCData() { FBCData.reset(); }
    // Built from the XML on first use; nullptr without barcode project.
    const BarcodeData::TBCProject* BCData() const;
    bool IsBarcodePrj() const { return FBarcodeProject.has_value(); }
    const BarcodeData::TBCPerson* FindBCPerson(const QString& ABarcodeID) const;
    XMLFXBarcodeProjectV2::IXMLPerson FindBarcodePerson(const QString& ABarcodeID) const
    {
        return QSRoot::FindBarcodeProjectPerson(BarcodeProject(), ABarcodeID);
    }
    TVeskImportData* VeskImportData() const { return FVeskImportData.get(); }
    void SetVeskImportData(const TVeskImportData* AValue);
    bool IsVeskImport() const { return FVeskImportData != nullptr; }
    // A picture's name as the partner knows it: below the partner's folder.
    QString GetVeskImportOriginalFilename(const QString& AOriginalFileName) const;
    QString VeskImportID() const { return FVeskImportData ? FVeskImportData->CustomerOrderID() : QString(); }

    // --- order, lab and overview fields
    uint16_t LabID() const { return FLabID; }
    void SetLabID(uint16_t AValue) { FLabID = AValue; }
    uint16_t DeviceID() const { return FDeviceID; }
    void SetDeviceID(uint16_t AValue) { FDeviceID = AValue; }
    int32_t PreferKdID() const { return FPreferKdID; }
    void SetPreferKdID(int32_t AValue) { FPreferKdID = AValue; }
    const QString& TaschenNr() const { return FTaschenNr; }
    void SetTaschenNr(const QString& AValue) { FTaschenNr = AValue; }
    TStringList& TaschenNrList() const { return *FTaschenNrList; }
    QString GetTaschenNr() const;
    bool OnlineOrderMode() const { return FOnlineOrderMode; }
    void SetOnlineOrderMode(bool AValue) { FOnlineOrderMode = AValue; }
    bool LaborMode() const { return FLaborMode; }
    void SetLaborMode(bool AValue) { FLaborMode = AValue; }
    const QString& CurFileName() const { return FCurFileName; }
    void SetCurFileName(const QString& AValue) { FCurFileName = AValue; }
    uint8_t ModuleType() const { return FModuleType; }
    TServiceObsolet ServiceObsolet() const { return FServiceObsolet; }
    bool LabCorrection() const { return FLabCorrection; }
    void SetLabCorrection(bool AValue) { FLabCorrection = AValue; }
    bool ForceLabCorrect() const { return FForceLabCorrect; }
    void SetForceLabCorrect(bool AValue) { FForceLabCorrect = AValue; }
    int32_t ForceLabCorrectCount() const { return FForceLabCorrectCount; }
    void SetForceLabCorrectCount(int32_t AValue) { FForceLabCorrectCount = AValue; }
    bool LabRetusche() const { return FLabRetusche; }
    void SetLabRetusche(bool AValue) { FLabRetusche = AValue; }
    int32_t LabRetuscheCount() const { return FLabRetuscheCount; }
    void SetLabRetuscheCount(int32_t AValue) { FLabRetuscheCount = AValue; }
    int32_t LabAllCorrectionCount() const { return FLabAllCorrectionCount; }
    void SetLabAllCorrectionCount(int32_t AValue) { FLabAllCorrectionCount = AValue; }
    int32_t LabSingleCorrectionCount() const { return FLabSingleCorrectionCount; }
    void SetLabSingleCorrectionCount(int32_t AValue) { FLabSingleCorrectionCount = AValue; }
    bool LabFreistellen() const { return FLabFreistellen; }
    // Also the product data's flag.
    void SetLabFreistellen(bool AValue);
    bool InvoiceCorrection() const { return FInvoiceCorrection; }
    void SetInvoiceCorrection(bool AValue) { FInvoiceCorrection = AValue; }
    bool InvoiceClipping() const { return FInvoiceClipping; }
    void SetInvoiceClipping(bool AValue) { FInvoiceClipping = AValue; }
    const QString& CopyRightText() const { return FCopyRightText; }
    void SetCopyRightText(const QString& AValue) { FCopyRightText = AValue; }
    // btVeskImport whenever partner data are attached.
    TBackTextMode BackTextMode() const { return FVeskImportData ? TBackTextMode::btVeskImport : FBackTextMode; }
    void SetBackTextMode(TBackTextMode AValue) { FBackTextMode = AValue; }
    const QString& OrderInfo1() const { return FOrderInfo1; }
    void SetOrderInfo1(const QString& AValue) { FOrderInfo1 = AValue; }
    const QString& OrderInfo2() const { return FOrderInfo2; }
    void SetOrderInfo2(const QString& AValue) { FOrderInfo2 = AValue; }
    const QString& PhotographerID() const { return FPhotographerID; }
    void SetPhotographerID(const QString& AValue) { FPhotographerID = AValue; }
    const QString& PhotographerName() const { return FPhotographerName; }
    void SetPhotographerName(const QString& AValue) { FPhotographerName = AValue; }
    const QString& PhotographerEMail() const { return FPhotographerEMail; }
    void SetPhotographerEMail(const QString& AValue) { FPhotographerEMail = AValue; }
    const QString& ANr() const { return FANr; }
    void SetANr(const QString& AValue) { FANr = AValue; }
    const QString& KNr() const { return FKNr; }
    void SetKNr(const QString& AValue) { FKNr = AValue; }
    bool Teilauftrag() const { return FTeilauftrag; }
    void SetTeilauftrag(bool AValue) { FTeilauftrag = AValue; }
    int32_t TeilauftragIndex() const { return FTeilauftragIndex; }
    void SetTeilauftragIndex(int32_t AValue) { FTeilauftragIndex = AValue; }
    int32_t AnzahlTeilauftraege() const { return FAnzahlTeilauftraege; }
    void SetAnzahlTeilauftraege(int32_t AValue) { FAnzahlTeilauftraege = AValue; }
    bool IsGrpBildAvailable() const { return FIsGrpBildAvailable; }
    bool IsSchulspiegelAvailable() const { return FIsSchulspiegelAvailable; }
    bool IsLehrerspiegelAvailable() const { return FIsLehrerspiegelAvailable; }
    bool IsSAWLayoutColorAvailable() const { return FIsSAWLayoutColorAvailable; }
    bool IsZMLayoutColorAvailable() const { return FIsZMLayoutColorAvailable; }
    bool IsKlassenspiegelAvailable() const { return FIsKlassenspiegelAvailable; }
    bool IsKSFreiesDesignAvailable() const { return FIsKSFreiesDesignAvailable; }
    uint32_t SAWLayoutColor() const { return FSAWLayoutColor; }
    void SetSAWLayoutColor(uint32_t AValue) { FSAWLayoutColor = AValue; }
    uint32_t ZMLayoutColor() const { return FZMLayoutColor; }
    void SetZMLayoutColor(uint32_t AValue) { FZMLayoutColor = AValue; }
    const QString& GrpBildText() const { return FGrpBildText; }
    void SetGrpBildText(const QString& AValue) { FGrpBildText = AValue; }
    TGrpBildMode GrpBildMode() const { return FGrpBildMode; }
    void SetGrpBildMode(TGrpBildMode AValue) { FGrpBildMode = AValue; }
    const QString& GrpBildBorder() const { return FGrpBildBorder; }
    void SetGrpBildBorder(const QString& AValue) { FGrpBildBorder = AValue; }
    TSchulspiegelRec& SchulspiegelData() { return FSchulspiegelData; }
    TSchulspiegelRec& LehrerspiegelData() { return FLehrerspiegelData; }
    TOrderMode LastOrderMode() const { return FLastOrderMode; }
    void SetLastOrderMode(TOrderMode AValue) { FLastOrderMode = AValue; }
    TDateTime LastOrderDate() const { return FLastOrderDate; }
    void SetLastOrderDate(TDateTime AValue) { FLastOrderDate = AValue; }
    const QString& LastOrderResult() const { return FLastOrderResult; }
    void SetLastOrderResult(const QString& AValue) { FLastOrderResult = AValue; }
    const QString& KlassenspiegelText() const { return FKlassenspiegelText; }
    void SetKlassenspiegelText(const QString& AValue) { FKlassenspiegelText = AValue; }
    int32_t KSFreiesDesignPID() const { return FKSFreiesDesignPID; }
    void SetKSFreiesDesignPID(int32_t AValue) { FKSFreiesDesignPID = AValue; }
    TOrderKind OrderKind() const { return FOrderKind; }
    // Also the product data's order kind.
    void SetOrderKind(TOrderKind AValue);
    const QString& BestellBemerkungLabor() const { return FBestellBemerkungLabor; }
    void SetBestellBemerkungLabor(const QString& AValue) { FBestellBemerkungLabor = AValue; }

    // --- cash prices and ID-card dates per group
    int CashPrizeCount() const { return int(FCashList.size()); }
    int GetCashPrizeIndex(int32_t AGroupID) const;   // from the end; -1 when none
    double GetCashPrize(int AIndex) const { return FCashList.at(size_t(AIndex)).Prize; }
    void SetCashPrize(int AIndex, double AValue) { FCashList.at(size_t(AIndex)).Prize = AValue; }
    TCashRec GetCashPrizeRec(int AIndex) const { return FCashList.at(size_t(AIndex)); }
    void AddCashPrizeRec(const TCashRec& ARec) { FCashList.push_back(ARec); }
    int AusweisDateCount() const { return int(FAusweisList.size()); }
    int GetAusweisDateIndex(int32_t AGroupID) const;
    TDateTime GetAusweisDate(int AIndex) const { return FAusweisList.at(size_t(AIndex)).Date; }
    void SetAusweisDate(int AIndex, TDateTime AValue) { FAusweisList.at(size_t(AIndex)).Date = AValue; }
    TAusweisRec GetAusweisDateRec(int AIndex) const { return FAusweisList.at(size_t(AIndex)); }
    void AddAusweisDateRec(const TAusweisRec& ARec) { FAusweisList.push_back(ARec); }

    // --- counts and texts
    int GetPictOrderCount() const;
    int LabRetuschePictCount() const;
    int CorrectionPerformedCount(TPerformedTyp ATyp) const;
    int ClippingPerformedCount() const;
    int InvoiceCorrectionCount() const;
    int InvoiceClippingCount() const { return InvoiceCorrectionCount(); }
    // From the project number in CurFileName: "YY_WW_CCCC" / "YYWWCCCC".
    QString GetIDText() const;
    QString GetArchivIDText() const;
    int32_t GetMaxArchiveDuration() const;
    // Adds the id of every picture no picture value references.
    bool CheckAllPictData(TStringList& AMsgList) const;

    // --- before an order
    void PrepareOrder(const TStringList& ASAWLayoutColorList, const TStringList& AZMLayoutColorList);
    void LoadProdData(const QString& AFileName, const TDefProductDefinition* AProductDefinition,
                      TOrderKind AOrderKind, const IXMLQuorraDefinition* AXMLQuorraDefinition);
    void CheckFreistellenToOrder();
    // Drops the definition's thumbnails and every compilation without a print.
    void ClearUnusedDataToUpload();
    // One product per colour type in each one-product shop or upload compilation.
    void PrepareOnlineShopProduction();
    void ResetProductIDs();
    void ResetPictCount();
    void ClearOrderState();
    void DeleteUnusedObjects();
    void RepairNames(int16_t AValueID);
    void SetSortIndex();
    void SortBySortIndex();
    bool IsProductExist(int32_t AProductID, bool AOnlyUsed) const;
    bool IsProductExist(int32_t AProductID, int32_t ABorderID, bool AOnlyUsed) const;
    bool IsProductTypAvailable(TProductTyp AProductTyp, bool AOnlyUsed) const;

    void Assign(const TQSCommon* ASource) override;
    void Clear() override;
    void Check(QString& AMsg, TQSCommon*& AObj) override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
    // Sets the picture's parent and gives it the next id.
    virtual void AttachPict(TPict* APict);
    // A new picture of the list's class, not yet attached.
    virtual std::unique_ptr<TPict> CreatePict() const;
    // Called for every picture once the picture list was read.
    virtual void PictRead(TPict* APict) { (void)APict; }

private:
    void ResetAvailability();
    // The order texts, layouts and lists that Clear empties; DoInit also
    // resets the rest of the root's fields.
    void ClearProjectData();

    int32_t FNewObjID = 0;
    int32_t FNewPictID = 0;
    std::unique_ptr<TObjectMeta> FMeta;
    std::unique_ptr<TDataObject> FData;
    std::vector<std::unique_ptr<TPict>> FPicts;
    std::unique_ptr<TProdData> FProdData;
    int16_t FProdValue = 0;
    int16_t FProdClass = 0;
    uint16_t FLabID = 0;
    uint16_t FDeviceID = 0;
    int32_t FPreferKdID = 0;
    QString FTaschenNr;
    bool FOnlineOrderMode = false;
    bool FLaborMode = false;
    QString FCurFileName;
    QString FWorkingColorSpaceFileName;
    std::unique_ptr<TQLICCProfile> FWorkingColorSpace;
    uint8_t FModuleType = 0;
    TServiceObsolet FServiceObsolet = TServiceObsolet::sStandardObsolet;
    bool FLabCorrection = false;
    bool FForceLabCorrect = false;
    int32_t FForceLabCorrectCount = 0;
    bool FLabRetusche = false;
    int32_t FLabRetuscheCount = 0;
    int32_t FLabAllCorrectionCount = 0;
    int32_t FLabSingleCorrectionCount = 0;
    bool FLabFreistellen = false;
    bool FInvoiceCorrection = false;
    bool FInvoiceClipping = false;
    QString FCopyRightText;
    TBackTextMode FBackTextMode = TBackTextMode::btNone;
    std::unique_ptr<TStringList> FTaschenNrList;
    QString FOrderInfo1;
    QString FOrderInfo2;
    QString FPhotographerID;
    QString FPhotographerName;
    QString FPhotographerEMail;
    QString FANr;
    QString FKNr;
    bool FTeilauftrag = false;
    int32_t FTeilauftragIndex = -1;
    int32_t FAnzahlTeilauftraege = 0;
    bool FIsGrpBildAvailable = false;
    bool FIsSchulspiegelAvailable = false;
    bool FIsLehrerspiegelAvailable = false;
    bool FIsSAWLayoutColorAvailable = false;
    bool FIsZMLayoutColorAvailable = false;
    bool FIsKlassenspiegelAvailable = false;
    bool FIsKSFreiesDesignAvailable = false;
    uint32_t FSAWLayoutColor = 0xFFFFFF;
    uint32_t FZMLayoutColor = 0xFFFFFF;
    QString FGrpBildText;
    TGrpBildMode FGrpBildMode = TGrpBildMode::gmNone;
    QString FGrpBildBorder;
    TSchulspiegelRec FSchulspiegelData;
    TSchulspiegelRec FLehrerspiegelData;
    std::vector<TCashRec> FCashList;
    TOrderMode FLastOrderMode = TOrderMode::omNone;
    TDateTime FLastOrderDate = 0;
    QString FLastOrderResult;
    std::vector<TAusweisRec> FAusweisList;
    QString FKlassenspiegelText;
    int32_t FKSFreiesDesignPID = -1;
    std::optional<XMLFXBarcodeProjectV2::IXMLFXBarcodeProject> FBarcodeProject;
    mutable std::shared_ptr<const BarcodeData::TBCProject> FBCData;
    TOrderKind FOrderKind = TOrderKind::okStandard;
    QString FBestellBemerkungLabor;
    std::unique_ptr<TVeskImportData> FVeskImportData;
};
