#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 detached signatures (libsodium), and the signature file of a published program.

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

// A published program's signature file ("WLX.exe.sig") says which version the program is and
// vouches for it: two lines, the version ("1.5", digits with at most one point) and the
// signature in 128 hexadecimal digits, over the text
//   "WLX-Korvex\n" + version + "\n" + SHA-256 of the program in 64 lowercase hexadecimal digits.
// Binding the version means an older signed program can never pass for a newer one.
inline constexpr int MaxUpdateSignatureFileBytes = 512;

// Whether the text is a version a signature file may name.
bool isUpdateVersion(const QByteArray &version);
// The message a signature file signs.
QByteArray updateSignedMessage(const QByteArray &version, const QByteArray &sha256);
// The signature file for a program with this SHA-256 (raw 32 bytes) and version.
QByteArray makeUpdateSignatureFile(const QByteArray &version, const QByteArray &sha256,
                                   const QByteArray &secretKey);
// The version a signature file vouches for when its signature over that version and this
// SHA-256 is valid for the key; empty otherwise (also for a file that is no signature file).
QByteArray verifiedUpdateVersion(const QByteArray &signatureFile, const QByteArray &sha256,
                                 const QByteArray &publicKey);
