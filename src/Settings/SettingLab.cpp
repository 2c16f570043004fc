/*
 * Reads the lab's identification, upload and address values from a read-only settings file into
 * plain fields. SetDefaults prepares the empty state that ReadXML builds on, and a value that
 * cannot be used leaves its field as it was. Problems the user should know of, such as a file open
 * to other users or an unusable access code, go to the application's startup warnings when an
 * application object exists.
 */
#include "Settings/SettingLab.h"
#include "QLib/QLib4/Common/QLib4Log.h"
#include "QLib/RTL/RtlExceptions.h"
#include <QFileInfo>
#include <QRegularExpression>

using QLib4XMLBinding::Guarded;

namespace {
// Checks the range before narrowing, because a plain cast would wrap: 65537 would become 1 and
// pass as a valid number. The exception is meant for the Guarded call around each use, so one bad
// number leaves its field alone and does not stop the other.
uint16_t ReadWord(const TQLXMLNode& ANode, const QString& AName)
{
    const int32_t v = ANode.ChildInt(AName);
    if (v < 0 || v > 0xFFFF)
        throw EConvertError(QStringLiteral("%1 außerhalb 0..65535").arg(AName));
    return uint16_t(v);
}
}

TSettingLab::TSettingLab(const QString& AApplName, TQLLog* ALog) : TQLSetting(AApplName, ALog)
{
    SetName(QStringLiteral("Lab"));
    SetMode(smReadOnly);
    SetExecuteMode(semPostUpdate);
    SetMustExist(false);
    SetApplFolderTyp(ftApplDataCommon);
}

void TSettingLab::SetDefaults()
{
    TQLSetting::SetDefaults();
    FLabNumber = 0;
    FDeviceNumber = 0;
    FUploadPassword.clear();
    FHostKeyFingerprint.clear();
    FHostKeyType.clear();
    // The list must have exactly three entries here, because ReadXML assigns by index instead of
    // appending.
    FLabPostalAddress = QStringList{QString(), QString(), QString()};
    FOrderEditAccessCode.clear();
}

void TSettingLab::ReadXML(TQLXMLNode ARoot)
{
    TQLSetting::ReadXML(ARoot);
    const QFileInfo info(FileName());
    // A single one of these four permission bits is enough for the warning; reading goes on
    // regardless.
    if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)) {
        if (TQLApplication* appl = Appl())
            LogNoThrow(appl->StartupWarning(),
                QStringLiteral("Die Datei \"%1\" enthält Kennwörter und ist auch für andere Benutzer zugänglich; "
                               "sie sollte nur für ihren Besitzer lesbar sein.")
                    .arg(FileName()));
    }
    CheckRoot(ARoot);
    Guarded([&] { FLabNumber = ReadWord(ARoot, QStringLiteral("LabNumber")); });
    Guarded([&] { FDeviceNumber = ReadWord(ARoot, QStringLiteral("DeviceNumber")); });
    const TQLXMLNode upload = ARoot.Child(QStringLiteral("Upload"));
    FUploadPassword = upload.ChildText(QStringLiteral("Password"));
    const TQLXMLNode hostKey = upload.Child(QStringLiteral("HostKey"));
    FHostKeyFingerprint = hostKey.Text().trimmed();
    FHostKeyType = hostKey.Attribute(QStringLiteral("Type")).trimmed();
    const QList<TQLXMLNode> lines = ARoot.Child(QStringLiteral("PostalAddress")).Children(QStringLiteral("Line"));
    // With fewer than three lines the remaining entries keep their value; a fourth line is
    // ignored.
    for (int i = 0; i < 3 && i < lines.size(); ++i)
        FLabPostalAddress[i] = lines[i].Text();
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
    const QString code = ARoot.ChildText(QStringLiteral("OrderEditAccessCode")).trimmed();
    // The code is trimmed first, so " 12345678 " is accepted, while "1234567" is refused with a
    // warning. An empty code counts as not configured and gives no warning.
    if (eightDigits.match(code).hasMatch())
        FOrderEditAccessCode = code;
    else if (!code.isEmpty())
        if (TQLApplication* appl = Appl())   // the code itself stays out of the log
            LogNoThrow(appl->StartupWarning(),
                QStringLiteral("Der Zugangscode in \"%1\" hat nicht acht Ziffern und gilt nicht.").arg(FileName()));
}
