/*
 * Fills the lab's system settings from a read-only XML file whose name ends in the application's
 * setup type. SetDefaults puts most fields into a known state, and ReadXML then overwrites them
 * section by section. How a bad value is treated depends on the section: some fields keep what
 * they had, upload switches fall back to off, and id lists become empty. Some results are derived
 * and not stored in the file, such as whether group pictures are enabled. The setup type must be
 * set before defaults are applied, since the file name suffix is formed there.
 */
#include "Settings/SettingSystem.h"
#include <algorithm>

using QLib4XMLBinding::Guarded;
using namespace SelConst;

namespace {
// Every item is read; one that fails empties the whole list.
void ReadIDList(const TQLXMLNode& AList, TPIDList& AInto)
{
    const QList<TQLXMLNode> items = AList.Children(QStringLiteral("ID"));
    // The list is sized first and filled by index, so a failure midway leaves entries not yet
    // read. The caller never sees that state, because the list is then cleared: 12, "x", 40 gives
    // an empty list, not 12, 0, 40.
    AInto.resize(items.size());
    if (!Guarded([&] {
            for (qsizetype i = 0; i < items.size(); ++i)
                AInto[i] = items[i].TextInt();
        }))
        AInto.clear();
}

QStringList ItemTexts(const TQLXMLNode& AList, const QString& AItemName)
{
    // Texts are kept in document order, with empty ones and duplicates; there is no conversion
    // here that could fail as in ReadIDList.
    QStringList out;
    for (const TQLXMLNode& n : AList.Children(AItemName))
        out << n.Text();
    return out;
}
}

TSettingSystem::TSettingSystem(const QString& AApplName, TQLLog* ALog) : TQLSetting(AApplName, ALog)
{
    SetMode(smReadOnly);
    SetExecuteMode(semPostUpdate);
    SetMustExist(true);
    SetName(QStringLiteral("System"));
    SetApplFolderTyp(ftApplDataCommon);
}

void TSettingSystem::SetDefaults()
{
    TQLSetting::SetDefaults();
    // A setup type "X" gives the suffix ".X". Calling SetSetupTyp later does not change the suffix
    // until SetDefaults runs again.
    SetPostFix(u'.' + FSetupTypOfAppl);
    FRatio = 0.711693;
    FJpegQuality = 90;
    FmaxPictSize = 2000;
    FPreviewSize = 150;
    FDefaultSepiaRec = TSepiaRec{0, 21, -4, -22};
    FWorkingSpace.clear();
    FDiskSizeAlert = 1000;
    FDisableThreads = false;
    FMaxThreadCount = 1;
    FLabCorrectionUserModify = true;
    FLabRetuscheUserModify = true;
    FLabFreistellenUserModify = false;
    FLabCorrectionMode = TServiceMode::smUser;
    FLabRetuscheMode = TServiceMode::smUser;
    FLabFreistellenMode = TServiceMode::smNever;
    FUploadServer.clear();
    FUploadUser.clear();
    FUploadTestMode = false;
    FUploadLog = false;
    FUploadQRCode = false;
    FSetuptyp.clear();
    FApplMode = TApplMode::amStandard;
    FCashIDList.clear();
    FGroupPictProductList.clear();
    FGroupPictBorderList.clear();
    FSAWLayoutColorList.clear();
    FZMLayoutColorList.clear();
}

