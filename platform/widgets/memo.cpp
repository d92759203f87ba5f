/*
 * Shows a document as lines of equal height and turns keys, mouse, drags and input method text
 * into edits of its TextBuffer. An edit goes from an event handler to the buffer, whose
 * contentsChange signal comes back to onChange; that renews the rows, the kept layouts, the caret
 * and the scroll bars before the editor's own signals go out, and the handler then places the
 * caret and scrolls to it. Positions are qint64 offsets in which a line break counts as two.
 * Painting, hit testing and caret geometry take their rows from one small cache of layouts, so a
 * layout pointer must not be held while other rows are laid out. The vertical scroll bar's value
 * is the first row shown, and with wrapping topLine adds the line within that row.
 */
#include "memo.h"

#include "colors.h"
#include "cp1250.h"
#include "hugepages.h"
#include "memorowlayout.h"
#include "memorows.h"
#include "textformat.h"

#include <QAction>
#include <QApplication>
#include <QBasicTimer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimerEvent>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Room around the text, as QPlainTextEdit's document margin leaves it.
constexpr int Margin = 4;
// QPlainTextEdit's default distance between tab stops.
constexpr qreal TabStopDistance = 80;
// How far a word or a grapheme is looked for around the caret.
constexpr qint64 WordContext = 1024;
// Character steps read at most this many units to one side of the caret and no more of a long
// line. A cluster longer than 64 units is therefore crossed in several steps.
constexpr qint64 GraphemeContext = 64;
// After this long without a key or a click the caret stops blinking and stays shown, so an idle
// window does no work at all.
constexpr qint64 BlinkingFor = 10'000;
// Milliseconds between two scrolling steps while the button is held with the mouse outside the
// viewport: 50 gives about twenty rows a second.
constexpr int AutoScrollInterval = 50;

// Files dragged from a file manager, as opposed to text (which may carry a web link).
bool carriesFiles(const QMimeData *source)
{
    // No data at all counts as no files, so callers that go on to read the source must test the
    // pointer themselves.
    if (!source || !source->hasUrls())
        return false;
    const QList<QUrl> urls = source->urls();
    // One local file among the URLs is enough. A link dragged from a browser is no local file, so
    // it still passes as text.
    return std::any_of(urls.cbegin(), urls.cend(),
                       [](const QUrl &url) { return url.isLocalFile(); });
}

// The classes a word movement tells apart: a run of one class is one step.
enum class CharClass { Space, Word, Other };

