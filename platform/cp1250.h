#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The documents' code page. Every byte maps to one character; the five bytes Windows-1250 leaves
// undefined (0x81, 0x83, 0x88, 0x90, 0x98) map to U+0081 ... U+0098 and NUL to U+0000, so every
// byte 0x00-0xFF comes back unchanged after a decode and an encode.
QString decodeWindows1250(QByteArrayView bytes);

// Characters without a byte become '?', one per character (a surrogate pair is one character).
QByteArray encodeWindows1250(QStringView text);

// As above, but every `lineBreak` character is written as CR LF. This is how an editor's raw
// text, whose lines are separated by one character, becomes the bytes of a file.
QByteArray encodeWindows1250(QStringView text, char16_t lineBreak);

// The piecewise form of the above: encodes into out, which has room for text.size() bytes plus
// one more for every `lineBreak` character, and returns the number of bytes written. A piece
// must not end between the two halves of a surrogate pair. With crLf false a line break is
// written as LF alone.
qsizetype encodeWindows1250Into(QStringView text, char16_t lineBreak, char *out, bool crLf = true);

// Decodes into out, which has room for bytes.size() characters.
void decodeWindows1250Into(QByteArrayView bytes, char16_t *out);

bool hasWindows1250Byte(QChar c);

// The text with every character that has no Windows-1250 byte replaced by one '?' (a surrogate
// pair, or a lone surrogate, is one character).
QString keepWindows1250(const QString &text);
