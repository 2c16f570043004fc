/*
 * Holds the photographer's settings and moves them between fields and XML, together with the rule
 * that turns a thread text into a task count. ReadXML reads in groups: a failure inside Guarded
 * ends just that group, which keeps what it had read and leaves its other fields as they were.
 * WriteXML stores the same elements under the same names, so a name changed in one method must be
 * changed in the other. The thread counts depend on FCPUCount, which has to be set before
 * SetDefaults or ReadXML to have an effect on them.
 */
#include "Settings/SettingUserData.h"
#include <QThread>
#include <algorithm>

using QLib4XMLBinding::Guarded;
using namespace SelConst;

// ------------------------------------------------------------ TFXThreadRec

int32_t TFXThreadRec::CPUCount()
{
    // At least 1, so that the range 1..ACPUCount in SetData is never empty.
    return std::max(1, QThread::idealThreadCount());
}

void TFXThreadRec::Init(int32_t ACPUCount)
{
    Mode = TFXThreadMode::tmDefault;
    // At most four tasks, fewer on a smaller machine: 8 processors give 4, 2 give 2.
    Count = std::min(ACPUCount, 4);
}

// Sets Mode and Count together in every branch, so no text leaves a mode with the count of another
// one.
void TFXThreadRec::SetData(const QString& AText, int32_t ACPUCount)
{
    const auto is = [&](const char* AWord) { return AText.compare(QLatin1String(AWord), Qt::CaseInsensitive) == 0; };
    if (AText.isEmpty() || is("Default")) {
        Init(ACPUCount);
    } else if (is("Auto")) {
        // Same count as Init; the separate mode exists so that GetData gives "Auto" back and not
        // "Default".
        Mode = TFXThreadMode::tmAuto;
        Count = std::min(ACPUCount, 4);
    } else if (is("Max")) {
        Mode = TFXThreadMode::tmMax;
        Count = ACPUCount;
    } else if (is("Disable")) {
        Mode = TFXThreadMode::tmDisable;
        // The one mode whose count is 0; a number in the text cannot reach it, since "0" is raised
        // to 1 below.
        Count = 0;
    } else if (!Guarded([&] {
                   const int32_t n = QLib4XMLBinding::ReadInt(AText);
                   // With 8 processors "6" stays 6, "12" becomes 8 and "-3" becomes 1. The cap of
                   // four does not apply to a number. Text that ReadInt rejects makes Guarded
                   // return false, and Init then sets both fields.
                   Count = std::min(std::max(n, 1), ACPUCount);
                   Mode = TFXThreadMode::tmUser;
               })) {
        Init(ACPUCount);
    }
}

QString TFXThreadRec::GetData() const
{
    // The word modes are stored without their count, which SetData works out again from the
    // processor count at the next read. A user's number is stored as clamped: "12" read with 8
    // processors is written back as "8".
    switch (Mode) {
    case TFXThreadMode::tmAuto: return QStringLiteral("Auto");
    case TFXThreadMode::tmMax: return QStringLiteral("Max");
    case TFXThreadMode::tmDisable: return QStringLiteral("Disable");
    case TFXThreadMode::tmUser: return QString::number(Count);
    default: return QStringLiteral("Default");
    }
}

// -------------------------------------------------------- TSettingUserData

TSettingUserData::TSettingUserData(const QString& AApplName, TQLLog* ALog) : TQLSetting(AApplName, ALog)
{
    SetMode(smReadWrite);
    SetExecuteMode(semPostUpdate);
    SetMustExist(false);
    SetName(QStringLiteral("UserData"));
    SetApplFolderTyp(ftApplDataCommon);
    SetPathPostFix(QStringLiteral("UserData"));
    // Members are initialised before this body runs, so FCPUCount is already valid here. The loop
    // replaces the count of 1 that a new record starts with.
    for (TFXThreadRec& r : FTaskArray)
        r.Init(FCPUCount);
}

