#pragma once
// Verifies a downloaded file against its detached signature with a public
// key (PEM: RSA, EC with SHA-256, or Ed25519). No key is built in: the key
// file is named by a setting.
#include <QString>

namespace Platform {
// The detached signature of AFile: AFile + ".sig" (raw signature bytes as
// "openssl dgst -sha256 -sign key.pem -out file.sig file" writes them).
QString SignatureFileOf(const QString& AFile);
// True when ASignatureFile is a valid signature of AFile by the key in
// APublicKeyFile; otherwise false with the reason in AError (English).
bool VerifyDetachedSignature(const QString& AFile, const QString& ASignatureFile,
                             const QString& APublicKeyFile, QString* AError = nullptr);
}
