// File and folder helpers: listings, copies, deletion, checks and their
// German messages.
#include "QLib/QLib4/Common/QLFileUtils.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlExceptions.h"
#include "support/TestHelpers.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QLib4UtilsFiles;

namespace {
// Checks the file and folder helpers against real files in a temporary tree, down to the exact
// German texts. Touch builds files, the fixture lays out a fresh tree for each of its tests, and
// MessageOf turns a throw into a string that can be compared. QLib4UtilsFiles and QLFileUtils both
// offer some of the same function names with different messages or rules, so calls to the second
// are written with its namespace. The write-protection test builds its own tree, because as root
// it has to start the program again under another user.
void Touch(const QString& AName, const QByteArray& AData = QByteArray())
{
    // Parent folders are made on the way, so callers can name a nested file such as
    // Sub/Tief/IMG_2.JPG directly.
    QDir().mkpath(QFileInfo(AName).absolutePath());
    QFile f(AName);
    // A failed assertion leaves this helper but not the calling test, which goes on with the
    // failure recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AData);
}

QString MessageOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    // A marker no helper produces, so a check that fails to throw shows up as a text mismatch.
    return QStringLiteral("<no exception>");
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Base ends in a slash and Dir.path() does not. The tests pass both forms, so the helpers
        // have to accept either.
        Base = Dir.path() + u'/';
        // Upper and lower case, a name without extension, hidden entries and two folder levels are
        // mixed here; the exact lists and counts below depend on this set.
        for (const char* f : {"b.jpg", "A.JPG", "c.txt", "README", ".hidden.jpg", "Sub/IMG_1.jpg", "Sub/Tief/IMG_2.JPG",
                              "Andere/x.txt", ".Trash/alt.jpg"})
            Touch(Base + f);
    }
    QTemporaryDir Dir;
    QString Base;
};
}

TEST(UtilsFiles, PathTexts)
{
    // The edge cases are the empty text, which must not turn into the root "/", and the root
    // itself, which must not lose its only slash.
    const struct { const char* In; const char* Add; const char* Remove; } cases[] = {
        {"", "", ""}, {"/", "/", "/"}, {"/Daten", "/Daten/", "/Daten"}, {"/Daten/", "/Daten/", "/Daten"}, {"rel", "rel/", "rel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddPathDelimiter(QString::fromLatin1(c.In)), QLatin1String(c.Add)) << c.In;
        EXPECT_EQ(RemovePathDelimiter(QString::fromLatin1(c.In)), QLatin1String(c.Remove)) << c.In;
    }
    EXPECT_EQ(RemoveFileExt(QStringLiteral("/a/IMG_1.JPG")), QStringLiteral("/a/IMG_1"));
    // A dot in a folder name is not the start of an extension, so this path stays whole.
    EXPECT_EQ(RemoveFileExt(QStringLiteral("/a.b/IMG")), QStringLiteral("/a.b/IMG"));
    EXPECT_EQ(RemoveFileExt(QStringLiteral("x.tar.gz")), QStringLiteral("x.tar"));
    EXPECT_EQ(ReplaceFileExt(QStringLiteral("/a/IMG_1.JPG"), QStringLiteral(".qbp")), QStringLiteral("/a/IMG_1.qbp"));
}

TEST_F(FilesTest, FileNameListModes)
{
    TStringList list;
    // The old entry tells two false results apart: an empty folder name keeps it, while a search
    // without a match clears the list.
    list.Add(QStringLiteral("alt"));
    EXPECT_FALSE(FillFileNameList(QString(), QStringLiteral("*"), list, {}));
    EXPECT_EQ(list.Count(), 1);   // an empty folder name leaves the list alone
    EXPECT_FALSE(FillFileNameList(Base, QStringLiteral("*.gif"), list, {}));
    EXPECT_EQ(list.Count(), 0);

    EXPECT_TRUE(FillFileNameList(Dir.path(), QStringLiteral("*.jpg"), list, fmSubDir));
    // The order ignores case: ".hidden.jpg" comes before ".Trash/alt.jpg", though by character
    // code "T" would sort before "h". The pattern ignores case too, as "*.jpg" finds A.JPG.
    EXPECT_EQ(list.ToQStringList(), (QStringList{".hidden.jpg", ".Trash/alt.jpg", "A.JPG", "b.jpg", "Sub/IMG_1.jpg",
                                                 "Sub/Tief/IMG_2.JPG"}));
    // Hidden files and folders hold no pictures to take in.
    EXPECT_TRUE(FillFileNameList(Dir.path(), QStringLiteral("*.jpg"), list, TFillModes(fmSubDir) | fmVisible));
    EXPECT_EQ(list.ToQStringList(), (QStringList{"A.JPG", "b.jpg", "Sub/IMG_1.jpg", "Sub/Tief/IMG_2.JPG"}));
    FillFileNameList(Base, QStringLiteral("*.*"), list, fmAbsPath);
    // "*.*" also takes README, which has no dot. Without fmSubDir nothing from Sub or Andere
    // appears.
    EXPECT_EQ(list.ToQStringList(),
              (QStringList{Base + ".hidden.jpg", Base + "A.JPG", Base + "b.jpg", Base + "c.txt", Base + "README"}));
    // fmAppend keeps the five entries from the call before, so the new one lands at index 5. It is
    // relative to the searched folder because fmAbsPath is not set.
    FillFileNameList(Base + "Andere", QStringLiteral("*.txt"), list, fmAppend);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list[5], QStringLiteral("x.txt"));

    IQLStrings shared = TQLStringList::Create();
    shared->Add(QStringLiteral("bleibt"));
    // FillFileList hands back the very list it was given and adds to it even without fmAppend, so
    // "bleibt" stays in front.
    EXPECT_EQ(FillFileList(Base, QStringLiteral("*.txt"), fmSubDir, shared).get(), shared.get());
    EXPECT_EQ(shared->ToQStringList(), (QStringList{"bleibt", "Andere/x.txt", "c.txt"}));
    EXPECT_EQ(FillFileList(QString(), QStringLiteral("*"), {})->Count(), 0);

    EXPECT_EQ(GetFileCount(Base, QStringLiteral("IMG_*"), true), 2);
    EXPECT_EQ(GetFileCount(Base, QStringLiteral("IMG_*"), false), 0);
    EXPECT_EQ(GetFileCount(QString(), QStringLiteral("*"), true), 0);
}

