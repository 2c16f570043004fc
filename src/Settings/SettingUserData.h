#pragma once
// The photographer's own settings ("UserData" in the user-data folder,
// read and written): correction steps, sepia, chosen lab services, extended
// picture size, current product templates, back print, partner order data,
// own upload server and user, barcode folders, the default product classes
// and how many pictures the background import takes at a time.
#include "Data/SelConst.h"
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/QLib4/Graphic/QLGradation2.h"
#include "Settings/SettingsDataEnums.h"
#include <QStringList>
#include <array>

enum class TFXThreadMode : uint8_t { tmNone = 0, tmDefault = 1, tmAuto = 2, tmMax = 3, tmDisable = 4, tmUser = 5 };
enum class TFXTaskType : uint8_t { ttNone = 0, ttImport = 1 };

// How many tasks of one kind run at the same time. ACPUCount is the number
// of logical processors (the machine's unless a test gives one).
struct TFXThreadRec {
    TFXThreadMode Mode = TFXThreadMode::tmDefault;
    int32_t Count = 1;

    static int32_t CPUCount();
    void Init(int32_t ACPUCount = CPUCount());
    // "Default", "Auto", "Max", "Disable" in any case, or a number (clamped
    // to 1..ACPUCount); anything else is Init.
    void SetData(const QString& AText, int32_t ACPUCount = CPUCount());
    QString GetData() const;
};
using TFXTaskArray = std::array<TFXThreadRec, 2>;

class TSettingUserData : public TQLSetting {
public:
    TSettingUserData(const QString& AApplName, TQLLog* ALog);

    int32_t GetCorrectionDelta(TCorrectionTyp AIndex) const { return FCorrectionDeltas[size_t(AIndex)]; }
    void SetCorrectionDelta(TCorrectionTyp AIndex, int32_t AValue) { FCorrectionDeltas[size_t(AIndex)] = AValue; }
    const TSepiaRec& SepiaRec() const { return FSepiaRec; }
    void SetSepiaRec(const TSepiaRec& AValue) { FSepiaRec = AValue; }
    const QString& SepiaExample() const { return FSepiaExample; }
    void SetSepiaExample(const QString& AValue) { FSepiaExample = AValue; }
    bool ExtendedPictSize() const { return FExtendedPictSize; }
    void SetExtendedPictSize(bool AValue) { FExtendedPictSize = AValue; }
    SelConst::TServiceMode LabCorrectionMode() const { return FLabCorrectionMode; }
    void SetLabCorrectionMode(SelConst::TServiceMode AValue) { FLabCorrectionMode = AValue; }
    SelConst::TServiceMode LabRetuscheMode() const { return FLabRetuscheMode; }
    void SetLabRetuscheMode(SelConst::TServiceMode AValue) { FLabRetuscheMode = AValue; }
    SelConst::TServiceMode LabFreistellenMode() const { return FLabFreistellenMode; }
    void SetLabFreistellenMode(SelConst::TServiceMode AValue) { FLabFreistellenMode = AValue; }
    const QString& StandardCurrentTemplateName() const { return FStandardCurrentTemplateName; }
    void SetStandardCurrentTemplateName(const QString& AValue) { FStandardCurrentTemplateName = AValue; }
    const QString& OnlineShopCurrentTemplateName() const { return FOnlineShopCurrentTemplateName; }
    void SetOnlineShopCurrentTemplateName(const QString& AValue) { FOnlineShopCurrentTemplateName = AValue; }
    const QString& BilduploadCurrentTemplateName() const { return FBilduploadCurrentTemplateName; }
    void SetBilduploadCurrentTemplateName(const QString& AValue) { FBilduploadCurrentTemplateName = AValue; }
    TBackTextMode BackTextMode() const { return FBackTextMode; }
    void SetBackTextMode(TBackTextMode AValue) { FBackTextMode = AValue; }
    const QString& CopyRightText() const { return FCopyRightText; }
    void SetCopyRightText(const QString& AValue) { FCopyRightText = AValue; }
    const QString& PhotographerID() const { return FPhotographerID; }
    void SetPhotographerID(const QString& AValue) { FPhotographerID = AValue; }
    const QString& PhotographerName() const { return FPhotographerName; }
    void SetPhotographerName(const QString& AValue) { FPhotographerName = AValue; }
    const QString& PhotographerEMail() const { return FPhotographerEMail; }
    void SetPhotographerEMail(const QString& AValue) { FPhotographerEMail = AValue; }
    // The lab's number of the chosen preferred customer; -1: none.
    int32_t CustomerID() const { return FCustomerID; }
    void SetCustomerID(int32_t AValue) { FCustomerID = AValue; }
    // Empty: the system settings' server and user.
    const QString& UploadServer() const { return FUploadServer; }
    void SetUploadServer(const QString& AValue) { FUploadServer = AValue; }
    const QString& UploadUser() const { return FUploadUser; }
    void SetUploadUser(const QString& AValue) { FUploadUser = AValue; }
    const QString& BarcodeHotfolder() const { return FBarcodeHotfolder; }
    void SetBarcodeHotfolder(const QString& AValue) { FBarcodeHotfolder = AValue; }
    const QString& BarcodeArchiv() const { return FBarcodeArchiv; }
    void SetBarcodeArchiv(const QString& AValue) { FBarcodeArchiv = AValue; }
    bool ShowRetuscheInfo() const { return FShowRetuscheInfo; }
    void SetShowRetuscheInfo(bool AValue) { FShowRetuscheInfo = AValue; }
    // Callers change the lines, not the list object.
    QStringList& ProductClassDefaultList() { return FProductClassDefaultList; }
    const QStringList& ProductClassDefaultList() const { return FProductClassDefaultList; }
    const TFXTaskArray& TaskArray() const { return FTaskArray; }
    const TFXThreadRec& Task(TFXTaskType AType) const { return FTaskArray[size_t(AType)]; }

    // The processor count that the import thread setting is measured against.
    void SetCPUCount(int32_t AValue) { FCPUCount = AValue; }

protected:
    void SetDefaults() override;
    void ReadXML(TQLXMLNode ARoot) override;
    void WriteXML(TQLXMLNode ARoot) override;

private:
    std::array<int32_t, CorrectionTypCount> FCorrectionDeltas{1, 1, 1, 1, 1, 1};
    TSepiaRec FSepiaRec{0, 21, -4, -22};
    QString FSepiaExample;
    bool FExtendedPictSize = false;
    SelConst::TServiceMode FLabCorrectionMode = SelConst::TServiceMode::smUser;
    SelConst::TServiceMode FLabRetuscheMode = SelConst::TServiceMode::smUser;
    SelConst::TServiceMode FLabFreistellenMode = SelConst::TServiceMode::smUser;
    QString FStandardCurrentTemplateName;
    QString FOnlineShopCurrentTemplateName;
    QString FBilduploadCurrentTemplateName;
    TBackTextMode FBackTextMode = TBackTextMode::btNone;
    QString FCopyRightText;
    QString FPhotographerID;
    QString FPhotographerName;
    QString FPhotographerEMail;
    int32_t FCustomerID = -1;
    QString FUploadServer;
    QString FUploadUser;
    QString FBarcodeHotfolder;
    QString FBarcodeArchiv;
    bool FShowRetuscheInfo = true;
    QStringList FProductClassDefaultList;
    TFXTaskArray FTaskArray;
    int32_t FCPUCount = TFXThreadRec::CPUCount();
};
