// Key generation and signing for published updates. The editor's build takes the public key;
// the secret key stays with whoever publishes.

#include "errors.h"
#include "signature.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int usage()
{
    std::fputs(
        "usage:\n"
        "  sign-update keygen SECRET_KEY_FILE\n"
        "      makes a key pair; the secret key goes to the new file (hex, owner only),\n"
        "      the public key is printed for -DPELMORA_UPDATE_PUBLIC_KEY=...\n"
        "  sign-update public-key SECRET_KEY_FILE\n"
        "      prints the public key of a secret key\n"
        "  sign-update sign SECRET_KEY_FILE FILE VERSION [SIGNATURE_FILE]\n"
        "      writes the signature file of FILE published as VERSION (e.g. 1.5) to\n"
        "      SIGNATURE_FILE (default FILE.sig)\n"
        "  sign-update verify PUBLIC_KEY_HEX FILE VERSION [SIGNATURE_FILE]\n"
        "      checks that the signature file vouches for FILE as VERSION; exit status 0\n"
        "      when it does\n",
        stderr);
    // Status 2 marks a wrong command line; failed operations and invalid signatures end with 1.
    return 2;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EError(QStringLiteral("Can not read \"%1\": %2").arg(path, file.errorString()));
    return file.readAll();
}

// With `secret` set, NewOnly makes the open fail if the file exists, so a key is not overwritten
// even if it appeared after the check in run().
void writeFile(const QString &path, const QByteArray &bytes, bool secret)
{
    QFile file(path);
    const QIODevice::OpenMode mode =
        secret ? QIODevice::WriteOnly | QIODevice::NewOnly : QIODevice::WriteOnly;
    if (!file.open(mode))
        throw EError(QStringLiteral("Can not write \"%1\": %2").arg(path, file.errorString()));
    // Comes before the write, so that the key's bytes are not put in the file first and its
    // permissions narrowed afterwards.
    if (secret)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QFile buffers writes, so a full disk may show up only at the flush.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EError(QStringLiteral("Can not write \"%1\": %2").arg(path, file.errorString()));
}

// Undoes what keygen wrote: trimmed() drops the final newline and fromHex() turns two digits into
// one byte. fromHex() skips characters that are not hex digits instead of failing, so the length
// check is what rejects a wrong file.
QByteArray readSecretKey(const QString &path)
{
    QByteArray key = QByteArray::fromHex(readFile(path).trimmed());
    if (key.size() != SecretKeyBytes)
        throw EError(QStringLiteral("\"%1\" holds no secret key").arg(path));
    return key;
}

// Hashes straight from the open file, so a large program is not loaded into memory whole.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw EError(QStringLiteral("Can not read \"%1\": %2").arg(path, file.errorString()));
    return hash.result();
}

void print(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputs("\n", stdout);
}

// The program's own name is args[0], so "keygen FILE" gives size 3 and "sign" with its three
// required arguments size 5, or 6 with SIGNATURE_FILE. A known command with a wrong count matches
// no branch and ends in usage().
int run(const QStringList &args)
{
    if (args.size() < 2)
        return usage();
    const QString &command = args.at(1);
    if (command == QLatin1String("keygen") && args.size() == 3) {
        if (QFileInfo::exists(args.at(2)))
            throw EError(QStringLiteral("\"%1\" exists already; not overwritten").arg(args.at(2)));
        const SigningKeys keys = generateSigningKeys();
        writeFile(args.at(2), keys.secretKey.toHex() + '\n', true);
        print(keys.publicKey.toHex());
        return 0;
    }
    if (command == QLatin1String("public-key") && args.size() == 3) {
        print(publicKeyOfSecretKey(readSecretKey(args.at(2))).toHex());
        return 0;
    }
    if (command == QLatin1String("sign") && (args.size() == 5 || args.size() == 6)) {
        const QByteArray key = readSecretKey(args.at(2));
        const QByteArray sha256 = sha256Of(args.at(3));
        const QByteArray version = args.at(4).toLatin1();
        const QString out = args.size() == 6 ? args.at(5) : args.at(3) + QStringLiteral(".sig");
        const QByteArray signature = makeUpdateSignatureFile(version, sha256, key);
        // Checked with the public key derived from the same secret key before anything is written,
        // so a failure leaves an earlier signature file as it was.
        if (verifiedUpdateVersion(signature, sha256, publicKeyOfSecretKey(key)) != version)
            throw EError(QStringLiteral("The fresh signature does not verify"));
        writeFile(out, signature, false);
        print(out.toLocal8Bit());
        return 0;
    }
    if (command == QLatin1String("verify") && (args.size() == 5 || args.size() == 6)) {
        const QByteArray key = publicKeyFromHex(args.at(2));
        if (key.isEmpty())
            throw EError(QStringLiteral("The public key must be 64 hexadecimal digits"));
        const QString sig = args.size() == 6 ? args.at(5) : args.at(3) + QStringLiteral(".sig");
        const QByteArray version = verifiedUpdateVersion(readFile(sig), sha256Of(args.at(3)), key);
        // An empty result counts as invalid by itself; otherwise an empty VERSION argument would
        // equal it and print "valid".
        const bool valid = !version.isEmpty() && version == args.at(4).toLatin1();
        print(valid ? "valid" : "INVALID");
        return valid ? 0 : 1;
    }
    return usage();
}

} // namespace

// Errors thrown in run() end here with status 1, the same as an invalid signature; "INVALID" on
// stdout or a message on stderr tells them apart.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const EError &e) {
        std::fprintf(stderr, "sign-update: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
