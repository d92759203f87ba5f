#pragma once

#include "conversions.h"
#include "fontlimits.h"

#include <QFont>
#include <QString>
#include <vector>

// The editor font as text: face LF size LF colour LF [single style].

// Splits the text into lines counted from 1 (entry 0 is emptied; entries above the last line
// reached keep what they held). A value with more lines than the table holds drops the surplus.
void splitFontLines(const QString &text, std::vector<QString> &lines);

// Sets name, size, colour and a single style from the lines. A size or colour line that cannot
// be converted takes that line of the default value instead, so a bad stored value never blocks
// creating documents or correcting the font. Sizes above MaxFontPoints are shown at it.
void ApplyFontLines(const std::vector<QString> &lines, QFont &font, TColor &color);
// The same on premene::FontLines.
void ApplyFontLines(QFont &font, TColor &color);

// The stored text of a font: its single style is written, a combination or none is not.
QString fontToText(const QFont &font, TColor color);

// Largest size an editor is shown with, in points, and for a size stored in pixels (a
// negative size) the same at 96 dots per inch.
inline constexpr int MaxFontPoints = 400;
inline constexpr int MaxFontPixels = MaxFontPoints * 96 / 72;