TEST_F(FilesTest, FolderList)
{
    TStringList list;
    EXPECT_TRUE(FillFolderList(Base, QStringLiteral("T*"), list, fmSubDir));
    // Sub does not match "T*" but is still searched, which is how Tief is found. Folder entries
    // end in a slash.
    EXPECT_EQ(list.ToQStringList(), QStringList{"Sub/Tief/"});
    EXPECT_TRUE(FillFolderList(Base, QStringLiteral("*"), list, fmAbsPath));
    EXPECT_EQ(list.ToQStringList(), (QStringList{Base + ".Trash/", Base + "Andere/", Base + "Sub/"}));
}

TEST_F(FilesTest, FirstFileName)
{
    EXPECT_EQ(GetFirstFileName(Base, QStringLiteral("img_*"), {}), QString());
    // The pattern is lower case and the file is not; the match has to ignore case here as in the
    // listings.
    EXPECT_EQ(GetFirstFileName(Base, QStringLiteral("img_*"), fmSubDir), QStringLiteral("Sub/IMG_1.jpg"));
    EXPECT_EQ(GetFirstFileName(Dir.path(), QStringLiteral("*.jpg"), fmAbsPath), Base + ".hidden.jpg");
    EXPECT_EQ(GetFirstFileName(Dir.path(), QStringLiteral("*.jpg"), TFillModes(fmAbsPath) | fmVisible), Base + "A.JPG");
    EXPECT_EQ(GetFirstFileName(QString(), QStringLiteral("*"), fmSubDir), QString());
}

TEST_F(FilesTest, FileExistsRetry)
{
    // With a count of 0 the answer is false even though b.jpg exists; a count of 1 is enough to
    // find it.
    EXPECT_FALSE(QLib4UtilsFiles::FileExistsRetry(Base + "b.jpg", 0, 250));
    EXPECT_TRUE(QLib4UtilsFiles::FileExistsRetry(Base + "b.jpg", 1, 250));
    EXPECT_FALSE(QLib4UtilsFiles::FileExistsRetry(QString(), 5, 250));
    EXPECT_FALSE(QLib4UtilsFiles::FileExistsRetry(Base + "Sub", 2, 1));   // a folder is no file
}

