// FOTAVEX_ROOT moves every base folder; the system and the user settings file.
#include "Platform/SpecialFolders.h"
#include "Platform/UserSettingsFile.h"
#include "Platform/SystemInfo.h"
#include "Platform/SystemSettingsFile.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(SpecialFolders, RootMovesEveryFolder)
{
    QTemporaryDir root;
    // The root ends with a slash here, while the other tests set it without one. Simply appending
    // a path would give "//", which the loop checks for.
    qputenv("FOTAVEX_ROOT", (root.path() + "/").toUtf8());
    using Platform::TBaseFolder;
    for (TBaseFolder k : {TBaseFolder::UserSettings, TBaseFolder::LocalData, TBaseFolder::CommonData,
                          TBaseFolder::ProgramFiles, TBaseFolder::ProgramCommon, TBaseFolder::CommonDocuments,
                          TBaseFolder::Runtime}) {
        const QString f = Platform::BaseFolder(k);
        EXPECT_TRUE(f.startsWith(root.path() + "/")) << f.toStdString();
        EXPECT_TRUE(f.endsWith(u'/'));
        EXPECT_FALSE(f.contains(QLatin1String("//")));
    }
    // A shared prefix is not enough: user and common data must also stay apart below the root.
    EXPECT_NE(Platform::BaseFolder(TBaseFolder::UserSettings), Platform::BaseFolder(TBaseFolder::CommonData));
    EXPECT_EQ(Platform::SystemSettingsFileName(), root.path() + "/etc/xdg/Kolvar/Fotavex.conf");
    qunsetenv("FOTAVEX_ROOT");
    // With the variable gone the folders leave the root at once, so its value is not kept from the
    // first call.
    EXPECT_FALSE(Platform::BaseFolder(TBaseFolder::UserSettings).startsWith(root.path()));
    EXPECT_EQ(Platform::SystemSettingsFileName(), QStringLiteral("/etc/xdg/Kolvar/Fotavex.conf"));
}

TEST(SpecialFolders, SystemValueAsTheRegistryGaveIt)
{
    QTemporaryDir root;
    qputenv("FOTAVEX_ROOT", root.path().toUtf8());
    // The last part of the key selects the section of the settings file: "Paths" is found as
    // [Paths], while the key ending in "Sonst" finds nothing although the value name is the same.
    const QString key = QStringLiteral("Software\\Kolvar\\Fotavex\\2.0release\\Paths\\");
    // The settings file does not exist yet, which counts as no value rather than an error.
    EXPECT_FALSE(Platform::ReadSystemValue(key, QStringLiteral("Data")).has_value());
    QDir().mkpath(root.path() + "/etc/xdg/Kolvar");
    QFile f(Platform::SystemSettingsFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Paths]\nData=/srv/fotos/Daten mit Blank/\n");
    f.close();
    // The "-" stands in for a missing value, so a failed lookup shows up as a mismatch instead of
    // an access to an empty optional. The blanks and the final slash of the path must survive.
    EXPECT_EQ(Platform::ReadSystemValue(key, QStringLiteral("Data")).value_or("-"), QStringLiteral("/srv/fotos/Daten mit Blank/"));
    EXPECT_FALSE(Platform::ReadSystemValue(key, QStringLiteral("Andere")).has_value());
    EXPECT_FALSE(Platform::ReadSystemValue(QStringLiteral("Software\\Kolvar\\Fotavex\\2.0release\\Sonst\\"),
                                           QStringLiteral("Data")).has_value());
    qunsetenv("FOTAVEX_ROOT");
}

TEST(SpecialFolders, UserValuesSurviveAndAMissingOneIsNone)
{
    QTemporaryDir root;
    qputenv("FOTAVEX_ROOT", root.path().toUtf8());
    // Spelled in parts: "\x01b" would read as one hex escape.
    const QByteArray state = QByteArray("\x00\x01", 2) + QByteArray("binary") + QByteArray(1, '\xff');
    EXPECT_FALSE(Platform::ReadUserValue(QStringLiteral("ToolBars/Select"), QStringLiteral("Main")).has_value());
    // Written with backslashes and a trailing one, read below with a forward slash: both spellings
    // name the same group.
    ASSERT_TRUE(Platform::WriteUserValue(QStringLiteral("ToolBars\\Select\\"), QStringLiteral("Main"), state));
    EXPECT_TRUE(Platform::UserSettingsFileName().startsWith(root.path()));
    // The bytes include a zero and 0xff, so the comparison fails if the value is cut at the zero
    // or changed by a text conversion.
    EXPECT_EQ(Platform::ReadUserValue(QStringLiteral("ToolBars/Select"), QStringLiteral("Main")).value_or("-"), state);
    EXPECT_FALSE(Platform::ReadUserValue(QStringLiteral("ToolBars/Select"), QStringLiteral("Andere")).has_value());
    qunsetenv("FOTAVEX_ROOT");
}

TEST(SystemInfo, Plausible)
{
    EXPECT_FALSE(Platform::LoginName().isEmpty());
    // 64 shifted left by 20 is 67,108,864, that is 64 MiB in bytes. A result counted in kilobytes
    // or megabytes would fall below it on ordinary machines.
    EXPECT_GT(Platform::TotalPhysicalMemory(), uint64_t(64) << 20);
    EXPECT_LE(Platform::AvailPhysicalMemory(), Platform::TotalPhysicalMemory());
    EXPECT_FALSE(Platform::SystemVersionName().isEmpty());
}
