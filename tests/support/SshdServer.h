#pragma once
// For the tests against a private OpenSSH server: starting it in a fixture
// and the contents they send through it.
#include "QLib/QLib4/Tools/SshdFixture.h"
#include <QByteArray>
#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <cstdint>
#include <memory>

namespace FxTest {
// Contents that no transfer gets right by chance: xorshift bytes, the same
// for the same seed.
inline QByteArray NoiseBytes(int64_t ASize, uint32_t ASeed)
{
    QByteArray b(qsizetype(ASize), Qt::Uninitialized);
    uint32_t x = ASeed * 2654435761u + 1;
    for (qsizetype i = 0; i < b.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

// Compared in place of the bytes, so that a failure does not print megabytes.
inline QByteArray Sha256(const QByteArray& AData)
{
    return QCryptographicHash::hash(AData, QCryptographicHash::Sha256).toHex();
}
}

// Starts a private sshd into SERVER (a std::unique_ptr<FxSshd::TServer>),
// with the FxSshd::TOptions given after it if any. For a fixture's SetUp: it
// skips the test where no server can run here and fails it where the server
// does not start, returning from SetUp in both cases.
#define FX_START_SSHD(SERVER, ...)                                  \
    do {                                                            \
        const QString fxWhy = FxSshd::Unavailable();                \
        if (!fxWhy.isEmpty())                                       \
            GTEST_SKIP() << fxWhy.toStdString();                    \
        SERVER = std::make_unique<FxSshd::TServer>();               \
        const QString fxErr = SERVER->Start(__VA_ARGS__);           \
        ASSERT_TRUE(fxErr.isEmpty()) << fxErr.toStdString();        \
    } while (0)
