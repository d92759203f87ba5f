/*
 * Lays out one row of text for painting and for turning positions into coordinates and back, in an
 * ordered list of segments that together cover the row. A short row, or one whose look depends on
 * all of it, is a single segment; a long unwrapped row is cut into segments side by side, a long
 * wrapped one into pieces stacked by lines. Lookups find the segment by binary search and ask its
 * layout in positions counted from the segment's start. An edit lays out the segments around the
 * change afresh, and placeFrom() then renumbers what follows.
 */
#include "memorowlayout.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPalette>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// Wider than any row: a row is never wrapped.
constexpr qreal NoWrapWidth = 1e9;
// A row up to this long is laid out in one piece.
constexpr int WholeRow = 1024;
// About how long a segment of a long row is, and how far a space is looked for to end it.
constexpr int SegmentLength = 512;
constexpr int SpaceReach = 64;
// How much of a long wrapped row one piece of it is laid out from at first.
constexpr int ChunkLength = 128;

// Whether the row's look depends on the whole of it: tab stops count from the row's start, and
// right-to-left text is ordered over the whole row.
bool needsOnePiece(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        if (c == QLatin1Char('\t'))
            return true;
        // Hebrew, the first right-to-left block, starts at U+0590, so Latin, Greek and Cyrillic
        // text gets by without a direction lookup for each character.
        if (c.unicode() < 0x0590)
            return false;
        switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
            case QChar::DirFSI:
                return true;
            default:
                return c.isSurrogate(); // scripts beyond the 16-bit range: kept whole
        }
    });
}

// Where a segment starting at `from` may end near `wanted`: after a space, or else between
// two graphemes.
int segmentEnd(const QString &text, int from, int wanted)
{
    const int size = int(text.size());
    // Stops one short of the text's end because text[i + 1] is read. A space followed by a
    // combining mark is passed over: the mark belongs to that space and would be torn from it.
    for (int i = wanted; i < std::min(size - 1, wanted + SpaceReach); ++i) {
        if (text[i] == QLatin1Char(' ') && !text[i + 1].isMark())
            return i + 1;
    }
    const int windowStart = std::max(from, wanted - SpaceReach);
    const int windowEnd = std::min(size, wanted + SpaceReach);
    // Boundaries are sought in a window of at most 128 characters, so the cost does not grow with
    // the row.
    const QString window = text.mid(windowStart, windowEnd - windowStart);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(wanted - windowStart);
    if (finder.isAtBoundary())
        return wanted;
    const qsizetype before = finder.toPreviousBoundary();
    // A boundary at 0 is merely the window's edge, and -1 means none was found; in both cases the
    // cut stays at `wanted`, so the segment cannot come out empty.
    return before > 0 ? windowStart + int(before) : wanted;
}

} // namespace

RowLayout::RowLayout(const QString &text, const QFont &font, const QTextOption &option,
                     qreal wrapWidth)
    : font_(font), option_(option), wrapWidth_(wrapWidth)
{
    // Rounded up to whole pixels and at least 1, so that wrapped lines stand at distinct y even
    // with a font that reports no height: 17.2 becomes 18.
    lineHeight_ = std::max(1, int(std::ceil(QFontMetricsF(font_).height())));
    if (wrapWidth_ > 0)
        option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // At most one of the two flags is set, as they ask for opposite signs of wrapWidth_. A plain
    // row of 1024 characters stays whole, one of 1025 is cut up.
    segmented_ = wrapWidth_ <= 0 && text.size() > WholeRow && !needsOnePiece(text);
    chunked_ = wrapWidth_ > 0 && text.size() > WholeRow && !needsOnePiece(text);
    if (chunked_) {
        for (int at = 0; at < int(text.size()) || segments_.empty();) {
            segments_.push_back(
                wrappedChunk([&text](int from, int length) { return text.mid(from, length); },
                             int(text.size()), at));
            at = segments_.back().start + segments_.back().length;
        }
    } else {
        segments_ = segmentsOf(text, 0, int(text.size()));
    }
    placeFrom(0);
}

