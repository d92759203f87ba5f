#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The documents' code page. Every byte maps to one character; the five bytes Windows-1250 leaves
// undefined (0x81, 0x83, 0x88, 0x90, 0x98) map to U+0081 ... U+0098 so each byte round-trips.
QString decodeWindows1250(QByteArrayView bytes);
// Characters without a byte become '?'.
QByteArray encodeWindows1250(QStringView text);
bool hasWindows1250Byte(QChar c);
// The text with every character that has no Windows-1250 byte replaced by '?'.
QString keepWindows1250(QString text);
