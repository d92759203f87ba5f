#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: a broken promise ends the run the way a crash does, so
// libFuzzer keeps the input that broke it and the test fails.

namespace fuzzsupport {

[[noreturn]] void fail(const char *condition, const char *file, int line);

// The bytes libFuzzer hands over, as Qt's types (copied: the input must outlive nothing).
QByteArray bytesOf(const std::uint8_t *data, std::size_t size);
// The bytes read as UTF-16 code units, low byte first, so any string can come out, lone
// surrogates included; an odd last byte is a character of its own.
QString utf16Of(const QByteArray &bytes);

// The bytes printed as C escapes, for the message of a failure.
QByteArray printable(const QByteArray &bytes);
QByteArray printable(const QString &text);

} // namespace fuzzsupport

#define FUZZ_REQUIRE(condition)                                \
    do {                                                       \
        if (!(condition))                                      \
            fuzzsupport::fail(#condition, __FILE__, __LINE__); \
    } while (false)