RowLayout::RowLayout(const QString &text, const QFont &font, const QTextOption &option,
                     int preeditAt, const QString &preedit,
                     const QList<QTextLayout::FormatRange> &formats, qreal wrapWidth)
    : font_(font), option_(option), wrapWidth_(wrapWidth)
{
    lineHeight_ = std::max(1, int(std::ceil(QFontMetricsF(font_).height())));
    if (wrapWidth_ > 0)
        option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Segment whole;
    // Positions in this layout count the input method's text as part of the row: 10 characters
    // with 3 being composed give positions 0 to 13.
    whole.length = int(text.size() + preedit.size());
    whole.layout = std::make_unique<QTextLayout>(text, font_);
    whole.layout->setTextOption(option_);
    whole.layout->setCacheEnabled(true);
    // The composed text and the formats go in before layLines(), since both can change the widths
    // and the places where lines break.
    whole.layout->setPreeditArea(preeditAt, preedit);
    whole.layout->setFormats(formats);
    whole.advance = layLines(*whole.layout);
    ++layoutsMade_;
    whole.lines = std::max(1, whole.layout->lineCount());
    segments_.push_back(std::move(whole));
}

RowLayout::~RowLayout() = default;

void RowLayout::layOut(Segment &segment, const QString &text)
{
    // Expects start and length to be set. An unsegmented row hands over its whole text, which is
    // then the one segment starting at 0.
    segment.layout = std::make_unique<QTextLayout>(
        segmented_ ? text.mid(segment.start, segment.length) : text, font_);
    segment.layout->setTextOption(option_);
    segment.layout->setCacheEnabled(true);
    segment.advance = layLines(*segment.layout);
    segment.lines = wrapWidth_ > 0 ? std::max(1, segment.layout->lineCount()) : 1;
    ++layoutsMade_;
}

// Lays out a piece starting at `from`, doubling the text it takes until a line break is certain.
// With 128 characters breaking at 50 and 100, the line from 100 may be cut short by the piece's
// end, so the piece keeps two lines and a length of 100, and the next piece starts at 100. The
// layout still holds the dropped line; code that uses it has to go by `lines` and `length`.
RowLayout::Segment RowLayout::wrappedChunk(const TextOf &textOf, int size, int from)
{
    for (int reach = ChunkLength;; reach *= 2) {
        const int end = std::min(size, from + reach);
        Segment s;
        s.start = from;
        s.length = end - from;
        s.layout = std::make_unique<QTextLayout>(textOf(from, end - from), font_);
        s.layout->setTextOption(option_);
        s.layout->setCacheEnabled(true);
        s.advance = layLines(*s.layout);
        // Counts attempts, not pieces: a piece that had to double its reach once adds two.
        ++layoutsMade_;
        const int count = s.layout->lineCount();
        s.lines = std::max(1, count);
        if (end == size)
            return s;
        // The last line may go on past the piece: it starts the next piece instead.
        if (count >= 2) {
            s.lines = count - 1;
            s.length = s.layout->lineAt(count - 1).textStart();
            return s;
        }
    }
}

size_t RowLayout::segmentOfLine(int line) const
{
    const auto it = std::upper_bound(segments_.cbegin(), segments_.cend(), line,
                                     [](int l, const Segment &s) { return l < s.firstLine; });
    return it == segments_.cbegin() ? 0 : size_t(it - segments_.cbegin() - 1);
}

QTextLine RowLayout::lineIn(const Segment &s, int position) const
{
    QTextLine line = s.layout->lineForTextPosition(std::clamp(position - s.start, 0, s.length));
    // A position at the piece's very end may fall on the dropped line that the layout still holds;
    // it is answered with the last line the piece owns.
    if (!line.isValid() || line.lineNumber() >= s.lines)
        line = s.layout->lineAt(s.lines - 1);
    return line;
}

qreal RowLayout::layLines(QTextLayout &layout) const
{
    qreal advance = 0;
    layout.beginLayout();
    if (wrapWidth_ <= 0) {
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(NoWrapWidth);
            advance = line.horizontalAdvance();
        }
    } else {
        // Each line on the editor's grid of rows, whatever height the font gives it.
        int y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the next createLine(), which starts where this line
            // ended.
            line.setLineWidth(wrapWidth_);
            line.setPosition(QPointF(0, y));
            y += lineHeight_;
            advance = std::max(advance, line.naturalTextWidth());
        }
    }
    layout.endLayout();
    return advance;
}

int RowLayout::lineCount() const
{
    if (wrapWidth_ <= 0)
        return 1;
    // Relies on `lines` being at least 1 and on firstLine being up to date, so placeFrom() has to
    // run after any change to the pieces.
    return segments_.back().firstLine + segments_.back().lines;
}

