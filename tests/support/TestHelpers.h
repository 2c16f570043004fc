#pragma once
// Small helpers shared by the tests: whether an outside tool is there (tests
// that need one skip without), running it, reading and writing whole files,
// and what a folder holds.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace FxTest {
// True when AProgram is found on PATH.
bool HaveTool(const QString& AProgram);
// Runs AProgram with AArgs (no shell); returns exit code, fills output.
int RunTool(const QString& AProgram, const QStringList& AArgs, QByteArray* AStdout = nullptr,
            QByteArray* AStderr = nullptr, int ATimeoutMs = 60000);
// Folder of the test's sources (fixtures committed beside the tests).
QString SourceDir();
// The whole file; empty when it cannot be read.
QByteArray ReadFile(const QString& APath);
// Writes ABytes as the whole file, making its folder; false when that fails.
bool WriteFile(const QString& APath, const QByteArray& ABytes);
// WriteFile where a failure is a fatal test failure: call it through
// ASSERT_NO_FATAL_FAILURE where what follows needs the file.
void WriteBytes(const QString& APath, const QByteArray& ABytes);
// Every entry below AFolder, by its path from there, with the sha256 of each
// file; sorted, so that two snapshots compare as the folder changed.
QStringList FolderSnapshot(const QString& AFolder);
// Write protection means nothing to root. As root this runs the current
// test once more in a child as the unprivileged user "nobody", checks that
// it passed and answers true: the caller then returns. Otherwise false.
bool RanAsNobody();
// Makes the settings file AFile one that cannot be saved, for root as well:
// it becomes a link to a file of a read-only system folder (files are saved
// beside their link's target). False when that could not be done.
bool MakeUnsavable(const QString& AFile);
}

#define FX_REQUIRE_TOOL(tool)                                                   \
    do {                                                                        \
        if (!FxTest::HaveTool(QStringLiteral(tool)))                            \
            GTEST_SKIP() << "needs " tool " (installed by scripts/install-deps.sh)"; \
    } while (0)
