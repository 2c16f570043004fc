// The older helpers: quarter turns, the debug trace, plain listings.
#include "QLib/QLib4/Common/QLUtils.h"
#include "QLib/RTL/RtlExceptions.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(QLUtils, IntToAngle)
{
    // Input is in hundredths of a degree. The part below a whole degree is dropped towards zero
    // and full turns are taken off: 9099 gives 90, -18099 gives -180 and so a180, -99 gives 0.
    const struct { int32_t In; TAngle Out; } cases[] = {
        {0, a0}, {27000, a270}, {36000, a0}, {-9000, a270}, {9099, a90}, {-18099, a180}, {-36000, a0}, {72000, a0}, {-99, a0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QLUtils::IntToAngle(c.In), c.Out) << c.In;
    // Whole degrees off a quarter turn throw: 4500 is 45 degrees, and 100 and -100 lie just past
    // the band from -99 to 99 that still counts as zero.
    for (int32_t bad : {4500, 100, -100, 8900}) {
        try {
            QLUtils::IntToAngle(bad);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Angle %1 not defined").arg(bad));
        }
    }
}

TEST(QLUtils, ExcludeTrailingChar)
{
    EXPECT_EQ(QLUtils::ExcludeTrailingChar(QStringLiteral("/a/")), QStringLiteral("/a"));
    EXPECT_EQ(QLUtils::ExcludeTrailingChar(QStringLiteral("a;"), u';'), QStringLiteral("a"));
    EXPECT_EQ(QLUtils::ExcludeTrailingChar(QStringLiteral("a"), u';'), QStringLiteral("a"));
}

TEST(QLUtils, DebugTraceOnlyWithTheFirstParameter)
{
    QTemporaryDir dir;
    // Element 0 is the program name. The switch counts only in element 1 and only in this exact
    // case, so neither this call nor the next one turns the trace on.
    QLUtils::InitDebugTrace({"prog", "/debuglog"}, dir.path());
    EXPECT_FALSE(QLUtils::DebugTraceActive());
    QLUtils::InitDebugTrace({"prog", "x", "/DebugLog"}, dir.path());
    EXPECT_FALSE(QLUtils::DebugTraceActive());
    QLUtils::DebugTrace(QLUtils::dkMessage, QStringLiteral("nichts"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    QLUtils::InitDebugTrace({"prog", "/DebugLog"}, dir.path());
    ASSERT_TRUE(QLUtils::DebugTraceActive());
    QLUtils::DebugTrace(QLUtils::dkProcStart, QStringLiteral("Laden"));
    QLUtils::DebugTrace(QLUtils::dkMessage, QStringLiteral("Bild ä"));
    QLUtils::DebugTrace(QLUtils::dkProcEnd, QStringLiteral("Laden"));
    // An end without a start must not push the indent below zero, so the next message stands at
    // the margin.
    QLUtils::DebugTrace(QLUtils::dkProcEnd, QStringLiteral("zu viel"));
    QLUtils::DebugTrace(QLUtils::dkMessage, QStringLiteral("danach"));
    const QString name = QLUtils::DebugTraceFileName();
    EXPECT_TRUE(QFileInfo(name).fileName().contains(QRegularExpression("^Debug_\\d{8}_\\d{6}\\.log$"))) << name.toStdString();
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A start line indents what follows by two blanks, and an end line takes that back before it
    // is written. Text is stored one byte per character, ä as E4, with CR LF line ends.
    EXPECT_EQ(f.readAll(), QByteArray("StartDebug :Programmstart\r\n"
                                      "StartProc  :Laden\r\n"
                                      "Debug      :  Bild \xe4\r\n"
                                      "EndProc    :Laden\r\n"
                                      "EndProc    :zu viel\r\n"
                                      "Debug      :danach\r\n"));
    QLUtils::DebugTrace(QLUtils::dkDiscard, QString());
    EXPECT_FALSE(QFile::exists(name));
    QLUtils::DoneDebugTrace();
}

TEST(QLUtils, FileListsPlainAndRecursive)
{
    QTemporaryDir dir;
    const QString base = dir.path() + u'/';
    QDir().mkpath(base + "Sub/Tief");
    for (const char* f : {"b.jpg", "A.JPG", "c.txt", "Sub/d.jpg", "Sub/Tief/e.jpg"})
        QFile(base + f).open(QIODevice::WriteOnly);
    TStringList list;
    // The stale entry shows that a listing replaces the content of the list instead of adding to
    // it.
    list.Add(QStringLiteral("alt"));
    QLUtils::GetFileList(dir.path(), QStringLiteral("*"), list);
    EXPECT_EQ(list.ToQStringList(), (QStringList{"A.JPG", "b.jpg", "c.txt", "Sub"}));
    // Unlike the plain listing, which gives bare names and includes folders, this one gives full
    // paths of files only. The mask ignores case, so A.JPG matches.
    QLUtils::GetFileListRecursive(dir.path(), QStringLiteral("*.jpg"), list);
    EXPECT_EQ(list.ToQStringList(),
              (QStringList{base + "A.JPG", base + "b.jpg", base + "Sub/d.jpg", base + "Sub/Tief/e.jpg"}));
    // An empty folder name must give an empty list, not the listing of the current folder.
    QLUtils::GetFileList(QString(), QStringLiteral("*"), list);
    EXPECT_EQ(list.Count(), 0);
}