// Works on single UTF-16 units, so either half of a surrogate pair counts as part of a word and a
// word step does not stop between them. In "foo_1, bar" the runs are "foo_1", the comma, the space
// and "bar".
CharClass classOf(QChar c)
{
    if (c.isSpace())
        return CharClass::Space;
    if (c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_') || c.isSurrogate())
        return CharClass::Word;
    return CharClass::Other;
}

// The characters a reader sees in the text: grapheme clusters. Text below U+0300 holds no
// combining mark and no surrogate, so each unit is one; only other text needs the finder.
qint64 graphemesIn(QStringView text)
{
    // Empty text takes this path too and gives 0. An "e" followed by U+0301 does not: its two
    // units go to the finder and count as one.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; }))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qint64 count = 0;
    // The finder starts at 0 and reports the boundaries after it, so the number of boundaries
    // found is the number of clusters. It answers -1 once the end is passed.
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// Text as the clipboard and drags carry it: one LF per line break, as Qt's editors copy it.
QString withLfBreaks(QString text)
{
    // The text came by value, so the caller's copy keeps its CR LF. "a", CR LF, "b" goes from four
    // units to three.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

// The editor's state and the work behind its public methods. The methods come in layers:
// positions, row geometry, layouts, caret, movement, editing. Those that change text go through
// the buffer and leave rows, cache and selection to onChange.
struct Memo::Impl {
    explicit Impl(Memo *editor) : q(editor), rows(buffer, DisplayLineLength) {}

    Memo *q;
    // Must stay declared before rows, which is constructed from it: members are built in the order
    // of their declaration and destroyed in the reverse one.
    TextBuffer buffer;
    MemoRows rows;

    // The selection lies between anchor and caret, whichever comes first, and equal values mean no
    // selection. setCursor keeps both out of the middle of a line break; onChange moves both with
    // the text.
    qint64 anchor = 0;
    qint64 caret = 0;
    // Where a line is cut, whether the caret is shown at the end of the row before the cut.
    bool caretAtRowEnd = false;
    // The x the caret keeps while it moves up and down, -1 when it is to be taken anew.
    qreal wantedX = -1;
    // Stops the editing methods of this editor. Changes made on the buffer directly are not held
    // back by it.
    bool readOnly = false;
    // Makes the document count as modified whatever the buffer says. SetText and setModified(true)
    // set it; loadFile and setModified(false) clear it.
    bool forcedModified = false;
    // The state last announced by modificationChanged, kept so that reportModified emits for a
    // real change and not for every call.
    bool reportedModified = false;

    // Input method text not yet committed: shown at the caret, not in the buffer.
    QString preedit;
    // Where the input method wants its caret, counted in units from the start of preedit. Geometry
    // adds it to the caret's offset in the row while the row is laid out with that text.
    int preeditCursor = 0;
    QList<QInputMethodEvent::Attribute> preeditAttributes;

    QBasicTimer blinkTimer;
    QElapsedTimer sinceActivity;
    // The blinking phase: the timer turns it over, and key presses, clicks and caret moves set it
    // back to shown through restartBlinking.
    bool caretShown = true;

    // The mouse.
    bool selecting = false;
    // Set by a double click. The word hit then is kept in wordAnchorStart and wordAnchorEnd and
    // stays selected whichever way the mouse is dragged.
    bool selectingWords = false;
    qint64 wordAnchorStart = 0;
    qint64 wordAnchorEnd = 0;
    // The button went down inside the selection, and it is still open whether this is a drag or a
    // click. mouseMoveEvent decides for a drag by the distance from pressPoint, mouseReleaseEvent
    // otherwise for a click.
    bool mayStartDrag = false;
    QPoint pressPoint;
    QPoint lastMousePoint;
    QBasicTimer autoScrollTimer;
    // A drag over the editor: where its text would go, -1 when none.
    qint64 dropCaret = -1;
    // Set by dropEvent while startDrag is still waiting in the drag's own event loop. It says that
    // the moved text has already been taken out, so startDrag must not remove it a second time.
    bool droppedOnSelf = false;

    // Laid-out rows, a few screens' worth, the least recently used dropped first.
    struct CachedRow {
        qint64 row = 0;
        // Start and length are those of the row when it was laid out. noteRowChange compares them
        // with the row after an edit to see whether the layout can be mended in place.
        qint64 start = 0;
        qint64 length = 0;
        std::unique_ptr<RowLayout> layout;
        // The value of useClock when the row was last asked for; the smallest one is dropped
        // first.
        quint64 used = 0;
    };
    // In no particular order, looked through from the front by layoutOf. Moving an entry leaves
    // its RowLayout where it is, but replacing or erasing the entry destroys it.
    std::vector<CachedRow> cache;
    quint64 useClock = 0;
    qint64 layoutsMade = 0;
    // The row laid out with the input method's text in it.
    std::unique_ptr<RowLayout> preeditLayout;
    // The row preeditLayout was made for. It goes back to -1 whenever that layout is dropped.
    qint64 preeditRow = -1;

    // Kept at 1 or more by takeFont, as heights are divided by it.
    int lineHeight = 1;
    // The widest layout seen since the last font change, load or change of wrapping. It only grows
    // in between, and the horizontal scroll range follows it.
    qreal widest = 0;
    // Rows wrapped at the window's width: each row may show several lines, and the first row's
    // lines above the window are counted while that row stays the first.
    bool wrapping = false;
    // Counts only while topLineRow equals the scroll bar's value. When something else moves the
    // scroll bar, the two differ and firstLine answers 0, so the new first row is shown from its
    // top.
    int topLine = 0;
    qint64 topLineRow = -1;
    qreal averageCharWidth = 1;

    // The caret's column in graphemes counted over the rows of a long line before its row.
    struct ColumnCache {
        // The start of the row for which the count was made, -1 when there is no count.
        qint64 rowStart = -1;
        qint64 before = 0;
    };
    mutable ColumnCache columnCache;

    // ---- Positions ----
    qint64 clamped(qint64 position) const
    {
        return std::clamp<qint64>(position, 0, buffer.length());
    }

    // Inside a line break stands for the start of the next line.
    qint64 normalized(qint64 position) const
    {
        // With "ab", a line break and "cd", the second line starts at 4. Position 3 is between the
        // CR and the LF and becomes 4; positions outside a break are at or after their line's
        // start and stay as they are.
        position = clamped(position);
        const qint64 start = buffer.lineStart(buffer.lineAt(position));
        return std::max(position, start);
    }

    qint64 selectionStart() const { return std::min(anchor, caret); }
    qint64 selectionEnd() const { return std::max(anchor, caret); }
    bool hasSelection() const { return anchor != caret; }

    // Where a long line is cut, one position is both the end of a row and the start of the next.
    // caretAtRowEnd chooses between the two, so this and not rowAt(caret) alone tells where the
    // caret is drawn.
    qint64 caretRow() const { return rows.rowAt(caret, caretAtRowEnd); }

    // ---- Geometry ----
    int visibleRows() const { return std::max(1, (q->viewport()->height() - Margin) / lineHeight); }
    // The scroll bar's value is the one record of the first row, so whatever moves the bar scrolls
    // the text.
    qint64 firstRow() const { return q->verticalScrollBar()->value(); }
    int xOffset() const { return q->horizontalScrollBar()->value(); }
    int firstLine() const { return wrapping && topLineRow == firstRow() ? topLine : 0; }
    qreal wrapWidth() const
    {
        // Both margins and one more pixel are left free. In a very narrow window at least an
        // average character's width remains, since 0 is how a layout is told not to wrap.
        return wrapping ? std::max<qreal>(averageCharWidth, q->viewport()->width() - 2 * Margin - 1)
                        : 0;
    }
    // With wrapping this lays the row out, which may push another row from the cache. A RowLayout
    // pointer taken earlier for another row may be gone afterwards.
    int linesOf(qint64 row) { return wrapping ? layoutOf(row)->lineCount() : 1; }

    // The top of a row in the viewport. Wrapped rows are measured only about a window's height
    // away; further ones are put beyond it, which is all their callers need to know.
    int rowTop(qint64 row)
    {
        const qint64 first = firstRow();
        if (!wrapping)
            return Margin + int(row - first) * lineHeight;
        const int reach = q->viewport()->height() + lineHeight;
        // The first row may begin above the window, by as many lines as are scrolled past in it.
        int y = Margin - firstLine() * lineHeight;
        if (row >= first) {
            for (qint64 r = first; r < row; ++r) {
                // Once past the window, the remaining rows are taken as one line each and at most
                // 1000 of them. That spares laying out a whole document for a distant row and
                // keeps the sum within an int.
                y += linesOf(r) * lineHeight;
                if (y > reach)
                    return y + int(std::min<qint64>(row - r - 1, 1000)) * lineHeight;
            }
            return y;
        }
        // The same walk upwards: the height of a row is taken off before its own top is known.
        for (qint64 r = first - 1; r >= row; --r) {
            y -= linesOf(r) * lineHeight;
            if (y < -reach)
                return y - int(std::min<qint64>(r - row, 1000)) * lineHeight;
        }
        return y;
    }

    // One line on or back of a row's wrapped lines; false at the document's end.
    bool nextLine(qint64 &row, int &line)
    {
        // The pair of row and line names one displayed line. At the document's end false is
        // returned with both unchanged, so loops can use the last valid pair.
        if (line + 1 < linesOf(row)) {
            ++line;
            return true;
        }
        if (row + 1 >= rows.rowCount())
            return false;
        ++row;
        line = 0;
        return true;
    }

    bool previousLine(qint64 &row, int &line)
    {
        if (line > 0) {
            --line;
            return true;
        }
        if (row <= 0)
            return false;
        // The row changes first, because the line wanted is the last one of the row now entered.
        --row;
        line = linesOf(row) - 1;
        return true;
    }

    void setTop(qint64 row, int line)
    {
        // Stored before the scroll bar moves, so that whatever the move sets off already finds the
        // right line. If the bar limits the value, topLineRow no longer matches it and the row is
        // shown from its first line.
        topLine = line;
        topLineRow = row;
        q->verticalScrollBar()->setValue(int(row));
        // Needed when only the line within the row changes: the bar's value then stays the same
        // and sets off no repaint.
        q->viewport()->update();
    }

    // Scrolls the wrapped rows by so many lines (up when negative).
    void scrollLines(qint64 by)
    {
        qint64 row = firstRow();
        int line = firstLine();
        for (; by > 0 && nextLine(row, line); --by) {
        }
        for (; by < 0 && previousLine(row, line); ++by) {
        }
        setTop(row, line);
    }

    // The line of its row the caret is on.
    int caretLine()
    {
        if (!wrapping)
            return 0;
        const qint64 row = caretRow();
        const MemoRows::Row r = rows.row(row);
        RowLayout *layout = layoutOf(row);
        int at = int(caret - r.start);
        // While the input method has text in this row, the layout holds it at the caret. The
        // offset must count the part before the input method's own caret, or the line found could
        // be one too high.
        if (layout == preeditLayout.get())
            at += preeditCursor;
        return layout->lineOf(at);
    }

    void takeFont()
    {
        // Everything measured in the old font is thrown away: the widest row and the layouts. The
        // scroll bars are left to the caller, which has to call updateScrollBars afterwards.
        const QFontMetricsF metrics(q->font());
        lineHeight = std::max(1, int(std::ceil(metrics.height())));
        averageCharWidth = std::max<qreal>(1, metrics.averageCharWidth());
        widest = 0;
        dropLayouts();
    }

    void dropLayouts()
    {
        // Every RowLayout pointer handed out before is invalid after this. The next paint or
        // measurement lays the rows out again as needed.
        cache.clear();
        preeditLayout.reset();
        preeditRow = -1;
    }

    QTextOption textOption() const
    {
        QTextOption option;
        // The option itself does not wrap; wrapping is asked for through the width given to
        // RowLayout, where 0 stands for none.
        option.setWrapMode(QTextOption::NoWrap);
        option.setTabStopDistance(TabStopDistance);
        return option;
    }

    std::unique_ptr<RowLayout> makeLayout(const QString &text, int preeditAt)
    {
        // Does not touch the cache: the caller stores the result. A preeditAt of -1 means a plain
        // row; otherwise it is the offset in the row at which the input method's text is shown.
        std::unique_ptr<RowLayout> layout;
        // Qt ends a laid-out line at a line or paragraph separator; in a file they are
        // characters, shown by a stand-in of the same length.
        QString shown = text;
        shown.replace(QChar(0x2028), QChar(0x21B5)).replace(QChar(0x2029), QChar(0x00B6));
        if (preeditAt >= 0) {
            QList<QTextLayout::FormatRange> formats;
            for (const QInputMethodEvent::Attribute &a : preeditAttributes) {
                if (a.type != QInputMethodEvent::TextFormat)
                    continue;
                QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
                if (!f.isValid())
                    continue;
                // The input method counts from the start of its own text, the layout from the
                // start of the row. With the caret at offset 5, an attribute starting at 2 becomes
                // a format starting at 7.
                formats.append({preeditAt + a.start, a.length, f});
            }
            // The input method gave no usable format: the text is underlined, so that it can be
            // told from text already in the document.
            if (formats.isEmpty()) {
                QTextCharFormat underline;
                underline.setFontUnderline(true);
                formats.append({preeditAt, int(preedit.size()), underline});
            }
            layout = std::make_unique<RowLayout>(shown, q->font(), textOption(), preeditAt, preedit,
                                                 formats, wrapWidth());
        } else {
            layout = std::make_unique<RowLayout>(shown, q->font(), textOption(), wrapWidth());
        }
        layoutsMade += layout->layoutsMade();
        noteWidth(layout->width());
        return layout;
    }

    void noteWidth(qreal width)
    {
        // Rows are measured as they are shown, so the horizontal range may grow while scrolling
        // down. It does not shrink when a wide row leaves the window.
        if (width > widest) {
            widest = width;
            updateScrollBars();
        }
    }

    // With 30 rows visible up to 68 layouts are kept: two screens and a few rows more.
    int cacheLimit() const { return 2 * visibleRows() + 8; }

    RowLayout *layoutOf(qint64 row)
    {
        // The caret's row while the input method is composing has a layout of its own outside the
        // cache. It differs from the row's text in the buffer, and an entry made before composing
        // is still good afterwards.
        if (!preedit.isEmpty() && row == caretRow()) {
            if (!preeditLayout || preeditRow != row) {
                const MemoRows::Row r = rows.row(row);
                preeditLayout =
                    makeLayout(buffer.text(r.start, r.end - r.start), int(caret - r.start));
                preeditRow = row;
            }
            return preeditLayout.get();
        }
        // The pointer returned belongs to the cache. It holds until another row is laid out or the
        // layouts are dropped or changed, so callers fetch it right before use.
        for (CachedRow &c : cache) {
            if (c.row == row) {
                c.used = ++useClock;
                return c.layout.get();
            }
        }
        const MemoRows::Row r = rows.row(row);
        CachedRow entry;
        entry.row = row;
        entry.start = r.start;
        entry.length = r.end - r.start;
        entry.layout = makeLayout(buffer.text(r.start, r.end - r.start), -1);
        entry.used = ++useClock;
        // A full cache gives up the row unused for longest. The new layout has already been made
        // by then, so nothing is lost before its replacement exists.
        if (int(cache.size()) >= cacheLimit()) {
            const auto oldest = std::min_element(
                cache.begin(), cache.end(),
                [](const CachedRow &a, const CachedRow &b) { return a.used < b.used; });
            *oldest = std::move(entry);
            return oldest->layout.get();
        }
        cache.push_back(std::move(entry));
        return cache.back().layout.get();
    }

    // The rows a change replaced lose their layouts, unless an edit within one long row can be
    // laid out where it happened; the rows after it only move.
    void noteRowChange(const MemoRows::Change &change, qint64 position, qint64 removed,
                       qint64 added)
    {
        // Runs after rows has taken in the edit: rows.row gives the new rows, while the cache
        // entries still carry the old numbers and starts. shift is the change in positions and
        // rowShift the change in row numbers.
        const qint64 shift = added - removed;
        const qint64 rowShift = change.newRows - change.oldRows;
        const qint64 changedEnd = change.firstRow + change.oldRows;
        auto editedInPlace = [&](CachedRow &c) {
            if (change.oldRows != 1 || change.newRows != 1 || c.row != change.firstRow)
                return false;
            // The layout can be mended only if the row still starts where it did, its length
            // changed by just this edit, and the removed text lay wholly inside it. Otherwise the
            // row was cut anew and its layout no longer fits.
            const MemoRows::Row r = rows.row(c.row);
            if (r.start != c.start || r.end - r.start != c.length + shift ||
                position + removed > c.start + c.length)
                return false;
            const int before = c.layout->layoutsMade();
            // A long wrapped row reads only the text it wraps again.
            const bool edited =
                c.layout->isWrappedInPieces()
                    ? c.layout->editWrapped(
                          [&](int from, int length) { return buffer.text(r.start + from, length); },
                          int(r.end - r.start), int(position - c.start), int(removed), int(added))
                    : c.layout->edit(buffer.text(r.start, r.end - r.start), int(position - c.start),
                                     int(removed), int(added));
            if (!edited)
                return false;
            // Counts only what the edit had to lay out again, as the layouts made before are
            // already in the total.
            layoutsMade += c.layout->layoutsMade() - before;
            // The entry has to describe the row as it is now, or the next edit in it would fail
            // the comparison above and cost a full layout.
            c.length = r.end - r.start;
            noteWidth(c.layout->width());
            return true;
        };
        cache.erase(std::remove_if(cache.begin(), cache.end(),
                                   [&](CachedRow &c) {
                                       return c.row >= change.firstRow && c.row < changedEnd &&
                                              !editedInPlace(c);
                                   }),
                    cache.end());
        for (CachedRow &c : cache) {
            // Text behind the edit is unchanged, so its layouts stay good under new numbers. If a
            // line break splits row 5 in two, a kept row 9 becomes row 10 and its start moves on
            // by two positions.
            if (c.row >= changedEnd) {
                c.row += rowShift;
                c.start += shift;
            }
        }
        // The row with the input method's text is made afresh, since both its text and the caret's
        // place in it may have changed.
        preeditLayout.reset();
        preeditRow = -1;
    }

    qreal xInRow(qint64 row, qint64 position)
    {
        const MemoRows::Row r = rows.row(row);
        RowLayout *layout = layoutOf(row);
        // A position outside the row is taken as the nearer end of it.
        int at = int(std::clamp<qint64>(position - r.start, 0, r.end - r.start));
        // The composed text stands at the caret, so the characters from the caret on are drawn
        // after it. Without this their x would fall inside text that is not in the document.
        if (!preedit.isEmpty() && layout == preeditLayout.get() && position >= caret)
            at += int(preedit.size());
        return layout->cursorToX(at);
    }

    // The position in the row nearest to x (content coordinates), and whether it is the row's
    // end where the line goes on in the next row.
    qint64 positionInRow(qint64 row, qreal x, bool *atRowEnd = nullptr, int line = 0)
    {
        const MemoRows::Row r = rows.row(row);
        RowLayout *layout = layoutOf(row);
        qint64 at = layout->xToCursorInLine(x, line);
        // Where a line wraps, its end is the next line's start: the caret stays on this line.
        if (line + 1 < layout->lineCount() && at >= layout->lineEnd(line))
            at = std::max(layout->lineStart(line), layout->lineEnd(line) - 1);
        // The reverse of the shift in xInRow. With the caret at offset 5 and three composed
        // characters, a hit at 10 is really 7, and hits at 6 to 8, on the composed text, give 5.
        if (!preedit.isEmpty() && layout == preeditLayout.get()) {
            const qint64 inRow = caret - r.start;
            if (at > inRow)
                at = std::max(inRow, at - qint64(preedit.size()));
        }
        const qint64 position = r.start + std::clamp<qint64>(at, 0, r.end - r.start);
        // True only at a cut inside a long line, where the next row belongs to the same line. At a
        // real line end the position belongs to one row and needs no flag.
        if (atRowEnd)
            *atRowEnd =
                position == r.end && row + 1 < rows.rowCount() && rows.row(row + 1).line == r.line;
        return position;
    }

    qint64 positionAt(QPoint point, bool *atRowEnd = nullptr)
    {
        if (wrapping) {
            // Goes line by line from the top of the window to the point, up or down, and ends at
            // the document's first or last line if the point lies beyond.
            qint64 row = firstRow();
            int line = firstLine();
            int y = Margin;
            while (point.y() < y && previousLine(row, line))
                y -= lineHeight;
            while (point.y() >= y + lineHeight && nextLine(row, line))
                y += lineHeight;
            return positionInRow(row, point.x() - Margin, atRowEnd, line);
        }
        const qint64 count = rows.rowCount();
        // Rounded down as a real number, because the point may be above the text during a drag.
        // With lines of 20 pixels, y = -1 gives -5 / 20 and so the row before the first; integer
        // division would give 0 and the first row itself.
        qint64 row = firstRow() + qint64(std::floor(qreal(point.y() - Margin) / lineHeight));
        row = std::clamp<qint64>(row, 0, count - 1);
        return positionInRow(row, point.x() - Margin + xOffset(), atRowEnd);
    }

    QRect caretRect()
    {
        const qint64 row = caretRow();
        // Measured before the row is laid out: measuring may drop layouts from the cache.
        const int top = rowTop(row);
        const MemoRows::Row r = rows.row(row);
        RowLayout *layout = layoutOf(row);
        int at = int(caret - r.start);
        // Within the input method's text, where it puts its own caret.
        if (layout == preeditLayout.get())
            at += preeditCursor;
        // The offset counts the composed text up to the input method's caret, as the layout holds
        // it. The result is in viewport coordinates, with the horizontal scrolling taken off.
        const qreal x = layout->cursorToX(at);
        return QRect(int(x) + Margin - xOffset(), top + layout->lineOf(at) * lineHeight, 1,
                     lineHeight);
    }

    void updateScrollBars()
    {
        QScrollBar *v = q->verticalScrollBar();
        // Without wrapping the last page is the lowest position: 100 rows with 30 visible give a
        // range of 0 to 70, and a document shorter than the window does not scroll.
        const qint64 count = rows.rowCount();
        const int pageRows = visibleRows();
        // Wrapped rows may be taller than a line: any of them may be the first.
        const qint64 maxFirst = wrapping ? count - 1 : std::max<qint64>(0, count - pageRows);
        v->setRange(0, int(std::min<qint64>(maxFirst, std::numeric_limits<int>::max())));
        v->setPageStep(pageRows);
        v->setSingleStep(1);
        // The longest row laid out so far; a document with long lines has rows of the longest
        // length, which are wider than any seen yet until one is shown.
        qreal width = widest;
        if (rows.longLineCount() > 0)
            width = std::max(width, averageCharWidth * qreal(DisplayLineLength));
        // Nothing wrapped is wider than the window.
        if (wrapping)
            width = 0;
        QScrollBar *h = q->horizontalScrollBar();
        // Limited so that the width still fits an int. With a widest row of 500 pixels the extent
        // is 509, and a viewport of 400 can then scroll by 109.
        const int extent = int(std::min<qreal>(width + 2 * Margin + 1, 1e9));
        h->setRange(0, std::max(0, extent - q->viewport()->width()));
        h->setPageStep(q->viewport()->width());
        h->setSingleStep(std::max(1, int(averageCharWidth * 2)));
    }

    // ---- The caret ----
    void restartBlinking()
    {
        // Also starts the count after which timerEvent lets the blinking rest.
        sinceActivity.start();
        caretShown = true;
        // The system's flash time covers one full cycle of shown and hidden, so the timer runs at
        // half of it. A time of 0 or less means no blinking, and the caret then simply stays
        // shown.
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        if (q->hasFocus() && q->isActiveWindow() && flash > 1)
            blinkTimer.start(flash / 2, q);
        else
            blinkTimer.stop();
        q->viewport()->update();
    }

    // Moves the selection; an edit that placed the caret keeps the typing going.
    void setCursor(qint64 newAnchor, qint64 newCaret, bool byEdit = false, bool atRowEnd = false)
    {
        // Both ends are corrected before anything is compared, so a position inside a line break
        // does not look like a move. wantedX is left alone here: callers other than the row
        // movements set it to -1 themselves.
        newAnchor = normalized(newAnchor);
        newCaret = normalized(newCaret);
        // The old state is noted before it is overwritten; the signals further down compare
        // against it and are emitted once the new state is in place.
        const bool hadSelection = hasSelection();
        const qint64 oldStart = selectionStart();
        const qint64 oldEnd = selectionEnd();
        const bool caretMoved = newCaret != caret || atRowEnd != caretAtRowEnd;
        anchor = newAnchor;
        caret = newCaret;
        // The wish to stay at the row's end is kept only where the position is really shared by
        // two rows. Anywhere else the flag would mean nothing and could spoil a later comparison.
        caretAtRowEnd = atRowEnd && rows.rowAt(caret, true) != rows.rowAt(caret, false);
        // Typing after the caret was moved by hand becomes an undo step of its own. Edits pass
        // byEdit so that the characters typed one after another stay in one step.
        if (!byEdit && caretMoved)
            buffer.closeTypingGroup();
        // The composed text sits at the caret, so a layout holding it is wrong as soon as the
        // caret goes elsewhere.
        if (caretMoved || !preedit.isEmpty()) {
            preeditLayout.reset();
            preeditRow = -1;
        }
        restartBlinking();
        if (caretMoved)
            emit q->cursorPositionChanged();
        if (hasSelection() != hadSelection)
            emit q->copyAvailable(hasSelection());
        q->updateMicroFocus();
        // Swapping anchor and caret moves the caret but selects the same text, and so emits no
        // selectionChanged.
        if ((hadSelection || hasSelection()) &&
            (oldStart != selectionStart() || oldEnd != selectionEnd()))
            emit q->selectionChanged();
        q->viewport()->update();
        if (caretMoved)
            q->updateMicroFocus();
    }

    void moveTo(qint64 position, bool extend, bool atRowEnd = false)
    {
        // Extending keeps the anchor; otherwise the anchor comes along and the selection ends.
        setCursor(extend ? anchor : position, position, false, atRowEnd);
    }

    void ensureWrappedCaretVisible()
    {
        const qint64 row = caretRow();
        const int line = caretLine();
        const qint64 first = firstRow();
        // Above the window, or in the first row but in a line scrolled past: the caret's line
        // becomes the top one.
        if (row < first || (row == first && line < firstLine())) {
            setTop(row, line);
            return;
        }
        // Counted down from the top as far as the window reaches.
        const int pageRows = visibleRows();
        qint64 r = first;
        int l = firstLine();
        int down = 0;
        // Ends at the caret's line or after a window's height, whichever comes first, so a caret
        // far below does not cause all the rows in between to be laid out.
        while ((r != row || l != line) && down < pageRows && nextLine(r, l))
            ++down;
        if (down < pageRows)
            return;
        // Below the window: its line becomes the last one shown.
        r = row;
        l = line;
        // One line fewer than fits is counted back from the caret's line, which puts that line at
        // the bottom.
        for (int up = 1; up < pageRows && previousLine(r, l); ++up) {
        }
        setTop(r, l);
    }

    void ensureCaretVisible()
    {
        if (wrapping) {
            ensureWrappedCaretVisible();
            return;
        }
        const qint64 row = caretRow();
        QScrollBar *v = q->verticalScrollBar();
        // Scrolls no further than needed. With row 10 first and 30 rows visible, a caret in row 45
        // makes 45 - 30 + 1 = 16 the first row, and 45 the last one shown.
        const int pageRows = visibleRows();
        if (row < firstRow())
            v->setValue(int(row));
        else if (row >= firstRow() + pageRows)
            v->setValue(int(row - pageRows + 1));
        // x is measured in the whole row, as the horizontal bar's value is, so the two can be
        // compared directly.
        const qreal x = xInRow(row, caret);
        QScrollBar *h = q->horizontalScrollBar();
        const int room = q->viewport()->width() - 2 * Margin - 1;
        if (x < h->value())
            h->setValue(int(x));
        else if (x > h->value() + room)
            h->setValue(int(x) - room);
    }

    // ---- Moving by characters, words, rows ----
    qint64 nextCharacter(qint64 position) const
    {
        const qint64 line = buffer.lineAt(position);
        const qint64 end = buffer.lineEnd(line);
        // A line break is crossed as one step although it counts as two positions. At the
        // document's end the position itself comes back, which callers take as nothing to do.
        if (position >= end)
            return line + 1 < buffer.lineCount() ? buffer.lineStart(line + 1) : position;
        const QString around = buffer.text(position, std::min(GraphemeContext, end - position));
        // Two units below U+0300 cannot form a cluster within a line, so the finder is not needed
        // for ordinary text. The second one must be looked at because it might be a combining
        // mark.
        if (around.size() >= 2 && around[0].unicode() < 0x300 && around[1].unicode() < 0x300)
            return position + 1;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around);
        finder.setPosition(0);
        const qsizetype next = finder.toNextBoundary();
        // At least one unit on, so a step before the line's end makes progress even if the finder
        // has no answer.
        return position + (next > 0 ? next : 1);
    }

    qint64 previousCharacter(qint64 position) const
    {
        const qint64 line = buffer.lineAt(position);
        const qint64 start = buffer.lineStart(line);
        // From a line's start back to the end of the line before, over the whole break; at the
        // document's start nothing moves.
        if (position <= start)
            return line > 0 ? buffer.lineEnd(line - 1) : position;
        const qint64 from = std::max(start, position - GraphemeContext);
        const QString around = buffer.text(from, position - from);
        const qsizetype n = around.size();
        // The same short cut as in nextCharacter, looking at the two units before the position.
        if (n >= 2 && around[n - 1].unicode() < 0x300 && around[n - 2].unicode() < 0x300)
            return position - 1;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around);
        finder.setPosition(n);
        const qsizetype previous = finder.toPreviousBoundary();
        // The boundary counts from the start of the piece read, hence the addition. Should the
        // finder give none before the end, one unit is the step.
        return from + (previous >= 0 && previous < n ? previous : n - 1);
    }

    // Backspace takes one character back: a combining mark alone, a surrogate pair whole.
    qint64 previousCodePoint(qint64 position) const
    {
        const qint64 line = buffer.lineAt(position);
        const qint64 start = buffer.lineStart(line);
        if (position <= start)
            return line > 0 ? buffer.lineEnd(line - 1) : position;
        // Two units are enough to recognise a surrogate pair. After "e" and U+0301 only the mark
        // goes, whereas previousCharacter would step over both.
        const qint64 from = std::max(start, position - 2);
        const QString two = buffer.text(from, position - from);
        if (two.size() == 2 && two[1].isLowSurrogate() && two[0].isHighSurrogate())
            return position - 2;
        return position - 1;
    }

    // Past the word (or the run of other characters) at the position and the spaces after it.
    qint64 nextWord(qint64 position) const
    {
        const qint64 line = buffer.lineAt(position);
        const qint64 end = buffer.lineEnd(line);
        if (position >= end)
            return line + 1 < buffer.lineCount() ? buffer.lineStart(line + 1) : position;
        // A run is followed for at most WordContext units, so a longer word is crossed in several
        // steps. In "foo, bar" the steps from 0 lead to 3, then over the comma and the space to 5.
        const QString text = buffer.text(position, std::min(WordContext, end - position));
        qsizetype i = 0;
        const CharClass first = classOf(text[0]);
        // Starting on spaces, the step covers just those spaces and ends at the next word.
        if (first != CharClass::Space) {
            while (i < text.size() && classOf(text[i]) == first)
                ++i;
        }
        while (i < text.size() && classOf(text[i]) == CharClass::Space)
            ++i;
        return position + i;
    }

    // Back over the spaces before the position and the word (or run) before them.
    qint64 previousWord(qint64 position) const
    {
        const qint64 line = buffer.lineAt(position);
        const qint64 start = buffer.lineStart(line);
        if (position <= start)
            return line > 0 ? buffer.lineEnd(line - 1) : position;
        const qint64 from = std::max(start, position - WordContext);
        const QString text = buffer.text(from, position - from);
        // The reverse order of nextWord, spaces first and then the run before them. In "foo, bar"
        // the steps from the end lead to 5, 3 and 0.
        qsizetype i = text.size();
        while (i > 0 && classOf(text[i - 1]) == CharClass::Space)
            --i;
        if (i > 0) {
            const CharClass kind = classOf(text[i - 1]);
            while (i > 0 && classOf(text[i - 1]) == kind)
                --i;
        }
        return from + i;
    }

    // The word (or run of spaces or other characters) around a position of a row.
    std::pair<qint64, qint64> wordAround(qint64 position) const
    {
        const qint64 line = buffer.lineAt(position);
        const qint64 start = std::max(buffer.lineStart(line), position - WordContext);
        const qint64 end = std::min(buffer.lineEnd(line), position + WordContext);
        const QString text = buffer.text(start, end - start);
        qsizetype at = qsizetype(position - start);
        // An empty line has no word, and the range returned is empty.
        if (text.isEmpty())
            return {position, position};
        // At the end of the line the last character decides. In "foo bar" position 7 gives 4 to 7,
        // while position 3 is on the space and gives 3 to 4.
        if (at >= text.size())
            at = text.size() - 1;
        const CharClass kind = classOf(text[at]);
        qsizetype from = at;
        qsizetype to = at;
        while (from > 0 && classOf(text[from - 1]) == kind)
            --from;
        while (to < text.size() && classOf(text[to]) == kind)
            ++to;
        return {start + from, start + to};
    }

    // The caret moved by rows, keeping its x.
    void moveWrappedLines(qint64 by, bool extend)
    {
        const qint64 row = caretRow();
        // Taken at the first of several moves up or down and then kept, so that passing a short
        // line does not pull the caret to the left for good.
        if (wantedX < 0)
            wantedX = xInRow(row, caret);
        qint64 r = row;
        int line = caretLine();
        qint64 moved = 0;
        while (moved < std::abs(by) && (by > 0 ? nextLine(r, line) : previousLine(r, line)))
            ++moved;
        qint64 position = caret;
        // Already on the first or last line: the caret goes to the document's start or end. A page
        // move cut short by the end stays on the line it reached.
        if (moved == 0)
            position = by < 0 ? 0 : buffer.length();
        else
            position = positionInRow(r, wantedX, nullptr, line);
        // Put back after the move, whose signals may have run code that sets it to -1.
        const qreal keep = wantedX;
        moveTo(position, extend);
        wantedX = keep;
    }

    void moveRows(qint64 by, bool extend)
    {
        if (wrapping) {
            moveWrappedLines(by, extend);
            return;
        }
        const qint64 row = caretRow();
        if (wantedX < 0)
            wantedX = xInRow(row, caret);
        // A page move that reaches beyond the document lands on its first or last row.
        const qint64 target = std::clamp<qint64>(row + by, 0, rows.rowCount() - 1);
        qint64 position = caret;
        bool atEnd = false;
        if (target == row) {
            // Up on the first row goes to the start, down on the last to the end, as in Qt.
            if (by < 0)
                position = rows.row(row).start;
            else if (by > 0)
                position = rows.row(row).end;
        } else {
            position = positionInRow(target, wantedX, &atEnd);
        }
        // Kept over the move for the same reason as in moveWrappedLines.
        const qreal keep = wantedX;
        moveTo(position, extend, atEnd);
        wantedX = keep;
    }

    // ---- Editing ----
    // Replaces the selection by the text as one step (typing joins the typing before it).
    void typeText(const QString &text, TextBuffer::EditKind kind)
    {
        if (readOnly)
            return;
        // Typed, pasted and committed text comes through here, so in a Windows-1250 document it is
        // first brought to characters that encoding has. The selection is then replaced by what is
        // left, an empty text included, which just deletes it.
        const QString kept = q->storableText(text);
        const qint64 start = selectionStart();
        const qint64 end = selectionEnd();
        if (kept.isEmpty() && start == end)
            return;
        qint64 inserted = 0;
        if (start != end) {
            // One step for both halves, so a single undo brings the selected text back and takes
            // the new one out. No kind is given here, which leaves kind to text typed without a
            // selection.
            buffer.beginCompoundEdit();
            buffer.remove(start, end - start);
            inserted = buffer.insert(start, kept);
            buffer.endCompoundEdit();
        } else {
            inserted = buffer.insert(start, kept, kind);
        }
        // The caret moves by the length the buffer reports, not by the text's own size: a typed LF
        // is one character but two positions.
        setCursor(start + inserted, start + inserted, true);
        wantedX = -1;
        ensureCaretVisible();
    }

    void removeRange(qint64 from, qint64 to, TextBuffer::EditKind kind)
    {
        // An empty range ends here, for instance Backspace at the very start of the document,
        // where the position before the caret is the caret itself.
        if (readOnly || from >= to)
            return;
        buffer.remove(from, to - from, kind);
        setCursor(from, from, true);
        wantedX = -1;
        ensureCaretVisible();
    }

    void removeSelectionOr(qint64 from, qint64 to)
    {
        // With a selection the key deletes that and ignores the range worked out for it. Otherwise
        // the deletion counts as typing, so a run of Backspaces can join into one undo step.
        if (hasSelection())
            removeRange(selectionStart(), selectionEnd(), TextBuffer::EditKind::Command);
        else
            removeRange(std::min(from, to), std::max(from, to), TextBuffer::EditKind::Typing);
    }

    void onChange(qint64 position, qint64 removed, qint64 added)
    {
        // Called for each change of the buffer, also for one made by undo or through buffer(). The
        // rows come first: the layouts, the caret's row and the scroll bars are all worked out
        // from them.
        const MemoRows::Change change = rows.noteChange(position, removed, added);
        noteRowChange(change, position, removed, added);
        // For an edit at 10 that removes 4 and adds 1, a position of 20 becomes 17, one of 12
        // falls to 10, and 10 itself stays. Typing therefore leaves the caret before the new text
        // until typeText moves it on.
        auto moved = [&](qint64 at) {
            if (at <= position)
                return at;
            if (at >= position + removed)
                return at + added - removed;
            return position;
        };
        const bool hadSelection = hasSelection();
        const qint64 oldCaret = caret;
        // The cached count covers the text before rowStart. An edit behind that leaves it true, so
        // typing within a row does not count the long line again.
        if (position <= columnCache.rowStart)
            columnCache.rowStart = -1;
        anchor = clamped(moved(anchor));
        caret = clamped(moved(caret));
        caretAtRowEnd = caretAtRowEnd && rows.rowAt(caret, true) != rows.rowAt(caret, false);
        updateScrollBars();
        q->viewport()->update();
        // The signals come last, when rows, caret and scroll bars agree with the new text, because
        // slots may ask the editor about any of them.
        emit q->contentsChange(position, removed, added);
        emit q->textChanged();
        // An edit made on the buffer directly moves the caret and the selection with the text.
        if (caret != oldCaret)
            emit q->cursorPositionChanged();
        if (hasSelection() != hadSelection)
            emit q->copyAvailable(hasSelection());
    }

    void reportModified()
    {
        // Either source alone makes the document modified. It is called after a change to one of
        // them and emits only if the result differs from the last one told.
        const bool now = buffer.isModified() || forcedModified;
        if (now != reportedModified) {
            reportedModified = now;
            emit q->modificationChanged(now);
        }
    }

    void setPrimarySelection() const
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // An empty selection leaves the earlier primary selection in place, and platforms without
        // one are skipped.
        if (!hasSelection() || !clipboard->supportsSelection())
            return;
        clipboard->setText(withLfBreaks(q->SelText()), QClipboard::Selection);
    }

    void insertMime(const QMimeData *source)
    {
        // Shared by paste and the middle button. Dropped or copied files are not inserted as text,
        // even when their data also offers some.
        if (!source || carriesFiles(source) || !source->hasText())
            return;
        typeText(source->text(), TextBuffer::EditKind::Command);
    }

    void startDrag()
    {
        auto *data = new QMimeData;
        data->setText(withLfBreaks(q->SelText()));
        // The drag runs an event loop of its own, in which this editor may be deleted. The guarded
        // pointer turns null then, and no member may be touched afterwards.
        QPointer<Memo> self(q);
        auto *drag = new QDrag(q);
        drag->setMimeData(data);
        droppedOnSelf = false;
        // Noted before the drag, since a drop in this editor sets a new selection before exec
        // returns.
        const qint64 start = selectionStart();
        const qint64 end = selectionEnd();
        // A read-only editor offers its text for copying only, so no target can ask for it to be
        // removed.
        const Qt::DropAction action =
            drag->exec(readOnly ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        if (!self)
            return;
        // Moved to another program: the text leaves this one.
        if (action == Qt::MoveAction && !droppedOnSelf && !readOnly) {
            // Uses the ends noted earlier.
            buffer.remove(start, end - start);
            setCursor(start, start, true);
        }
        droppedOnSelf = false;
    }

    void autoScroll()
    {
        const QRect area = q->viewport()->rect();
        QScrollBar *v = q->verticalScrollBar();
        QScrollBar *h = q->horizontalScrollBar();
        // One row or one horizontal step for each tick of the timer. The selection is then
        // extended to the last known mouse point, as a mouse held still sends no moves.
        if (lastMousePoint.y() < area.top())
            v->setValue(v->value() - 1);
        else if (lastMousePoint.y() > area.bottom())
            v->setValue(v->value() + 1);
        if (lastMousePoint.x() < area.left())
            h->setValue(h->value() - h->singleStep());
        else if (lastMousePoint.x() > area.right())
            h->setValue(h->value() + h->singleStep());
        extendByMouse(lastMousePoint);
    }

    void extendByMouse(QPoint point)
    {
        bool atEnd = false;
        const qint64 position = positionAt(point, &atEnd);
        if (selectingWords) {
            // The first word stays selected in both directions. After a double click on 10 to 15,
            // dragging to a word at 3 to 7 gives anchor 15 and caret 3; dragging to one at 20 to
            // 24 gives anchor 10 and caret 24.
            const auto [from, to] = wordAround(position);
            if (position < wordAnchorStart)
                setCursor(wordAnchorEnd, from);
            else
                setCursor(wordAnchorStart, std::max(to, wordAnchorEnd));
        } else {
            setCursor(anchor, position, false, atEnd);
        }
        ensureCaretVisible();
    }
};

// The font is taken before the scroll bars are set up, as the number of visible rows is worked out
// from the line height. The buffer's signals are connected last, so from here on each change of
// the text passes through onChange.
Memo::Memo(QWidget *parent) : QAbstractScrollArea(parent), d_(std::make_unique<Impl>(this))
{
    // Bars that come and go would change the viewport's size with the text, and with it the width
    // at which rows wrap.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The selection stays visible while the focus is elsewhere (in the find dialog, say).
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
    d_->takeFont();
    d_->updateScrollBars();
    // Qt calls slots in the order they were connected. This one is therefore done before the
    // temporary ones that undo, redo and stepRereads connect later.
    connect(&d_->buffer, &TextBuffer::contentsChange, this,
            [this](qint64 position, qint64 removed, qint64 added) {
                d_->onChange(position, removed, added);
            });
    // The buffer's own flag is not passed on: reportModified first joins it with forcedModified.
    connect(&d_->buffer, &TextBuffer::modificationChanged, this,
            [this](bool) { d_->reportModified(); });
    connect(&d_->buffer, &TextBuffer::formatChanged, this, &Memo::formatChanged);
    connect(&d_->buffer, &TextBuffer::undoAvailable, this, &Memo::undoAvailable);
    connect(&d_->buffer, &TextBuffer::redoAvailable, this, &Memo::redoAvailable);
}

// Defaulted here, where Impl is a complete type, as the unique_ptr needs that to delete it.
Memo::~Memo() = default;

TextBuffer &Memo::buffer()
{
    // Edits made through this reference do not ask readOnly and do not scroll. The view and the
    // caret still follow them by way of onChange.
    return d_->buffer;
}

const TextBuffer &Memo::buffer() const
{
    return d_->buffer;
}

// ---- The program's API ----

int Memo::SelStart() const
{
    return int(d_->selectionStart());
}

void Memo::SetSelStart(int offset)
{
    // Ends any selection and does not scroll. To select a range, set the start first and the
    // length after it.
    d_->setCursor(offset, offset);
    d_->wantedX = -1;
}

int Memo::SelLength() const
{
    return int(d_->selectionEnd() - d_->selectionStart());
}

void Memo::SetSelLength(int length)
{
    const qint64 start = d_->selectionStart();
    // A negative length counts as 0, and one that is too long ends at the document's end. The
    // anchor moves to the start of the selection, even if the caret was there before.
    d_->setCursor(start, std::min<qint64>(start + std::max(length, 0), d_->buffer.length()));
    d_->wantedX = -1;
    ensureCaretVisible();
}

QString Memo::SelText() const
{
    return d_->buffer.text(d_->selectionStart(), d_->selectionEnd() - d_->selectionStart());
}

int Memo::GetTextLen() const
{
    return int(d_->buffer.length());
}

QString Memo::Text() const
{
    const qint64 length = d_->buffer.length();
    QString text;
    // Room for the whole text is made once, and the advice on it is given before the appends first
    // write there.
    text.reserve(length);
    adviseHugePages(text.data(), length * qsizetype(sizeof(QChar)));
    d_->buffer.forEachTextChunk(0, [&text](qint64, QStringView chunk) {
        text.append(chunk);
        return true;
    });
    return text;
}

QByteArray Memo::textBytes(const TextFormat &format) const
{
    // In the document's own format the buffer's bytes are taken as they are, with each line
    // keeping its own break. In another format the text is encoded anew and all breaks become that
    // format's.
    if (format == d_->buffer.format())
        return d_->buffer.fileBytes();
    // The chunks hold whole line breaks as CR LF; the encoder writes the format's own from LF.
    TextEncoder encoder(format, u'\n', d_->buffer.length());
    QString piece;
    QChar carried;
    d_->buffer.forEachTextChunk(0, [&](qint64, QStringView chunk) {
        piece.clear();
        if (!carried.isNull())
            piece.append(carried);
        carried = QChar();
        for (const QChar c : chunk) {
            // Dropping the CR of each CR LF leaves the LF, which is the line break character the
            // encoder was given.
            if (c != QLatin1Char('\r'))
                piece.append(c);
        }
        // A surrogate pair split between two chunks goes to the encoder whole.
        if (!piece.isEmpty() && piece.back().isHighSurrogate()) {
            carried = piece.back();
            piece.chop(1);
        }
        encoder.append(piece);
        return true;
    });
    // A high surrogate at the very end has no partner to wait for and is handed over alone.
    if (!carried.isNull())
        encoder.append(QStringView(&carried, 1));
    return encoder.take();
}

bool Memo::holdsTextAlready(const QString &text) const
{
    // What the text would be with every kind of line break as CR LF, compared chunk by chunk.
    const qint64 length = d_->buffer.length();
    // A break has one or two units in the text and two in the buffer, so an equal text cannot be
    // longer than the buffer. It may be shorter: "a", LF, "b" has 3 units against 4.
    if (text.size() > length)
        return false;
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    bool same = true;
    d_->buffer.forEachTextChunk(0, [&](qint64, QStringView chunk) {
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const QChar c = chunk[i];
            // The text ended while the buffer still has characters. Returning false ends the walk
            // over the chunks, and same remembers why.
            if (p == end) {
                same = false;
                return false;
            }
            if (c == QLatin1Char('\r')) {
                // A break of the buffer: CR LF, a lone CR or a lone LF in the text.
                if (*p == QLatin1Char('\r')) {
                    ++p;
                    // CR LF in the text is one break, not two, so the LF goes with its CR.
                    if (p != end && *p == QLatin1Char('\n'))
                        ++p;
                } else if (*p == QLatin1Char('\n')) {
                    ++p;
                } else {
                    same = false;
                    return false;
                }
                ++i; // the LF of the buffer's CR LF
                continue;
            }
            if (c != *p) {
                same = false;
                return false;
            }
            ++p;
        }
        return true;
    });
    // Reaching the end of the buffer is not enough: text left over makes the two different.
    return same && p == end;
}

