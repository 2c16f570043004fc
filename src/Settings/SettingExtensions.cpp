/*
 * Reads the lab's switches and its preferred customers from an XML settings file chosen by setup
 * type. SetDefaults gives each switch a value and empties the customer lists; ReadXML then
 * overwrites what it can read. SetDefaults therefore has to run before each read, as ReadXML
 * appends customers without clearing. The two customer lists are filled in step, so one index fits
 * both.
 */
#include "Settings/SettingExtensions.h"

using QLib4XMLBinding::Guarded;

TSettingExtensions::TSettingExtensions(const QString& AApplName, TQLLog* ALog) : TQLSetting(AApplName, ALog)
{
    SetName(QStringLiteral("Extensions"));
    SetMode(smReadOnly);
    SetExecuteMode(semPostUpdate);
    SetMustExist(false);
    SetApplFolderTyp(ftApplDataCommon);
}

void TSettingExtensions::SetDefaults()
{
    TQLSetting::SetDefaults();
    // The setup type selects the file here, so it has to be set before the defaults: "abc" gives
    // the postfix ".abc".
    SetPostFix(u'.' + FSetupTyp);
    FCustomerPath.clear();
    FVeskImportPath.clear();
    FEnabledExportFilter = false;
    FEnabledToolBarCustomizing = false;
    FMaxOrderCDSize = 600;
    FDeleteOrder = true;
    FPasswordNeed = false;
    FPrefCustomerList.clear();
    FPrefCustomerStrings.clear();
    FObsoletAutoImport = false;
}

void TSettingExtensions::ReadXML(TQLXMLNode ARoot)
{
    TQLSetting::ReadXML(ARoot);
    CheckRoot(ARoot);
    const TQLXMLNode labor = ARoot.Child(QStringLiteral("Labor"));
    // The lab writes its folders the Windows way.
    FCustomerPath = labor.ChildText(QStringLiteral("CustomerPath")).replace(u'\\', u'/');
    FVeskImportPath = labor.ChildText(QStringLiteral("VeskImportPath")).replace(u'\\', u'/');
    // "Import" carries the obsolete AutoImport, which stays off.
    const TQLXMLNode exportNode = ARoot.Child(QStringLiteral("Export"));
    // If the value cannot be read, the assignment inside the lambda does not happen and the
    // default stays. Each switch has its own guard, so one bad value does not cost the others.
    Guarded([&] { FEnabledExportFilter = exportNode.AttributeBool(QStringLiteral("EnabledFilter")); });
    const TQLXMLNode selectView = ARoot.Child(QStringLiteral("SelectView"));
    Guarded([&] { FEnabledToolBarCustomizing = selectView.AttributeBool(QStringLiteral("EnabledToolBarCustomizing")); });
    const TQLXMLNode order = ARoot.Child(QStringLiteral("Order"));
    Guarded([&] { FMaxOrderCDSize = order.AttributeInt(QStringLiteral("MaxCDSize")); });
    Guarded([&] { FDeleteOrder = order.AttributeBool(QStringLiteral("DeleteOrder")); });
    Guarded([&] { FPasswordNeed = order.AttributeBool(QStringLiteral("PasswordNeed")); });

    // A customer without a readable ID ends the list there: entries with
    // id 0 and an empty key would match a partner order without a key.
    for (const TQLXMLNode& item : ARoot.Child(QStringLiteral("PreferredCustomer")).Children(QStringLiteral("Customer"))) {
        TCustomerData c;
        // Customers read before the bad one stay in the list; those after it are not read.
        if (!Guarded([&] { c.ID = item.AttributeInt(QStringLiteral("ID")); }))
            break;
        c.Key = item.Attribute(QStringLiteral("Key"));
        c.Name = item.Attribute(QStringLiteral("Name"));
        FPrefCustomerList.push_back(c);
        // The plus binds before the shift, so ID and name form one entry: 42 and "Studio" give
        // "000042  Studio". An ID of more than six digits is not cut.
        FPrefCustomerStrings << QString::asprintf("%.6d  ", c.ID) + c.Name;
    }
}

int TSettingExtensions::IndexOfPrefCustomer(int32_t AID) const
{
    // Searched from the end, so the last of several equal entries wins: with the IDs 5, 7, 5 a
    // search for 5 gives 2. An empty list gives -1.
    for (int i = PrefCustomerCount() - 1; i >= 0; --i)
        if (FPrefCustomerList[size_t(i)].ID == AID)
            return i;
    return -1;
}

int TSettingExtensions::IndexOfPrefCustomerByKey(const QString& AKey) const
{
    for (int i = PrefCustomerCount() - 1; i >= 0; --i)
        if (FPrefCustomerList[size_t(i)].Key.compare(AKey, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
