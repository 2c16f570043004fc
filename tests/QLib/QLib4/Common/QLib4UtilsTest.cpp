// Starting programs and finding the running instance.
#include "QLib/QLib4/Common/QLib4Utils.h"
#include "Platform/SingleInstance.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

TEST(Utils, RunProcessMissingProgram)
{
    // An arbitrary start value shows that a failed start leaves the caller's variable untouched.
    qint64 pid = 12345;
    EXPECT_EQ(QLib4Utils::RunProcess(QStringLiteral("/nicht/da/prog"), {}, true), -1);
    EXPECT_EQ(QLib4Utils::RunProcess(QStringLiteral("/nicht/da/prog"), {}, false, &pid), -1);
    EXPECT_EQ(pid, 12345);
    EXPECT_EQ(QLib4Utils::RunProcess(QString(), {}, true), -1);
}

TEST(Utils, RunProcessPassesArgumentsWithoutAShell)
{
    QTemporaryDir dir;
    const QString script = dir.path() + QStringLiteral("/prog.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes its working folder and then one argument per line. Because out.txt is a
    // relative name, finding it beside the script shows where the program was started. Exit code 7
    // cannot be mistaken for 0 or the error value -1.
    f.write("#!/bin/sh\nprintf '%s\\n' \"$(pwd)\" \"$@\" > out.txt\nexit 7\n");
    // Closing writes out the buffer, and Linux refuses to execute a file that is still open for
    // writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A shell would split the first argument and act on the other two. They have to arrive
    // unchanged.
    const QStringList args = {QStringLiteral("a b"), QStringLiteral("$(touch boom)"), QStringLiteral("; rm -rf x")};
    EXPECT_EQ(QLib4Utils::RunProcess(script, args, true), 7);
    QFile out(dir.path() + QStringLiteral("/out.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(out.readAll()).split(u'\n', Qt::SkipEmptyParts),
              QStringList{QDir(dir.path()).canonicalPath()} + args);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/boom")));

    // The first run's output is removed so that the wait below can be ended only by the second
    // run.
    out.close();
    out.remove();
    qint64 pid = 0;
    EXPECT_EQ(QLib4Utils::RunProcess(script, {QStringLiteral("los")}, false, &pid), 0);
    EXPECT_GT(pid, 0);
    QElapsedTimer t;
    t.start();
    // Without waiting, RunProcess returns 0 as soon as the program has started, so the output is
    // polled for up to ten seconds. A file that does not exist yet has size 0, and a new QFileInfo
    // each time avoids a cached size.
    while (QFileInfo(out.fileName()).size() == 0 && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_GT(QFileInfo(out.fileName()).size(), 0);
}

TEST(Utils, ShutdownRejectsUnknownModes)
{
    // Real modes are never requested in a test: they would switch the machine off.
    EXPECT_FALSE(QLib4Utils::ShutdownWindows(3));
    EXPECT_FALSE(QLib4Utils::ShutdownWindows(-1));
}

TEST(Utils, FindWindowByNamesWantsExactNames)
{
    QTemporaryDir root;
    qputenv("FOTAVEX_ROOT", root.path().toUtf8());
    EXPECT_FALSE(QLib4Utils::FindWindowByNames(QStringLiteral("COPYDATAWnd_Fotavex"), QStringLiteral("TCOPYDATAWnd_X")));
    // The receiver takes the two names in the opposite order to FindWindowByNames.
    Platform::SingleInstance receiver(QStringLiteral("TCOPYDATAWnd_X"), QStringLiteral("COPYDATAWnd_Fotavex"));
    ASSERT_TRUE(receiver.Listen());
    EXPECT_TRUE(QLib4Utils::FindWindowByNames(QStringLiteral("COPYDATAWnd_Fotavex"), QStringLiteral("TCOPYDATAWnd_X")));
    // A shortened, a lengthened and an empty name must all miss, so neither a prefix match nor a
    // wildcard is allowed.
    EXPECT_FALSE(QLib4Utils::FindWindowByNames(QStringLiteral("COPYDATAWnd_Fotav"), QStringLiteral("TCOPYDATAWnd_X")));
    EXPECT_FALSE(QLib4Utils::FindWindowByNames(QStringLiteral("COPYDATAWnd_Fotavex2"), QStringLiteral("TCOPYDATAWnd_X")));
    EXPECT_FALSE(QLib4Utils::FindWindowByNames(QStringLiteral("COPYDATAWnd_Fotavex"), QStringLiteral("TCOPYDATAWnd_")));
    EXPECT_FALSE(QLib4Utils::FindWindowByNames(QString(), QStringLiteral("TCOPYDATAWnd_X")));
    qunsetenv("FOTAVEX_ROOT");
}
