// File and text helpers of generation 5, the log append from many threads,
// exclusive opens, and the small value types.
#include "QLib/QLib5/Common/QLib5FileUtils.h"
#include "QLib/QLib4/Common/QLib5Types.h"
#include "QLib/QLib5/Common/QLib5Utils.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace QLib5FileUtils;

// Runs the helpers on literal cases and on real files in temporary folders, and compares results,
// bytes on disk and exact exception texts. Tests that touch the disk make their own QTemporaryDir,
// so no state passes between them and they can run in any order. Where an exact message is
// expected, the call is followed by FAIL() inside the try block, so a call that returns normally
// fails the test too.
TEST(QLib5FileUtils, SplitFirstAndLast)
{
    // Without a delimiter both directions hand the whole text to the part and leave nothing: "abc"
    // gives "abc" and "". A leading delimiter gives an empty part, so "/x" splits into "" and "x".
    struct {
        const char* Text;
        bool First;
        const char* Part;
        const char* Rest;
    } cases[] = {{"a/b/c", true, "a", "b/c"},  {"abc", true, "abc", ""}, {"", true, "", ""},
                 {"a/b/c", false, "c", "a/b"}, {"abc", false, "abc", ""}, {"/x", true, "", "x"}};
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.Text);
        // The old content shows that the part is overwritten even when the result is empty, as for
        // "" and "/x".
        QString part = QStringLiteral("old");
        c.First ? SplitFirst(text, u'/', part) : SplitLast(text, u'/', part);
        EXPECT_EQ(part, QString::fromUtf8(c.Part)) << c.Text;
        EXPECT_EQ(text, QString::fromUtf8(c.Rest)) << c.Text;
    }
}

TEST(QLib5FileUtils, NamesAndFolders)
{
    EXPECT_EQ(AddPathDelimiter(QStringLiteral("/data")), QStringLiteral("/data/"));
    EXPECT_EQ(AddPathDelimiter(QStringLiteral("/data/")), QStringLiteral("/data/"));
    EXPECT_EQ(AddPathDelimiter(QString()), QString());
    EXPECT_EQ(AddPathDelimiter(QStringLiteral("/")), QStringLiteral("/"));   // the root stays the root
    EXPECT_EQ(ReplaceFileExt(QStringLiteral("bild.jpg"), QStringLiteral("png")), QStringLiteral("bild.png"));
    EXPECT_EQ(ReplaceFileExt(QStringLiteral("bild.jpg"), QStringLiteral(".png")), QStringLiteral("bild.png"));
    EXPECT_EQ(ReplaceFileExt(QStringLiteral("bild.jpg"), QString()), QStringLiteral("bild"));
    // The only dot belongs to the folder "a.b", so there is no extension to remove.
    EXPECT_EQ(RemoveFileExt(QStringLiteral("/a.b/datei")), QStringLiteral("/a.b/datei"));
    QString path = QStringLiteral("/a/b/");
    QString folder;
    // The text is split in place: the last folder moves to the second argument with its delimiter,
    // and the path keeps what stood before it. A bare "abc" gains a delimiter and leaves the path
    // empty.
    ExtractLastFolder(path, folder);
    EXPECT_EQ(folder, QStringLiteral("b/"));
    EXPECT_EQ(path, QStringLiteral("/a/"));
    path = QStringLiteral("abc");
    ExtractLastFolder(path, folder);
    EXPECT_EQ(folder, QStringLiteral("abc/"));
    EXPECT_EQ(path, QString());
}

