// The local-socket receiver of the running instance.
#include "Platform/SingleInstance.h"
#include "support/TestHelpers.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {
// Gives each test a temporary root of its own, so the socket files, which lie below its run
// folder, cannot meet those of another test or of a running program.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("FOTAVEX_ROOT", Root.path().toUtf8()); }
    void TearDown() override { qunsetenv("FOTAVEX_ROOT"); }
    QTemporaryDir Root;
};

// Runs the event loop of the calling thread until the condition holds, for five seconds at most.
// It does not report a timeout, so callers check the result themselves.
void Pump(const std::function<bool()>& ADone)
{
    QElapsedTimer t;
    t.start();
    while (!ADone() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
}

TEST_F(SingleInstanceTest, MessagesArriveInOrderOnTheOwnersThread)
{
    Platform::SingleInstance receiver(QStringLiteral("TCOPYDATAWnd_T"), QStringLiteral("Titel"));
    EXPECT_TRUE(Platform::SingleInstance::SocketPath(QStringLiteral("TCOPYDATAWnd_T")).startsWith(Root.path() + "/run/"));
    ASSERT_TRUE(receiver.Listen());
    QList<QPair<quint32, QByteArray>> got;
    // The connection names no context object, so the lambda runs in whichever thread emits the
    // signal. That makes the thread check meaningful and lets the list be filled without a lock.
    QObject::connect(&receiver, &Platform::SingleInstance::MessageReceived, [&](quint32 k, const QByteArray& d) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        got << qMakePair(k, d);
    });
    // Answers come from the receiver's own thread, though this thread is busy here.
    EXPECT_EQ(Platform::SingleInstance::Send(QStringLiteral("TCOPYDATAWnd_T"), 2, "\"a\";\"b c\""), 1);
    // An empty message is valid too. Both calls return 1 before this thread has handled any event,
    // so the answer does not wait for the MessageReceived handler.
    EXPECT_EQ(Platform::SingleInstance::Send(QStringLiteral("TCOPYDATAWnd_T"), 1, QByteArray()), 1);
    QString title;
    EXPECT_TRUE(Platform::SingleInstance::Query(QStringLiteral("TCOPYDATAWnd_T"), &title));
    EXPECT_EQ(title, QStringLiteral("Titel"));
    Pump([&] { return got.size() == 2; });
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].first, 2u);
    EXPECT_EQ(got[0].second, QByteArray("\"a\";\"b c\""));
    EXPECT_EQ(got[1].first, 1u);
    // Nobody listens under this name, which gives -1 instead of 1.
    EXPECT_EQ(Platform::SingleInstance::Send(QStringLiteral("TCOPYDATAWnd_Anders"), 1, QByteArray()), -1);
}

TEST_F(SingleInstanceTest, HostileFramesAreDropped)
{
    Platform::SingleInstance receiver(QStringLiteral("TCOPYDATAWnd_H"), QStringLiteral("Titel"));
    ASSERT_TRUE(receiver.Listen());
    int received = 0;
    QObject::connect(&receiver, &Platform::SingleInstance::MessageReceived, [&](quint32, const QByteArray&) { ++received; });
    const QString path = Platform::SingleInstance::SocketPath(QStringLiteral("TCOPYDATAWnd_H"));
    // Writes bytes past Send and returns the receiver's answer. An empty result means that no
    // answer came, while a failed connection returns a text, so it cannot pass for a dropped
    // frame.
    auto sendRaw = [&](const QByteArray& ABytes) {
        QLocalSocket s;
        s.connectToServer(path);
        if (!s.waitForConnected(2000))
            return QByteArray("no connection");
        s.write(ABytes);
        s.waitForBytesWritten(2000);
        s.waitForReadyRead(1000);
        return s.readAll();
    };
    // A frame starts with twelve bytes: four of magic, then the message number at offset 4 and the
    // payload length at offset 8, both little-endian 32-bit values.
    char head[12] = {'F', 'X', 'S', 'I'};
    qToLittleEndian<quint32>(2, head + 4);
    qToLittleEndian<quint32>(0x7FFFFFFF, head + 8);   // a length far beyond the limit
    EXPECT_EQ(sendRaw(QByteArray(head, 12) + "abc"), QByteArray());
    // Message 2 with a length of 1 and the payload "z" is consistent, so only the magic can be the
    // reason for dropping it. The size 13 is given because the zero bytes would end the string
    // early.
    EXPECT_EQ(sendRaw(QByteArray("XXXX\x02\0\0\0\x01\0\0\0z", 13)), QByteArray());   // wrong magic
    // Magic and message number remain from above. 100 bytes are announced but only the four of
    // "kurz" follow.
    qToLittleEndian<quint32>(100, head + 8);
    EXPECT_EQ(sendRaw(QByteArray(head, 12) + "kurz"), QByteArray());   // fewer bytes than announced
    // The condition never holds, so this waits the full five seconds and gives a wrongly accepted
    // frame time to be delivered and counted.
    Pump([] { return false; });
    EXPECT_EQ(received, 0);
    // The receiver still serves honest starts afterwards.
    EXPECT_EQ(Platform::SingleInstance::Send(QStringLiteral("TCOPYDATAWnd_H"), 1, QByteArray()), 1);
    // One byte above the limit is refused with -1, although the receiver is listening and has just
    // answered.
    EXPECT_EQ(Platform::SingleInstance::Send(QStringLiteral("TCOPYDATAWnd_H"), 2,
                                             QByteArray(Platform::SingleInstance::MaxMessageSize + 1, 'x')),
              -1);
}

TEST_F(SingleInstanceTest, StaleSocketOfACrashedInstanceIsReplaced)
{
    {
        // The block ends the first instance, destroying its receiver before the stale file is
        // made.
        Platform::SingleInstance first(QStringLiteral("TCOPYDATAWnd_S"), QStringLiteral("eins"));
        ASSERT_TRUE(first.Listen());
    }
    // A socket file without a listener, as a crash leaves it.
    const QByteArray path = QFile::encodeName(Platform::SingleInstance::SocketPath(QStringLiteral("TCOPYDATAWnd_S")));
    // bind creates the socket file and close leaves it in place. As listen is never called,
    // connecting to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    // The structure was zeroed above, so the copied path ends with a zero byte.
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    // bind fails if the path already exists, so this also shows that the first instance removed
    // its socket file when it was destroyed.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(path)));
    Platform::SingleInstance second(QStringLiteral("TCOPYDATAWnd_S"), QStringLiteral("zwei"));
    // The name is locked before listening, and the lock is still held when the third instance
    // tries for it below.
    ASSERT_TRUE(second.LockName(1000));
    ASSERT_TRUE(second.Listen());
    QString title;
    EXPECT_TRUE(Platform::SingleInstance::Query(QStringLiteral("TCOPYDATAWnd_S"), &title));
    // The title tells which instance answered: "zwei" can only come from the second one.
    EXPECT_EQ(title, QStringLiteral("zwei"));
    // While the name is locked nobody else can take it.
    Platform::SingleInstance third(QStringLiteral("TCOPYDATAWnd_S"), QStringLiteral("drei"));
    EXPECT_FALSE(third.LockName(300));
    // The second instance goes on listening. Only the lock is given up, and that is enough for the
    // third to get it.
    second.UnlockName();
    EXPECT_TRUE(third.LockName(1000));
}
