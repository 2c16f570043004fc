#pragma once
// The lab's system settings of one setup type ("System", read only, must
// exist): rendering data, working colour space, lab services, upload,
// setup type, application mode and the lab's product lists.
#include "Data/SelConst.h"
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/QLib4/Graphic/QLGradation2.h"
#include <QList>
#include <QStringList>

enum class TApplMode : uint8_t { amStandard = 0, amLabor = 1, amVeskObsolet = 2 };

// Product ids of the lab's lists.
using TPIDList = QList<int32_t>;

class TSettingSystem : public TQLSetting {
public:
    TSettingSystem(const QString& AApplName, TQLLog* ALog);

    // The setup type whose file is read; the application sets it before loading.
    const QString& SetupTyp() const { return FSetupTypOfAppl; }
    void SetSetupTyp(const QString& AValue) { FSetupTypOfAppl = AValue; }

    // As read; a user of Ratio guards values that are not finite or not positive.
    double Ratio() const { return FRatio; }
    // 1..100 (a value outside is clamped).
    uint8_t JpegQuality() const { return FJpegQuality; }
    int32_t maxPictSize() const { return FmaxPictSize; }
    int32_t PreviewSize() const { return FPreviewSize; }
    const TSepiaRec& DefaultSepiaRec() const { return FDefaultSepiaRec; }
    // The working colour-space profile, relative to the common data folder; empty: none.
    const QString& WorkingSpace() const { return FWorkingSpace; }
    int32_t DiskSizeAlert() const { return FDiskSizeAlert; }
    bool DisableThreads() const { return FDisableThreads; }
    int32_t MaxThreadCount() const { return FMaxThreadCount; }
    bool LabCorrectionUserModify() const { return FLabCorrectionUserModify; }
    bool LabRetuscheUserModify() const { return FLabRetuscheUserModify; }
    bool LabFreistellenUserModify() const { return FLabFreistellenUserModify; }
    SelConst::TServiceMode LabCorrectionMode() const { return FLabCorrectionMode; }
    SelConst::TServiceMode LabRetuscheMode() const { return FLabRetuscheMode; }
    SelConst::TServiceMode LabFreistellenMode() const { return FLabFreistellenMode; }
    SelConst::TOnlineShopMode OnlineShopMode() const { return FOnlineShopMode; }
    SelConst::TOnlineShopMode BilduploadMode() const { return FBilduploadMode; }
    const QString& UploadServer() const { return FUploadServer; }
    const QString& UploadUser() const { return FUploadUser; }
    // The setup type the file names (the program works with the update setting's).
    const QString& Setuptyp() const { return FSetuptyp; }
    TApplMode ApplMode() const { return FApplMode; }
    const TPIDList& CashIDList() const { return FCashIDList; }
    bool GroupPictureEnabled() const { return FGroupPictureEnabled; }
    const TPIDList& GroupPictProductList() const { return FGroupPictProductList; }
    const QStringList& GroupPictBorderList() const { return FGroupPictBorderList; }
    const QStringList& SAWLayoutColorList() const { return FSAWLayoutColorList; }
    const QStringList& ZMLayoutColorList() const { return FZMLayoutColorList; }
    bool UploadTestMode() const { return FUploadTestMode; }
    bool UploadLog() const { return FUploadLog; }
    bool UploadQRCode() const { return FUploadQRCode; }

    bool IsInCashList(int32_t AID) const { return FCashIDList.contains(AID); }

protected:
    void SetDefaults() override;
    void ReadXML(TQLXMLNode ARoot) override;

private:
    QString FSetupTypOfAppl;
    double FRatio = 0.711693;
    uint8_t FJpegQuality = 90;
    int32_t FmaxPictSize = 2000;
    int32_t FPreviewSize = 150;
    TSepiaRec FDefaultSepiaRec{0, 21, -4, -22};
    QString FWorkingSpace;
    int32_t FDiskSizeAlert = 1000;
    bool FDisableThreads = false;
    int32_t FMaxThreadCount = 1;
    bool FLabCorrectionUserModify = true;
    bool FLabRetuscheUserModify = true;
    bool FLabFreistellenUserModify = false;
    SelConst::TServiceMode FLabCorrectionMode = SelConst::TServiceMode::smUser;
    SelConst::TServiceMode FLabRetuscheMode = SelConst::TServiceMode::smUser;
    SelConst::TServiceMode FLabFreistellenMode = SelConst::TServiceMode::smNever;
    // Set at creation only: without a file both services stay off.
    SelConst::TOnlineShopMode FOnlineShopMode = SelConst::TOnlineShopMode::osmNone;
    SelConst::TOnlineShopMode FBilduploadMode = SelConst::TOnlineShopMode::osmNone;
    QString FUploadServer;
    QString FUploadUser;
    QString FSetuptyp;
    TApplMode FApplMode = TApplMode::amStandard;
    TPIDList FCashIDList;
    bool FGroupPictureEnabled = false;
    TPIDList FGroupPictProductList;
    QStringList FGroupPictBorderList;
    QStringList FSAWLayoutColorList;
    QStringList FZMLayoutColorList;
    bool FUploadTestMode = false;
    bool FUploadLog = false;
    bool FUploadQRCode = false;
};