void Memo::SetText(const QString &text)
{
    // The same text again changes nothing: the caret, the undo history and the modified state stay
    // as they are.
    if (holdsTextAlready(text))
        return;
    TextBuffer &buffer = d_->buffer;
    // A copy, used to restore the format after the buffer has been cleared or switched for a
    // moment.
    const TextFormat format = buffer.format();
    // Modified from now on, with no moment in between when it looks saved.
    d_->forcedModified = true;
    buffer.clear(format);
    // The text is set as it is, whatever the format: a Windows-1250 document is held in a form
    // that stores every character until the user saves it (and "?" is written).
    if (format.encoding == Encoding::Windows1250 &&
        !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return hasWindows1250Byte(c); })) {
        // The buffer holds UTF-8 just while the text goes in, then takes its own format back.
        buffer.setFormat(TextFormat{Encoding::Utf8, format.breaks});
        buffer.insert(0, text);
        buffer.setFormat(format);
    } else {
        buffer.insert(0, text);
    }
    // The steps above are not for the user to undo, the passing change of format least of all.
    buffer.clearHistory();
    d_->setCursor(0, 0);
    d_->wantedX = -1;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    setModified(true);
}

int Memo::CaretX() const
{
    // Counted from the end of the selection, which is not the caret when the selection was made
    // backwards. The result is in UTF-16 units from the start of the line, 0 at its beginning.
    const qint64 position = d_->selectionEnd();
    return int(position - d_->buffer.lineStart(d_->buffer.lineAt(position)));
}

