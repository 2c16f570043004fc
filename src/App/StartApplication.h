#pragma once
// The application object of the program until the full one exists: the
// start-up of the application base with the program's names and
// identifier, and one settings file of its own (the start window's place).
#include "QLib/QLib4/Common/QLib4Application.h"
#include <QRect>
#include <memory>

class TfrmSplashScreen;

class TSettingPlaceholder : public TQLSetting {
public:
    TSettingPlaceholder(const QString& AProgramName, TQLLog* ALog);
    QRect Geometry;

protected:
    void SetDefaults() override;
    void ReadXML(TQLXMLNode ARoot) override;
    void WriteXML(TQLXMLNode ARoot) override;
};

class TStartApplication : public TQLApplication {
public:
    TStartApplication();
    ~TStartApplication() override;
    TSettingPlaceholder* SettingPlaceholder() const { return FSettingPlaceholder; }

protected:
    QString GetApplicationID() const override;
    void ShowSplash(const QString& ACaption) override;
    void HideSplash() override;
    void SplashMessage(const QString& AText) override;

private:
    std::unique_ptr<TfrmSplashScreen> FSplashScreen;
    TSettingPlaceholder* FSettingPlaceholder = nullptr;
};
