/*
 * Gives the application base its names, the run-only-once flag and one settings object, whose
 * rectangle goes to and from XML as four integer attributes. The first ShowSplash creates the
 * splash window and HideSplash destroys it; a text that arrives while there is none is dropped.
 * Both splash outputs process pending events at once, so the window can be drawn while start-up
 * code still holds the thread.
 */
#include "App/StartApplication.h"
#include "DLG/SplashScreen.h"
#include <QCoreApplication>

TSettingPlaceholder::TSettingPlaceholder(const QString& AProgramName, TQLLog* ALog)
    : TQLSetting(AProgramName, ALog)
{
    SetName(QStringLiteral("Placeholder"));
    SetMode(smReadWrite);
    SetExecuteMode(semPostUpdate);
}

void TSettingPlaceholder::SetDefaults()
{
    Geometry = QRect(100, 100, 480, 240);
}

void TSettingPlaceholder::ReadXML(TQLXMLNode ARoot)
{
    const TQLXMLNode w = ARoot.Child(QStringLiteral("Window"));
    const QRect r(w.AttributeInt(QStringLiteral("Left")), w.AttributeInt(QStringLiteral("Top")),
                  w.AttributeInt(QStringLiteral("Width")), w.AttributeInt(QStringLiteral("Height")));
    // A stored size under 100 by 50 is ignored: 90 by 400 leaves Geometry at the value it had.
    if (r.width() >= 100 && r.height() >= 50)
        Geometry = r;
}

void TSettingPlaceholder::WriteXML(TQLXMLNode ARoot)
{
    TQLXMLNode w = ARoot.EnsureChild(QStringLiteral("Window"));
    w.SetAttributeInt(QStringLiteral("Left"), Geometry.left());
    w.SetAttributeInt(QStringLiteral("Top"), Geometry.top());
    // Width and height, not right and bottom, because ReadXML passes the four numbers to the QRect
    // constructor that takes a size; 100, 100, 480, 240 comes back unchanged.
    w.SetAttributeInt(QStringLiteral("Width"), Geometry.width());
    w.SetAttributeInt(QStringLiteral("Height"), Geometry.height());
}

TStartApplication::TStartApplication()
{
    SetCompanyName(QStringLiteral("Kolvar"));
    SetProgramName(QStringLiteral("Fotavex"));
    SetVersionName(QStringLiteral("2.0"));
    SetRunOnlyOne(true);
    FSettingPlaceholder = RegisterSetting<TSettingPlaceholder>(StartupError());
}

// Defined here because the unique_ptr needs the complete TfrmSplashScreen to delete it, and the
// header only declares that class.
TStartApplication::~TStartApplication() = default;

void TStartApplication::ShowSplash(const QString& ACaption)
{
    if (!FSplashScreen) {
        FSplashScreen = std::make_unique<TfrmSplashScreen>();
        FSplashScreen->SetApplName(QStringLiteral("Fotavex II"));
    }
    FSplashScreen->SetCaption(ACaption);
    FSplashScreen->show();
    QCoreApplication::processEvents();
}

void TStartApplication::HideSplash()
{
    FSplashScreen.reset();
}

void TStartApplication::SplashMessage(const QString& AText)
{
    if (!FSplashScreen)
        return;
    FSplashScreen->SetText(AText);
    QCoreApplication::processEvents();
}

QString TStartApplication::GetApplicationID() const
{
    return QStringLiteral("{5D0C6B8E-3F1A-4C2B-9E7D-A41F0B6C2E93}");
}
