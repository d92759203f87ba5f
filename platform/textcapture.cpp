/*
 * Takes a document's text in two steps: captureText() keeps the character storage with notes on
 * how to read it, and assemble() builds the final string from them. Depending on whether Qt's
 * private header is found, the notes are a list of runs or the rawText flag. Soft breaks are
 * positions of block separators that must not become line breaks.
 */
#include "textcapture.h"

#include <QTextDocument>

#if __has_include(<private/qtextdocument_p.h>)
#include <private/qtextdocument_p.h>
#define PELMORA_DIRECT_DOCUMENT_CAPTURE 1
#endif

QString CapturedText::assemble() const
{
    if (rawText) {
        QString text = storage;
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    }
    // Adding up first allows a single allocation: runs of 3 with a break and 2 without give 3 + 1
    // + 2 = 6 characters, all of which the copy loop fills.
    qsizetype length = 0;
    for (const Run &run : runs)
        length += run.length + (run.lineBreakAfter ? 1 : 0);
    QString text(length, Qt::Uninitialized);
    QChar *out = text.data();
    const QChar *const source = storage.constData();
    for (const Run &run : runs) {
        out = std::copy_n(source + run.from, run.length, out);
        if (run.lineBreakAfter)
            *out++ = QLatin1Char('\n');
    }
    return text;
}

#ifdef PELMORA_DIRECT_DOCUMENT_CAPTURE

CapturedText captureText(const QTextDocument &document, const std::vector<int> &softBreaks)
{
    CapturedText captured;
    auto nextSoftBreak = softBreaks.begin();
    const QTextDocumentPrivate *d = QTextDocumentPrivate::get(&document);
    // QString shares its data, so this copies no characters; later edits to the document leave the
    // captured string as it was.
    captured.storage = d->buffer();
    const QChar *const storage = captured.storage.constData();
    const int end = document.characterCount() - 1; // the final block separator is no text
    int position = 0;
    for (auto it = d->begin(); it != d->end() && position < end; ++it) {
        const QTextFragmentData *piece = it.value();
        const int size = std::min(int(piece->size_array[0]), end - position);
        const int at = int(piece->stringPosition);
        const int start = position;
        position += size;
        if (size == 1 && storage[at] == QChar::ParagraphSeparator) {
            // The iterator only moves forward, so softBreaks must be in ascending order.
            while (nextSoftBreak != softBreaks.end() && *nextSoftBreak < start)
                ++nextSoftBreak;
            if (nextSoftBreak != softBreaks.end() && *nextSoftBreak == start)
                continue; // the line goes on in the next block
            // An empty line has no run to carry its break, so it gets one of length 0.
            if (captured.runs.empty() || captured.runs.back().lineBreakAfter)
                captured.runs.push_back({at, 0, true});
            else
                captured.runs.back().lineBreakAfter = true;
            continue;
        }
        // Pieces that lie one after the other in the storage make one run.
        if (!captured.runs.empty() && !captured.runs.back().lineBreakAfter &&
            captured.runs.back().from + captured.runs.back().length == at) {
            captured.runs.back().length += size;
        } else {
            captured.runs.push_back({at, size, false});
        }
    }
    return captured;
}

#else

CapturedText captureText(const QTextDocument &document, const std::vector<int> &softBreaks)
{
    CapturedText captured;
    const QString raw = document.toRawText();
    if (softBreaks.empty()) {
        captured.storage = raw;
    } else {
        captured.storage.reserve(raw.size());
        qsizetype from = 0;
        for (const int at : softBreaks) {
            // Copies up to the break and skips the separator itself: with a break at 2, "ab",
            // separator, "cd" becomes "abcd". Positions must ascend and lie within the text.
            captured.storage += QStringView(raw).sliced(from, at - from);
            from = at + 1;
        }
        captured.storage += QStringView(raw).sliced(from);
    }
    captured.rawText = true;
    return captured;
}

#endif
