// A rename either moves the name or leaves both names as they were; a name
// that is taken stays taken unless the caller asked to replace it.
#include "QLib/RTL/RtlRename.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {
// The marker text tells a file that cannot be opened from an empty one.
QByteArray Content(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(fehlt)");
}

// ASSERT_TRUE needs a void function and on failure leaves only Put, not the calling test. The data
// is on file at return because the QFile closes as it goes out of scope.
void Put(const QString& AFile, const QByteArray& AData)
{
    QFile f(AFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AData);
}
}   // namespace

TEST(RtlRename, MovesOrLeavesBothNamesAsTheyWere)
{
    // The last row guards the replace path: with no source to move, the existing target must not
    // be removed first.
    struct TCase {
        const char* Name;
        bool SourceExists;
        bool TargetExists;
        RtlRename::TTarget Target;
        bool Ok;
        int Errno;
    } const cases[] = {
        {"free target", true, false, RtlRename::rtKeep, true, 0},
        {"taken target kept", true, true, RtlRename::rtKeep, false, EEXIST},
        {"taken target replaced", true, true, RtlRename::rtReplace, true, 0},
        {"missing source", false, false, RtlRename::rtKeep, false, ENOENT},
        {"missing source, replace", false, true, RtlRename::rtReplace, false, ENOENT},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("0001.QBP"));
        const QString to = dir.filePath(QStringLiteral("0001.QBP.del"));
        if (c.SourceExists)
            Put(from, "neu");
        if (c.TargetExists)
            Put(to, "alt");
        QString reason;
        // Cleared so that an error code left by the setup or an earlier case cannot satisfy the
        // check below.
        errno = 0;
        EXPECT_EQ(RtlRename::Rename(from, to, c.Target, &reason), c.Ok);
        if (c.Ok) {
            EXPECT_FALSE(QFile::exists(from));
            EXPECT_EQ(Content(to), "neu");
            EXPECT_TRUE(reason.isEmpty());
        } else {
            // Compared before Content opens files, since those calls may change errno.
            EXPECT_EQ(errno, c.Errno);
            EXPECT_FALSE(reason.isEmpty());
            EXPECT_EQ(Content(from), c.SourceExists ? QByteArray("neu") : QByteArray("(fehlt)"));
            EXPECT_EQ(Content(to), c.TargetExists ? QByteArray("alt") : QByteArray("(fehlt)"));
        }
    }
}
