// Configured commands: the parameter text is split once, the placeholders
// are replaced inside each argument, and no shell ever sees the values.
#include "Platform/ProcessStart.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {
// Each case runs the parameter text through CommandArguments and compares the whole argument list,
// so a wrong split shows up just as a wrong replacement does.
TEST(ProcessStartTest, PlaceholdersStayInsideTheirArgument)
{
    // The values hold what could break a later split or a shell: blanks, quotes, a semicolon and
    // $(id). The second value also contains the first placeholder, so replacing one placeholder
    // after the other over the same text would change it.
    const Platform::TPlaceholders values{
        {QStringLiteral("%Ordner%"), QStringLiteral("/tmp/Bestellung 7 \"A\"; $(id)/")},
        {QStringLiteral("%Dateiname%"), QStringLiteral("it's %Ordner% `x`.jpg")}};
    struct Case {
        const char* Parameters;
        QStringList Expected;
    };
    const Case cases[] = {
        {"%Dateiname%", {QStringLiteral("it's %Ordner% `x`.jpg")}},   // replaced once, not again
        {"-o \"%Ordner%\" --name=%Dateiname% x",
         {QStringLiteral("-o"), QStringLiteral("/tmp/Bestellung 7 \"A\"; $(id)/"),
          QStringLiteral("--name=it's %Ordner% `x`.jpg"), QStringLiteral("x")}},
        {"\"a b\" \"\"\"c\"\"\"", {QStringLiteral("a b"), QStringLiteral("\"c\"")}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::CommandArguments(QString::fromUtf8(c.Parameters), values), c.Expected) << c.Parameters;
}

TEST(ProcessStartTest, TheProgramReceivesEachValueAsOneArgument)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/printf")))
        GTEST_SKIP() << "needs /usr/bin/printf (coreutils)";
    // The marker file would appear only if something ran the touch commands hidden in the folder
    // value, once after a semicolon and once in $( ).
    QTemporaryDir dir;
    const QString marker = dir.path() + QStringLiteral("/angelegt");
    const QString folder = QStringLiteral("Bestellung 7; touch ") + marker + QStringLiteral(" $(touch ") + marker
        + QStringLiteral(") \"zitiert\" 'einfach'");
    QProcess p;
    p.setProgram(QStringLiteral("/usr/bin/printf"));
    // printf repeats its format for as long as arguments are left, so two values give two <...>
    // lines. A value split at its blanks would give more.
    p.setArguments(Platform::CommandArguments(QStringLiteral("\"<%s>\\n\" %Ordner% %Dateiname%"),
                                              {{QStringLiteral("%Ordner%"), folder},
                                               {QStringLiteral("%Dateiname%"), QStringLiteral("a b.jpg")}}));
    p.start();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              QStringLiteral("<") + folder + QStringLiteral(">\n<a b.jpg>\n"));
    EXPECT_FALSE(QFile::exists(marker));

    // The same through StartCommand, waiting for the exit code.
    EXPECT_EQ(Platform::StartCommand(QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 3\" %Ordner%"),
                                     {{QStringLiteral("%Ordner%"), folder}}, dir.path(), true),
              3);
    // Here a shell is the program itself. The folder follows the command string of -c and so
    // becomes $0, which "exit 3" does not evaluate.
    EXPECT_FALSE(QFile::exists(marker));
}
}
