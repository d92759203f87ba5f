/*
 * Maps row numbers to stretches of the buffer's text and back, from a list, sorted by line, of the
 * lines longer than the row length and the offsets where they are cut. A short line has no record:
 * its row is its line number plus the rows that earlier long lines add, so lookups are binary
 * searches over the list. The list is built at construction and patched by noteChange, which has
 * to run after a buffer change and before the next lookup. An update ends with recount, as the
 * lookups rely on its running sums.
 */
#include "memorows.h"

#include "textbuffer.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// How far around a cut the text is read to find a grapheme's edge: far more than any grapheme a
// reader writes. A longer one is cut where no surrogate pair is split.
constexpr qint64 CutContext = 64;

} // namespace

// The buffer is held by reference and has to outlive this object. A row length under 2 is raised
// to 2, so that a surrogate pair fits into a row.
MemoRows::MemoRows(const TextBuffer &buffer, qint64 rowLength)
    : buffer_(buffer), rowLength_(std::max<qint64>(rowLength, 2)), lineCount_(buffer.lineCount())
{
    buffer_.forEachLongLine(0, lineCount_ - 1, rowLength_,
                            [this](qint64 line, qint64 start, qint64 length) {
                                longLines_.push_back({line, cutsOf(start, length), 0});
                            });
    recount();
}

// The result is past `from` as long as `wanted` is, which is what lets cutRange advance. It can
// fall one past `wanted`, when a pair starts right at `from` and stepping back would leave an
// empty row.
qint64 MemoRows::cutNear(qint64 lineStart, qint64 lineLength, qint64 from, qint64 wanted) const
{
    const qint64 windowStart = std::max(from, wanted - CutContext);
    const qint64 windowEnd = std::min(lineLength, wanted + CutContext);
    const QString window = buffer_.text(lineStart + windowStart, windowEnd - windowStart);
    const qsizetype at = qsizetype(wanted - windowStart);
    if (at <= 0 || at >= window.size())
        return wanted;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(at);
    if (finder.isAtBoundary())
        return wanted;
    const qsizetype before = finder.toPreviousBoundary();
    // Boundary 0 is just where the window begins, perhaps in the middle of a grapheme, so it does
    // not count as an edge.
    if (before > 0)
        return windowStart + before;
    // No edge near: at least the halves of a pair stay together.
    if (window[at - 1].isHighSurrogate() && window[at].isLowSurrogate())
        return wanted - 1 > from ? wanted - 1 : wanted + 1;
    return wanted;
}

// With a row length of 1600 this gives 1500, leaving room for 100 more characters; under 16 it is
// the row length itself.
qint64 MemoRows::rowTarget() const
{
    return rowLength_ - rowLength_ / 16;
}

void MemoRows::cutRange(qint64 lineStart, qint64 from, qint64 to, std::vector<qint64> &cuts) const
{
    // The whole line's end, not `to`: cutNear may read past `to` to see the grapheme around a cut.
    const qint64 lineLength = buffer_.lineEnd(buffer_.lineAt(lineStart)) - lineStart;
    qint64 at = from;
    // What is left may fill a row to the limit. With a row length of 1600 and a target of 1500,
    // 4000 characters are cut at 1500 and 3000, but 3100 only at 1500, as the remaining 1600 still
    // fit.
    while (to - at > rowLength_) {
        const qint64 cut = cutNear(lineStart, lineLength, at, at + rowTarget());
        cuts.push_back(cut);
        at = cut;
    }
}

std::vector<qint64> MemoRows::cutsOf(qint64 lineStart, qint64 length) const
{
    std::vector<qint64> cuts;
    cuts.reserve(size_t(length / rowLength_ + 1));
    cutRange(lineStart, 0, length, cuts);
    return cuts;
}

// A line with n cuts takes n + 1 rows, so it adds n to the row numbers after it. Two long lines
// with 2 and 3 cuts get rowsBefore 0 and 2, and extraRows then gives 5.
void MemoRows::recount()
{
    qint64 rows = 0;
    for (LongLine &l : longLines_) {
        l.rowsBefore = rows;
        rows += qint64(l.cuts.size());
    }
}

