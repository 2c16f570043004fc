#pragma once
// The lab's configuration of this workplace ("Lab", read only): the numbers
// that identify the photographer's orders, the upload password with the
// host key expected of the lab's server, the lab's postal address and the
// access code of the order page's edit mode. No value is built in: without
// the file the numbers are 0 and the texts empty. The file holds secrets,
// so it should be readable by its owner alone; a warning at start says when
// it is not. The password and the access code are never logged.
//
// <Lab>
//   <LabNumber>17</LabNumber>  <DeviceNumber>2</DeviceNumber>
//   <Upload><Password>…</Password>
//           <HostKey Type="ssh-ed25519">SHA256:… or aa:bb:…</HostKey></Upload>
//   <PostalAddress><Line>…</Line><Line>…</Line><Line>…</Line></PostalAddress>
//   <OrderEditAccessCode>12345678</OrderEditAccessCode>
// </Lab>
#include "QLib/QLib4/Common/QLib4Application.h"
#include <QStringList>

class TSettingLab : public TQLSetting {
public:
    TSettingLab(const QString& AApplName, TQLLog* ALog);

    uint16_t LabNumber() const { return FLabNumber; }
    uint16_t DeviceNumber() const { return FDeviceNumber; }
    const QString& UploadPassword() const { return FUploadPassword; }
    // The fingerprint in the SFTP client's form and the key type it belongs to.
    const QString& HostKeyFingerprint() const { return FHostKeyFingerprint; }
    const QString& HostKeyType() const { return FHostKeyType; }
    // Three lines: company, street, postcode and town.
    const QStringList& LabPostalAddress() const { return FLabPostalAddress; }
    // Eight digits; empty when none is configured.
    const QString& OrderEditAccessCode() const { return FOrderEditAccessCode; }

protected:
    void SetDefaults() override;
    void ReadXML(TQLXMLNode ARoot) override;

private:
    uint16_t FLabNumber = 0;
    uint16_t FDeviceNumber = 0;
    QString FUploadPassword;
    QString FHostKeyFingerprint;
    QString FHostKeyType;
    QStringList FLabPostalAddress;
    QString FOrderEditAccessCode;
};
