#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 detached signatures (libsodium) over the bytes of a published program.

inline constexpr int SignatureBytes = 64;
inline constexpr int PublicKeyBytes = 32;
inline constexpr int SecretKeyBytes = 64;

// The key as 64 hexadecimal digits; empty when the text is no such key.
QByteArray publicKeyFromHex(const QString &hex);

// True only when the signature is exactly 64 bytes, the key is a valid public key and the
// signature was made over exactly these bytes with its secret key.
bool verifyDetachedSignature(const QByteArray &message, const QByteArray &signature,
                             const QByteArray &publicKey);

// Publishing side.
struct SigningKeys {
    QByteArray publicKey;
    QByteArray secretKey;
};
SigningKeys generateSigningKeys();
// The public key belonging to a secret key; empty for a secret key of the wrong length.
QByteArray publicKeyOfSecretKey(const QByteArray &secretKey);
QByteArray signDetached(const QByteArray &message, const QByteArray &secretKey);
