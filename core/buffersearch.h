#pragma once

#include <QStringView>

class TextBuffer;

// The find scan's search over a document's text where it lies, in the program's positions (a
// line break is the two characters CR LF): the same answers as findText over the whole text,
// without making that text. A search costs about the distance it covers.

// The first position at or after `from` where the needle occurs, or -1. Without `matchCase` the
// comparison folds a-z / A-Z only. A needle may hold line breaks as CR LF; a CR or LF of its own
// matches the half of a line break. An empty needle occurs at every position up to the end of
// the text except between a CR and its LF, which stands for the start of the next line.
qint64 findInBuffer(const TextBuffer &buffer, qint64 from, QStringView needle, bool matchCase);

// "Replace all" on the buffer from the occurrence at `first` on, as replaceAllFrom does it on the
// text (letter case included; the walk goes on after each inserted text), a window of about
// `window` characters at a time: no copy of the whole text is ever made. Every change is one
// undo step. Returns the length the text has afterwards; when that would be more than
// `capacity`, nothing changes and the length it would have had is returned.
qint64 replaceAllInBuffer(TextBuffer &buffer, qint64 first, QStringView needle,
                          QStringView replacement, qint64 capacity,
                          qsizetype window = qsizetype(1) << 20);