int RowLayout::lineOf(int position) const
{
    if (wrapWidth_ <= 0)
        return 0;
    const Segment &s = segments_[segmentAt(position)];
    return s.firstLine +
           lineIn(s, s.start + std::clamp(position - s.start, 0, s.length)).lineNumber();
}

int RowLayout::lineStart(int line) const
{
    if (wrapWidth_ <= 0)
        return 0;
    const Segment &s = segments_[segmentOfLine(line)];
    const QTextLine l = s.layout->lineAt(std::clamp(line - s.firstLine, 0, s.lines - 1));
    return s.start + (l.isValid() ? l.textStart() : 0);
}

int RowLayout::lineEnd(int line) const
{
    if (wrapWidth_ <= 0)
        return segments_.back().start + segments_.back().length;
    const Segment &s = segments_[segmentOfLine(line)];
    const QTextLine l = s.layout->lineAt(std::clamp(line - s.firstLine, 0, s.lines - 1));
    return s.start + (l.isValid() ? std::min(l.textStart() + l.textLength(), s.length) : s.length);
}

int RowLayout::xToCursorInLine(qreal x, int line) const
{
    if (wrapWidth_ <= 0)
        return xToCursor(x);
    const Segment &s = segments_[segmentOfLine(line)];
    const QTextLine l = s.layout->lineAt(std::clamp(line - s.firstLine, 0, s.lines - 1));
    if (!l.isValid())
        return s.start;
    return s.start + std::min(s.length, l.xToCursor(x, QTextLine::CursorBetweenCharacters));
}

std::vector<RowLayout::Segment> RowLayout::segmentsOf(const QString &text, int from, int to)
{
    std::vector<Segment> made;
    int at = from;
    // Cuts while more than 768 characters are left, so that no tiny remainder becomes a segment:
    // 1100 characters without spaces make 512 and 588. As segmentEnd() goes at most 64 past the
    // wanted 512, a cut stays short of `to`.
    while (segmented_ && to - at > SegmentLength + SegmentLength / 2) {
        const int end = segmentEnd(text, at, at + SegmentLength);
        Segment s;
        s.start = at;
        s.length = end - at;
        layOut(s, text);
        made.push_back(std::move(s));
        at = end;
    }
    Segment last;
    last.start = at;
    last.length = to - at;
    layOut(last, text);
    made.push_back(std::move(last));
    return made;
}

// Adds up advances, lengths and line counts from segment `first` on; the segments before it must
// already be right. The layouts themselves stay untouched, as they count from their own start:
// after one character typed early in the row, later segments just have their start raised by 1.
void RowLayout::placeFrom(size_t first)
{
    qreal x = first == 0 ? 0 : segments_[first - 1].x + segments_[first - 1].advance;
    int start = first == 0 ? 0 : segments_[first - 1].start + segments_[first - 1].length;
    int line = first == 0 ? 0 : segments_[first - 1].firstLine + segments_[first - 1].lines;
    for (size_t i = first; i < segments_.size(); ++i) {
        // Wrapped pieces stand one below the other, each from the left edge.
        segments_[i].x = chunked_ ? 0 : x;
        segments_[i].start = start;
        segments_[i].firstLine = chunked_ ? line : 0;
        x += segments_[i].advance;
        start += segments_[i].length;
        line += segments_[i].lines;
    }
}

size_t RowLayout::segmentAt(int position) const
{
    // A position on a border belongs to the later segment: with starts 0, 512 and 1030, position
    // 512 gives the second. Positions past the end give the last segment.
    const auto it = std::upper_bound(segments_.cbegin(), segments_.cend(), position,
                                     [](int p, const Segment &s) { return p < s.start; });
    return it == segments_.cbegin() ? 0 : size_t(it - segments_.cbegin() - 1);
}

// Meant for segments standing side by side. In a chunked row each x is 0 and the search could not
// tell the pieces apart, which is why draw() turns to drawChunks() first.
size_t RowLayout::segmentAtX(qreal x) const
{
    const auto it = std::upper_bound(segments_.cbegin(), segments_.cend(), x,
                                     [](qreal v, const Segment &s) { return v < s.x; });
    return it == segments_.cbegin() ? 0 : size_t(it - segments_.cbegin() - 1);
}

qreal RowLayout::cursorToX(int position) const
{
    const Segment &s = segments_[segmentAt(position)];
    const QTextLine line = wrapWidth_ > 0 ? lineIn(s, position) : s.layout->lineAt(0);
    return s.x + (line.isValid() ? line.cursorToX(std::clamp(position - s.start, 0, s.length)) : 0);
}