void TSettingUserData::SetDefaults()
{
    TQLSetting::SetDefaults();
    FCorrectionDeltas.fill(1);
    // These values, like the deltas of 1 above, repeat the member initialisers in the header;
    // change both places together.
    FSepiaRec = TSepiaRec{0, 21, -4, -22};
    FSepiaExample.clear();
    FExtendedPictSize = false;
    FLabCorrectionMode = TServiceMode::smUser;
    FLabRetuscheMode = TServiceMode::smUser;
    FLabFreistellenMode = TServiceMode::smUser;
    FStandardCurrentTemplateName.clear();
    FOnlineShopCurrentTemplateName.clear();
    FBilduploadCurrentTemplateName.clear();
    FBackTextMode = TBackTextMode::btNone;
    FCopyRightText.clear();
    FPhotographerID.clear();
    FPhotographerName.clear();
    FPhotographerEMail.clear();
    // -1 stands for no chosen customer, so 0 remains an ordinary number.
    FCustomerID = -1;
    FUploadServer.clear();
    FUploadUser.clear();
    FBarcodeHotfolder.clear();
    FBarcodeArchiv.clear();
    FShowRetuscheInfo = true;
    // SetCPUCount only stores its number; the records follow it here or when ReadXML finds a
    // Thread element.
    for (TFXThreadRec& r : FTaskArray)
        r.Init(FCPUCount);
}

