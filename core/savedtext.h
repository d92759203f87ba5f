#pragma once

#include <QByteArrayView>

#include <array>
#include <functional>

// What the change test keeps of a document's text as last loaded or saved: the length and a
// BLAKE2b digest of the bytes a save writes. Holding them instead of a second copy of the bytes
// saves the size of the file per document; two texts of equal length and digest are the same
// text for every practical purpose (a collision takes about 2^128 attempts).
struct SavedText {
    qsizetype length = 0;
    std::array<unsigned char, 32> digest{};

    // An empty text (a new document).
    SavedText();
    static SavedText of(QByteArrayView bytes);
    // Whether bytes are this text; different lengths decide without reading the bytes.
    bool matches(QByteArrayView bytes) const;
    // The same for bytes handed over in `count` pieces, piece(i) giving the i-th.
    bool matches(qsizetype count, const std::function<QByteArrayView(qsizetype i)> &piece) const;

    bool operator==(const SavedText &) const = default;
};
