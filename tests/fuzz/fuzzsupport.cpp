/*
 * Turns raw bytes into Qt strings, renders them for messages, and reads encoded files in a direct
 * way that a target can compare another reader with. The conversions keep no state and return
 * values of their own. A condition that does not hold in FUZZ_REQUIRE ends in the function that
 * prints its text and place and then aborts.
 */
#include "fuzzsupport.h"

#include "cp1250.h"

#include <QStringDecoder>

#include <cstdio>
#include <cstdlib>

// Undefined behaviour stops the run (the build recovers from none); where it happened is worth
// the stack, also when a target is run by hand.
extern "C" {

// The name is the sanitizer's own hook.
const char *__ubsan_default_options() // NOLINT(bugprone-reserved-identifier)
{
    return "print_stacktrace=1";
}

} // extern "C"

namespace fuzzsupport {

void fail(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "==fuzz== broken: %s (%s:%d)\n", condition, file, line);
    // abort() need not flush stdio streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

QString utf16Of(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() / 2 + 1);
    // The casts to uchar keep a byte such as 0xE8 from being sign-extended into the other half
    // where char is signed. Bytes 61 00 62 give U+0061, and the 62 left over becomes U+0062.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    if (bytes.size() % 2 != 0)
        text += QChar(char16_t(uchar(bytes.back())));
    return text;
}

QByteArray printable(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        const auto u = uchar(c);
        // A backslash is escaped too, so a literal one cannot be mistaken for the start of an
        // escape.
        if (u >= 0x20 && u < 0x7F && c != '\\')
            out += c;
        else
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return out;
}

QByteArray printable(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\')
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return out;
}

std::pair<QString, bool> plainlyRead(const QByteArray &file, Encoding encoding)
{
    switch (encoding) {
        case Encoding::Windows1250:
            return {decodeWindows1250(file), true};
        case Encoding::Utf8:
        case Encoding::Utf8Bom: {
            const QByteArrayView payload =
                encoding == Encoding::Utf8Bom && file.startsWith("\xEF\xBB\xBF")
                    ? QByteArrayView(file).sliced(3)
                    : QByteArrayView(file);
            // At most one mark is cut off above; ConvertInitialBom keeps the decoder from
            // swallowing another, which stays as U+FEFF. Stateless makes a sequence cut off at the
            // end come out as U+FFFD instead of being held for a next call.
            QStringDecoder decoder(
                QStringConverter::Utf8,
                QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            return {decoder.decode(payload), payload.isValidUtf8()};
        }
        case Encoding::Utf16LE:
        case Encoding::Utf16BE:
            break;
    }
    const bool big = encoding == Encoding::Utf16BE;
    const QByteArrayView payload =
        file.startsWith(big ? "\xFE\xFF" : "\xFF\xFE") ? QByteArrayView(file).sliced(2) : file;
    QString text;
    for (qsizetype i = 0; i + 1 < payload.size(); i += 2) {
        const auto a = uchar(payload[i]);
        const auto b = uchar(payload[i + 1]);
        text += QChar(big ? char16_t(a << 8 | b) : char16_t(b << 8 | a));
    }
    // A last byte without a partner is one U+FFFD and makes the result false; a lone surrogate
    // passes unchanged and does not.
    if (payload.size() % 2 != 0)
        text += QChar(0xFFFD);
    return {text, payload.size() % 2 == 0};
}

} // namespace fuzzsupport
