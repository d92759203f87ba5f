#include "fuzzsupport.h"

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

} // namespace fuzzsupport
