#pragma once
// What the power-cut and the write-failure tests share: the data classes a
// child registers, the folders it works in, and the start of a child copy
// of the test program whose file calls in one folder are killed or failed
// by the preloaded library (tests/support/killatcall).
#include "Data/InputList.h"
#include "Data/Project.h"
#include "QLib/QLib3/QLNode.h"
#include "support/TestProgramState.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace MisbehavingDisk {

inline void RegisterClasses()
{
    QLNode::RegisterClasses();
    QSCommon::RegisterClasses();
    Pose::RegisterClasses();
    SelPict::RegisterClasses();
    InputList::RegisterClasses();
    Project::RegisterClasses();
}

// Project data and the select folder below ARoot, small previews.
struct TFolders : FxTest::TTestProgramState {
    explicit TFolders(const QString& ARoot)
    {
        Data = ARoot + QStringLiteral("Data/");
        Select = ARoot + QStringLiteral("Select/");
        Rendering.ViewSize = 16;
        Rendering.PreviewSize = 8;
        QDir().mkpath(Select);
    }
};

inline QByteArray Hash(const QString& AFile)
{
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}

// Starts the test AChildTest of this program as a child whose file calls
// below ARoot misbehave from the call AAt on as the library's variable
// AAtCall says (FX_KILL_AT, FX_FAIL_ONCE, FX_FAIL_FROM), without hard links
// when ANoLink; the library counts the calls into ACountFile. AEnv holds
// what the child test itself needs; the child has ended when this returns.
inline void RunChildTest(QProcess& AChild, QProcessEnvironment AEnv, const char* AChildTest, const QString& ARoot,
                         const char* AAtCall, int AAt, bool ANoLink, const QString& ACountFile)
{
    AEnv.insert(QStringLiteral("FX_KILL_DIR"), ARoot);
    AEnv.insert(QString::fromLatin1(AAtCall), QString::number(AAt));
    if (ANoLink)
        AEnv.insert(QStringLiteral("FX_NO_LINK"), QStringLiteral("1"));
    AEnv.insert(QStringLiteral("FX_KILL_COUNT"), ACountFile);
    AEnv.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FX_KILLATCALL_LIB));
    // The sanitizers' runtime would otherwise insist on coming first.
    AEnv.insert(QStringLiteral("ASAN_OPTIONS"),
                AEnv.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0:detect_leaks=0"));
    AChild.setProcessEnvironment(AEnv);
    AChild.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    AChild.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=") + QString::fromLatin1(AChildTest)});
    EXPECT_TRUE(AChild.waitForFinished(60000));
}

}   // namespace MisbehavingDisk
