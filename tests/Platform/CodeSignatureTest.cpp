// Detached signatures checked against a public key file.
#include "Platform/CodeSignature.h"
#include "support/TestHelpers.h"
#include <QFile>
#include <gtest/gtest.h>

TEST(CodeSignature, KeyKindsAndForgeries)
{
    FX_REQUIRE_TOOL("openssl");
    QTemporaryDir dir;
    const QString data = dir.path() + "/setup.bin";
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3 * 1024 * 1024, 'z'));   // more than one read block
    f.close();
    // Raw picks the signing command: Ed25519 signs the message itself, so it goes through pkeyutl
    // with -rawin, while RSA and EC sign a SHA-256 digest made by dgst.
    const struct { const char* Kind; QStringList Gen; bool Raw; } kinds[] = {
        {"rsa", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}, false},
        {"ec", {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"}, false},
        {"ed25519", {"genpkey", "-algorithm", "ED25519"}, true},
    };
    for (const auto& k : kinds) {
        const QString priv = dir.path() + "/" + k.Kind + ".pem";
        const QString pub = dir.path() + "/" + k.Kind + ".pub";
        const QString sig = dir.path() + "/" + k.Kind + ".sig";
        // ASSERT, not EXPECT: every later step of the round reads the files written here.
        ASSERT_EQ(FxTest::RunTool("openssl", k.Gen + QStringList{"-out", priv}), 0);
        ASSERT_EQ(FxTest::RunTool("openssl", {"pkey", "-in", priv, "-pubout", "-out", pub}), 0);
        if (k.Raw)
            ASSERT_EQ(FxTest::RunTool("openssl", {"pkeyutl", "-sign", "-rawin", "-inkey", priv, "-in", data, "-out", sig}), 0);
        else
            ASSERT_EQ(FxTest::RunTool("openssl", {"dgst", "-sha256", "-sign", priv, "-out", sig, data}), 0);
        QString why;
        // The untouched set has to pass first. Each refusal below changes one argument or one bit
        // of it, so a failure points to that change.
        EXPECT_TRUE(Platform::VerifyDetachedSignature(data, sig, pub, &why)) << k.Kind << " " << why.toStdString();
        EXPECT_FALSE(Platform::VerifyDetachedSignature(data, sig, priv + ".fehlt", &why)) << k.Kind;
        EXPECT_FALSE(Platform::VerifyDetachedSignature(data, sig, QString(), &why)) << k.Kind;
        EXPECT_FALSE(Platform::VerifyDetachedSignature(data, sig + ".fehlt", pub, &why)) << k.Kind;
        // The private key file holds no public key block: refused, not guessed.
        EXPECT_FALSE(Platform::VerifyDetachedSignature(data, sig, priv, &why)) << k.Kind;
        QFile s(sig);
        ASSERT_TRUE(s.open(QIODevice::ReadWrite));
        QByteArray bytes = s.readAll();
        // Flips the lowest bit of the middle byte and keeps the length. A 2048-bit RSA signature
        // has 256 bytes, so byte 128 changes.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
        // readAll left the position at the end; without the seek the changed copy would be
        // appended behind the intact signature. This step comes last because it spoils the file
        // for the checks above.
        s.seek(0);
        s.write(bytes);
        s.close();
        EXPECT_FALSE(Platform::VerifyDetachedSignature(data, sig, pub, &why)) << k.Kind;
    }
}
