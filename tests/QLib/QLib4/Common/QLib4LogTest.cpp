// The XML log file as an outside parser reads it.
#include "QLib/QLib4/Common/QLib4Log.h"
#include "QLib/RTL/RtlExceptions.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <unistd.h>

namespace {
// Runs an XPath expression over the file with xmllint.
QString XPath(const QString& AFile, const QString& AExpr)
{
    // A run that ends with a non-zero code comes back as text such as "<xmllint 1: ...>" with the
    // tool's error output in it, so a missing or malformed file fails the caller's comparison and
    // shows why. Trimming drops the line end after the value, so a printed "1" and a newline
    // compare equal to "1".
    QByteArray out, err;
    const int rc = FxTest::RunTool("xmllint", {"--xpath", AExpr, AFile}, &out, &err);
    return rc == 0 ? QString::fromUtf8(out).trimmed() : QStringLiteral("<xmllint %1: %2>").arg(rc).arg(QString::fromUtf8(err));
}

// Each test gets its own fixture object and so its own folder. File() lies two folders below it,
// and SetUp creates neither, so the log has to make "sub/Log" before it can write.
class XmlLogTest : public ::testing::Test {
protected:
    void SetUp() override { FX_REQUIRE_TOOL("xmllint"); }
    QTemporaryDir Dir;
    QString File() const { return Dir.path() + QStringLiteral("/sub/Log/test.xml"); }
};
}

TEST_F(XmlLogTest, PlainEntryHasDateTimeAndNoTags)
{
    TQLXMLLog log(File());
    log.Log(QStringLiteral("x"));
    EXPECT_EQ(XPath(File(), "count(/Log/Entry)"), "1");
    EXPECT_EQ(XPath(File(), "string(/Log/Entry/Message)"), "x");
    EXPECT_EQ(XPath(File(), "count(/Log/Entry/Tags)"), "0");
    EXPECT_EQ(XPath(File(), "count(/Log/Entry/@State)"), "0");
    // MatchesRegex has to match the whole string, so a fraction of a second or a zone suffix would
    // fail here.
    EXPECT_THAT(XPath(File(), "string(/Log/Entry/@DateTime)").toStdString(),
                ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    // The XML declaration is no node that XPath can reach, so the first line is read raw.
    QFile f(File());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readLine().startsWith("<?xml version=\"1.0\"?>"));
}

TEST_F(XmlLogTest, StateBecomesAnAttributeOtherTagsTagElements)
{
    TQLXMLLog log(File());
    // Three tags go in, and one becomes the attribute and two become Tag elements. The name is
    // compared with case: "State" moves to the entry, while "state" stays an ordinary tag in
    // second place.
    log.Log(QStringLiteral("x"), {MakeLogTag("State", "Error"), MakeLogTag("Locate", "Initialize"),
                                  MakeLogTag("state", "klein")});
    EXPECT_EQ(XPath(File(), "string(/Log/Entry/@State)"), "Error");
    EXPECT_EQ(XPath(File(), "count(/Log/Entry/Tags/Tag)"), "2");
    EXPECT_EQ(XPath(File(), "string(/Log/Entry/Tags/Tag[1]/@Name)"), "Locate");
    EXPECT_EQ(XPath(File(), "string(/Log/Entry/Tags/Tag[1])"), "Initialize");
    EXPECT_EQ(XPath(File(), "string(/Log/Entry/Tags/Tag[2]/@Name)"), "state");
}

TEST_F(XmlLogTest, SubjectTagsComeFirst)
{
    TQLXMLLog log(File());
    log.SetAddDateTime(false);
    log.Log(QStringLiteral("m"), TQLLogSubject::OfNode("TQLCustomNode", "Klasse 4a", "Schule/Klasse 4a"),
            {MakeLogTag("Extra", "1")}, QStringLiteral("v"));
    EXPECT_EQ(XPath(File(), "count(/Log/Entry/@DateTime)"), "0");
    QStringList names;
    // XPath counts positions from 1. The value passed as the last argument still stands before the
    // caller's own tag Extra.
    for (int i = 1; i <= 5; ++i)
        names << XPath(File(), QStringLiteral("string(/Log/Entry/Tags/Tag[%1]/@Name)").arg(i));
    EXPECT_EQ(names, (QStringList{"Class", "Name", "Path", "Value", "Extra"}));
}

