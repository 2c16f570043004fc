/*
 * Takes the setup type, server address and key file name from one XML root, refusing a root with a
 * foreign tag or without a setup type.
 */
#include "Settings/SettingUpdate.h"
#include "Settings/XMLSettingsUpdate.h"
#include "QLib/RTL/RtlExceptions.h"
#include <QDir>

TSettingUpdate::TSettingUpdate(const QString& AApplName, TQLLog* ALog) : TQLSetting(AApplName, ALog)
{
    SetName(QStringLiteral("Update"));
    SetMode(smReadOnly);
    SetExecuteMode(semPreUpdate);
    SetMustExist(true);
    SetApplFolderTyp(ftProgramCurrent);
}

void TSettingUpdate::SetDefaults()
{
    TQLSetting::SetDefaults();
    FSetuptyp.clear();
    FUpdateURL.clear();
    FPublicKeyFile.clear();
}

void TSettingUpdate::ReadXML(TQLXMLNode ARoot)
{
    FSetuptyp.clear();
    const TXMLUpdate update(ARoot.Element());
    const QString first = update.Count() > 0 ? update.SetupTyp(0).trimmed() : QString();
    // The setup type is already cleared here, so a refused file leaves it empty.
    if (ARoot.TagName() != Name() || first.isEmpty())
        throw Exception(QStringLiteral("Ungültige Datei \"Settings.Fotavex.Update.*.xml\"."));
    FSetuptyp = first;
    FUpdateURL = ARoot.ChildText(QStringLiteral("UpdateURL")).trimmed();
    const QString key = ARoot.ChildText(QStringLiteral("PublicKey")).trimmed();
    if (!key.isEmpty()) {
        const QString folder = Appl() ? Appl()->ExePath() : QString();
        // No separator is inserted, so ExePath has to end with one; without an Appl() a relative
        // name stays relative.
        FPublicKeyFile = QDir::isAbsolutePath(key) ? key : folder + key;
    }
}