void TSettingSystem::ReadXML(TQLXMLNode ARoot)
{
    TQLSetting::ReadXML(ARoot);
    CheckRoot(ARoot);

    const TQLXMLNode rendering = ARoot.Child(QStringLiteral("RenderingData"));
    // One guard covers the whole group, so the order of the reads matters: the first failure ends
    // it. If "maxPictSize" is unreadable, the ratio and JPEG quality just read stay in force,
    // while both sizes and the sepia values keep what they had.
    Guarded([&] {
        FRatio = rendering.ChildFloat(QStringLiteral("Ratio"));
        // Clamping has to come before the cast to eight bits: 300 becomes 100 here, while the cast
        // alone would make it 44. A value of 0 becomes 1.
        FJpegQuality = uint8_t(std::clamp(rendering.ChildInt(QStringLiteral("JPEGQuality")), 1, 100));
        FmaxPictSize = rendering.ChildInt(QStringLiteral("maxPictSize"));
        FPreviewSize = rendering.ChildInt(QStringLiteral("PreviewSize"));
        const TQLXMLNode sepia = rendering.Child(QStringLiteral("SepiaDefaults"));
        FDefaultSepiaRec.Master = sepia.AttributeInt(QStringLiteral("Master"));
        FDefaultSepiaRec.Red = sepia.AttributeInt(QStringLiteral("Red"));
        FDefaultSepiaRec.Green = sepia.AttributeInt(QStringLiteral("Green"));
        FDefaultSepiaRec.Blue = sepia.AttributeInt(QStringLiteral("Blue"));
    });

    // A relative file name, written the Windows way by the lab.
    FWorkingSpace = ARoot.Child(QStringLiteral("Colorspace")).ChildText(QStringLiteral("WorkingSpace")).replace(u'\\', u'/');

    const TQLXMLNode misc = ARoot.Child(QStringLiteral("Miscellaneous"));
    // Unlike the rendering data, each of these values has its own guard, so an unreadable one does
    // not hold back those after it.
    Guarded([&] { FDiskSizeAlert = misc.ChildInt(QStringLiteral("DiskSizeAlert")); });
    Guarded([&] { FDisableThreads = misc.ChildBool(QStringLiteral("DisableThreads")); });
    Guarded([&] { FMaxThreadCount = misc.ChildInt(QStringLiteral("MaxThreadCount")); });

    const TQLXMLNode services = ARoot.Child(QStringLiteral("Services"));
    const TQLXMLNode correction = services.Child(QStringLiteral("Correction"));
    const TQLXMLNode retouching = services.Child(QStringLiteral("Retouching"));
    const TQLXMLNode freistellen = services.Child(QStringLiteral("Freistellen"));
    const QString modify = QStringLiteral("AllowUserModify");
    const QString mode = QStringLiteral("Mode");
    // The three permissions are guarded singly and keep their earlier value on failure. Their
    // defaults differ: allowed for correction and retouching, not allowed for "Freistellen".
    Guarded([&] { FLabCorrectionUserModify = correction.AttributeBool(modify); });
    Guarded([&] { FLabRetuscheUserModify = retouching.AttributeBool(modify); });
    Guarded([&] { FLabFreistellenUserModify = freistellen.AttributeBool(modify); });
    // A mode is a text: missing, it gives smUser or osmAlways.
    FLabCorrectionMode = StrToServiceMode(correction.Attribute(mode));
    FLabRetuscheMode = StrToServiceMode(retouching.Attribute(mode));
    FLabFreistellenMode = StrToServiceMode(freistellen.Attribute(mode));
    FOnlineShopMode = StrToOnlineShopMode(services.Child(QStringLiteral("OnlineShop")).Attribute(mode));
    FBilduploadMode = StrToOnlineShopMode(services.Child(QStringLiteral("Bildupload")).Attribute(mode));

    const TQLXMLNode upload = ARoot.Child(QStringLiteral("Upload"));
    FUploadServer = upload.ChildText(QStringLiteral("Server"));
    FUploadUser = upload.ChildText(QStringLiteral("User"));
    // These switches are set to false explicitly on failure, so an unreadable value means off,
    // whatever the field held before.
    if (!Guarded([&] { FUploadTestMode = upload.ChildBool(QStringLiteral("Testmode")); }))
        FUploadTestMode = false;
    if (!Guarded([&] { FUploadLog = upload.ChildBool(QStringLiteral("Log")); }))
        FUploadLog = false;
    if (!Guarded([&] { FUploadQRCode = upload.ChildBool(QStringLiteral("QRCode")); }))
        FUploadQRCode = false;

    FSetuptyp = ARoot.Child(QStringLiteral("Update")).ChildText(QStringLiteral("Setuptyp"));

    const QString applMode = ARoot.ChildText(QStringLiteral("Mode"));
    // The mode is reset first, so a missing or unknown text gives amStandard. The comparisons
    // ignore case, so "LABOR" also selects amLabor, as "Kolvar" does.
    FApplMode = TApplMode::amStandard;
    if (applMode.compare(QLatin1String("Labor"), Qt::CaseInsensitive) == 0
        || applMode.compare(QLatin1String("Kolvar"), Qt::CaseInsensitive) == 0)
        FApplMode = TApplMode::amLabor;
    else if (applMode.compare(QLatin1String("Vesk"), Qt::CaseInsensitive) == 0)
        FApplMode = TApplMode::amVeskObsolet;

    const TQLXMLNode productData = ARoot.Child(QStringLiteral("ProductData"));
    ReadIDList(productData.Child(QStringLiteral("Cash")), FCashIDList);
    const TQLXMLNode groupPicture = productData.Child(QStringLiteral("GroupPicture"));
    ReadIDList(groupPicture.Child(QStringLiteral("Products")), FGroupPictProductList);
    FGroupPictBorderList = ItemTexts(groupPicture.Child(QStringLiteral("BorderList")), QStringLiteral("Border"));
    // One entry in either list is enough. As a single bad id empties the product list, such a file
    // enables group pictures only if it also names a border.
    FGroupPictureEnabled = !FGroupPictProductList.isEmpty() || !FGroupPictBorderList.isEmpty();
    const TQLXMLNode layoutColor = productData.Child(QStringLiteral("LayoutColor"));
    // These ids are kept as texts, unlike the numeric product ids above, so nothing is checked or
    // converted here.
    FSAWLayoutColorList = ItemTexts(layoutColor.Child(QStringLiteral("Schuelerausweis")), QStringLiteral("ID"));
    FZMLayoutColorList = ItemTexts(layoutColor.Child(QStringLiteral("Zeugnismappe")), QStringLiteral("ID"));
}