qint64 MemoRows::extraRows() const
{
    if (longLines_.empty())
        return 0;
    return longLines_.back().rowsBefore + qint64(longLines_.back().cuts.size());
}

std::vector<MemoRows::LongLine>::iterator MemoRows::find(qint64 line)
{
    const auto it = std::lower_bound(longLines_.begin(), longLines_.end(), line,
                                     [](const LongLine &l, qint64 n) { return l.line < n; });
    return it != longLines_.end() && it->line == line ? it : longLines_.end();
}

std::vector<MemoRows::LongLine>::const_iterator MemoRows::firstFrom(qint64 line) const
{
    return std::lower_bound(longLines_.cbegin(), longLines_.cend(), line,
                            [](const LongLine &l, qint64 n) { return l.line < n; });
}

qint64 MemoRows::rowCount() const
{
    return buffer_.lineCount() + extraRows();
}

qint64 MemoRows::firstRowOf(qint64 line) const
{
    // The first record at or after the line already holds the sum for the long lines before it;
    // with no such record, all of them come before.
    const auto it = firstFrom(line);
    return line + (it == longLines_.cend() ? extraRows() : it->rowsBefore);
}

MemoRows::Row MemoRows::row(qint64 index) const
{
    index = std::clamp<qint64>(index, 0, rowCount() - 1);
    // The last long line whose first row is at or before the index.
    auto it =
        std::upper_bound(longLines_.cbegin(), longLines_.cend(), index,
                         [](qint64 r, const LongLine &l) { return r < l.line + l.rowsBefore; });
    Row row;
    if (it != longLines_.cbegin()) {
        --it;
        // The part of the long line the index falls on, 0 being its first row. A value above the
        // number of cuts means a short line further down.
        const qint64 part = index - (it->line + it->rowsBefore);
        if (part <= qint64(it->cuts.size())) {
            const qint64 start = buffer_.lineStart(it->line);
            row.line = it->line;
            row.start = start + (part == 0 ? 0 : it->cuts[size_t(part - 1)]);
            row.end = part < qint64(it->cuts.size()) ? start + it->cuts[size_t(part)]
                                                     : buffer_.lineEnd(it->line);
            return row;
        }
        row.line = index - it->rowsBefore - qint64(it->cuts.size());
    } else {
        row.line = index;
    }
    row.start = buffer_.lineStart(row.line);
    row.end = buffer_.lineEnd(row.line);
    return row;
}

qint64 MemoRows::rowAt(qint64 position, bool atRowEnd) const
{
    const qint64 line = buffer_.lineAt(position);
    const auto it = firstFrom(line);
    if (it == longLines_.cend() || it->line != line)
        return line + (it == longLines_.cend() ? extraRows() : it->rowsBefore);
    const qint64 offset = std::max<qint64>(0, position - buffer_.lineStart(line));
    // upper_bound counts a cut equal to the offset as passed. With cuts 1500 and 3000, offset 1500
    // gives part 1, and atRowEnd takes it back to part 0.
    qint64 part = std::upper_bound(it->cuts.cbegin(), it->cuts.cend(), offset) - it->cuts.cbegin();
    if (atRowEnd && part > 0 && it->cuts[size_t(part - 1)] == offset)
        --part;
    return line + it->rowsBefore + part;
}