TEST(QLib5FileUtils, FilesSizesAndStates)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Text.txt"));
    SaveTextFile(file, QStringLiteral("Grüße"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One byte per character, so the text is saved as Latin-1 without a byte order mark. The
    // literal is split because "e" is a hex digit and would be read as part of the escape \xDF.
    EXPECT_EQ(f.readAll(), QByteArray("Gr\xFC\xDF" "e"));
    f.close();
    AppendTextFile(file, QByteArray("!!"));
    // Five bytes of text plus the two appended ones.
    EXPECT_EQ(FileSizeByName(file), 7);
    EXPECT_EQ(FileSizeByName(dir.filePath(QStringLiteral("*.txt"))), 7);
    EXPECT_EQ(FileSizeByName(dir.filePath(QStringLiteral("none"))), -1);
    try {
        CheckFileState(file, false, QStringLiteral("Export:"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Export: Die Datei\r\n\"%1\"\r\nexistiert bereits.").arg(file));
    }
    try {
        // An empty name gets its own message instead of a report about a file that does not exist.
        CheckFileState(QString(), true);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Der Dateiname ist leer"));
    }
    EXPECT_THROW(CheckFileState(dir.filePath(QStringLiteral("none")), true), Exception);
    EXPECT_NO_THROW(CheckFileState(file, true));
}

TEST(QLib5FileUtils, ExclusiveOpenTimesOut)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("held.dat"));
    // The folder is new, so this open also creates the file. While the handle lives, the exclusive
    // open below has to give up with the timeout message.
    auto held = OpenFileRetry(file, 1, 0);
    try {
        OpenFileStreamWait(file, false, true, 10, 3);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Timeout: open file \"%1\".").arg(file));
    }
    // Releases the file; the same call with the same limits must now succeed.
    held.reset();
    EXPECT_NO_THROW(OpenFileStreamWait(file, false, true, 10, 3));
    try {
        // A missing file is reported as such and not as a timeout.
        OpenFileStreamWait(dir.filePath(QStringLiteral("gone")), false, true, 10, 3);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("File not exist \"")));
    }
}

TEST(QLib5FileUtils, LogAppendFromManyThreads)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("import.log"));
    AppendToLogFile(dir.filePath(QStringLiteral("missing/import.log")), QStringLiteral("x"));   // nothing, no error
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/import.log"))));
    AppendToLogFile(QString(), QStringLiteral("x"));
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing t. The log name can
    // be shared by reference, since the threads are joined before it goes out of scope.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                AppendToLogFile(log, QStringLiteral("Thread %1 Zeile %2 ä").arg(t).arg(i));
        });
    for (auto& th : threads)
        th.join();
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 401);   // 400 lines and the empty rest after the last
    // Two appends that ran into each other would break this form. The \r remains because the lines
    // end in CRLF and were split at \n; \x{E4} is the "ä" as one Latin-1 byte. The order of the
    // lines is left open.
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d:\\d\\d:\\d\\d\\.\\d{3} Thread \\d Zeile \\d+ \\x{E4}\\r$"));
    for (int i = 0; i < 400; ++i)
        EXPECT_TRUE(form.match(QString::fromLatin1(lines[i])).hasMatch()) << lines[i].constData();
}

TEST(QLib5Types, ArrayAndHeader)
{
    // The content runs through [1, 2], then [2, 1, 2] after the insert at the front, [1, 2, 2]
    // after the exchange and [1, 2] after the delete.
    TQLArray<int> a;
    a.Add(1);
    a.Add(2);
    a.AddIfNotExist(2);
    a.Insert(0, 2);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(a.IndexOf(2), 2);   // from the end
    a.Exchange(0, 1);
    a.Delete(2);
    EXPECT_EQ(a.FList, (std::vector<int>{1, 2}));

    TQLApplHeader h;
    // The name is cut to 32 characters. They fill 64 bytes of UTF-16, which puts the terminator at
    // offset 64.
    h.Init(QStringLiteral("Ein sehr langer Name mit mehr als zweiunddreißig Zeichen"));
    EXPECT_EQ(h.IdentText().size(), 32);
    EXPECT_FALSE(h.Instance.isNull());
    const QByteArray b = h.ToBytes();
    ASSERT_EQ(b.size(), 118);
    EXPECT_EQ(b.mid(64, 2), QByteArray(2, '\0'));   // the terminator
    EXPECT_TRUE(TQLApplHeader::FromBytes(b) == h);

    TTimerRec r;
    r.ID = 3;
    r.Count = 2;
    r.SumSec = 1.5;
    r.Mean = 0.75;
    EXPECT_EQ(r.Text(), QStringLiteral("3: Count=2 Sum=1.500 Mean=0.750 "));
    r.Clear();
    // Clear resets the measured values but keeps the ID.
    EXPECT_EQ(r.ID, 3);
    EXPECT_EQ(r.Count, 0);
    // Two readings may be equal, so the clock is only required not to run backwards.
    const int64_t t0 = QLib5Utils::GetNanoSeconds();
    EXPECT_GE(QLib5Utils::GetNanoSeconds(), t0);
}
