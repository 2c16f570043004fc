// Archives made by Info-ZIP's zip and Python's zipfile, extracted through
// libzip: names with umlauts with and without the UTF-8 flag, and entries
// that try to leave the target folder.
#include "Platform/ZipExtract.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test builds an archive below a temporary folder, passes it to Platform::ExtractZipFile and
// checks either the extracted contents or the refusal. The fixture sets Root, with its trailing
// slash, and Target, two levels below it. An entry that climbs one or two levels would therefore
// land where a test can look for it and the temporary folder still catches it. ReadAll returns a
// marker text for a file that cannot be opened, so a missing file shows up in the comparison.
QByteArray ReadAll(const QString& AName)
{
    QFile f(AName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes the parent folders first, so that a path such as src/link works in an empty Root. Returns
// void because ASSERT_TRUE may only stand in such functions.
void Write(const QString& AName, const QByteArray& AData)
{
    QDir().mkpath(QFileInfo(AName).absolutePath());
    QFile f(AName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AData);
}

// Writes a zip with Python: entries "name=content"; a "~" in a name
// becomes the byte 0x84 ("ä" in code page 437) with no UTF-8 flag set.
void PythonZip(const QString& AArchive, const QStringList& AEntries)
{
    // The name stays ASCII while zipfile writes it, so no UTF-8 flag is set. One byte replaces
    // another in the finished file, so offsets and lengths still fit, in the local header and the
    // central directory alike. Contents are replaced too and would then fail their checksum, so a
    // "~" belongs in names only.
    const QString script = QStringLiteral(R"PY(
import sys, zipfile
out = sys.argv[1]
with zipfile.ZipFile(out, 'w') as z:
    for e in sys.argv[2:]:
        name, _, data = e.partition('=')
        z.writestr(name, data)
raw = open(out, 'rb').read().replace(b'~', b'\x84')
open(out, 'wb').write(raw)
)PY");
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script, AArchive} + AEntries), 0);
}

class ZipExtractTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Root = FDir.path() + u'/';
        Target = Root + QStringLiteral("out/HelpLine");
    }
    QTemporaryDir FDir;
    QString Root;
    QString Target;
};

TEST_F(ZipExtractTest, UmlautNamesWithAndWithoutTheUtf8Flag)
{
    FX_REQUIRE_TOOL("python3");
    const QString archive = Root + QStringLiteral("py.zip");
    PythonZip(archive, {QStringLiteral("Linien/Länge.hl=flagged"), QStringLiteral("Gr~n.hl=cp437"),
                        QStringLiteral("plain.hl=ascii")});
    QString error;
    ASSERT_TRUE(Platform::ExtractZipFile(archive, Target, &error)) << qPrintable(error);
    EXPECT_EQ(ReadAll(Target + QStringLiteral("/Linien/Länge.hl")), "flagged");
    EXPECT_EQ(ReadAll(Target + QStringLiteral("/Grän.hl")), "cp437");
    EXPECT_EQ(ReadAll(Target + QStringLiteral("/plain.hl")), "ascii");
}

TEST_F(ZipExtractTest, InfoZipArchiveWithUmlautName)
{
    FX_REQUIRE_TOOL("zip");
    Write(Root + QStringLiteral("src/Größe Ü.hl"), "info-zip");
    const QString archive = Root + QStringLiteral("iz.zip");
    // With -j the path is dropped and the entry is the bare file name, so the file is expected
    // directly in Target.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"), archive,
                                                       Root + QStringLiteral("src/Größe Ü.hl")}),
              0);
    QString error;
    ASSERT_TRUE(Platform::ExtractZipFile(archive, Target, &error)) << qPrintable(error);
    EXPECT_EQ(ReadAll(Target + QStringLiteral("/Größe Ü.hl")), "info-zip");
}

TEST_F(ZipExtractTest, EntriesThatLeaveTheFolderAreRefused)
{
    FX_REQUIRE_TOOL("python3");
    // Seen from out/HelpLine, the first two names lead to out/evil. The third does the same if a
    // backslash counts as a separator, and the last is absolute.
    for (const QString& hostile : {QStringLiteral("../evil"), QStringLiteral("a/../../evil"), QStringLiteral("..\\evil"),
                                   QStringLiteral("/evil")}) {
        SCOPED_TRACE(qPrintable(hostile));
        const QString archive = Root + QStringLiteral("hostile.zip");
        QFile::remove(archive);
        PythonZip(archive, {hostile + QStringLiteral("=x")});
        QString error;
        EXPECT_FALSE(Platform::ExtractZipFile(archive, Target, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("out/evil")));
        EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("evil")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/evil")));
    }
}

TEST_F(ZipExtractTest, SymbolicLinkEntryIsRefused)
{
    FX_REQUIRE_TOOL("zip");
    QDir().mkpath(Root + QStringLiteral("src"));
    ASSERT_TRUE(QFile::link(Root + QStringLiteral("secret"), Root + QStringLiteral("src/link")));
    Write(Root + QStringLiteral("secret"), "secret");
    const QString archive = Root + QStringLiteral("link.zip");
    // With -y zip stores the link itself; without it, zip would pack the content of secret and no
    // link would be tested.
    ASSERT_EQ(FxTest::RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-y"), QStringLiteral("-j"),
                                                       archive, Root + QStringLiteral("src/link")}),
              0);
    QString error;
    EXPECT_FALSE(Platform::ExtractZipFile(archive, Target, &error));
    // exists() follows links and is false for a dangling one, so the link itself is asked for
    // separately.
    EXPECT_FALSE(QFileInfo(Target + QStringLiteral("/link")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(Target + QStringLiteral("/link")));
}

TEST_F(ZipExtractTest, TruncatedArchiveFails)
{
    FX_REQUIRE_TOOL("python3");
    const QString archive = Root + QStringLiteral("cut.zip");
    // zipfile stores without compression by default, so half of the bytes ends inside the content
    // of a.hl, and the central directory at the end is gone.
    PythonZip(archive, {QStringLiteral("a.hl=") + QString(4000, u'a'), QStringLiteral("b.hl=bbbb")});
    QByteArray bytes = ReadAll(archive);
    Write(archive, bytes.left(bytes.size() / 2));
    QString error;
    EXPECT_FALSE(Platform::ExtractZipFile(archive, Target, &error));
    EXPECT_FALSE(error.isEmpty());
}

}   // namespace
