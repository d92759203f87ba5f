#include "savedtext.h"

#include <sodium.h>

namespace {

std::array<unsigned char, 32> digestOf(QByteArrayView bytes)
{
    // Picks the fastest implementation for this processor; the digest is the same either way.
    [[maybe_unused]] static const int ready = sodium_init();
    std::array<unsigned char, 32> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char *>(bytes.data()),
                       static_cast<unsigned long long>(bytes.size()), nullptr, 0);
    return digest;
}

} // namespace

SavedText::SavedText()
{
    // Every document slot starts with one: the empty text's digest is made once.
    static const std::array<unsigned char, 32> empty = digestOf({});
    digest = empty;
}

SavedText SavedText::of(QByteArrayView bytes)
{
    SavedText text;
    text.length = bytes.size();
    text.digest = digestOf(bytes);
    return text;
}

bool SavedText::matches(QByteArrayView bytes) const
{
    return bytes.size() == length && digestOf(bytes) == digest;
}
