#pragma once

#include "textformat.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>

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

// The bytes of a file read the plain way in that encoding, a mark of it at the start left out:
// U+FFFD for what does not read, every character and break as it is. Whether nothing was lost.
std::pair<QString, bool> plainlyRead(const QByteArray &file, Encoding encoding);

} // namespace fuzzsupport

#define FUZZ_REQUIRE(condition)                                \
    do {                                                       \
        if (!(condition))                                      \
            fuzzsupport::fail(#condition, __FILE__, __LINE__); \
    } while (false)
