/*
 * Reads the access data of an FTP server from an XML settings file chosen by setup type.
 * SetDefaults clears everything and sets the file postfix; ReadXML then fills the values and
 * switches the access on last, if the file says so.
 */
#include "Settings/SettingFtpBarcode.h"
#include "QLib/RTL/RtlExceptions.h"

using QLib4XMLBinding::Guarded;

TSettingFtpBarcode::TSettingFtpBarcode(const QString& AApplName, TQLLog* ALog) : TQLSetting(AApplName, ALog)
{
    SetName(QStringLiteral("ftp.Barcode"));
    SetMode(smReadOnly);
    SetExecuteMode(semPostUpdate);
    SetMustExist(false);
    SetApplFolderTyp(ftApplDataCommon);
}

void TSettingFtpBarcode::SetDefaults()
{
    TQLSetting::SetDefaults();
    SetPostFix(u'.' + FSetupTyp);
    FFTPServer.clear();
    FFTPUser.clear();
    FFTPPassword.clear();
    FFTPEnabled = false;
    FFTPKeepAliveSecs = 0;
}

void TSettingFtpBarcode::ReadXML(TQLXMLNode ARoot)
{
    // Cleared before the early return, so a file without "FTPAccess" leaves the access off and its
    // data empty.
    FFTPServer.clear();
    FFTPUser.clear();
    FFTPPassword.clear();
    FFTPEnabled = false;
    const TQLXMLNode access = ARoot.Child(QStringLiteral("FTPAccess"));
    if (access.IsNull())
        return;
    // The three access values must be there; the message names the element,
    // never its content.
    auto required = [&](const char* AName) {
        // Tests for the element, not for content: an empty element passes and gives an empty text.
        const TQLXMLNode node = access.Child(QLatin1String(AName));
        if (node.IsNull())
            throw Exception(QStringLiteral("Das Element \"FTPAccess/%1\" fehlt.").arg(QLatin1String(AName)));
        return node.Text().trimmed();
    };
    FFTPServer = required("Server");
    FFTPUser = required("User");
    // A password may begin or end with a blank.
    required("Password");
    // The call above serves only to raise when the element is missing; its trimmed result is
    // dropped and the text is read again with its blanks.
    FFTPPassword = access.ChildText(QStringLiteral("Password"));
    if (!Guarded([&] { FFTPKeepAliveSecs = access.ChildInt(QStringLiteral("KeepAliveSecs")); }))
        FFTPKeepAliveSecs = 0;
    // Comes last: if a required element is missing, the exception leaves before this line and the
    // access stays off.
    if (!Guarded([&] { FFTPEnabled = access.ChildBool(QStringLiteral("Enabled")); }))
        FFTPEnabled = false;
}