TEST_F(XmlLogTest, MaxKeepsTheNewestEntries)
{
    TQLXMLLog log(File());
    log.SetMax(2);
    // With a maximum of 2 the third entry pushes out "eins". XPath's Entry[1] is then "zwei",
    // while GetMessage counts from 0 and finds "drei" at 1.
    for (const char* m : {"eins", "zwei", "drei"})
        log.Log(QString::fromLatin1(m));
    EXPECT_EQ(log.Count(), 2);
    EXPECT_EQ(XPath(File(), "count(/Log/Entry)"), "2");
    EXPECT_EQ(XPath(File(), "string(/Log/Entry[1]/Message)"), "zwei");
    EXPECT_EQ(log.GetMessage(1), QStringLiteral("drei"));
}

TEST_F(XmlLogTest, StyleSheetOnlyWhenItExists)
{
    TQLXMLLog log(File());
    log.SetStyleSheet(Dir.path() + QStringLiteral("/fehlt.xslt"));
    EXPECT_TRUE(log.StyleSheet().isEmpty());
    const QString xslt = Dir.path() + QStringLiteral("/LogStyleSheet.xslt");
    // The temporary QFile leaves an empty file behind and closes it at the end of the statement.
    // Existence is enough for the log to accept the path.
    QFile(xslt).open(QIODevice::WriteOnly);
    log.SetStyleSheet(xslt);
    EXPECT_EQ(log.StyleSheet(), xslt);
    log.Log(QStringLiteral("x"));
    QFile f(File());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Skips the XML declaration, as the style sheet instruction has to follow on the second line.
    f.readLine();
    EXPECT_EQ(QString::fromUtf8(f.readLine()).trimmed(),
              QStringLiteral("<?xml-stylesheet type=\"text/xsl\" href=\"%1\"?>").arg(xslt));
    EXPECT_EQ(XPath(File(), "count(/Log/Entry)"), "1");
}

TEST_F(XmlLogTest, ForbiddenCharactersAreStrippedSoTheFileStaysXml)
{
    TQLXMLLog log(File());
    // The literals are split because a hex escape takes all hex digits that follow: "\x01b" would
    // be one character. 0xD800 is half of a surrogate pair, which XML forbids on its own.
    log.Log(QStringLiteral("a\x01" "b\x0c" "c") + QChar(0xD800) + QStringLiteral("d ü"), {MakeLogTag("T", QStringLiteral("\x1b[0m"))});
    EXPECT_EQ(XPath(File(), "string(/Log/Entry/Message)"), QStringLiteral("abcd ü"));
    EXPECT_EQ(XPath(File(), "string(/Log/Entry/Tags/Tag)"), QStringLiteral("[0m"));
}

TEST_F(XmlLogTest, UnwritableFileRaisesToTheCallerAndKeepsEntries)
{
    // A file where the folder should be makes the folder impossible, as root too.
    const QString blocker = Dir.path() + QStringLiteral("/sub");
    QFile(blocker).open(QIODevice::WriteOnly);
    TQLXMLLog log(File());
    // The entry is stored although its write raises, which is why Count() is 2 after "zwei".
    EXPECT_THROW(log.Log(QStringLiteral("eins")), EFCreateError);
    EXPECT_THROW(log.Flush(), EFCreateError);
    EXPECT_NO_THROW(LogNoThrow(&log, QStringLiteral("zwei")));   // for the places that must not throw
    EXPECT_TRUE(log.WriteFailed());
    EXPECT_EQ(log.Count(), 2);
    // Once the way is free again the next entry writes them all.
    QFile::remove(blocker);
    log.Log(QStringLiteral("drei"));
    EXPECT_FALSE(log.WriteFailed());
    EXPECT_EQ(XPath(File(), "count(/Log/Entry)"), "3");
}

TEST_F(XmlLogTest, ClearEmptiesTheDocument)
{
    TQLXMLLog log(File());
    log.Log(QStringLiteral("x"));
    log.Clear();
    EXPECT_EQ(log.Count(), 0);
    // One entry in the file afterwards shows that "x" does not return with the next write.
    log.Log(QStringLiteral("y"));
    EXPECT_EQ(XPath(File(), "count(/Log/Entry)"), "1");
}