int Memo::CaretY() const
{
    // Lines count from 0, whatever rows a long line is cut into.
    return int(d_->buffer.lineAt(d_->selectionEnd()));
}

int Memo::CaretColumn() const
{
    const qint64 position = d_->selectionEnd();
    const TextBuffer &buffer = d_->buffer;
    const qint64 line = buffer.lineAt(position);
    const qint64 lineStart = buffer.lineStart(line);
    // A line that fits one row is counted from its start each time, with no cache.
    if (buffer.lineEnd(line) - lineStart <= DisplayLineLength)
        return int(graphemesIn(buffer.text(lineStart, position - lineStart)));
    // A long line: the rows before the caret's are counted once; its rows never split a
    // grapheme, so their counts add up.
    const qint64 row = d_->rows.rowAt(position);
    const qint64 rowStart = d_->rows.row(row).start;
    // The row's start is the key: while the position stays in one row, only the part of that row
    // before it is counted again. onChange drops the entry when text at or before that start
    // changes.
    if (d_->columnCache.rowStart != rowStart) {
        qint64 before = 0;
        for (qint64 r = d_->rows.firstRowOf(line); r < row; ++r) {
            const MemoRows::Row part = d_->rows.row(r);
            before += graphemesIn(buffer.text(part.start, part.end - part.start));
        }
        d_->columnCache = {rowStart, before};
    }
    return int(d_->columnCache.before + graphemesIn(buffer.text(rowStart, position - rowStart)));
}

