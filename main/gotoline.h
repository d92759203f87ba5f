#pragma once

#include <QString>
#include <QtGlobal>

class Memo;

// The line a "Prejsť na riadok" text names: a positive whole number in decimal digits (spaces
// around it allowed), counted from 1; a number too large for any document reads as the largest
// one. 0 when the text names no line.
qint64 lineNumberOf(const QString &text);

// Puts the caret at the start of the line (counted from 1; past the last line, the last line)
// with nothing selected, and scrolls it into view.
void goToLine(Memo &editor, qint64 number);
