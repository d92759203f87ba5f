#pragma once

#include "textformat.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>

// Text as the buffer stores it: in a file's own encoding, every line break written one way or,
// for a file whose breaks differ from line to line, each as the file has it. Program positions
// count a line break as two characters whatever its bytes; everything here works on whole
// characters and whole line breaks, which a piece of stored text always holds.

enum class StoredEncoding : std::uint8_t { Windows1250, Utf8, Utf16LE, Utf16BE };

struct TextStorage {
    StoredEncoding encoding = StoredEncoding::Windows1250;
    bool crLf = true; // every line break is CR LF; otherwise LF alone, unless mixed
    // Line breaks of every kind, each kept as its file has it: CR LF, LF or a CR alone (a CR
    // followed by an LF is always one CR LF). A break written anew takes the form `newBreak`.
    bool mixed = false;
    LineBreaks newBreak = LineBreaks::CrLf;
    friend bool operator==(const TextStorage &, const TextStorage &) = default;
};

// How a file in that format stores its text after the byte-order mark, every break alike.
TextStorage storageOf(const TextFormat &format);
// The same encoding, each line break kept as it is, a new one written as `newBreak`.
TextStorage mixedStorage(StoredEncoding encoding, LineBreaks newBreak);
// Whether one character (a UTF-16 unit) of text takes the same bytes in both.
bool isUnicode(StoredEncoding encoding);

// What a scan of stored bytes found. Units are UTF-16 units, a CR and an LF one each.
struct ByteCounts {
    qint64 units = 0;
    qint64 lf = 0;
    qint64 cr = 0;
    qint64 crLf = 0;
};

// The bytes must hold whole characters (whole UTF-16 units for UTF-16).
ByteCounts countBytes(const char *bytes, qsizetype size, StoredEncoding encoding);

// The program length of whole stored text: its units with every line break counted as two.
qint64 programLength(const char *bytes, qsizetype size, const TextStorage &storage);
// How many line breaks it holds.
qint64 lineBreaks(const char *bytes, qsizetype size, const TextStorage &storage);

// The first boundary (between two characters, never inside a line break nor inside a UTF-8
// sequence) at or after the program offset, as a byte offset; size when the offset is at or
// beyond the end.
qsizetype byteAtOrAfter(const char *bytes, qsizetype size, const TextStorage &storage,
                        qint64 offset);
// The last boundary at or before the program offset, as a byte offset.
qsizetype byteAtOrBefore(const char *bytes, qsizetype size, const TextStorage &storage,
                         qint64 offset);
// The byte offset just after the n-th line break (n >= 1); the stored text holds at least n.
qsizetype byteAfterBreak(const char *bytes, qsizetype size, const TextStorage &storage, qint64 n);

// The byte offset just after the last line break; 0 when the stored text holds none.
qsizetype byteAfterLastBreak(const char *bytes, qsizetype size, const TextStorage &storage);

// Where a stored text may be cut near `wanted` (at most wanted, more than 0 when size > 0) so
// that no line break, UTF-8 sequence or UTF-16 unit is split (nor a surrogate pair, though
// positions between its halves are valid).
qsizetype cutBefore(const char *bytes, qsizetype size, const TextStorage &storage,
                    qsizetype wanted);

// Decodes whole stored text and appends it to out, each line break as CR LF when programBreaks
// and as one LF otherwise.
void appendDecoded(QString &out, const char *bytes, qsizetype size, const TextStorage &storage,
                   bool programBreaks);
// The same, every line break as the bytes hold it.
void appendDecodedAsStored(QString &out, const char *bytes, qsizetype size,
                           StoredEncoding encoding);

// Appends the text, whose line breaks are single LF characters, in the stored form (a new
// break's form for mixed storage). Windows-1250 writes "?" for a character without a byte (a
// surrogate pair is one character).
void appendEncoded(QByteArray &out, QStringView text, const TextStorage &storage);
// Appends the text with every CR and LF written as the character it is.
void appendEncodedAsIs(QByteArray &out, QStringView text, StoredEncoding encoding);

// The text with every line break (CR LF, a lone CR or LF) as one LF, and the number of breaks.
// The paragraph separator and the rest are characters like any other.
QString withLfBreaks(QStringView text, qint64 *breaks = nullptr);