void Memo::SelectAll()
{
    // The caret ends up at the end of the document, but the view does not scroll there.
    d_->setCursor(0, d_->buffer.length());
    d_->setPrimarySelection();
}

// ---- The document ----

TextFormat Memo::loadFile(QByteArray bytes)
{
    // The buffer decides the format from the bytes. What follows forgets everything that belonged
    // to the old document, and the modified state is reported last, once the flag, the rows and
    // the caret are those of the new one.
    const TextFormat format = d_->buffer.load(std::move(bytes));
    d_->forcedModified = false;
    d_->widest = 0;
    d_->dropLayouts();
    d_->setCursor(0, 0);
    d_->wantedX = -1;
    d_->updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    d_->reportModified();
    return format;
}

TextFormat Memo::format() const
{
    return d_->buffer.format();
}

void Memo::setFormat(const TextFormat &format)
{
    d_->buffer.setFormat(format);
}

bool Memo::keepsToWindows1250() const
{
    return d_->buffer.format().encoding == Encoding::Windows1250;
}

QString Memo::storableText(const QString &text) const
{
    // The rule for text that comes in by typing, pasting, dropping or the input method. SetText
    // does not use it and keeps each character.
    return keepsToWindows1250() ? keepWindows1250(text) : text;
}

bool Memo::holdsOnlyWindows1250() const
{
    bool only = true;
    d_->buffer.forEachTextChunk(0, [&only](qint64, QStringView chunk) {
        // A chunk with a foreign character ends the walk by returning false. An empty document has
        // no such chunk and counts as fitting.
        only =
            std::all_of(chunk.begin(), chunk.end(), [](QChar c) { return hasWindows1250Byte(c); });
        return only;
    });
    return only;
}

void Memo::replaceNonWindows1250()
{
    // Runs to replace, each one character (a pair is two positions).
    std::vector<std::pair<qint64, qint64>> foreign;
    // A high surrogate that was the last unit of a chunk waits here for the next chunk, as one
    // character must become one "?" and not two.
    QChar carried;
    qint64 carriedAt = -1;
    d_->buffer.forEachTextChunk(0, [&](qint64 position, QStringView chunk) {
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const QChar c = chunk[i];
            if (!carried.isNull()) {
                // If the waiting half has no partner it is recorded alone, and the present
                // character still goes through the tests below.
                const bool pair = c.isLowSurrogate();
                foreign.emplace_back(carriedAt, pair ? 2 : 1);
                carried = QChar();
                if (pair)
                    continue;
            }
            if (hasWindows1250Byte(c))
                continue;
            if (c.isHighSurrogate()) {
                if (i + 1 < chunk.size()) {
                    const bool pair = chunk[i + 1].isLowSurrogate();
                    foreign.emplace_back(position + i, pair ? 2 : 1);
                    if (pair)
                        ++i;
                } else {
                    carried = c;
                    carriedAt = position + i;
                }
                continue;
            }
            // What arrives here is a character without a byte or a low surrogate with no high one
            // before it.
            foreign.emplace_back(position + i, 1);
        }
        return true;
    });
    if (!carried.isNull())
        foreign.emplace_back(carriedAt, 1);
    if (foreign.empty())
        return;
    // A pair becomes one character: the caret and the selection move back by the pairs before
    // them, and by nothing else.
    auto shifted = [&foreign](qint64 at) {
        // For a pair at 4 a caret at 10 moves to 9. A caret at 5, between the halves, stays at 5,
        // which is then just after the "?". Runs of length 1 shift nothing.
        qint64 by = 0;
        for (const auto &[start, length] : foreign) {
            if (start >= at)
                break;
            by += std::min(length, at - start) - 1;
        }
        return at - by;
    };
    // Worked out before the first replacement, since each one moves the stored anchor and caret
    // through onChange.
    const qint64 anchor = shifted(d_->anchor);
    const qint64 caret = shifted(d_->caret);
    TextBuffer &buffer = d_->buffer;
    // One undo step brings all the replaced characters back.
    buffer.beginCompoundEdit();
    // From the end, so the positions still to come stay valid.
    for (auto it = foreign.crbegin(); it != foreign.crend(); ++it)
        buffer.replace(it->first, it->second, u"?");
    buffer.endCompoundEdit();
    d_->setCursor(anchor, caret, true);
}

bool Memo::isModified() const
{
    return d_->buffer.isModified() || d_->forcedModified;
}

void Memo::setModified(bool modified)
{
    // Setting true needs just the flag. Setting false must also tell the buffer that its present
    // state is the saved one, or its own flag would keep the document modified.
    d_->forcedModified = modified;
    if (!modified)
        d_->buffer.markSaved();
    d_->reportModified();
}

bool Memo::isUndoAvailable() const
{
    return d_->buffer.canUndo();
}

bool Memo::isRedoAvailable() const
{
    return d_->buffer.canRedo();
}

void Memo::clearUndoRedoStacks()
{
    d_->buffer.clearHistory();
}