MemoRows::Change MemoRows::noteChange(qint64 position, qint64 removed, qint64 added)
{
    const qint64 lines = buffer_.lineCount();
    // lineCount_ still holds the count from the previous call, so a change that was not reported
    // would make this difference, and the old span below, wrong.
    const qint64 delta = lines - lineCount_;
    lineCount_ = lines;
    const qint64 first = buffer_.lineAt(position);
    const qint64 newSpan = buffer_.lineAt(position + added) - first;
    // Replacing text with 3 line breaks by text with 1 gives delta -2, newSpan 1 and oldSpan 3:
    // four old lines became two.
    const qint64 oldSpan = newSpan - delta;
    if (oldSpan == 0 && newSpan == 0)
        return changeWithinLine(first, position, removed, added);

    Change change;
    // Read before the records are touched; lines before the change keep their numbers and cuts, so
    // the sum is still right.
    change.firstRow = firstRowOf(first);
    auto from = std::lower_bound(longLines_.begin(), longLines_.end(), first,
                                 [](const LongLine &l, qint64 n) { return l.line < n; });
    // The records still carry the old line numbers here, so the range is measured with oldSpan.
    auto to = std::lower_bound(from, longLines_.end(), first + oldSpan + 1,
                               [](const LongLine &l, qint64 n) { return l.line < n; });
    change.oldRows = oldSpan + 1;
    for (auto it = from; it != to; ++it)
        change.oldRows += qint64(it->cuts.size());
    // Lines after the change only get new numbers: cuts are offsets into their own line and stay
    // valid. This has to come before the erase, which invalidates `to`.
    for (auto it = to; it != longLines_.end(); ++it)
        it->line += delta;
    std::vector<LongLine> found;
    buffer_.forEachLongLine(first, first + newSpan, rowLength_,
                            [&](qint64 line, qint64 start, qint64 length) {
                                found.push_back({line, cutsOf(start, length), 0});
                            });
    change.newRows = newSpan + 1;
    for (const LongLine &l : found)
        change.newRows += qint64(l.cuts.size());
    // The new records go in where the old ones were, which keeps the list sorted for the binary
    // searches.
    const auto at = longLines_.erase(from, to);
    longLines_.insert(at, std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
    recount();
    return change;
}

MemoRows::Change MemoRows::changeWithinLine(qint64 line, qint64 position, qint64 removed,
                                            qint64 added)
{
    const qint64 start = buffer_.lineStart(line);
    const qint64 length = buffer_.lineEnd(line) - start;
    Change change;
    change.firstRow = firstRowOf(line);
    auto it = find(line);
    if (it == longLines_.end() || length <= rowLength_) {
        // A short line, or one that becomes long or short: its rows are found afresh.
        change.oldRows = it == longLines_.end() ? 1 : qint64(it->cuts.size()) + 1;
        if (length <= rowLength_) {
            if (it != longLines_.end())
                longLines_.erase(it);
            change.newRows = 1;
        } else {
            // There is no record for the line at this point, so the insertion makes no duplicate.
            // The index is needed because firstFrom gives a const iterator.
            const auto at = firstFrom(line) - longLines_.cbegin();
            auto placed = longLines_.insert(longLines_.begin() + at,
                                            LongLine{line, cutsOf(start, length), 0});
            change.newRows = qint64(placed->cuts.size()) + 1;
        }
        recount();
        return change;
    }

    const qint64 offset = position - start;
    // The old cuts are kept to compare rows with at the end.
    const std::vector<qint64> old = it->cuts;
    const qint64 oldLength = length - added + removed;
    std::vector<qint64> &cuts = it->cuts;
    // The cuts move with the text after the change; those inside what was removed go.
    cuts.clear();
    for (const qint64 c : old) {
        qint64 moved = c;
        if (c > offset && c < offset + removed)
            continue;
        if (c > offset)
            moved = c - removed + added;
        // Keeps the cuts strictly ascending and inside the line, so no row is empty. Removing 1500
        // to 3000 with cuts at both ends moves the second onto 1500, where it is dropped.
        if (moved > 0 && moved < length && (cuts.empty() || moved > cuts.back()))
            cuts.push_back(moved);
    }
    // A cut next to the changed text may now split a grapheme (a combining mark typed after it).
    for (size_t i = 0; i < cuts.size(); ++i) {
        if (cuts[i] < offset || cuts[i] > offset + added)
            continue;
        const qint64 before = i == 0 ? 0 : cuts[i - 1];
        const qint64 safe = cutNear(start, length, before, cuts[i]);
        if (safe != cuts[i]) {
            // Erasing steps i back so that the loop's increment lands on the cut that moved into
            // this place; for i 0 the unsigned value wraps round and returns to 0.
            if (safe <= before || (i + 1 < cuts.size() && safe >= cuts[i + 1]))
                cuts.erase(cuts.begin() + qint64(i--));
            else
                cuts[i] = safe;
        }
    }
    // The row holding the change: what it cannot hold goes on into the next row, or, when that
    // is a lot, the row is cut afresh.
    auto rowStart = [&](size_t k) { return k == 0 ? 0 : cuts[k - 1]; };
    auto rowEnd = [&](size_t k) { return k < cuts.size() ? cuts[k] : length; };
    size_t k = size_t(std::upper_bound(cuts.begin(), cuts.end(), offset) - cuts.begin());
    while (rowEnd(k) - rowStart(k) > rowLength_) {
        const qint64 from = rowStart(k);
        const qint64 to = rowEnd(k);
        // The last row has no next row to spill into, so it is cut afresh too. This also covers a
        // line whose cuts all went.
        if (k == cuts.size() || to - from > rowLength_ + rowLength_ / 2) {
            std::vector<qint64> fresh;
            cutRange(start, from, to, fresh);
            cuts.insert(cuts.begin() + qint64(k), fresh.begin(), fresh.end());
            break;
        }
        // The row is filled to the limit and the surplus goes to the start of the next row, which
        // is checked in turn; the loop ends at the first row that fits.
        cuts[k] = cutNear(start, length, from, from + rowLength_);
        ++k;
    }
    // Rows that shrank join their neighbour, so deleting never leaves a trail of short rows.
    k = std::min(size_t(std::upper_bound(cuts.begin(), cuts.end(), offset) - cuts.begin()),
                 cuts.size());
    // Joining up to the target, not the limit, leaves the joined row room for typing. The line is
    // longer than the row length here, so at least one cut remains.
    const qint64 target = rowTarget();
    if (k < cuts.size() && rowEnd(k + 1) - rowStart(k) <= target)
        cuts.erase(cuts.begin() + qint64(k));
    // rowEnd reads the cuts as they are now, so after a join with the next row this can take in
    // the previous one as well.
    if (k > 0 && rowEnd(k) - rowStart(k - 1) <= target)
        cuts.erase(cuts.begin() + qint64(k - 1));

    // The rows from the start and from the end that show what they showed.
    const auto oldCount = qint64(old.size()) + 1;
    const auto newCount = qint64(cuts.size()) + 1;
    qint64 same = 0;
    // A row counts as unchanged at the front when it ends at the same cut, at or before the
    // change.
    while (same < oldCount - 1 && same < newCount - 1 && old[size_t(same)] == cuts[size_t(same)] &&
           cuts[size_t(same)] <= offset)
        ++same;
    qint64 sameAfter = 0;
    auto oldRowStart = [&](qint64 r) { return r == 0 ? 0 : old[size_t(r - 1)]; };
    auto newRowStart = [&](qint64 r) { return r == 0 ? 0 : cuts[size_t(r - 1)]; };
    // Stopping at `same` keeps a row from being counted from both ends.
    while (sameAfter < oldCount - same && sameAfter < newCount - same) {
        const qint64 o = oldCount - 1 - sameAfter;
        const qint64 n = newCount - 1 - sameAfter;
        const qint64 oldFrom = oldRowStart(o);
        const qint64 oldTo = o + 1 < oldCount ? old[size_t(o)] : oldLength;
        const qint64 newFrom = newRowStart(n);
        const qint64 newTo = n + 1 < newCount ? cuts[size_t(n)] : length;
        // An unchanged row at the back starts after the removed text, and both its ends moved by
        // the change in length.
        if (oldFrom < offset + removed || newFrom - oldFrom != added - removed ||
            newTo - oldTo != added - removed)
            break;
        ++sameAfter;
    }
    // With a limit of 1600, cuts 1500 and 3000 and a length of 4600, removing 1500 to 3000 leaves
    // one row the same at each end if the cut stays at 1500: firstRow goes up by 1, oldRows is 1
    // and newRows is 0.
    change.firstRow += same;
    change.oldRows = oldCount - same - sameAfter;
    change.newRows = newCount - same - sameAfter;
    recount();
    return change;
}