void TSettingUserData::ReadXML(TQLXMLNode ARoot)
{
    TQLSetting::ReadXML(ARoot);
    CheckRoot(ARoot);

    const TQLXMLNode delta = ARoot.Child(QStringLiteral("CorrectionDelta"));
    // The table fixes the reading order and thereby what survives a failure: if Saturation is
    // missing or no number, Intensity and Contrast are already new, while Saturation, Red, Green
    // and Blue keep their former values. The number is converted before the setter is called, so
    // the failing entry itself is not touched.
    Guarded([&] {
        const std::pair<const char*, TCorrectionTyp> order[] = {
            {"Intensity", TCorrectionTyp::ct_Intensity}, {"Contrast", TCorrectionTyp::ct_Contrast},
            {"Saturation", TCorrectionTyp::ct_Saturation}, {"Red", TCorrectionTyp::ct_Red},
            {"Green", TCorrectionTyp::ct_Green}, {"Blue", TCorrectionTyp::ct_Blue}};
        for (const auto& [name, typ] : order)
            SetCorrectionDelta(typ, delta.AttributeInt(QString::fromLatin1(name)));
    });

    const TQLXMLNode sepia = ARoot.Child(QStringLiteral("Sepia"));
    // Example comes last and is therefore read only when all four numbers were good. A bad Green
    // leaves Master and Red new, and Green, Blue and Example as before.
    Guarded([&] {
        FSepiaRec.Master = sepia.AttributeInt(QStringLiteral("Master"));
        FSepiaRec.Red = sepia.AttributeInt(QStringLiteral("Red"));
        FSepiaRec.Green = sepia.AttributeInt(QStringLiteral("Green"));
        FSepiaRec.Blue = sepia.AttributeInt(QStringLiteral("Blue"));
        FSepiaExample = sepia.ChildText(QStringLiteral("Example"));
    });

    const TQLXMLNode services = ARoot.Child(QStringLiteral("Services"));
    // Shared attribute name of the three services and of BackText below.
    const QString mode = QStringLiteral("Mode");
    FLabCorrectionMode = StrToServiceMode(services.Child(QStringLiteral("Correction")).Attribute(mode));
    FLabRetuscheMode = StrToServiceMode(services.Child(QStringLiteral("Retouching")).Attribute(mode));
    FLabFreistellenMode = StrToServiceMode(services.Child(QStringLiteral("Freistellen")).Attribute(mode));

    // On a failure the former value stays, unlike ShowRetuscheInfo below, which is set to true.
    Guarded([&] {
        FExtendedPictSize = ARoot.Child(QStringLiteral("Extensions")).ChildBool(QStringLiteral("ExtendedPictSize"));
    });

    const TQLXMLNode templates = ARoot.Child(QStringLiteral("ProductTemplate"));
    FStandardCurrentTemplateName = templates.ChildText(QStringLiteral("Standard"));
    FOnlineShopCurrentTemplateName = templates.ChildText(QStringLiteral("OnlineShop"));
    FBilduploadCurrentTemplateName = templates.ChildText(QStringLiteral("Bildupload"));

    const TQLXMLNode backText = ARoot.Child(QStringLiteral("BackText"));
    // Needs no guard, because an unknown or empty text simply gives btNone.
    FBackTextMode = StrToBackTextMode(backText.Attribute(mode));
    FCopyRightText = backText.Attribute(QStringLiteral("CopyRightText"));

    // A CustomerID that is no number ends the group: the name keeps its default.
    const TQLXMLNode orderData = ARoot.Child(QStringLiteral("OrderData"));
    Guarded([&] {
        FPhotographerID = orderData.ChildText(QStringLiteral("PhotographerID"));
        FPhotographerEMail = orderData.ChildText(QStringLiteral("PhotographerEMail"));
        // Read after the ID and the e-mail address, which therefore survive a bad number; moving
        // this line up would lose them too.
        FCustomerID = orderData.ChildInt(QStringLiteral("CustomerID"));
        FPhotographerName = orderData.ChildText(QStringLiteral("PhotographerName"));
    });

    const TQLXMLNode upload = ARoot.Child(QStringLiteral("Upload"));
    FUploadServer = upload.ChildText(QStringLiteral("Server"));
    FUploadUser = upload.ChildText(QStringLiteral("User"));

    FBarcodeHotfolder = ARoot.ChildText(QStringLiteral("BarcodeHotfolder"));
    FBarcodeArchiv = ARoot.ChildText(QStringLiteral("BarcodeArchiv"));

    if (!Guarded([&] { FShowRetuscheInfo = ARoot.ChildBool(QStringLiteral("ShowRetuscheInfo")); }))
        FShowRetuscheInfo = true;

    // Emptied first, so that a second read replaces the lines instead of adding to them. Order and
    // duplicates are taken over from the file.
    FProductClassDefaultList.clear();
    for (const TQLXMLNode& n : ARoot.Child(QStringLiteral("ProductClassDefaultList")).Children(QStringLiteral("ProductClass")))
        FProductClassDefaultList << n.Text();

    const TQLXMLNode thread = ARoot.Child(QStringLiteral("Thread"));
    // Without a Thread element the record keeps its present mode and count. With one, an empty
    // Import text means "Default", and a number is limited by FCPUCount.
    if (!thread.IsNull())
        FTaskArray[size_t(TFXTaskType::ttImport)].SetData(thread.ChildText(QStringLiteral("Import")), FCPUCount);
}

