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

namespace {

bool holdsLineBreak(QStringView needle)
{
    for (const QChar c : needle) {
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

} // namespace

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

// Walks the document's pieces in text order. Pieces that lie next to each other in the
// document's buffer (all of a freshly loaded text) are searched as one stretch; the last n - 1
// characters before a break between stretches are carried over, so an occurrence split
// between two pieces is found as well.
class PieceSearch {
public:
    PieceSearch(QStringView needle, bool matchCase) : needle_(needle), matchCase_(matchCase) {}

    // Returns the document position of an occurrence in the stretch, or -1.
    int searchStretch(const char16_t *text, int length, int position)
    {
        const qsizetype keep = needle_.size() - 1;
        if (!carry_.isEmpty()) {
            // Occurrences that start in the carried characters end within the first n - 1 of
            // the stretch.
            QVarLengthArray<char16_t, 256> junction(carry_.begin(), carry_.end());
            junction.append(text, std::min<qsizetype>(length, keep));
            const qsizetype at = findText(QStringView(junction.constData(), junction.size()),
                                          needle_, 0, matchCase_);
            if (at >= 0 && at < carry_.size())
                return carryPosition_ + int(at);
        }
        const qsizetype at = findText(QStringView(text, length), needle_, 0, matchCase_);
        if (at >= 0)
            return position + int(at);
        if (length >= keep) {
            carry_.clear();
            carry_.append(text + length - keep, keep);
        } else {
            carry_.append(text, length);
            carry_.erase(carry_.begin(), carry_.end() - std::min<qsizetype>(carry_.size(), keep));
        }
        carryPosition_ = position + length - int(carry_.size());
        return -1;
    }

private:
    QStringView needle_;
    bool matchCase_;
    QVarLengthArray<char16_t, 128> carry_;
    int carryPosition_ = 0;
};

// A stretch is searched once it stops being contiguous or reaches this size, so the cost of a
// search follows the distance to the occurrence.
constexpr int StretchLimit = 1 << 18;

} // namespace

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
    PieceSearch search(needle, matchCase);

    const char16_t *stretch = nullptr;
    int stretchLength = 0;
    int stretchPosition = 0;
    auto it = d->find(from);
    int position = it != d->end() ? int(it.position()) : end;
    for (; it != d->end() && position < end; ++it) {
        const QTextFragmentData *piece = it.value();
        const int size = int(piece->size_array[0]);
        const char16_t *text = storage + piece->stringPosition;
        int length = size;
        int at = position;
        if (at < from) {
            text += from - at;
            length -= from - at;
            at = from;
        }
        length = std::min(length, end - at);
        position += size;
        if (length <= 0)
            continue;
        if (stretchLength > 0 && stretch + stretchLength == text && stretchLength < StretchLimit) {
            stretchLength += length;
            continue;
        }
        if (stretchLength > 0) {
            const int found = search.searchStretch(stretch, stretchLength, stretchPosition);
            if (found >= 0)
                return found;
        }
        stretch = text;
        stretchLength = length;
        stretchPosition = at;
    }
    if (stretchLength > 0)
        return search.searchStretch(stretch, stretchLength, stretchPosition);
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
    const qsizetype length = editor.GetTextLen();
    if (from > length)
        return -1;
    if (needle.isEmpty())
        return editor.toOffset(editor.toDocumentPosition(int(from)));
    if (holdsLineBreak(needle))
        return findText(editor.Text(), needle, from, matchCase);
    const int found =
        findInDocument(*editor.document(), editor.toDocumentPosition(int(from)), needle, matchCase);
    return found < 0 ? -1 : editor.toOffset(found);
}
