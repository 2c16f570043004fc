/*
 * Runs outside programs, reads and writes whole files, and puts files or the user into the state a
 * test needs. RunTool, ReadFile and WriteFile hand failure back as a value for the caller to
 * check, while WriteBytes and RanAsNobody report it to GoogleTest. RanAsNobody starts this same
 * test program again, and there its own call finds an ordinary user and returns false, so the test
 * body runs in the child.
 */
#include "support/TestHelpers.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <unistd.h>

namespace FxTest {
bool HaveTool(const QString& AProgram)
{
    return !QStandardPaths::findExecutable(AProgram).isEmpty();
}

// Failures of the run itself come back below zero: -1 when the program does not start within 10
// seconds, -2 when it outlasts ATimeoutMs and is killed, -3 when it crashes. With -1 and -2 the
// output arguments stay untouched.
int RunTool(const QString& AProgram, const QStringList& AArgs, QByteArray* AStdout,
            QByteArray* AStderr, int ATimeoutMs)
{
    QProcess p;
    p.start(AProgram, AArgs);
    if (!p.waitForStarted(10000))
        return -1;
    // A program that reads its standard input gets end of file instead of waiting until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(ATimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (AStdout)
        *AStdout = p.readAllStandardOutput();
    if (AStderr)
        *AStderr = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

QString SourceDir() { return QStringLiteral(FX_TEST_SOURCE_DIR); }

QByteArray ReadFile(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& APath, const QByteArray& ABytes)
{
    if (!QDir().mkpath(QFileInfo(APath).absolutePath()))
        return false;
    QFile f(APath);
    // QFile buffers what it writes, so a full disk may show only at the flush.
    return f.open(QIODevice::WriteOnly) && f.write(ABytes) == ABytes.size() && f.flush();
}

void WriteBytes(const QString& APath, const QByteArray& ABytes)
{
    ASSERT_TRUE(WriteFile(APath, ABytes)) << APath.toStdString();
}

QStringList FolderSnapshot(const QString& AFolder)
{
    QStringList r;
    QDirIterator it(AFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        QFile file(f);
        QString hash;
        // Folders and unreadable files keep an empty hash. The isFile test also keeps a named pipe
        // from being opened, which could block.
        if (QFileInfo(f).isFile() && file.open(QIODevice::ReadOnly))
            hash = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        // With AFolder "/tmp/a", the file /tmp/a/b.txt is listed as "/b.txt", a space and its
        // hash.
        r << f.mid(AFolder.size()) + u' ' + hash;
    }
    r.sort();
    return r;
}

bool RanAsNobody()
{
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    if (!HaveTool(QStringLiteral("setpriv"))) {
        ADD_FAILURE() << "runs as root and needs setpriv to test as an unprivileged user";
        return true;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"),
                                            QCoreApplication::applicationFilePath(), filter});
    if (!child.waitForFinished(60000))
        ADD_FAILURE() << "the test as nobody did not finish";
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // Exit code 0 alone proves too little, since a skipped test ends with it too but is not
    // counted as passed.
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
    return true;
}

bool MakeUnsavable(const QString& AFile)
{
    const QString Target = QStringLiteral("/proc/version");
    // A link cannot be made over an existing name, so the old file goes first.
    return QFileInfo(Target).isFile() && (!QFileInfo::exists(AFile) || QFile::remove(AFile)) &&
           QFile::link(Target, AFile);
}
}
