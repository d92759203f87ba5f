#pragma once

#include <QString>
#include <cstdint>

// A colour as the program stores it: 0x00BBGGRR for an ordinary colour, 0x80000000 plus an
// index for a system colour, and the two special values of clNone and clDefault.
using TColor = std::int32_t;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clNavy = 0x00800000;
constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);

QString IntToStr(long long value);

// Leading blanks, an optional sign, decimal digits or "$" and hexadecimal digits; a 32-bit
// result. Anything else raises "'%s' is not a valid integer value".
int StrToInt(const QString &text);
// The same rule without raising; returns false for text that is no integer.
bool TryStrToInt(const QString &text, int &value);

// The locale's decimal separator ("." when the locale gives none).
QChar DecimalSeparator();

// General format: at most 15 significant digits, no trailing zeros, the given separator.
QString FloatToStr(double value, QChar separator);
QString FloatToStr(double value);

// Digits with the separator, an optional sign and exponent, blanks around; anything else
// raises "'%s' is not a valid floating point value".
double StrToFloat(const QString &text, QChar separator);
double StrToFloat(const QString &text);
bool TryStrToFloat(const QString &text, QChar separator, double &value);

// Colour identifiers ("clNavy") or "$" and 8 upper-case hex digits.
QString ColorToString(TColor color);
// An identifier (any letter case), else StrToInt of the text.
TColor StringToColor(const QString &text);