TEST_F(FilesTest, EmptyFolders)
{
    // An empty name and a missing folder both count as empty, which is why CheckFolderEmpty
    // accepts "fehlt" below when emptiness is wanted.
    EXPECT_TRUE(IsFolderEmpty(QString()));
    EXPECT_TRUE(IsFolderEmpty(Base + "fehlt"));
    QDir().mkpath(Base + "leer");
    EXPECT_TRUE(IsFolderEmpty(Base + "leer"));
    // A hidden file is content as well.
    Touch(Base + "leer/.x");
    EXPECT_FALSE(IsFolderEmpty(Base + "leer"));
    EXPECT_NO_THROW(CheckFolderEmpty(Base + "fehlt", true));
    // The flag names the state that is wanted: true throws for a folder with content, false for an
    // empty or missing one.
    EXPECT_EQ(MessageOf([&] { CheckFolderEmpty(Base + "leer", true); }),
              QStringLiteral("Das Verzeichnis\r\n\"%1leer\"\r\nist nicht leer.").arg(Base));
    EXPECT_EQ(MessageOf([&] { CheckFolderEmpty(Base + "fehlt", false); }),
              QStringLiteral("Das Verzeichnis\r\n\"%1fehlt\"\r\nist leer.").arg(Base));
    EXPECT_EQ(MessageOf([&] { CheckFolderEmpty(QString(), false); }), QStringLiteral("Die Pfadangabe ist leer"));
}

TEST_F(FilesTest, CheckMessages)
{
    const QString missing = Base + "a.txt";
    EXPECT_EQ(MessageOf([&] { CheckFileState(missing, true); }),
              QStringLiteral("Die Datei existiert nicht.\r\n\"a.txt\"\r\nin: \"%1\"").arg(Base));
    // The prefix is joined with one space, whether or not it ends in a colon.
    EXPECT_EQ(MessageOf([&] { CheckFileState(Base + "c.txt", false, QStringLiteral("Export:")); }),
              QStringLiteral("Export: Die Datei existiert bereits.\r\n\"c.txt\"\r\nin: \"%1\"").arg(Base));
    EXPECT_EQ(MessageOf([&] { CheckFileState(QString(), true, QStringLiteral("Import")); }),
              QStringLiteral("Import Der Dateiname ist leer"));
    EXPECT_NO_THROW(CheckFileState(Base + "c.txt", true));
    EXPECT_EQ(MessageOf([&] { CheckFolderState(Base + "fehlt", true); }),
              QStringLiteral("Das Verzeichnis\r\n\"%1fehlt\"\r\nexistiert nicht.").arg(Base));
    EXPECT_EQ(MessageOf([&] { CheckFolderState(Base + "Sub", false, QStringLiteral("Ziel")); }),
              QStringLiteral("Ziel Das Verzeichnis\r\n\"%1Sub\"\r\nexistiert bereits.").arg(Base));
    EXPECT_EQ(MessageOf([&] { CheckFolderExists(QString()); }), QStringLiteral("Die Pfadangabe ist leer"));
    // This namespace quotes the full path in one piece, where the other splits it into name and
    // folder.
    EXPECT_EQ(MessageOf([&] { QLFileUtils::CheckFileState(missing, true); }),
              QStringLiteral("Die Datei\r\n\"%1\"\r\nexistiert nicht.").arg(missing));
    EXPECT_EQ(MessageOf([&] { QLFileUtils::CheckFileState(Base + "c.txt", false); }),
              QStringLiteral("Die Datei\r\n\"%1c.txt\"\r\nexistiert bereits.").arg(Base));
    EXPECT_NO_THROW(CheckNameChars(QStringLiteral("Klasse 4a")));
    for (const char* bad : {"4a/4b", "a\\b", "a:b", "x*", "?", "\"", "<", ">", "a|b", "A&B"})
        EXPECT_EQ(MessageOf([&] { CheckNameChars(QString::fromLatin1(bad)); }),
                  QStringLiteral("Die Bezeichnung enthält eines der ungültigen Zeichen \" \\ / : * ? \" < > | &\"."))
            << bad;
}

