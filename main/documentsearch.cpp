#include "documentsearch.h"

#include "findscan.h"
#include "memo.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QVarLengthArray>
#include <algorithm>

#if __has_include(<private/qtextdocument_p.h>)
#include <private/qtextdocument_p.h>
#define PELMORA_DIRECT_DOCUMENT_SEARCH 1
#endif

int findInDocumentByBlocks(const QTextDocument &document, int from, QStringView needle,
                           bool matchCase)
{
    const int end = document.characterCount() - 1;
    from = std::max(from, 0);
    if (needle.isEmpty())
        return from <= end ? from : -1;
    for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next()) {
        const QString line = block.text();
        const int start = std::max(from - block.position(), 0);
        const qsizetype at = findText(line, needle, start, matchCase);
        if (at >= 0)
            return block.position() + int(at);
    }
    return -1;
}

#ifdef PELMORA_DIRECT_DOCUMENT_SEARCH

namespace {

bool isBreakCharacter(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// A stretch is searched once it can grow no further or reaches the limit; the limit starts small
// and doubles, so a search costs about the distance to the occurrence it finds.
constexpr int FirstStretchLimit = 1 << 12;
constexpr int LastStretchLimit = 1 << 20;

using Piece = QTextDocumentPrivate::FragmentIterator;

bool isBlockSeparator(const char16_t *storage, const QTextFragmentData *piece)
{
    return piece->size_array[0] == 1 && storage[piece->stringPosition] == QChar::ParagraphSeparator;
}

} // namespace

// The document keeps its text as pieces of one storage string. A freshly loaded text lies there
// in order, each line followed by the line break it was loaded with, while the block separators
// sit elsewhere. So consecutive lines are searched as one stretch of the storage whenever only
// line-break characters stand between them: the search text holds none, so no occurrence can
// reach across them. Pieces of one line that lie apart (after edits) start a new stretch, and the
// last n - 1 characters of the line so far are carried over, so an occurrence split between
// pieces is found as well.
int findInDocument(const QTextDocument &document, int from, QStringView needle, bool matchCase)
{
    const int end = document.characterCount() - 1; // the final block separator is no text
    from = std::max(from, 0);
    if (needle.isEmpty())
        return from <= end ? from : -1;
    if (from + needle.size() > end)
        return -1;

    const QTextDocumentPrivate *d = QTextDocumentPrivate::get(&document);
    const QString buffer = d->buffer();
    const auto *storage = reinterpret_cast<const char16_t *>(buffer.utf16());
    const TextSearch search(needle, matchCase);
    const qsizetype keep = needle.size() - 1;

    // The characters of the current line just before the stretch, and where they start.
    QVarLengthArray<char16_t, 128> carry;
    int carryPosition = 0;

    // The stretch: storage[stretchBegin, stretchEnd), starting at document position
    // stretchPosition with its first piece stretchFirst (clipped by stretchClip characters).
    const char16_t *stretchBegin = nullptr;
    const char16_t *stretchEnd = nullptr;
    int stretchPosition = 0;
    Piece stretchFirst = d->end();
    int stretchClip = 0;
    int lastPieceEnd = 0; // document position after the stretch's last piece
    int limit = FirstStretchLimit;

    // The document position of a character of the current stretch.
    auto positionOf = [&](const char16_t *at) {
        int position = stretchPosition;
        int clip = stretchClip;
        for (Piece it = stretchFirst; it != d->end(); ++it) {
            const QTextFragmentData *piece = it.value();
            if (isBlockSeparator(storage, piece)) {
                ++position;
                continue;
            }
            const char16_t *text = storage + piece->stringPosition + clip;
            const int length = int(piece->size_array[0]) - clip;
            clip = 0;
            if (at >= text && at < text + length)
                return position + int(at - text);
            position += length;
        }
        return -1;
    };

    auto searchStretch = [&]() -> int {
        const qsizetype length = stretchEnd - stretchBegin;
        if (!carry.isEmpty()) {
            // Occurrences that start in the carried characters end within the first n - 1 of
            // the stretch.
            QVarLengthArray<char16_t, 256> junction(carry.begin(), carry.end());
            junction.append(stretchBegin, std::min(length, keep));
            const qsizetype at = search.find(junction.constData(), junction.size(), 0);
            if (at >= 0 && at < carry.size())
                return carryPosition + int(at);
        }
        const qsizetype at = search.find(stretchBegin, length, 0);
        if (at >= 0)
            return positionOf(stretchBegin + at);
        // The end of the last line of the stretch may continue in a piece stored elsewhere.
        const char16_t *lineStart = stretchEnd;
        while (lineStart > stretchBegin && !isBreakCharacter(lineStart[-1]))
            --lineStart;
        const qsizetype tail = std::min<qsizetype>(stretchEnd - lineStart, keep);
        if (lineStart == stretchBegin && tail < keep) {
            carry.append(stretchBegin, tail);
            carry.erase(carry.begin(), carry.end() - std::min<qsizetype>(carry.size(), keep));
        } else {
            carry.clear();
            carry.append(stretchEnd - tail, tail);
        }
        carryPosition = lastPieceEnd - int(carry.size());
        if (length >= limit)
            limit = std::min(limit * 2, LastStretchLimit);
        return -1;
    };

    Piece it = d->find(from);
    int position = it != d->end() ? int(it.position()) : end;
    bool lineBreakPassed = false;
    for (; it != d->end() && position < end; ++it) {
        const QTextFragmentData *piece = it.value();
        const int size = int(piece->size_array[0]);
        if (isBlockSeparator(storage, piece)) {
            lineBreakPassed = true;
            position += 1;
            continue;
        }
        int clip = 0;
        if (position < from)
            clip = from - position;
        const int length = std::min(size - clip, end - (position + clip));
        const int at = position + clip;
        position += size;
        if (length <= 0)
            continue;
        const char16_t *text = storage + piece->stringPosition + clip;
        if (stretchBegin) {
            bool joins = false;
            if (stretchEnd - stretchBegin < limit) {
                if (!lineBreakPassed) {
                    joins = text == stretchEnd;
                } else if (text > stretchEnd && text - stretchEnd <= 2) {
                    joins = true;
                    for (const char16_t *c = stretchEnd; c < text; ++c)
                        joins = joins && isBreakCharacter(*c);
                }
            }
            if (joins) {
                stretchEnd = text + length;
                lastPieceEnd = at + length;
                lineBreakPassed = false;
                continue;
            }
            const int found = searchStretch();
            if (found >= 0)
                return found;
        }
        if (lineBreakPassed)
            carry.clear();
        lineBreakPassed = false;
        stretchBegin = text;
        stretchEnd = text + length;
        stretchPosition = at;
        stretchFirst = it;
        stretchClip = clip;
        lastPieceEnd = at + length;
    }
    if (stretchBegin)
        return searchStretch();
    return -1;
}

#else

int findInDocument(const QTextDocument &document, int from, QStringView needle, bool matchCase)
{
    return findInDocumentByBlocks(document, from, needle, matchCase);
}

#endif

qsizetype findInEditor(const Memo &editor, qsizetype from, QStringView needle, bool matchCase)
{
    from = std::max<qsizetype>(from, 0);
    const TextBuffer &buffer = editor.buffer();
    if (from > buffer.length())
        return -1;
    if (needle.isEmpty())
        return qsizetype(std::max(qint64(from), buffer.lineStart(buffer.lineAt(from))));
    // The buffer compares its own bytes; folding case needs the text.
    if (matchCase)
        return qsizetype(buffer.indexOf(needle, from));
    return findText(editor.Text(), needle, from, matchCase);
}