int RowLayout::xToCursor(qreal x) const
{
    const Segment &s = segments_[segmentAtX(x)];
    const QTextLine line = s.layout->lineAt(0);
    // With a segment at x 3000 starting at position 512, an x of 3010 is looked up as 10 in its
    // layout, and the answer is added to 512.
    return s.start +
           (line.isValid() ? line.xToCursor(x - s.x, QTextLine::CursorBetweenCharacters) : 0);
}

qreal RowLayout::width() const
{
    const Segment &last = segments_.back();
    const QTextLine line = last.layout->lineAt(last.layout->lineCount() - 1);
    return last.x + (line.isValid() ? line.naturalTextWidth() : 0);
}

void RowLayout::draw(QPainter &painter, QPointF origin, int selFrom, int selTo, const QRect &clip,
                     const QPalette &palette) const
{
    QTextCharFormat selected;
    selected.setBackground(palette.brush(QPalette::Highlight));
    selected.setForeground(palette.brush(QPalette::HighlightedText));
    if (chunked_) {
        drawChunks(painter, origin, selFrom, selTo, clip, selected);
        return;
    }
    const size_t first = segmentAtX(clip.left() - origin.x());
    for (size_t i = first; i < segments_.size(); ++i) {
        const Segment &s = segments_[i];
        if (origin.x() + s.x > clip.right() + 1)
            break;
        const QTextLine line = s.layout->lineAt(0);
        if (!line.isValid())
            continue;
        const QPointF at(origin.x() + s.x, origin.y());
        // Cuts the selection to this segment, in its own positions; from >= to means no overlap. A
        // selection of 500 to 600 over segments starting at 0 and 512 becomes 500 to 512 in the
        // first and 0 to 88 in the second.
        const int from = std::max(selFrom, s.start) - s.start;
        const int to = std::min(selTo, s.start + s.length) - s.start;
        // The input method's text keeps its formats only when the layout draws itself.
        if (s.length <= WholeRow || !s.layout->preeditAreaText().isEmpty() || wrapWidth_ > 0) {
            QList<QTextLayout::FormatRange> selections;
            if (from < to)
                selections.append({from, to - from, selected});
            // A wrapped row may reach far below the window: only the lines the clip shows.
            s.layout->draw(&painter, at, selections, wrapWidth_ > 0 ? QRectF(clip) : QRectF());
            continue;
        }
        // One piece much wider than the window: only the glyphs the window shows.
        const int a = std::max(0, line.xToCursor(clip.left() - at.x()) - 2);
        const int b = std::min(s.length, line.xToCursor(clip.right() + 1 - at.x()) + 2);
        QRectF band;
        if (std::max(from, a) < std::min(to, b)) {
            const qreal x0 = line.cursorToX(std::max(from, a));
            const qreal x1 = line.cursorToX(std::min(to, b));
            band = QRectF(at.x() + std::min(x0, x1), at.y() + line.y(), std::abs(x1 - x0),
                          line.height());
            painter.fillRect(band, palette.brush(QPalette::Highlight));
        }
        const QList<QGlyphRun> runs = line.glyphRuns(a, b - a);
        for (const QGlyphRun &run : runs)
            painter.drawGlyphRun(at, run);
        // The same glyphs are painted again in the highlight's text colour, clipped to the band,
        // so a glyph that is half in the selection shows both colours. The clip and pen are
        // restored for the segments that follow.
        if (!band.isEmpty()) {
            painter.save();
            painter.setClipRect(band, Qt::IntersectClip);
            painter.setPen(palette.color(QPalette::HighlightedText));
            for (const QGlyphRun &run : runs)
                painter.drawGlyphRun(at, run);
            painter.restore();
        }
    }
}

void RowLayout::drawChunks(QPainter &painter, QPointF origin, int selFrom, int selTo,
                           const QRect &clip, const QTextCharFormat &selected) const
{
    for (const Segment &s : segments_) {
        const qreal top = origin.y() + s.firstLine * lineHeight_;
        const qreal height = s.lines * lineHeight_;
        if (top > clip.bottom() + 1)
            break;
        if (top + height < clip.top())
            continue;
        QList<QTextLayout::FormatRange> selections;
        const int from = std::max(selFrom, s.start) - s.start;
        const int to = std::min(selTo, s.start + s.length) - s.start;
        if (from < to)
            selections.append({from, to - from, selected});
        // The piece's own lines only: its last line is the next piece's first.
        const QRectF lines =
            QRectF(clip).intersected(QRectF(clip.left(), top, clip.width() + 1, height - 0.5));
        s.layout->draw(&painter, QPointF(origin.x(), top), selections, lines);
    }
}