// ---- Caret and selection ----

qint64 Memo::caretPosition() const
{
    return d_->caret;
}

qint64 Memo::anchorPosition() const
{
    return d_->anchor;
}

void Memo::setSelection(qint64 anchor, qint64 caret)
{
    d_->setCursor(anchor, caret);
    d_->wantedX = -1;
}

void Memo::ensureCaretVisible()
{
    d_->ensureCaretVisible();
}

// ---- Editing ----

void Memo::insertPlainText(const QString &text)
{
    d_->typeText(text, TextBuffer::EditKind::Command);
}

void Memo::undo()
{
    if (d_->readOnly || !d_->buffer.canUndo())
        return;
    // The caret goes where the undone step was, as the edits report it.
    qint64 at = -1;
    qint64 end = -1;
    // A step may report several changes; the last one decides. Undoing the removal of four
    // characters at 10 puts the caret at 14, behind the text that came back.
    const auto watch = connect(&d_->buffer, &TextBuffer::contentsChange, this,
                               [&](qint64 position, qint64, qint64 added) {
                                   at = position;
                                   end = position + added;
                               });
    const bool reread = stepRereads([this] { d_->buffer.undo(); });
    // The slot refers to local variables and must be gone before this method returns.
    disconnect(watch);
    if (reread)
        showFromTheStart();
    else if (at >= 0)
        d_->setCursor(end, end, true);
    // Text typed from now on starts a new undo step instead of joining one from before the undo.
    d_->buffer.closeTypingGroup();
    ensureCaretVisible();
}

void Memo::redo()
{
    if (d_->readOnly || !d_->buffer.canRedo())
        return;
    qint64 end = -1;
    const auto watch =
        connect(&d_->buffer, &TextBuffer::contentsChange, this,
                [&](qint64 position, qint64, qint64 added) { end = position + added; });
    // As in undo, the caret goes behind the text the step put in: redoing "abc" at 10 leaves it at
    // 13.
    const bool reread = stepRereads([this] { d_->buffer.redo(); });
    disconnect(watch);
    if (reread)
        showFromTheStart();
    else if (end >= 0)
        d_->setCursor(end, end, true);
    d_->buffer.closeTypingGroup();
    ensureCaretVisible();
}

bool Memo::stepRereads(const std::function<void()> &step)
{
    // Runs the step and tells whether it both changed the format and replaced the whole text. Old
    // positions mean nothing in such a text. A change of format alone leaves the caret where it
    // is, and a whole replacement alone counts as an ordinary edit.
    bool formatChanged = false;
    bool wholeText = false;
    const auto formats = connect(&d_->buffer, &TextBuffer::formatChanged, this,
                                 [&formatChanged] { formatChanged = true; });
    const auto changes = connect(
        &d_->buffer, &TextBuffer::contentsChange, this, [&](qint64 position, qint64, qint64 added) {
            // Once seen it stays true, so a later smaller change of the same step does not hide
            // it.
            wholeText = wholeText || (position == 0 && added == d_->buffer.length());
        });
    step();
    disconnect(formats);
    disconnect(changes);
    return formatChanged && wholeText;
}

void Memo::showFromTheStart()
{
    d_->setCursor(0, 0);
    d_->wantedX = -1;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

void Memo::cut()
{
    if (d_->readOnly || !d_->hasSelection())
        return;
    // The copy must come first, as the selection is gone after the removal.
    copy();
    d_->removeRange(d_->selectionStart(), d_->selectionEnd(), TextBuffer::EditKind::Command);
}

void Memo::copy() const
{
    if (!d_->hasSelection())
        return;
    QGuiApplication::clipboard()->setText(withLfBreaks(SelText()));
}

void Memo::paste()
{
    if (d_->readOnly)
        return;
    d_->insertMime(QGuiApplication::clipboard()->mimeData());
}

bool Memo::isReadOnly() const
{
    return d_->readOnly;
}

void Memo::setReadOnly(bool readOnly)
{
    d_->readOnly = readOnly;
    // Without this an input method could still be opened over text that cannot be changed. The
    // caret is not painted in this state either.
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->update();
}

void Memo::SetFontColor(TColor color)
{
    fontColor_ = color;
    // System colours take their shade from the application's palette for editors, not from
    // this editor's palette, which an earlier colour has already changed.
    const QColor shade = colorToQColor(color, QApplication::palette(this), QPalette::Text);
    QPalette pal = palette();
    // Active and inactive windows get the same shade, so the text does not change colour when
    // another window comes to the front.
    pal.setColor(QPalette::Active, QPalette::Text, shade);
    pal.setColor(QPalette::Inactive, QPalette::Text, shade);
    setPalette(pal);
}

// ---- Geometry ----

QRect Memo::caretRect() const
{
    return d_->caretRect();
}

QRect Memo::characterRect(qint64 position) const
{
    position = d_->normalized(position);
    const qint64 row = d_->rows.rowAt(position);
    // Taken before the row's layout is used, as in caretRect: measuring other rows may drop it
    // from the cache.
    const int top = d_->rowTop(row);
    const MemoRows::Row r = d_->rows.row(row);
    const qreal x = d_->xInRow(row, position);
    const int line = d_->wrapping ? d_->layoutOf(row)->lineOf(int(position - r.start)) : 0;
    // At the end of a row there is no character to measure, and the box is an average character
    // wide.
    qreal next = x + d_->averageCharWidth;
    if (position < r.end) {
        const qint64 after = d_->nextCharacter(position);
        // A character that ends a wrapped line: its box reaches as far as it does on that line.
        if (!d_->wrapping || d_->layoutOf(row)->lineOf(int(after - r.start)) == line)
            next = d_->xInRow(row, after);
    }
    // At least one pixel wide, as a character may take no width at all.
    return QRect(int(x) + Margin - d_->xOffset(), top + line * d_->lineHeight,
                 std::max(1, int(std::ceil(next - x))), d_->lineHeight);
}

qint64 Memo::positionAt(QPoint point) const
{
    return d_->positionAt(point);
}

qint64 Memo::firstVisibleRow() const
{
    return d_->firstRow();
}

qint64 Memo::rowCount() const
{
    return d_->rows.rowCount();
}

qint64 Memo::rowStart(qint64 row) const
{
    return d_->rows.row(row).start;
}

qint64 Memo::rowEnd(qint64 row) const
{
    return d_->rows.row(row).end;
}

qint64 Memo::rowAt(qint64 position) const
{
    return d_->rows.rowAt(d_->normalized(position));
}

void Memo::setWrapping(bool wrapping)
{
    if (d_->wrapping == wrapping)
        return;
    d_->wrapping = wrapping;
    // The first row stays the first but is shown from its first line. The layouts and the widest
    // row were measured for the other mode, so they go before the scroll bars are worked out
    // again.
    d_->topLine = 0;
    d_->topLineRow = -1;
    d_->widest = 0;
    d_->dropLayouts();
    horizontalScrollBar()->setValue(0);
    d_->updateScrollBars();
    viewport()->update();
}

bool Memo::wrapping() const
{
    return d_->wrapping;
}

int Memo::firstVisibleLine() const
{
    return d_->firstLine();
}

int Memo::rowLineCount(qint64 row) const
{
    // A row number outside the document gives the count of the first or the last row.
    return d_->linesOf(std::clamp<qint64>(row, 0, d_->rows.rowCount() - 1));
}

qint64 Memo::layoutsMade() const
{
    return d_->layoutsMade;
}

int Memo::layoutsKept() const
{
    return int(d_->cache.size()) + (d_->preeditLayout ? 1 : 0);
}

QMenu *Memo::createStandardContextMenu()
{
    // Qt's own entries, with Qt's own translations of them.
    auto tr = [](const char *text) {
        return QCoreApplication::translate("QWidgetTextControl", text);
    };
    auto withKey = [](const QString &text, QKeySequence::StandardKey key) {
        // The key is shown after a tab, where a menu draws it in its own column. It is text only,
        // as the key itself is answered by keyPressEvent.
        if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) ||
            !QGuiApplication::styleHints()->showShortcutsInContextMenus())
            return text;
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        return shortcut.isEmpty() ? text : text + QLatin1Char('\t') + shortcut;
    };
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    // A read-only editor gets Copy and Select All and none of the entries that change the text.
    const bool editable = !d_->readOnly;
    const bool selection = d_->hasSelection();
    QAction *a = nullptr;
    if (editable) {
        a = menu->addAction(withKey(tr("&Undo"), QKeySequence::Undo), this, &Memo::undo);
        a->setEnabled(isUndoAvailable());
        a->setObjectName(QStringLiteral("edit-undo"));
        a = menu->addAction(withKey(tr("&Redo"), QKeySequence::Redo), this, &Memo::redo);
        a->setEnabled(isRedoAvailable());
        a->setObjectName(QStringLiteral("edit-redo"));
        menu->addSeparator();
        a = menu->addAction(withKey(tr("Cu&t"), QKeySequence::Cut), this, &Memo::cut);
        a->setEnabled(selection);
        a->setObjectName(QStringLiteral("edit-cut"));
    }
    a = menu->addAction(withKey(tr("&Copy"), QKeySequence::Copy), this, &Memo::copy);
    a->setEnabled(selection);
    a->setObjectName(QStringLiteral("edit-copy"));
    if (editable) {
        const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
        a = menu->addAction(withKey(tr("&Paste"), QKeySequence::Paste), this, &Memo::paste);
        // The same test as insertMime makes, so the entry is enabled when pasting would find text
        // to insert.
        a->setEnabled(clip && clip->hasText() && !carriesFiles(clip));
        a->setObjectName(QStringLiteral("edit-paste"));
        a = menu->addAction(tr("Delete"), this, [this] {
            d_->removeRange(d_->selectionStart(), d_->selectionEnd(),
                            TextBuffer::EditKind::Command);
        });
        a->setEnabled(selection);
        a->setObjectName(QStringLiteral("edit-delete"));
    }
    menu->addSeparator();
    a = menu->addAction(withKey(tr("Select All"), QKeySequence::SelectAll), this, &Memo::SelectAll);
    a->setEnabled(d_->buffer.length() > 0);
    a->setObjectName(QStringLiteral("select-all"));
    return menu;
}

// ---- Events ----

