// System errors reach the photographer in German, whatever language the
// C library and Qt speak (here the C locale, so English).
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"
#include "QLib/RTL/RtlSysError.h"
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {
// Returns the text of the Exception that AWork throws. Without one the result is empty, so a case
// that unexpectedly succeeds fails the check for its German text.
QString MessageOf(const std::function<void()>& AWork)
{
    try {
        AWork();
    } catch (const Exception& E) {
        return E.Message();
    }
    return QString();
}

// RLIMIT_FSIZE makes every write beyond it fail as on a disk that refuses the size
struct TFileSizeLimit {
    explicit TFileSizeLimit(rlim_t ABytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        // Crossing the limit raises SIGXFSZ, which by default ends the process. It is ignored
        // before the limit drops, so that the write returns EFBIG instead.
        FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered in this copy. The hard limit stays, because a process
        // without privileges could not raise it again.
        rlimit Small = FOld;
        Small.rlim_cur = ABytes;
        setrlimit(RLIMIT_FSIZE, &Small);
    }
    // The old limit returns first, so the small one is never in force under the old signal
    // handler. The limit covers the whole process, which is why each guard lives only around the
    // one call under test.
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldSignal);
    }
    rlimit FOld{};
    void (*FOldSignal)(int) = nullptr;
};
}   // namespace

TEST(RtlSysError, FileErrorsOfTheProgramsMessagesAreGerman)
{
    QTemporaryDir Tmp;
    const QString AFile = Tmp.filePath(QStringLiteral("Datei.txt"));
    QFile F(AFile);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    struct Case {
        const char* Name;
        int Errno;
        std::function<void()> Work;
        const char* German;
    };
    const std::vector<Case> Cases{
        {"missing file", ENOENT, [&] { TFileStream S(Tmp.filePath(QStringLiteral("fehlt.dat")), fmOpenRead); },
         "Die Datei oder der Ordner ist nicht vorhanden"},
        {"folder that is a file", ENOTDIR,
         [&] { TStringList().SaveToFile(AFile + QStringLiteral("/Liste.txt")); },
         "Ein Teil des Pfades ist kein Ordner"},
        {"disk refuses the size", EFBIG,
         [&] {
             QFile Big(Tmp.filePath(QStringLiteral("Gross.bin")));
             ASSERT_TRUE(Big.open(QIODevice::WriteOnly));
             // 2 << 20 is 2,097,152 bytes. The source is written and closed before the limit
             // exists, so only the copy can run into it.
             Big.write(QByteArray(2 << 20, 'x'));
             Big.close();
             const TFileSizeLimit Limit(0);   // a short write would lose its reason in Qt
             QLib4UtilsFiles::CopyFileData(Big.fileName(), Tmp.filePath(QStringLiteral("Kopie.bin")));
         },
         "Die Datei ist zu groß"},
        {"disk takes part of the size", EFBIG,
         [&] {
             QFile Big(Tmp.filePath(QStringLiteral("Gross.bin")));
             ASSERT_TRUE(Big.open(QIODevice::WriteOnly));
             Big.write(QByteArray(2 << 20, 'x'));
             Big.close();
             // There is room for 65536 of the 2,097,152 bytes, so the refusal comes part of the
             // way through the data.
             const TFileSizeLimit Limit(65536);
             QLib4UtilsFiles::CopyFileData(Big.fileName(), Tmp.filePath(QStringLiteral("Teil.bin")));
         },
         "Die Datei ist zu groß"},
        {"list that does not fit", EFBIG,
         [&] {
             TStringList List;
             // 200 characters take at least 200 bytes in the file, twice the limit set below.
             List.Add(QString(200, u'x'));
             const TFileSizeLimit Limit(100);
             List.SaveToFile(Tmp.filePath(QStringLiteral("Liste.txt")));
         },
         "Die Datei ist zu groß"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Message = MessageOf(C.Work);
        EXPECT_TRUE(Message.contains(QString::fromUtf8(C.German))) << Message.toStdString();
        // Catches English left standing beside the German text, such as "No such file or
        // directory" for ENOENT.
        EXPECT_FALSE(Message.contains(QString::fromLocal8Bit(std::strerror(C.Errno)))) << Message.toStdString();
    }
}

TEST(RtlSysError, UnknownNumbersAndOtherTextsKeepTheirWords)
{
    EXPECT_EQ(SysErrorMessage(ENOSPC), QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei"));
    EXPECT_EQ(SysErrorText(QString::fromLocal8Bit(std::strerror(EACCES))), QStringLiteral("Zugriff verweigert"));
    // A number without a German text stays in the message, followed by the C library's own words
    // in brackets.
    EXPECT_EQ(SysErrorMessage(4242), QStringLiteral("Systemfehler 4242 (%1)").arg(QString::fromLocal8Bit(std::strerror(4242))));
    EXPECT_EQ(SysErrorText(QStringLiteral("Gerät nicht geöffnet")), QStringLiteral("Gerät nicht geöffnet"));
    EXPECT_EQ(SysErrorText(QString()), QString());
}