void RowLayout::drawCursor(QPainter &painter, QPointF origin, int position) const
{
    const Segment &s = segments_[segmentAt(position)];
    s.layout->drawCursor(&painter,
                         QPointF(origin.x() + s.x, origin.y() + s.firstLine * lineHeight_),
                         std::clamp(position - s.start, 0, s.length), 1);
}

bool RowLayout::editWrapped(const TextOf &textOf, int size, int at, int removed, int added)
{
    // Testing the inserted text is enough, since a chunked row held nothing that needs one piece.
    // A false return comes before any change to the segments, so the layout still describes the
    // old text.
    if (!chunked_ || needsOnePiece(textOf(at, added)))
        return false;
    const int delta = added - removed;
    // From the piece the change is in; from the one before when the change is on its piece's
    // first line, as a word there may go back up to the line before.
    size_t first = segmentAt(at);
    if (first > 0 && lineIn(segments_[first], at).lineNumber() == 0)
        --first;
    // Takes an old piece's start to the new text. For 10 characters replaced by 3 at 200, a start
    // of 300 becomes 293, one of 205 inside the removed text becomes 200, and 150 stays.
    auto moved = [&](int start) {
        if (start >= at + removed)
            return start + delta;
        return std::min(start, at);
    };
    std::vector<Segment> made;
    size_t old = first + 1;
    for (int from = segments_[first].start;;) {
        Segment piece = wrappedChunk(textOf, size, from);
        // Where an old piece after the change starts on one of the new lines, the new piece
        // ends there, so the pieces after it can stay.
        while (old < segments_.size() && moved(segments_[old].start) <= from)
            ++old;
        for (size_t j = old; j < segments_.size(); ++j) {
            const int start = moved(segments_[j].start);
            if (start >= piece.start + piece.length)
                break;
            // A start inside the removed text has no exact place in the new one, so it cannot
            // serve as a meeting point.
            if (segments_[j].start < at + removed)
                continue;
            for (int k = 1; k < piece.lines; ++k) {
                if (piece.start + piece.layout->lineAt(k).textStart() == start) {
                    piece.lines = k;
                    piece.length = start - piece.start;
                    break;
                }
            }
            if (piece.start + piece.length == start)
                break;
        }
        made.push_back(std::move(piece));
        const int end = made.back().start + made.back().length;
        if (end >= size) {
            old = segments_.size();
            break;
        }
        while (old < segments_.size() && moved(segments_[old].start) < end)
            ++old;
        // The lines after the change break where they broke before: the rest stays.
        if (old < segments_.size() && segments_[old].start >= at + removed &&
            moved(segments_[old].start) == end)
            break;
        from = end;
    }
    segments_.erase(segments_.begin() + qsizetype(first), segments_.begin() + qsizetype(old));
    segments_.insert(segments_.begin() + qsizetype(first), std::make_move_iterator(made.begin()),
                     std::make_move_iterator(made.end()));
    placeFrom(first);
    return true;
}

bool RowLayout::edit(const QString &text, int at, int removed, int added)
{
    if (chunked_)
        return editWrapped([&text](int from, int length) { return text.mid(from, length); },
                           int(text.size()), at, removed, added);
    if (!segmented_ || needsOnePiece(text.mid(at, added)))
        return false;
    // From the segment before the change (a mark typed at a segment's start belongs to the
    // letter before it) to the one its end is in.
    const size_t first = segmentAt(std::max(0, at - 1));
    const size_t last = segmentAt(at + removed);
    const int from = segments_[first].start;
    const int to = segments_[last].start + segments_[last].length - removed + added;
    if (to > int(text.size()) || to < from)
        return false;
    std::vector<Segment> made = segmentsOf(text, from, to);
    segments_.erase(segments_.begin() + qsizetype(first), segments_.begin() + qsizetype(last) + 1);
    segments_.insert(segments_.begin() + qsizetype(first), std::make_move_iterator(made.begin()),
                     std::make_move_iterator(made.end()));
    // The new segments have their start but no x yet, and the ones behind them still stand where
    // the old text put them.
    placeFrom(first);
    return true;
}