void Memo::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    const QPalette &pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    const qint64 first = d_->firstRow();
    const qint64 count = d_->rows.rowCount();
    const qint64 selStart = d_->selectionStart();
    const qint64 selEnd = d_->selectionEnd();
    const qint64 caretRow = d_->caretRow();
    // While a drag is over the editor the drop caret is drawn in place of the ordinary one.
    const bool showCaret = !d_->readOnly && hasFocus() && d_->caretShown && d_->dropCaret < 0;
    const int x = Margin - d_->xOffset();
    const bool wrapping = d_->wrapping;
    int nextTop = d_->rowTop(first);
    // The first row's lines above the window stay out of the margin over the text.
    if (nextTop < Margin)
        painter.setClipRect(QRect(0, Margin, viewport()->width(), viewport()->height() - Margin),
                            Qt::IntersectClip);
    // Goes down from the first visible row, adding up heights, until a row starts below the area
    // to paint. Rows wholly above that area are passed over, but with wrapping they still have to
    // be laid out for their height.
    for (qint64 row = first; row < count; ++row) {
        const int top = nextTop;
        if (top > clip.bottom())
            break;
        // Only a wrapped row is laid out to know its height.
        RowLayout *layout = wrapping ? d_->layoutOf(row) : nullptr;
        const int height = (layout ? layout->lineCount() : 1) * d_->lineHeight;
        nextTop = top + height;
        if (top + height < clip.top())
            continue;
        const MemoRows::Row r = d_->rows.row(row);
        if (!layout)
            layout = d_->layoutOf(row);
        int from = 0;
        int to = 0;
        // The selected part in offsets from the row's start. Both ends stay 0 when the selection
        // does not touch the row, which draws it unselected.
        if (selStart < r.end && selEnd > r.start) {
            from = int(std::max(selStart, r.start) - r.start);
            to = int(std::min(selEnd, r.end) - r.start);
            // With composed text of three characters at offset 5, a selection from 2 to 7 is drawn
            // from 2 to 10, as the layout holds those characters too.
            if (layout == d_->preeditLayout.get()) {
                const int at = int(d_->caret - r.start);
                if (from >= at)
                    from += int(d_->preedit.size());
                if (to >= at)
                    to += int(d_->preedit.size());
            }
        }
        layout->draw(painter, QPointF(x, top), from, to, clip, pal);
        // A selected line break shows as a space's width after the line's text.
        if (selEnd > r.end && selStart <= r.end && r.end < d_->buffer.length() &&
            (row + 1 >= count || d_->rows.row(row + 1).line != r.line)) {
            // A cut within a long line has no break to mark; the test above asks for the next row
            // to belong to another line. With wrapping the mark goes on the line where the text
            // ends.
            const int length = int(r.end - r.start);
            const qreal end = wrapping ? layout->cursorToX(length) : layout->width();
            const int endTop = top + layout->lineOf(length) * d_->lineHeight;
            painter.fillRect(QRectF(x + end, endTop, d_->averageCharWidth, d_->lineHeight),
                             pal.brush(QPalette::Highlight));
        }
        if (showCaret && row == caretRow) {
            int at = int(d_->caret - r.start);
            if (layout == d_->preeditLayout.get())
                at += d_->preeditCursor;
            layout->drawCursor(painter, QPointF(x, top), at);
        }
        if (d_->dropCaret >= 0 && d_->rows.rowAt(d_->dropCaret) == row)
            layout->drawCursor(painter, QPointF(x, top), int(d_->dropCaret - r.start));
    }
}

void Memo::resizeEvent(QResizeEvent *event)
{
    // The page size and both ranges depend on the viewport, so the scroll bars are renewed at
    // every resize.
    QAbstractScrollArea::resizeEvent(event);
    // Wrapped rows wrap again at the new width.
    if (d_->wrapping && event->size().width() != event->oldSize().width())
        d_->dropLayouts();
    d_->updateScrollBars();
}

void Memo::scrollContentsBy(int, int)
{
    // The scroll bars count rows, not pixels, so the viewport is painted anew instead of having
    // its pixels shifted.
    viewport()->update();
}

void Memo::keyPressEvent(QKeyEvent *event)
{
    // The order of the tests matters: movements first, then commands that also work or guard
    // themselves in a read-only editor, then the read-only check, then the deleting keys, and
    // typed text last.
    Impl &d = *d_;
    d.restartBlinking();
    // Tab and Shift+Tab move the focus (handled before this); they never type anything.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->ignore();
        return;
    }
    event->accept();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;

    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        int kind;
    };
    enum {
        NextChar,
        PrevChar,
        NextWord,
        PrevWord,
        RowStart,
        RowEnd,
        DocStart,
        DocEnd,
        Down,
        Up,
        PageDown,
        PageUp
    };
    // Which keys these are depends on the platform, as QKeySequence knows them. The first entry
    // that matches is used.
    static const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, NextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, PrevChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, PrevWord},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, RowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, RowEnd},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, RowStart},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, RowEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, DocStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, DocEnd},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
    };
    for (const Move &m : moves) {
        const bool moving = event->matches(m.move);
        const bool selecting = !moving && event->matches(m.select);
        if (!moving && !selecting)
            continue;
        const bool extend = selecting;
        const qint64 caret = d.caret;
        switch (m.kind) {
            case NextChar:
                // Without Shift, a selection collapses to the side the key points to and the caret
                // does not go one further.
                if (!extend && d.hasSelection())
                    d.moveTo(d.selectionEnd(), false);
                else
                    d.moveTo(d.nextCharacter(caret), extend);
                break;
            case PrevChar:
                if (!extend && d.hasSelection())
                    d.moveTo(d.selectionStart(), false);
                else
                    d.moveTo(d.previousCharacter(caret), extend);
                break;
            case NextWord:
                d.moveTo(d.nextWord(caret), extend);
                break;
            case PrevWord:
                d.moveTo(d.previousWord(caret), extend);
                break;
            case RowStart:
            case RowEnd:
                if (d.wrapping) {
                    // The caret's own line of the wrapped row; a wrapped line ends before the
                    // space it wraps at.
                    const qint64 row = d.caretRow();
                    const int line = d.caretLine();
                    const qint64 start = d.rows.row(row).start;
                    RowLayout *layout = d.layoutOf(row);
                    qint64 to = start + layout->lineStart(line);
                    if (m.kind == RowEnd) {
                        // A wrapped line's end is also the next line's start, so the caret is put
                        // one position before it. In a row starting at 100, a first line of 20
                        // characters gives 119.
                        to = start + layout->lineEnd(line);
                        if (line + 1 < layout->lineCount())
                            to = std::max(start + layout->lineStart(line), to - 1);
                    }
                    d.moveTo(to, extend);
                } else if (m.kind == RowStart) {
                    d.moveTo(d.rows.row(d.caretRow()).start, extend);
                } else {
                    // The flag keeps the caret at the end of this row where a long line is cut;
                    // without it the caret would show at the start of the next one.
                    d.moveTo(d.rows.row(d.caretRow()).end, extend, true);
                }
                break;
            case DocStart:
                d.moveTo(0, extend);
                break;
            case DocEnd:
                d.moveTo(d.buffer.length(), extend);
                break;
            case Down:
            case Up:
                d.moveRows(m.kind == Down ? 1 : -1, extend);
                break;
            case PageDown:
            case PageUp: {
                // The view and the caret move by the same number of lines, so the caret keeps its
                // height in the window as long as neither meets the document's end.
                const int page = d.visibleRows();
                const qint64 by = m.kind == PageDown ? page : -page;
                if (d.wrapping)
                    d.scrollLines(by);
                else
                    verticalScrollBar()->setValue(int(d.firstRow() + by));
                d.moveRows(by, extend);
                break;
            }
            default:
                break;
        }
        // Any other movement gives the caret a new x, which the next move up or down takes as its
        // own.
        if (m.kind != Down && m.kind != Up && m.kind != PageDown && m.kind != PageUp)
            d.wantedX = -1;
        if (extend)
            d.setPrimarySelection();
        ensureCaretVisible();
        return;
    }

    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        undo();
        return;
    }
    // Ctrl+Y and Ctrl+Shift+Z both redo, whichever of them the platform has as its standard key.
    if (event->matches(QKeySequence::Redo) || (ctrl && !shift && event->key() == Qt::Key_Y) ||
        (ctrl && shift && event->key() == Qt::Key_Z)) {
        redo();
        return;
    }
    if (event->matches(QKeySequence::Copy) || (ctrl && !shift && event->key() == Qt::Key_Insert)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::Cut) || (shift && !ctrl && event->key() == Qt::Key_Delete)) {
        cut();
        return;
    }
    if (event->matches(QKeySequence::Paste) || (shift && !ctrl && event->key() == Qt::Key_Insert)) {
        paste();
        return;
    }
    // What follows changes the text. In a read-only editor the key is passed on, so that a parent
    // widget can use it.
    if (d.readOnly) {
        event->ignore();
        return;
    }
    if (event->matches(QKeySequence::DeleteStartOfWord)) {
        d.removeSelectionOr(d.previousWord(d.caret), d.caret);
        return;
    }
    if (event->matches(QKeySequence::DeleteEndOfWord)) {
        d.removeSelectionOr(d.caret, d.nextWord(d.caret));
        return;
    }
    if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        // Backspace takes a single code point, Delete further down a whole cluster. After "e" with
        // a combining accent, Backspace leaves the "e"; before it, Delete takes both.
        d.removeSelectionOr(d.previousCodePoint(d.caret), d.caret);
        return;
    }
    if (event->matches(QKeySequence::Delete)) {
        d.removeSelectionOr(d.caret, d.nextCharacter(d.caret));
        return;
    }
    // Every key that breaks the line types a line break the file can hold.
    if (event->matches(QKeySequence::InsertParagraphSeparator) ||
        event->matches(QKeySequence::InsertLineSeparator) ||
        ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
         !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))) {
        d.typeText(QStringLiteral("\n"), TextBuffer::EditKind::Typing);
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty()) {
        const QChar c = text.at(0);
        // As Qt's editors take text: a format character always, nothing with Ctrl alone (AltGr
        // is Ctrl+Alt on some keyboards), printable characters and surrogate pairs otherwise.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        // A character typed with AltGr may arrive with Ctrl and Alt set and is still taken, since
        // only Ctrl alone and Ctrl+Shift are refused.
        const bool acceptable =
            c.category() == QChar::Other_Format ||
            (mods != Qt::ControlModifier && mods != (Qt::ControlModifier | Qt::ShiftModifier) &&
             (c.isPrint() || c.category() == QChar::Other_PrivateUse ||
              (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())));
        if (acceptable) {
            d.typeText(text, TextBuffer::EditKind::Typing);
            return;
        }
    }
    event->ignore();
}

void Memo::inputMethodEvent(QInputMethodEvent *event)
{
    Impl &d = *d_;
    if (d.readOnly) {
        event->ignore();
        return;
    }
    d.restartBlinking();
    const QString commit = event->commitString();
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        // The replaced part is relative to the caret; a commit replaces the selection.
        if (event->replacementLength() > 0 && !d.hasSelection()) {
            // With the caret at 10, a start of -3 and a length of 3 select 7 to 10, and typeText
            // then replaces that selection. An empty commit deletes it.
            const qint64 from = d.clamped(d.caret + event->replacementStart());
            d.setCursor(from, d.clamped(from + event->replacementLength()), true);
        }
        d.typeText(commit, TextBuffer::EditKind::Command);
    }
    d.preedit = event->preeditString();
    // The input method's caret stands after its text unless an attribute places it elsewhere.
    d.preeditCursor = int(d.preedit.size());
    d.preeditAttributes.clear();
    for (const QInputMethodEvent::Attribute &a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor)
            d.preeditCursor = a.start;
        else if (a.type == QInputMethodEvent::TextFormat)
            d.preeditAttributes.append(a);
        else if (a.type == QInputMethodEvent::Selection && d.preedit.isEmpty())
            d.setCursor(a.start, a.start + a.length);
    }
    // Dropped even if the caret did not move, as the composed text or its formats may be new.
    d.preeditLayout.reset();
    d.preeditRow = -1;
    if (!d.preedit.isEmpty())
        ensureCaretVisible();
    viewport()->update();
    updateMicroFocus();
    event->accept();
}

QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    Impl &d = *d_;
    // The input method is shown the caret's row and not the whole document. In a row from 200 to
    // 260 a caret at 215 is reported as 15.
    const MemoRows::Row row = d.rows.row(d.caretRow());
    switch (query) {
        case Qt::ImEnabled:
            return !d.readOnly;
        case Qt::ImCursorRectangle:
            // The rectangle is in viewport coordinates, while the input method expects those of
            // the widget.
            return QRectF(d.caretRect().translated(viewport()->geometry().topLeft()));
        case Qt::ImFont:
            return font();
        case Qt::ImHints:
            return int(inputMethodHints());
        case Qt::ImSurroundingText:
            return d.buffer.text(row.start, row.end - row.start);
        case Qt::ImCursorPosition:
            return int(d.caret - row.start);
        case Qt::ImAnchorPosition:
            // An anchor in another row is reported as the nearer end of this one, since offsets
            // beyond the row would point outside the surrounding text.
            return int(std::clamp(d.anchor, row.start, row.end) - row.start);
        case Qt::ImCurrentSelection:
            return d.buffer.text(
                std::max(d.selectionStart(), row.start),
                std::min(d.selectionEnd(), row.end) - std::max(d.selectionStart(), row.start));
        case Qt::ImAbsolutePosition:
            return d.caret;
        case Qt::ImTextBeforeCursor:
            return d.buffer.text(row.start, d.caret - row.start);
        case Qt::ImTextAfterCursor:
            return d.buffer.text(d.caret, row.end - d.caret);
        case Qt::ImReadOnly:
            return d.readOnly;
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void Memo::mousePressEvent(QMouseEvent *event)
{
    Impl &d = *d_;
    d.restartBlinking();
    const QPoint point = event->position().toPoint();
    d.lastMousePoint = point;
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        // The middle button is accepted so that its release comes to this editor, which pastes
        // there. Other buttons stay ignored.
        if (event->button() == Qt::MiddleButton)
            event->accept();
        return;
    }
    event->accept();
    bool atEnd = false;
    const qint64 position = d.positionAt(point, &atEnd);
    d.wantedX = -1;
    // Shift and a click extend the selection from its anchor, and dragging goes on from there.
    if (event->modifiers() & Qt::ShiftModifier) {
        d.setCursor(d.anchor, position, false, atEnd);
        d.selecting = true;
        return;
    }
    // The selection is left alone for now, because clearing it here would make dragging the text
    // impossible.
    if (d.hasSelection() && position >= d.selectionStart() && position < d.selectionEnd()) {
        d.mayStartDrag = true;
        d.pressPoint = point;
        return;
    }
    d.selectingWords = false;
    d.setCursor(position, position, false, atEnd);
    d.selecting = true;
}

void Memo::mouseMoveEvent(QMouseEvent *event)
{
    Impl &d = *d_;
    const QPoint point = event->position().toPoint();
    d.lastMousePoint = point;
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (d.mayStartDrag) {
        if ((point - d.pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag starts: its event loop takes over the mouse, and startDrag
            // returns only when the drag is over.
            d.mayStartDrag = false;
            d.startDrag();
        }
        return;
    }
    if (!d.selecting)
        return;
    d.extendByMouse(point);
    // Outside the viewport the timer goes on scrolling while the mouse is held still; back inside
    // it stops.
    if (viewport()->rect().contains(point))
        d.autoScrollTimer.stop();
    else if (!d.autoScrollTimer.isActive())
        d.autoScrollTimer.start(AutoScrollInterval, this);
}

void Memo::mouseReleaseEvent(QMouseEvent *event)
{
    Impl &d = *d_;
    const QPoint point = event->position().toPoint();
    d.autoScrollTimer.stop();
    if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!d.readOnly && clipboard->supportsSelection()) {
            const qint64 position = d.positionAt(point);
            // The caret goes to the click and the selection ends first, so the pasted text does
            // not replace what was selected.
            d.setCursor(position, position);
            d.insertMime(clipboard->mimeData(QClipboard::Selection));
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (d.mayStartDrag) {
        // A click in the selection that never became a drag puts the caret there.
        d.mayStartDrag = false;
        bool atEnd = false;
        const qint64 position = d.positionAt(point, &atEnd);
        d.setCursor(position, position, false, atEnd);
    }
    // Handed over once at the end of the selecting and not at each move of the mouse.
    if (d.selecting)
        d.setPrimarySelection();
    d.selecting = false;
    d.selectingWords = false;
}

void Memo::mouseDoubleClickEvent(QMouseEvent *event)
{
    Impl &d = *d_;
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qint64 position = d.positionAt(event->position().toPoint());
    // The second press of a double click comes here and not to mousePressEvent, so the state for
    // dragging on by words is set up here.
    const auto [from, to] = d.wordAround(position);
    d.wordAnchorStart = from;
    d.wordAnchorEnd = to;
    d.setCursor(from, to);
    d.selecting = true;
    d.selectingWords = true;
    d.mayStartDrag = false;
    d.setPrimarySelection();
    event->accept();
}

void Memo::wheelEvent(QWheelEvent *event)
{
    // Ctrl+wheel zooms, which is the window's to do for every editor at once.
    if (event->modifiers() & Qt::ControlModifier) {
        // Accepted only if somebody listens; otherwise the event goes on to the parent.
        if (isSignalConnected(QMetaMethod::fromSignal(&Memo::zoomWheeled))) {
            emit zoomWheeled(event->angleDelta().y());
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    // Wrapped rows scroll by their lines, as many a notch as the system says.
    if (d_->wrapping && event->angleDelta().y() != 0) {
        // One notch is a delta of 120. With three lines a notch, 240 gives 6 lines, and the sign
        // is turned because a positive delta scrolls up. A delta smaller than a notch still moves
        // one line.
        const int notches = event->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
        const int lines = notches != 0 ? notches * QApplication::wheelScrollLines()
                                       : (event->angleDelta().y() > 0 ? 1 : -1);
        d_->scrollLines(-lines);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void Memo::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// A refused drag enter lets Qt offer the drag to the parent widgets, up to the main window,
// which opens dropped files.
void Memo::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (d_->readOnly || carriesFiles(data) || !data->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void Memo::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (d_->readOnly || carriesFiles(data) || !data->hasText()) {
        event->ignore();
        return;
    }
    // paintEvent draws a caret here to show where the text would go.
    d_->dropCaret = d_->positionAt(event->position().toPoint());
    // Dropped back into the selection it came from: nothing would change.
    if (event->source() == this && d_->dropCaret >= d_->selectionStart() &&
        d_->dropCaret <= d_->selectionEnd()) {
        event->ignore(viewport()->rect());
    } else if (event->source() == this && !(event->modifiers() & Qt::ControlModifier) &&
               (event->possibleActions() & Qt::MoveAction)) {
        // Within the editor a drag moves the text unless Ctrl is held; dropEvent decides by the
        // same rule.
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
    viewport()->update();
}

void Memo::dragLeaveEvent(QDragLeaveEvent *event)
{
    d_->dropCaret = -1;
    viewport()->update();
    event->accept();
}

void Memo::dropEvent(QDropEvent *event)
{
    Impl &d = *d_;
    // Cleared before any of the refusals below, or the drop caret would stay painted after the
    // drag.
    d.dropCaret = -1;
    viewport()->update();
    const QMimeData *data = event->mimeData();
    if (d.readOnly || carriesFiles(data) || !data->hasText()) {
        event->ignore();
        return;
    }
    const qint64 at = d.positionAt(event->position().toPoint());
    const QString text = storableText(data->text());
    const bool fromHere = event->source() == this;
    const bool move = fromHere && !(event->modifiers() & Qt::ControlModifier) &&
                      (event->possibleActions() & Qt::MoveAction);
    if (fromHere && at >= d.selectionStart() && at <= d.selectionEnd()) {
        event->ignore();
        return;
    }
    TextBuffer &buffer = d.buffer;
    // Removal and insertion form one undo step, so undoing a move does not leave the text in both
    // places or in neither.
    buffer.beginCompoundEdit();
    qint64 insertAt = at;
    if (move) {
        const qint64 start = d.selectionStart();
        const qint64 end = d.selectionEnd();
        buffer.remove(start, end - start);
        // Removing the text moves a place behind it. With 5 to 9 selected and a drop at 20, the
        // text goes in at 16; a drop at 2 stays at 2.
        if (insertAt > start)
            insertAt -= end - start;
        d.droppedOnSelf = true;
    }
    const qint64 added = buffer.insert(insertAt, text);
    buffer.endCompoundEdit();
    // The dropped text ends up selected, at the length the buffer gave it.
    d.setCursor(insertAt, insertAt + added, true);
    if (move) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
    setFocus();
}

void Memo::focusInEvent(QFocusEvent *event)
{
    d_->restartBlinking();
    QAbstractScrollArea::focusInEvent(event);
}

void Memo::focusOutEvent(QFocusEvent *event)
{
    d_->blinkTimer.stop();
    // Typing after the focus has come back is a new undo step.
    d_->buffer.closeTypingGroup();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void Memo::timerEvent(QTimerEvent *event)
{
    Impl &d = *d_;
    if (event->timerId() == d.blinkTimer.timerId()) {
        // After BlinkingFor milliseconds without activity the timer stops with the caret shown;
        // restartBlinking sets it going again.
        if (d.sinceActivity.isValid() && d.sinceActivity.elapsed() > BlinkingFor) {
            d.blinkTimer.stop();
            d.caretShown = true;
        } else {
            d.caretShown = !d.caretShown;
        }
        // Only the caret's own strip is repainted, a pixel wider on both sides.
        viewport()->update(d.caretRect().adjusted(-1, 0, 1, 0));
        return;
    }
    if (event->timerId() == d.autoScrollTimer.timerId()) {
        d.autoScroll();
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void Memo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
        case QEvent::FontChange:
            // Must come before the scroll bars, whose page size follows from the new line height.
            d_->takeFont();
            d_->updateScrollBars();
            viewport()->update();
            break;
        case QEvent::PaletteChange:
            viewport()->update();
            break;
        case QEvent::ActivationChange:
            if (isActiveWindow() && hasFocus()) {
                d_->restartBlinking();
            } else {
                d_->blinkTimer.stop();
                // In a window that is not active the caret is left in its shown phase and does not
                // blink.
                d_->caretShown = true;
            }
            viewport()->update();
            break;
        default:
            break;
    }
}

bool Memo::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The keys an editor answers itself reach it before any shortcut of the window.
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        bool mine = false;
        if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
            // Keys below Key_Escape are those that stand for characters, so a shortcut on a plain
            // letter does not take it away from typing. Esc itself is left to the window.
            mine = key->key() < Qt::Key_Escape;
            switch (key->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                case Qt::Key_Delete:
                case Qt::Key_Insert:
                case Qt::Key_Home:
                case Qt::Key_End:
                case Qt::Key_Backspace:
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                    mine = true;
                    break;
                default:
                    break;
            }
        } else {
            static const QKeySequence::StandardKey keys[] = {QKeySequence::Copy,
                                                             QKeySequence::Paste,
                                                             QKeySequence::Cut,
                                                             QKeySequence::Redo,
                                                             QKeySequence::Undo,
                                                             QKeySequence::MoveToNextWord,
                                                             QKeySequence::MoveToPreviousWord,
                                                             QKeySequence::MoveToStartOfDocument,
                                                             QKeySequence::MoveToEndOfDocument,
                                                             QKeySequence::SelectNextWord,
                                                             QKeySequence::SelectPreviousWord,
                                                             QKeySequence::SelectStartOfLine,
                                                             QKeySequence::SelectEndOfLine,
                                                             QKeySequence::SelectStartOfBlock,
                                                             QKeySequence::SelectEndOfBlock,
                                                             QKeySequence::SelectStartOfDocument,
                                                             QKeySequence::SelectEndOfDocument,
                                                             QKeySequence::SelectAll,
                                                             QKeySequence::DeleteStartOfWord,
                                                             QKeySequence::DeleteEndOfWord};
            mine = std::any_of(std::begin(keys), std::end(keys),
                               [key](QKeySequence::StandardKey k) { return key->matches(k); });
            const bool ctrl = mods == Qt::ControlModifier;
            // The keys keyPressEvent tests for besides the standard ones: Ctrl+Y, Ctrl+Insert and
            // Ctrl+Shift+Z.
            mine = mine || (ctrl && (key->key() == Qt::Key_Y || key->key() == Qt::Key_Insert)) ||
                   (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() == Qt::Key_Z);
        }
        if (mine) {
            // Accepting this event makes Qt send the key as an ordinary key press instead of
            // setting off a shortcut.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool Memo::focusNextPrevChild(bool next)
{
    return QAbstractScrollArea::focusNextPrevChild(next);
}