TEST_F(FilesTest, CopyFileData)
{
    // The 17 extra bytes leave a short remainder after any block size that is a larger power of
    // two, so the end of the copy is tested as well. The loop must fill every byte, since the
    // buffer starts uninitialized.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    Touch(Base + "quelle.bin", big);
    // The target starts out longer than the source. If the copy did not cut it down, the size
    // would stay at 5 MiB instead of 3145745 bytes.
    Touch(Base + "ziel.bin", QByteArray(5 * 1024 * 1024, 'x'));
    CopyFileData(Base + "quelle.bin", Base + "ziel.bin");
    QFile dest(Base + "ziel.bin");
    ASSERT_TRUE(dest.open(QIODevice::ReadOnly));
    EXPECT_EQ(dest.size(), big.size());
    EXPECT_TRUE(dest.readAll() == big);
    QLFileUtils::CopyFileData(Base + "c.txt", Base + "neu.txt");
    EXPECT_TRUE(QFileInfo::exists(Base + "neu.txt"));
    EXPECT_EQ(MessageOf([&] { CopyFileData(Base + "fehlt.bin", Base + "z"); }),
              QStringLiteral("Die Datei existiert nicht.\r\n\"fehlt.bin\"\r\nin: \"%1\"").arg(Base));
    EXPECT_EQ(MessageOf([&] { QLFileUtils::CopyFileData(Base + "fehlt.bin", Base + "z"); }),
              QStringLiteral("Die Datei\r\n\"%1fehlt.bin\"\r\nexistiert nicht.").arg(Base));
    // Missing target folders are not created; the copy fails with EFCreateError.
    EXPECT_THROW(CopyFileData(Base + "c.txt", Base + "kein/ordner/z"), EFCreateError);
}

