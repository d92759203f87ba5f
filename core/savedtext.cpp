#include "savedtext.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

// Qt's own BLAKE2b: the editor then needs no cryptographic library of its own, only the
// updater does (for its signatures).
std::array<unsigned char, 32> digestOf(QByteArrayView bytes)
{
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    hash.addData(bytes);
    const QByteArrayView result = hash.resultView();
    std::array<unsigned char, 32> digest{};
    std::copy(result.begin(), result.end(), digest.begin());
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

bool SavedText::matches(qsizetype count,
                        const std::function<QByteArrayView(qsizetype i)> &piece) const
{
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    qsizetype size = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArrayView bytes = piece(i);
        size += bytes.size();
        hash.addData(bytes);
    }
    const QByteArrayView result = hash.resultView();
    return size == length &&
           std::equal(result.begin(), result.end(), digest.begin(),
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}
