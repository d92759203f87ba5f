// The signature file "WLX.exe.sig" as an update server might send it: any bytes are read
// safely, and a file passes only when it is the one file the key's owner made for that program
// and version (blanks around its lines and CR LF line ends aside). A file that passes for one
// program never passes for another.

#include "fuzzsupport.h"
#include "signature.h"

#include <QCryptographicHash>
#include <QList>

#include <sodium.h>

namespace {

struct Keys {
    QByteArray publicKey;
    QByteArray secretKey;
};

// A fixed pair, so the seeds in the tree stay valid: made from these 32 bytes.
const Keys &keys()
{
    static const Keys pair = [] {
        Keys k;
        k.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        k.secretKey.resize(crypto_sign_SECRETKEYBYTES);
        const QByteArray seed = QByteArrayLiteral("pelmora fuzz signature file seed");
        static_assert(sizeof("pelmora fuzz signature file seed") - 1 == crypto_sign_SEEDBYTES);
        if (sodium_init() < 0 ||
            crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(k.publicKey.data()),
                                     reinterpret_cast<unsigned char *>(k.secretKey.data()),
                                     reinterpret_cast<const unsigned char *>(seed.data())) != 0)
            std::abort();
        return k;
    }();
    return pair;
}

// The program the seeds vouch for.
QByteArray programSha256()
{
    return QCryptographicHash::hash("WLX.exe as published", QCryptographicHash::Sha256);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file = fuzzsupport::bytesOf(data, size);
    const QByteArray sha256 = programSha256();
    const QByteArray version = verifiedUpdateVersion(file, sha256, keys().publicKey);
    if (version.isEmpty())
        return 0;
    FUZZ_REQUIRE(isUpdateVersion(version));
    // Exactly the file the owner of the key makes, but for blanks and letter case.
    const QByteArray made = makeUpdateSignatureFile(version, sha256, keys().secretKey);
    const QList<QByteArray> lines = file.trimmed().split('\n');
    FUZZ_REQUIRE(lines.size() == 2);
    FUZZ_REQUIRE(lines[0].trimmed() == version);
    FUZZ_REQUIRE(lines[1].trimmed().toLower() == made.split('\n').at(1));
    // Not for another program, nor under another key.
    const QByteArray other =
        QCryptographicHash::hash("another program", QCryptographicHash::Sha256);
    FUZZ_REQUIRE(verifiedUpdateVersion(file, other, keys().publicKey).isEmpty());
    FUZZ_REQUIRE(verifiedUpdateVersion(file, sha256, QByteArray(32, '\x01')).isEmpty());
    return 0;
}
