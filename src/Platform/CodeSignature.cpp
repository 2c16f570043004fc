/*
 * Checks a file against a detached signature with OpenSSL. The public key is read first, then the
 * signature, then the data, and each failed step returns through Fail, which hands the reason to
 * the caller. The kind of key decides whether the data is verified in one piece or in blocks; both
 * ways end in one result code.
 */
#include "Platform/CodeSignature.h"
#include <QFile>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <memory>

namespace Platform {
namespace {
// The size is tested before readAll, so a wrongly named large file is refused and not loaded into
// memory.
constexpr qint64 MaxSignatureSize = 64 * 1024;
constexpr qint64 MaxKeySize = 64 * 1024;

bool Fail(QString* AError, const QString& AText)
{
    if (AError)
        *AError = AText;
    // OpenSSL queues its errors per thread. The queue is emptied on failure and on success, so
    // that other users of the library in this thread don't take these errors for their own.
    ERR_clear_error();
    return false;
}

struct KeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
struct BioFree { void operator()(BIO* p) const { BIO_free(p); } };
struct CtxFree { void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); } };
}

QString SignatureFileOf(const QString& AFile)
{
    return AFile + QStringLiteral(".sig");
}

bool VerifyDetachedSignature(const QString& AFile, const QString& ASignatureFile,
                             const QString& APublicKeyFile, QString* AError)
{
    if (APublicKeyFile.isEmpty())
        return Fail(AError, QStringLiteral("no public key is set"));
    QFile keyFile(APublicKeyFile);
    if (!keyFile.open(QIODevice::ReadOnly) || keyFile.size() > MaxKeySize)
        return Fail(AError, QStringLiteral("cannot read the public key %1").arg(APublicKeyFile));
    const QByteArray pem = keyFile.readAll();
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A failed BIO gives no key either, so this one test covers both.
    if (!key)
        return Fail(AError, QStringLiteral("%1 holds no public key").arg(APublicKeyFile));

    QFile sigFile(ASignatureFile);
    if (!sigFile.open(QIODevice::ReadOnly) || sigFile.size() > MaxSignatureSize)
        return Fail(AError, QStringLiteral("no signature %1").arg(ASignatureFile));
    const QByteArray sig = sigFile.readAll();
    if (sig.isEmpty())
        return Fail(AError, QStringLiteral("empty signature %1").arg(ASignatureFile));

    QFile data(AFile);
    if (!data.open(QIODevice::ReadOnly))
        return Fail(AError, QStringLiteral("cannot read %1").arg(AFile));

    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx)
        return Fail(AError, QStringLiteral("out of memory"));
    const int type = EVP_PKEY_get_base_id(key.get());
    int ok = 0;
    if (type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448) {
        // These sign the message itself, in one pass.
        const QByteArray all = data.readAll();
        // No digest is named, because these schemes hash internally and OpenSSL refuses one given
        // here.
        if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
            return Fail(AError, QStringLiteral("cannot use the public key"));
        ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                              size_t(sig.size()), reinterpret_cast<const unsigned char*>(all.constData()),
                              size_t(all.size()));
    } else {
        if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
            return Fail(AError, QStringLiteral("cannot use the public key"));
        // Blocks of 1 MiB keep the memory needed independent of the file's size: a file of 2.5 MiB
        // takes three updates, and the fourth read returns 0 and ends the loop.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = data.read(block.data(), block.size());
            if (n < 0)
                return Fail(AError, QStringLiteral("cannot read %1").arg(AFile));
            if (n == 0)
                break;
            if (EVP_DigestVerifyUpdate(ctx.get(), block.constData(), size_t(n)) != 1)
                return Fail(AError, QStringLiteral("cannot hash %1").arg(AFile));
        }
        ok = EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                                   size_t(sig.size()));
    }
    // OpenSSL answers 1 for a match, 0 for a mismatch and may answer a negative value for other
    // errors, so a test for "not zero" would accept an error as a match.
    if (ok != 1)
        return Fail(AError, QStringLiteral("the signature of %1 does not match").arg(AFile));
    ERR_clear_error();
    return true;
}
}