void TSettingUserData::WriteXML(TQLXMLNode ARoot)
{
    TQLSetting::WriteXML(ARoot);
    // EnsureChild creates an element only when it is missing, so saving into a loaded document
    // reuses its elements. ReadXML looks them up by name and does not depend on their order.
    TQLXMLNode delta = ARoot.EnsureChild(QStringLiteral("CorrectionDelta"));
    TQLXMLNode sepia = ARoot.EnsureChild(QStringLiteral("Sepia"));
    TQLXMLNode services = ARoot.EnsureChild(QStringLiteral("Services"));
    TQLXMLNode extensions = ARoot.EnsureChild(QStringLiteral("Extensions"));
    TQLXMLNode backText = ARoot.EnsureChild(QStringLiteral("BackText"));
    TQLXMLNode orderData = ARoot.EnsureChild(QStringLiteral("OrderData"));
    TQLXMLNode upload = ARoot.EnsureChild(QStringLiteral("Upload"));

    // The six names must match the table in ReadXML; a misspelt one would end that group at the
    // next read.
    delta.SetAttributeInt(QStringLiteral("Intensity"), GetCorrectionDelta(TCorrectionTyp::ct_Intensity));
    delta.SetAttributeInt(QStringLiteral("Contrast"), GetCorrectionDelta(TCorrectionTyp::ct_Contrast));
    delta.SetAttributeInt(QStringLiteral("Saturation"), GetCorrectionDelta(TCorrectionTyp::ct_Saturation));
    delta.SetAttributeInt(QStringLiteral("Red"), GetCorrectionDelta(TCorrectionTyp::ct_Red));
    delta.SetAttributeInt(QStringLiteral("Green"), GetCorrectionDelta(TCorrectionTyp::ct_Green));
    delta.SetAttributeInt(QStringLiteral("Blue"), GetCorrectionDelta(TCorrectionTyp::ct_Blue));
    sepia.SetAttributeInt(QStringLiteral("Master"), FSepiaRec.Master);
    sepia.SetAttributeInt(QStringLiteral("Red"), FSepiaRec.Red);
    sepia.SetAttributeInt(QStringLiteral("Green"), FSepiaRec.Green);
    sepia.SetAttributeInt(QStringLiteral("Blue"), FSepiaRec.Blue);
    sepia.SetChildText(QStringLiteral("Example"), FSepiaExample);
    const QString mode = QStringLiteral("Mode");
    services.EnsureChild(QStringLiteral("Correction")).SetAttribute(mode, ServiceModeToStr(FLabCorrectionMode));
    services.EnsureChild(QStringLiteral("Retouching")).SetAttribute(mode, ServiceModeToStr(FLabRetuscheMode));
    services.EnsureChild(QStringLiteral("Freistellen")).SetAttribute(mode, ServiceModeToStr(FLabFreistellenMode));
    extensions.SetChildBool(QStringLiteral("ExtendedPictSize"), FExtendedPictSize);
    TQLXMLNode templates = ARoot.EnsureChild(QStringLiteral("ProductTemplate"));
    templates.SetChildText(QStringLiteral("Standard"), FStandardCurrentTemplateName);
    templates.SetChildText(QStringLiteral("OnlineShop"), FOnlineShopCurrentTemplateName);
    templates.SetChildText(QStringLiteral("Bildupload"), FBilduploadCurrentTemplateName);
    backText.SetAttribute(mode, BackTextModeToStr(FBackTextMode));
    backText.SetAttribute(QStringLiteral("CopyRightText"), FCopyRightText);
    orderData.SetChildText(QStringLiteral("PhotographerID"), FPhotographerID);
    orderData.SetChildText(QStringLiteral("PhotographerName"), FPhotographerName);
    orderData.SetChildText(QStringLiteral("PhotographerEMail"), FPhotographerEMail);
    // The -1 for no customer is written like any number and read back unchanged.
    orderData.SetChildInt(QStringLiteral("CustomerID"), FCustomerID);
    upload.SetChildText(QStringLiteral("Server"), FUploadServer);
    upload.SetChildText(QStringLiteral("User"), FUploadUser);
    ARoot.SetChildText(QStringLiteral("BarcodeHotfolder"), FBarcodeHotfolder);
    ARoot.SetChildText(QStringLiteral("BarcodeArchiv"), FBarcodeArchiv);
    ARoot.SetChildBool(QStringLiteral("ShowRetuscheInfo"), FShowRetuscheInfo);
    TQLXMLNode classes = ARoot.EnsureChild(QStringLiteral("ProductClassDefaultList"));
    // The element may still hold the lines of an earlier save; without this removal each save
    // would append the whole list again.
    classes.RemoveChildren(QStringLiteral("ProductClass"));
    for (const QString& s : FProductClassDefaultList)
        classes.AddChild(QStringLiteral("ProductClass")).SetText(s);
    // Stores the mode's word or the user's number, never the count behind a word.
    ARoot.EnsureChild(QStringLiteral("Thread"))
        .SetChildText(QStringLiteral("Import"), Task(TFXTaskType::ttImport).GetData());
}
