#pragma once
// The lab's access to its barcode-project server ("ftp.Barcode", one file
// per setup type, read only, optional). The password is never logged or
// shown.
//
// <any root>
//   <FTPAccess>
//     <Server>ftp.lab.example</Server>   (or "ftps://host" for explicit TLS)
//     <User>…</User>  <Password>…</Password>
//     <KeepAliveSecs>30</KeepAliveSecs>  <Enabled>True</Enabled>
//   </FTPAccess>
// </any root>
#include "QLib/QLib4/Common/QLib4Application.h"

class TSettingFtpBarcode : public TQLSetting {
public:
    TSettingFtpBarcode(const QString& AApplName, TQLLog* ALog);

    // The setup type whose file is read; the application sets it before loading.
    const QString& SetupTyp() const { return FSetupTyp; }
    void SetSetupTyp(const QString& AValue) { FSetupTyp = AValue; }

    const QString& FTPServer() const { return FFTPServer; }
    const QString& FTPUser() const { return FFTPUser; }
    const QString& FTPPassword() const { return FFTPPassword; }
    bool FTPEnabled() const { return FFTPEnabled; }
    void SetFTPEnabled(bool AValue) { FFTPEnabled = AValue; }
    int32_t FTPKeepAliveSecs() const { return FFTPKeepAliveSecs; }

protected:
    void SetDefaults() override;
    void ReadXML(TQLXMLNode ARoot) override;

private:
    QString FSetupTyp;
    QString FFTPServer;
    QString FFTPUser;
    QString FFTPPassword;
    bool FFTPEnabled = false;
    int32_t FFTPKeepAliveSecs = 0;
};
