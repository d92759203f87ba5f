#include "signature.h"

#include "errors.h"

#include <sodium.h>

#include <mutex>

namespace {

void initSodiumOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw EError(QStringLiteral("Can not start the signature library"));
    });
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

static_assert(SignatureBytes == crypto_sign_BYTES);
static_assert(PublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(SecretKeyBytes == crypto_sign_SECRETKEYBYTES);

QByteArray publicKeyFromHex(const QString &hex)
{
    const QString text = hex.trimmed();
    if (text.size() != 2 * PublicKeyBytes)
        return {};
    for (QChar c : text) {
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return {};
    }
    return QByteArray::fromHex(text.toLatin1());
}

bool verifyDetachedSignature(const QByteArray &message, const QByteArray &signature,
                             const QByteArray &publicKey)
{
    initSodiumOnce();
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
