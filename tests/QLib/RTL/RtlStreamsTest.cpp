// The file stream under the object streams, which write in pieces of a few
// bytes to 4 KiB: the pieces gather into few system calls (each costs most
// on the slow disks), and a write that fails is never forgotten.
#include "QLib/RTL/RtlStreams.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <dlfcn.h>
#include <unistd.h>

namespace {
std::atomic<int> GWatchedFd{-1};
std::atomic<int> GWrites{0};
}

// Counts the writes on the stream's file; every other write goes on as it was.
extern "C" ssize_t write(int AFd, const void* ABuffer, size_t ACount)
{
    using TWrite = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<TWrite>(::dlsym(RTLD_NEXT, "write"));
    if (AFd == GWatchedFd)
        ++GWrites;
    return real(AFd, ABuffer, ACount);
}

TEST(RtlFileStream, SmallPiecesGatherIntoFewWrites)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("data.bin"));
    QByteArray all;
    {
        TFileStream f(name, fmCreate);
        GWatchedFd = f.File().handle();
        GWrites = 0;
        // 2 MiB as the object writer hands it over, then a large block.
        const QByteArray piece(4096, 'x');
        for (int i = 0; i < 512; ++i) {
            QByteArray p = piece;
            p[0] = char(i);
            f.WriteBuffer(p.constData(), p.size());
            all += p;
            // positions asked in between move nothing
            EXPECT_EQ(f.Position(), all.size());
        }
        const QByteArray large(300000, 'y');
        f.WriteBuffer(large.constData(), large.size());
        all += large;
        EXPECT_TRUE(f.Flush());
        EXPECT_GT(GWrites, 0);
        EXPECT_LE(GWrites, 40) << "write calls for " << all.size() << " bytes";
        // read back through the same stream after a seek
        f.SetPosition(4096);
        char c = 0;
        f.ReadBuffer(&c, 1);
        EXPECT_EQ(c, char(1));
        GWatchedFd = -1;
    }
    QFile back(name);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_TRUE(back.readAll() == all);
}

TEST(RtlFileStream, AFailedWriteIsNeverForgotten)
{
    // Every write to /dev/full fails with ENOSPC, as on a full disk.
    for (const int size : {7, 4096, 70000}) {
        SCOPED_TRACE(size);
        TFileStream f(QStringLiteral("/dev/full"), fmOpenWrite);
        const QByteArray bytes(size, 'z');
        bool raised = false;
        try {
            for (int i = 0; i < 40; ++i)
                f.WriteBuffer(bytes.constData(), bytes.size());
        } catch (const EWriteError&) {
            raised = true;
        }
        // Once the bytes were due, the failure shows: at a write, at the
        // write-out, at the flush to the disk, and at every later write.
        EXPECT_TRUE(raised || size * 40 < 64 * 1024);
        EXPECT_FALSE(f.WriteOut());
        EXPECT_FALSE(f.Flush());
        EXPECT_THROW(f.WriteBuffer("a", 1), EWriteError);
        EXPECT_THROW(f.SetSize(0), EWriteError);
    }
}

TEST(RtlFileStream, AWriteToAStreamOpenedForReadingFailsAtOnce)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("data.bin"));
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abcdef");
    }
    TFileStream f(name, fmOpenRead);
    EXPECT_EQ(f.Write("xy", 2), 0);
    EXPECT_THROW(f.WriteBuffer("xy", 2), EWriteError);
    // the stream reads on as before, and the file is as it was
    char buf[6] = {};
    EXPECT_EQ(f.Read(buf, 6), 6);
    EXPECT_EQ(QByteArray(buf, 6), QByteArray("abcdef"));
    EXPECT_TRUE(f.WriteOut());
    EXPECT_EQ(f.Size(), 6);
}
