/*
 * Makes and checks Ed25519 signatures with libsodium, and builds and reads the signature file of a
 * published program on top of them. Signing and checking both take their text from
 * updateSignedMessage, so a change there makes signatures already issued fail. Malformed input to
 * the checking side gives false or an empty result, while the signing side throws EError.
 * Functions that call libsodium run initSodiumOnce first, so callers need no set-up of their own.
 */
#include "signature.h"

#include "errors.h"

#include <sodium.h>

#include <QList>

#include <mutex>

namespace {

void initSodiumOnce()
{
    static std::once_flag once;
    // A throw leaves the flag unset, so the next call tries again. sodium_init returns 1 when the
    // library is already running, hence the test for a negative result.
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw EError(QStringLiteral("Can not start the signature library"));
    });
}

bool isHexText(const QByteArray &text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

// libsodium gets bare pointers and relies on these sizes, so the build stops if the header's
// numbers ever differ from the library's.
static_assert(SignatureBytes == crypto_sign_BYTES);
static_assert(PublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(SecretKeyBytes == crypto_sign_SECRETKEYBYTES);

QByteArray publicKeyFromHex(const QString &hex)
{
    const QString text = hex.trimmed();
    // A character outside Latin-1 turns into "?", which is no hexadecimal digit either.
    const QByteArray latin = text.toLatin1();
    // The digits are checked first because QByteArray::fromHex skips characters that are not
    // hexadecimal instead of failing.
    if (latin.size() != 2 * qsizetype{PublicKeyBytes} || !isHexText(latin))
        return {};
    return QByteArray::fromHex(latin);
}

bool verifyDetachedSignature(const QByteArray &message, const QByteArray &signature,
                             const QByteArray &publicKey)
{
    initSodiumOnce();
    // The call below is not told these two lengths; a shorter array would be read past its end.
    if (signature.size() != SignatureBytes || publicKey.size() != PublicKeyBytes)
        return false;
    return crypto_sign_verify_detached(bytes(signature), bytes(message),
                                       static_cast<unsigned long long>(message.size()),
                                       bytes(publicKey)) == 0;
}

SigningKeys generateSigningKeys()
{
    initSodiumOnce();
    SigningKeys keys;
    keys.publicKey.resize(PublicKeyBytes);
    keys.secretKey.resize(SecretKeyBytes);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char *>(keys.secretKey.data()));
    return keys;
}

QByteArray publicKeyOfSecretKey(const QByteArray &secretKey)
{
    initSodiumOnce();
    if (secretKey.size() != SecretKeyBytes)
        return {};
    QByteArray publicKey(PublicKeyBytes, '\0');
    // A libsodium secret key is the 32-byte seed followed by the 32-byte public key; this copies
    // the second half.
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char *>(publicKey.data()),
                                 bytes(secretKey));
    return publicKey;
}

QByteArray signDetached(const QByteArray &message, const QByteArray &secretKey)
{
    initSodiumOnce();
    if (secretKey.size() != SecretKeyBytes)
        throw EError(QStringLiteral("The secret key must be %1 bytes").arg(SecretKeyBytes));
    QByteArray signature(SignatureBytes, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         bytes(message), static_cast<unsigned long long>(message.size()),
                         bytes(secretKey));
    return signature;
}

bool isUpdateVersion(const QByteArray &version)
{
    // The versions are compared as numbers; these are the texts that read as one exactly.
    const QList<QByteArray> parts = version.split('.');
    // "15" splits into one part, "1.5" into two and "1.5.2" into three, which is refused. "1." and
    // an empty text pass here but leave an empty part, refused below.
    if (parts.size() > 2 || version.size() > 20)
        return false;
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            return false;
        for (char c : part) {
            if (c < '0' || c > '9')
                return false;
        }
    }
    return true;
}

QByteArray updateSignedMessage(const QByteArray &version, const QByteArray &sha256)
{
    // The version is not checked here; both callers do that first, so it cannot bring a line break
    // of its own into the message.
    return "WLX-Korvex\n" + version + '\n' + sha256.toHex();
}

QByteArray makeUpdateSignatureFile(const QByteArray &version, const QByteArray &sha256,
                                   const QByteArray &secretKey)
{
    if (!isUpdateVersion(version))
        throw EError(QStringLiteral("\"%1\" is no version number (digits, at most one point)")
                         .arg(QString::fromLatin1(version)));
    return version + '\n' + signDetached(updateSignedMessage(version, sha256), secretKey).toHex() +
           '\n';
}

QByteArray verifiedUpdateVersion(const QByteArray &signatureFile, const QByteArray &sha256,
                                 const QByteArray &publicKey)
{
    if (signatureFile.size() > MaxUpdateSignatureFileBytes)
        return {};
    // Surrounding blanks and CR LF line ends (a text-mode upload) do not matter.
    const QList<QByteArray> lines = signatureFile.trimmed().split('\n');
    // The trim has already removed the final line break, which would otherwise count as a third,
    // empty line.
    if (lines.size() != 2)
        return {};
    QByteArray version = lines.at(0).trimmed();
    const QByteArray hex = lines.at(1).trimmed();
    if (!isUpdateVersion(version) || hex.size() != 2 * qsizetype{SignatureBytes} || !isHexText(hex))
        return {};
    if (!verifyDetachedSignature(updateSignedMessage(version, sha256), QByteArray::fromHex(hex),
                                 publicKey))
        return {};
    return version;
}
