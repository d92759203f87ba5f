/*
 * Turns typed text into a line number and moves the caret to that line, with 0 meaning no line in
 * both functions.
 */
#include "gotoline.h"

#include "memo.h"

#include <algorithm>
#include <limits>

qint64 lineNumberOf(const QString &text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return 0;
    // Below a tenth of the maximum, one more digit still fits without overflow.
    constexpr qint64 Largest = std::numeric_limits<qint64>::max() / 10;
    qint64 number = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        // Past any document's last line already: the rest of the digits only have to be digits.
        if (number < Largest)
            number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

void goToLine(Memo &editor, qint64 number)
{
    if (number <= 0)
        return;
    const TextBuffer &buffer = editor.buffer();
    // In a document of 10 lines, 99 becomes index 9.
    const qint64 line = std::min(number, buffer.lineCount()) - 1;
    const qint64 start = buffer.lineStart(line);
    editor.setSelection(start, start);
    editor.ensureCaretVisible();
}
