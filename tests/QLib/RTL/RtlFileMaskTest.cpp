/*
 * Checks wildcard matching first on plain strings and then on a real temporary folder. The second
 * test builds one small tree and runs both the listing and the path lookup on it, so a changed
 * entry there affects the expectations of both.
 */
#include "QLib/RTL/RtlFileMask.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(RtlFileMask, Matching)
{
    // Masks ignore case, and a semicolon separates alternatives. A ".*" also accepts a name
    // without any dot, as README and name show. Elsewhere the dot is literal: "System.*.xml"
    // refuses "SystemX.xml".
    const struct { const char* Name; const char* Mask; bool Match; } cases[] = {
        {"README", "*.*", true}, {"IMG_1.JPG", "*.jpg", true}, {"img_1.jpg", "IMG_?.JPG", true},
        {"IMG_12.jpg", "IMG_?.jpg", false}, {"a.jpeg", "*.jpg", false}, {"bild.png", "*.jpg;*.png", true},
        {"Settings.Fotavex.System.std.v2.xml", "Settings.Fotavex.System.std*.xml", true},
        {"Settings.Fotavex.SystemX.xml", "Settings.Fotavex.System.*.xml", false}, {"abc", "a*b*c", true},
        {"ab", "a*b*c", false}, {"x.tar.gz", "*.gz", true}, {"", "*", true}, {"name", "name.*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtlFileMask::MatchesMask(QString::fromLatin1(c.Name), QString::fromLatin1(c.Mask)), c.Match)
            << c.Name << " ~ " << c.Mask;
}

TEST(RtlFileMask, SortedListingAndCaseInsensitiveLookup)
{
    // A.jpg and a.jpg must exist side by side, so the temporary folder has to be on a
    // case-sensitive file system. The listing sorts without regard to case, which puts C.JPG
    // behind b.jpg.
    QTemporaryDir dir;
    const QString base = dir.path() + u'/';
    for (const char* n : {"b.jpg", "C.JPG", "a.jpg", "A.jpg", ".x.jpg", "notes.txt"})
        QFile(base + n).open(QIODevice::WriteOnly);
    QDir().mkpath(base + "Unter/Ordner");
    QFile(base + "Unter/Ordner/Bild.JPG").open(QIODevice::WriteOnly);
    QDir().mkpath(base + ".Spotlight");
    // Every entry, hidden ones too; the "._" companions of a camera card
    // stay out only where asked for.
    EXPECT_EQ(RtlFileMask::ListFolder(base, QStringLiteral("*.jpg")),
              (QStringList{".x.jpg", "A.jpg", "a.jpg", "b.jpg", "C.JPG"}));
    EXPECT_EQ(RtlFileMask::ListFolder(base, QStringLiteral("*.jpg"), RtlFileMask::lkFiles | RtlFileMask::lkVisible),
              (QStringList{"A.jpg", "a.jpg", "b.jpg", "C.JPG"}));
    // Only the folder's own level is listed: Ordner, which lies inside Unter, does not appear.
    EXPECT_EQ(RtlFileMask::ListFolder(base, QStringLiteral("*"), RtlFileMask::lkFolders),
              (QStringList{".Spotlight", "Unter"}));
    EXPECT_EQ(RtlFileMask::ListFolder(base, QStringLiteral("*"), RtlFileMask::lkFolders | RtlFileMask::lkVisible),
              QStringList{"Unter"});
    EXPECT_EQ(RtlFileMask::FindPathCaseInsensitive(base + ".X.JPG"), base + ".x.jpg");
    EXPECT_EQ(RtlFileMask::FindPathCaseInsensitive(base + ".spotlight/"), base + ".Spotlight/");
    // Each part of the path is corrected to its spelling on disk, folders as well as the file
    // name.
    EXPECT_EQ(RtlFileMask::FindPathCaseInsensitive(base + "unter/ORDNER/bild.jpg"), base + "Unter/Ordner/Bild.JPG");
    // One part without a match empties the whole result, even though unter itself would be found.
    EXPECT_EQ(RtlFileMask::FindPathCaseInsensitive(base + "unter/fehlt.jpg"), QString());
    EXPECT_EQ(RtlFileMask::FindPathCaseInsensitive(base + "b.jpg"), base + "b.jpg");
}
