#pragma once

#include <QString>
#include <vector>

class QTextDocument;

// A document's text taken on the UI thread at a cost that grows with its pieces, not with its
// characters: the document's own storage string is shared, not copied, and the pieces that make
// up the text are noted. A worker thread then assembles the text while typing goes on (the
// document's next edit copies the storage for itself if the worker still holds it).
struct CapturedText {
    struct Run {
        qsizetype from = 0;
        qsizetype length = 0;
        bool lineBreakAfter = false;
    };
    QString storage;
    std::vector<Run> runs;
    // Set when storage is the raw text itself, its lines separated by U+2029.
    bool rawText = false;

    // The text with LF between lines. Safe on any thread.
    QString assemble() const;
};

// softBreaks: the document positions, in order, of block separators that stand for no character
// (a long line held in several blocks); they give no line break in the text.
CapturedText captureText(const QTextDocument &document, const std::vector<int> &softBreaks = {});