TEST_F(FilesTest, DeleteFolderTreeNeverFollowsLinks)
{
    // A separate folder, so its file can only disappear if a deletion goes through one of the
    // links.
    QTemporaryDir outside;
    Touch(outside.path() + "/wertvoll.jpg");
    ASSERT_TRUE(QFile::link(outside.path(), Base + "Sub/link"));
    ASSERT_TRUE(QFile::link(outside.path() + "/wertvoll.jpg", Base + "dateilink.jpg"));
    Touch(Base + ".cache/x");
    // What the rule keeps on purpose is no failure, nor is its folder.
    EXPECT_EQ(QLFileUtils::DeleteFolderTree(Base, true), QString());
    // The older form keeps folders whose names begin with a dot.
    EXPECT_TRUE(QFileInfo::exists(Base + ".cache/x"));
    // Sub held a link to the outside folder, so its absence shows that the link was removed as an
    // entry of its own.
    EXPECT_FALSE(QFileInfo::exists(Base + "Sub"));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/wertvoll.jpg"));

    // With false the folder itself stays and only its content goes, here including the dot folders
    // left by the call above.
    EXPECT_EQ(DeleteFolderTree(Base, false), QString());
    EXPECT_TRUE(QFileInfo(Base).isDir());
    EXPECT_TRUE(IsFolderEmpty(Base));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/wertvoll.jpg"));

    // A link named as the folder itself is removed, not what it points to.
    ASSERT_TRUE(QFile::link(outside.path(), Base + "zeiger"));
    // With the trailing slash the system would resolve the link to its target, so the helper has
    // to deal with the slash first.
    DeleteFolderTree(Base + "zeiger/", true);
    EXPECT_FALSE(QFileInfo(Base + "zeiger").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/wertvoll.jpg"));
    DeleteFolderTree(Base, true);
    EXPECT_FALSE(QFileInfo::exists(Base));
}

TEST_F(FilesTest, DeleteFolderTreeFilter)
{
    // The filter returns true for what may go. Refusing Sub keeps everything below it, even
    // IMG_2.JPG, whose own name would pass. Refusing x.txt keeps its folder Andere, which is then
    // not empty.
    EXPECT_EQ(DeleteFolderTree(Base, true, [](const QString& AName) { return !AName.endsWith(QLatin1String("/Sub")) && !AName.endsWith(".txt"); }),
              QString());
    EXPECT_TRUE(QFileInfo::exists(Base + "Sub/Tief/IMG_2.JPG"));
    EXPECT_TRUE(QFileInfo::exists(Base + "c.txt"));
    EXPECT_TRUE(QFileInfo::exists(Base + "Andere/x.txt"));
    EXPECT_FALSE(QFileInfo::exists(Base + "b.jpg"));
    EXPECT_FALSE(QFileInfo::exists(Base + "README"));
    EXPECT_NO_THROW(DeleteFolderTree(QString(), true));
}

// Write protection means nothing to root, so as root this case runs again
// as the unprivileged user "nobody".
TEST(UtilsFilesProtected, DeleteFolderTreeKeepsWhatItCannotDelete)
{
    // The child runs this same test with another user id, so it skips this branch and does not
    // start a further process.
    if (::geteuid() == 0) {
        if (!FxTest::HaveTool("setpriv"))
            GTEST_SKIP() << "runs as root and needs setpriv to test as an unprivileged user";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The runtime folder belongs to the calling user's session, and an inherited TMPDIR may be
        // closed to the new user, so the child gets /tmp.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("setpriv"),
                    {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(),
                     "--gtest_filter=UtilsFilesProtected.DeleteFolderTreeKeepsWhatItCannotDelete"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        // Without a "[ RUN" line the test never began, for example because the program file is
        // unreadable to that user. That is a skip; a failure after that line is a real one.
        if (child.exitCode() != 0 && !out.contains(QLatin1String("[ RUN")))
            GTEST_SKIP() << "the test program cannot run as nobody: " << out.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // An exit code of 0 also results when the filter matches nothing or the test is skipped.
        // This line proves one test passed, so the filter text above must follow any renaming of
        // the test.
        EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + u'/';
    Touch(base + "Klasse/gesperrt/bild.jpg");
    Touch(base + "Klasse/frei.jpg");
    Touch(base + "Weg/x.jpg");
    // Removing an entry needs write permission on its folder, not on the file, so 0555 on
    // "gesperrt" is what protects bild.jpg.
    ASSERT_EQ(::chmod(QFile::encodeName(base + "Klasse/gesperrt").constData(), 0555), 0);
    // The result names the file that could not be deleted, not the folders that remain because of
    // it. The deletion still carries on: frei.jpg and Weg are gone afterwards.
    EXPECT_EQ(DeleteFolderTree(base, false), base + "Klasse/gesperrt/bild.jpg");
    EXPECT_TRUE(QFileInfo::exists(base + "Klasse/gesperrt/bild.jpg"));
    EXPECT_TRUE(QFileInfo(base + "Klasse").isDir());
    EXPECT_FALSE(QFileInfo::exists(base + "Klasse/frei.jpg"));
    EXPECT_FALSE(QFileInfo::exists(base + "Weg"));
    ::chmod(QFile::encodeName(base + "Klasse/gesperrt").constData(), 0755);
}

TEST_F(FilesTest, SizesAndTimes)
{
    Touch(Base + "Gross.bin");
    QFile big(Base + "Gross.bin");
    ASSERT_TRUE(big.open(QIODevice::ReadWrite));
    // 3 GiB is 3221225472 bytes, beyond the signed 32-bit limit of 2147483647, so a size cut to 32
    // bits would show. The cast comes before the shift because the shift would overflow an int.
    if (!big.resize(int64_t(3) << 30))
        GTEST_SKIP() << "the file system holds no 3 GiB sparse file";
    big.close();
    // The name is looked up without regard to case, and the next line shows that a wildcard works
    // too.
    EXPECT_EQ(FileSizeByName(Base + "gross.BIN"), int64_t(3) << 30);
    EXPECT_EQ(FileSizeByName(Base + "Gr*.bin"), int64_t(3) << 30);
    // A missing file gives -1, which keeps it distinct from an existing file of 0 bytes.
    EXPECT_EQ(FileSizeByName(Base + "fehlt.bin"), -1);
    EXPECT_EQ(FileSizeByName(QString()), -1);
    EXPECT_EQ(GetFileDateTime(Base + "fehlt.bin"), 0);
    // Date values count in days, so 1.0 / 24 allows a difference of one hour.
    EXPECT_NEAR(GetFileDateTime(Base + "c.txt"), RtlDateTime::Now(), 1.0 / 24);
    EXPECT_EQ(GetFileDateText(Base + "fehlt.bin", QStringLiteral("dd.mm.yyyy")), QString());
    EXPECT_EQ(GetFileDateText(Base + "c.txt", QStringLiteral("yyyy")).size(), 4);
}
