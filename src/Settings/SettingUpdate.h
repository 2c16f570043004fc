#pragma once
// The Update settings file beside the program ("Update", read only,
// required, loaded before the update): the setup type that names every
// lab file of this installation. The installer also writes the address of
// the lab's update server there, and the public key that a downloaded
// setup program's signature must match, since both belong to the
// installation and neither may be built in:
//
// <Update>
//   <SetupTyp>Standard</SetupTyp>
//   <UpdateURL>www.lab.example/update</UpdateURL>
//   <PublicKey>update-key.pem</PublicKey>   (beside the program unless absolute)
// </Update>
#include "QLib/QLib4/Common/QLib4Application.h"

class TSettingUpdate : public TQLSetting {
public:
    TSettingUpdate(const QString& AApplName, TQLLog* ALog);

    const QString& Setuptyp() const { return FSetuptyp; }
    // Host and path of the update server, empty when none is configured.
    const QString& UpdateURL() const { return FUpdateURL; }
    // Full name of the PEM key file; empty when none is configured.
    const QString& PublicKeyFile() const { return FPublicKeyFile; }

protected:
    void SetDefaults() override;
    void ReadXML(TQLXMLNode ARoot) override;

private:
    QString FSetuptyp;
    QString FUpdateURL;
    QString FPublicKeyFile;
};
