#include "memoaccessible.h"

#include "memo.h"
#include "textbuffer.h"

#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace {

// Text kept around the selection, so that a deletion can say what it removed: the buffer no
// longer holds it when the change is reported. The margin covers deleting characters and
// words; a selection an event can carry is kept whole, for typing over it or cutting it.
constexpr qint64 KeptMargin = 1024;
constexpr qint64 KeptSelectionLimit = MemoAccessible::EventTextLimit;
// How far from the offset a word or a sentence is looked for at first; the window grows while
// the unit reaches its edge.
constexpr qint64 FirstWindow = 256;
// Around an offset, enough text to tell where its grapheme cluster starts and ends.
constexpr qint64 GraphemeWindow = 32;
// A position this close to a known line has its line counted from there rather than looked up
// in the buffer's line index, which costs as much as reading a few hundred characters.
constexpr qint64 NearDistance = 512;
// Around a position, the text looked at for the ends of its line first, and at most (a longer
// line's ends come from the line index).
constexpr qint64 EdgeWindow = 96;
constexpr qint64 FarthestEdge = EdgeWindow * 64;

int toInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

QString withSingleBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// A line in program positions, its end before its line break.
struct LineSpan {
    qint64 line = -1;
    qint64 start = 0;
    qint64 end = 0;
};

// A text unit in offsets.
struct Unit {
    qint64 start = 0;
    qint64 end = 0;
    QString text;
};

// Whether a CR LF starts at the index.
bool breakAt(const QString &text, qsizetype index)
{
    return index + 1 < text.size() && text[index] == QLatin1Char('\r') &&
           text[index + 1] == QLatin1Char('\n');
}

bool atItemBoundary(const QTextBoundaryFinder &finder)
{
    return finder.boundaryReasons() &
           (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
}

} // namespace

struct MemoAccessible::Impl {
    explicit Impl(Memo *editor) : memo(editor) {}

    // Lives as long as this interface: Qt deletes the interface with its object.
    Memo *const memo;
    // The context of the connections to the editor: they end with this interface.
    QObject relay;
    // Changes seen so far, and the buffer's length and lines as the last one left them.
    quint64 changes = 0;
    qint64 length = 0;
    qint64 lines = 1;

    // The lines last looked up, the latest first: screen readers ask about one line many
    // times over, mostly the caret's, and then about the lines next to it. Text read around
    // the last line found is kept too, so that the line's text comes without another search.
    // Both hold until the next change.
    mutable std::array<LineSpan, 4> recent;
    mutable quint64 recentChanges = 0;
    mutable QString window;
    mutable qint64 windowFrom = 0;
    mutable quint64 windowChanges = 0;

    struct Kept {
        bool valid = false;
        quint64 changes = 0;
        qint64 from = 0;
        QString text; // program form, CR LF breaks
    };
    Kept kept;
    // While this interface edits, the caret and the selection move for the edit's sake; what
    // the edit changed is told once it is done.
    bool quiet = false;
    // The caret offset last told (-1: none while nobody listened). An edit moves the caret
    // without a signal of the editor's when the text before it changed.
    qint64 toldCaret = -1;

    const TextBuffer &buffer() const { return memo->buffer(); }

    qint64 characterCount() const
    {
        const TextBuffer &b = buffer();
        return b.length() - (b.lineCount() - 1);
    }

    // Whether what this interface knows of the text is about the text as it is. The length
    // and the line count also catch a change not reported yet (a slot of the editor's signal
    // that asks before this interface has heard of it).
    bool upToDate(quint64 stamp) const
    {
        const TextBuffer &b = buffer();
        return stamp == changes && b.length() == length && b.lineCount() == lines;
    }

    const LineSpan &remember(const LineSpan &span) const
    {
        if (!upToDate(recentChanges))
            recent.fill(LineSpan());
        std::move_backward(recent.begin(), recent.end() - 1, recent.end());
        recent.front() = span;
        recentChanges = changes;
        return recent.front();
    }

    // The recent line that satisfies the test, made the latest; null when none does.
    template <typename Test>
    const LineSpan *recentLine(Test test) const
    {
        if (!upToDate(recentChanges))
            return nullptr;
        for (auto it = recent.begin(); it != recent.end() && it->line >= 0; ++it) {
            if (test(*it)) {
                std::rotate(recent.begin(), it, it + 1);
                return &recent.front();
            }
        }
        return nullptr;
    }

    // The program text of a range, from the kept text when it holds it.
    QString programText(qint64 from, qint64 count) const
    {
        if (upToDate(windowChanges) && from >= windowFrom &&
            from + count <= windowFrom + window.size())
            return window.mid(from - windowFrom, count);
        return buffer().text(from, count);
    }

    const QString &readWindow(qint64 from, qint64 to) const
    {
        window = buffer().text(from, to - from);
        windowFrom = from;
        windowChanges = changes;
        return window;
    }

    // The line breaks whose CR lies in [from, to) of the window.
    qint64 breaksIn(qint64 from, qint64 to) const
    {
        const qsizetype start = from - windowFrom;
        const qsizetype size = std::min<qsizetype>(to - from + 1, window.size() - start);
        return QStringView(window).sliced(start, size).count(u"\r\n");
    }

    // The line holding the position, its number given when the caller knows it.
    LineSpan lineOfPosition(qint64 position, qint64 knownLine = -1) const
    {
        const TextBuffer &b = buffer();
        position = std::clamp<qint64>(position, 0, b.length());
        if (const LineSpan *known = recentLine(
                [position](const LineSpan &s) { return s.start <= position && position <= s.end; }))
            return *known;
        // Near a known line the breaks between count the lines; elsewhere the buffer's line
        // index tells. Either way the line's ends are looked for in the text around.
        const LineSpan *nearLine =
            knownLine >= 0 ? nullptr : recentLine([position](const LineSpan &s) {
                return std::abs(position - s.start) <= NearDistance;
            });
        const LineSpan near = nearLine ? *nearLine : LineSpan{-1, position, position};
        // The text to count in: from the known line's break (or the position) to the
        // position (or the known line's start).
        const qint64 low = position > near.end ? near.end : position;
        const qint64 high = position < near.start ? near.start : position;
        qint64 line = knownLine;
        if (line < 0 && near.line < 0)
            line = b.lineAt(position);
        qint64 start = -1;
        qint64 end = -1;
        for (qint64 edge = EdgeWindow;; edge *= 8) {
            const qint64 from = std::max<qint64>(0, low - edge);
            const qint64 to = std::min(b.length(), high + edge);
            const QString &text = readWindow(from, to);
            const qsizetype at = position - from;
            const qsizetype before = at > 0 ? text.lastIndexOf(u"\r\n", at - 1) : -1;
            if (before >= 0 || from == 0)
                start = before >= 0 ? from + before + 2 : 0;
            const qsizetype after = text.indexOf(u"\r\n", std::max<qsizetype>(at, start - from));
            if (after >= 0 || to == b.length())
                end = after >= 0 ? from + after : b.length();
            if ((start >= 0 && end >= 0) || edge >= FarthestEdge)
                break;
        }
        if (line < 0)
            line = position > near.end ? near.line + breaksIn(near.end, position)
                                       : near.line - breaksIn(position, near.start);
        if (start < 0)
            start = b.lineStart(line);
        if (end < 0)
            end = b.lineEnd(line);
        return remember(LineSpan{line, start, end});
    }

    // The position of an offset a little way from a known line, found by walking the text
    // between (a line break is two positions and one offset); -1 when it is too far.
    qint64 positionNear(const LineSpan &known, qint64 offset) const
    {
        const qint64 startOffset = known.start - known.line;
        const qint64 endOffset = known.end - known.line;
        if (offset >= startOffset && offset <= endOffset)
            return offset + known.line;
        if (offset > endOffset) {
            const qint64 steps = offset - endOffset;
            if (steps > NearDistance)
                return -1;
            const QString text = programText(known.end, 2 * steps + 1);
            qint64 position = known.end;
            qint64 at = endOffset;
            for (qsizetype i = 0; at < offset && i < text.size(); ++at) {
                const qsizetype width = breakAt(text, i) ? 2 : 1;
                i += width;
                position += width;
            }
            return at == offset ? position : -1;
        }
        const qint64 steps = startOffset - offset;
        if (steps > NearDistance)
            return -1;
        const qint64 from = std::max<qint64>(0, known.start - 2 * steps - 1);
        const QString text = programText(from, known.start - from);
        qint64 position = known.start;
        qint64 at = startOffset;
        for (qsizetype i = text.size(); at > offset && i > 0; --at) {
            const qsizetype width = i >= 2 && breakAt(text, i - 2) ? 2 : 1;
            i -= width;
            position -= width;
        }
        return at == offset ? position : -1;
    }

    // The line holding the offset (clamped to the text).
    LineSpan lineOfOffset(qint64 offset) const
    {
        const TextBuffer &b = buffer();
        offset = std::clamp<qint64>(offset, 0, characterCount());
        auto holds = [offset](const LineSpan &s) {
            return s.start - s.line <= offset && offset <= s.end - s.line;
        };
        if (const LineSpan *known = recentLine(holds))
            return *known;
        // Reading on asks about the lines next to the last ones next.
        if (upToDate(recentChanges)) {
            for (const LineSpan &known : recent) {
                if (known.line < 0)
                    break;
                const qint64 position = positionNear(known, offset);
                if (position >= 0)
                    return lineOfPosition(position);
            }
        }
        const LineSpan caretLine = lineOfPosition(memo->caretPosition());
        if (holds(caretLine))
            return caretLine;
        // The last line that starts at or before the offset, between a line that does and
        // one (or the end) that does not, each step guessing from the lengths of the lines
        // between, every other one halving, so that lines of about one length take a few
        // steps and no text takes more than twice the halving's.
        qint64 low = 0;
        qint64 lowStart = 0;
        qint64 high = b.lineCount();
        qint64 highStart = characterCount() + 1;
        if (offset > caretLine.end - caretLine.line) {
            low = caretLine.line;
            lowStart = caretLine.start - caretLine.line;
        } else {
            high = caretLine.line;
            highStart = caretLine.start - caretLine.line;
        }
        for (bool guess = true; high - low > 1; guess = !guess) {
            qint64 middle = low + (high - low) / 2;
            if (guess && highStart > lowStart)
                middle =
                    std::clamp<qint64>(low + qint64(double(offset - lowStart) * double(high - low) /
                                                    double(highStart - lowStart)),
                                       low + 1, high - 1);
            const qint64 start = b.lineStart(middle) - middle;
            if (start <= offset) {
                low = middle;
                lowStart = start;
            } else {
                high = middle;
                highStart = start;
            }
        }
        return lineOfPosition(lowStart + low, low);
    }

    qint64 offsetOf(qint64 position) const
    {
        position = std::clamp<qint64>(position, 0, buffer().length());
        const LineSpan line = lineOfPosition(position);
        // A position inside a line break stands for the next line's start.
        return std::max(position, line.start) - line.line;
    }

    qint64 positionOf(qint64 offset) const
    {
        offset = std::clamp<qint64>(offset, 0, characterCount());
        return offset + lineOfOffset(offset).line;
    }

    // The screen row that shows the position, as Memo cuts long lines.
    std::pair<qint64, qint64> rowAround(const LineSpan &line, qint64 position) const
    {
        if (line.end - line.start <= Memo::DisplayLineLength)
            return {line.start, line.end};
        const qint64 row = memo->rowAt(position);
        return {memo->rowStart(row), memo->rowEnd(row)};
    }

    // The text from one position to another, with "\n" for each line break.
    QString accessibleText(qint64 from, qint64 to) const
    {
        return withSingleBreaks(programText(from, to - from));
    }

    // A grapheme cluster, a word or a sentence within the row around the position (which is
    // not on a line break). Looks at a window of the row that grows until the unit ends
    // inside it.
    Unit itemAround(QAccessible::TextBoundaryType type, const LineSpan &line, qint64 position) const
    {
        const auto [rowStart, rowEnd] = rowAround(line, position);
        const QTextBoundaryFinder::BoundaryType finderType =
            type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
            : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                : QTextBoundaryFinder::Sentence;
        qint64 radius = type == QAccessible::CharBoundary ? GraphemeWindow : FirstWindow;
        for (;;) {
            const qint64 from = std::max(rowStart, position - radius);
            const qint64 to = std::min(rowEnd, position + radius);
            const QString part = programText(from, to - from);
            QTextBoundaryFinder finder(finderType, part);
            const qsizetype at = position - from;
            qsizetype start = 0;
            qsizetype end = part.size();
            finder.setPosition(at);
            if (finderType == QTextBoundaryFinder::Grapheme) {
                start = finder.isAtBoundary() ? at
                                              : std::max<qsizetype>(finder.toPreviousBoundary(), 0);
                finder.setPosition(at);
                const qsizetype next = finder.toNextBoundary();
                end = next < 0 ? part.size() : next;
            } else {
                // Words and what lies between them are items, as Qt's text helpers count:
                // the boundaries that start or end one, skipping those between two spaces.
                while (!atItemBoundary(finder) && finder.position() > 0)
                    finder.toPreviousBoundary();
                start = std::max<qsizetype>(finder.position(), 0);
                for (qsizetype next = finder.toNextBoundary(); next >= 0;
                     next = finder.toNextBoundary()) {
                    if (next == part.size() || atItemBoundary(finder)) {
                        end = next;
                        break;
                    }
                }
            }
            const bool cutBefore = start == 0 && from > rowStart;
            const bool cutAfter = end == part.size() && to < rowEnd;
            if ((!cutBefore && !cutAfter) || (from == rowStart && to == rowEnd))
                return Unit{from + start - line.line, from + end - line.line,
                            part.mid(start, end - start)};
            radius *= 4;
        }
    }

    // The unit at an offset within the text (0 to characterCount()).
    Unit unitAt(qint64 offset, QAccessible::TextBoundaryType type) const
    {
        const TextBuffer &b = buffer();
        const qint64 count = characterCount();
        if (type == QAccessible::NoBoundary)
            return Unit{0, count, withSingleBreaks(b.text())};
        const LineSpan line = lineOfOffset(offset);
        const qint64 position = offset + line.line;
        const bool broken = line.line + 1 < b.lineCount();
        if (type == QAccessible::ParagraphBoundary || type == QAccessible::LineBoundary) {
            const auto [rowStart, rowEnd] = type == QAccessible::LineBoundary
                                                ? rowAround(line, position)
                                                : std::pair{line.start, line.end};
            const bool withBreak = broken && rowEnd == line.end;
            QString text = programText(rowStart, rowEnd - rowStart);
            if (withBreak)
                text += QLatin1Char('\n');
            return Unit{rowStart - line.line, rowEnd - line.line + (withBreak ? 1 : 0), text};
        }
        if (offset >= count)
            return Unit{count, count, QString()};
        if (position == line.end) // the line break
            return Unit{offset, offset + 1, QStringLiteral("\n")};
        return itemAround(type, line, position);
    }

    // -1 stands for the end of the text and -2 for the caret; false outside the text.
    bool resolve(int &offset) const
    {
        const qint64 count = characterCount();
        if (offset == -1)
            offset = toInt(count);
        else if (offset == -2)
            offset = toInt(offsetOf(memo->caretPosition()));
        return offset >= 0 && offset <= count;
    }

    void keepAroundSelection()
    {
        kept.valid = false;
        kept.text.clear();
        if (!QAccessible::isActive())
            return;
        const TextBuffer &b = buffer();
        const qint64 anchor = memo->anchorPosition();
        const qint64 caret = memo->caretPosition();
        qint64 from = std::min(anchor, caret);
        qint64 to = std::max(anchor, caret);
        if (to - from > KeptSelectionLimit)
            from = to = caret;
        from = std::max<qint64>(0, from - KeptMargin);
        to = std::min(b.length(), to + KeptMargin);
        kept.valid = true;
        kept.changes = changes;
        kept.from = from;
        kept.text = b.text(from, to - from);
    }

    void tell(QAccessibleEvent &event) const { QAccessible::updateAccessibility(&event); }

    void contentsChanged(qint64 position, qint64 removed, qint64 added)
    {
        const TextBuffer &b = buffer();
        const qint64 lengthBefore = length;
        const qint64 linesBefore = lines;
        // Whether this change follows the last one seen: then the kept text and the counts
        // describe the text it changed.
        const bool inStep = b.length() - added + removed == lengthBefore;
        QString removedText;
        const bool removedKnown = inStep && kept.valid && kept.changes == changes &&
                                  kept.from <= position &&
                                  position + removed <= kept.from + kept.text.size();
        if (removedKnown)
            removedText = withSingleBreaks(kept.text.mid(position - kept.from, removed));
        ++changes;
        length = b.length();
        lines = b.lineCount();
        kept.valid = false;
        if (!QAccessible::isActive() || (removed == 0 && added == 0)) {
            toldCaret = -1;
            return;
        }

        const qint64 offset = offsetOf(position);
        // The inserted text when an event can carry it (a line break is two positions, one
        // character); else only its line breaks are counted.
        QString inserted;
        qint64 addedBreaks = 0;
        if (added <= 2 * MemoAccessible::EventTextLimit) {
            inserted = b.text(position, added);
            addedBreaks = inserted.count(QStringLiteral("\r\n"));
        } else {
            addedBreaks = b.lineAt(position + added) - b.lineAt(position);
        }
        const qint64 removedLength = removed - (linesBefore - lines + addedBreaks);
        const bool insertedTold = added - addedBreaks <= MemoAccessible::EventTextLimit;
        const bool removedTold =
            removedKnown && removedText.size() <= MemoAccessible::EventTextLimit;
        const QString insertedText = insertedTold ? withSingleBreaks(inserted) : QString();
        if (removed == 0 && insertedTold) {
            QAccessibleTextInsertEvent event(memo, toInt(offset), insertedText);
            tell(event);
        } else if (added == 0 && removedTold) {
            QAccessibleTextRemoveEvent event(memo, toInt(offset), removedText);
            tell(event);
        } else {
            // What was removed unknown, its length is still told (in spaces, as Qt's text
            // widgets do); a change too big to carry is told by its place alone.
            QString before;
            if (removedTold)
                before = removedText;
            else if (inStep && removedLength > 0 && removedLength <= MemoAccessible::EventTextLimit)
                before = QString(removedLength, QLatin1Char(' '));
            QAccessibleTextUpdateEvent event(memo, toInt(offset), before, insertedText);
            tell(event);
        }
        tellCaret();
        keepAroundSelection();
    }

    void tellCaret()
    {
        if (quiet || !QAccessible::isActive()) {
            toldCaret = -1;
            return;
        }
        const qint64 caret = offsetOf(memo->caretPosition());
        if (caret == toldCaret)
            return;
        toldCaret = caret;
        QAccessibleTextCursorEvent event(memo, toInt(caret));
        tell(event);
    }

    void caretMoved()
    {
        tellCaret();
        keepAroundSelection();
    }

    void tellSelection()
    {
        if (!quiet && QAccessible::isActive()) {
            const qint64 caret = offsetOf(memo->caretPosition());
            const qint64 anchor = offsetOf(memo->anchorPosition());
            QAccessibleTextSelectionEvent event(memo, toInt(std::min(anchor, caret)),
                                                toInt(std::max(anchor, caret)));
            event.setCursorPosition(toInt(caret));
            tell(event);
        }
    }

    void selectionChanged()
    {
        tellSelection();
        keepAroundSelection();
    }

    std::pair<qint64, qint64> selectionOffsets() const
    {
        const qint64 anchor = memo->anchorPosition();
        const qint64 caret = memo->caretPosition();
        return {offsetOf(std::min(anchor, caret)), offsetOf(std::max(anchor, caret))};
    }
};

MemoAccessible::MemoAccessible(Memo *memo)
    : QAccessibleWidget(memo, QAccessible::EditableText), d_(std::make_unique<Impl>(memo))
{
    d_->length = memo->buffer().length();
    d_->lines = memo->buffer().lineCount();
    Impl *d = d_.get();
    QObject::connect(memo, &Memo::contentsChange, &d->relay,
                     [d](qint64 position, qint64 removed, qint64 added) {
                         d->contentsChanged(position, removed, added);
                     });
    QObject::connect(memo, &Memo::cursorPositionChanged, &d->relay, [d] { d->caretMoved(); });
    QObject::connect(memo, &Memo::selectionChanged, &d->relay, [d] { d->selectionChanged(); });
    d->keepAroundSelection();
}

MemoAccessible::~MemoAccessible() = default;

void *MemoAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State MemoAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    if (d_->memo->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    return state;
}

int MemoAccessible::characterCount() const
{
    return toInt(d_->characterCount());
}

QString MemoAccessible::text(int startOffset, int endOffset) const
{
    const qint64 count = d_->characterCount();
    if (endOffset == -1)
        endOffset = toInt(count);
    const qint64 start = std::clamp<qint64>(startOffset, 0, count);
    const qint64 end = std::clamp<qint64>(endOffset, 0, count);
    if (start >= end)
        return QString();
    return d_->accessibleText(d_->positionOf(start), d_->positionOf(end));
}

QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                     int *startOffset, int *endOffset) const
{
    if (!d_->resolve(offset)) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    Unit unit = d_->unitAt(offset, boundaryType);
    *startOffset = toInt(unit.start);
    *endOffset = toInt(unit.end);
    return std::move(unit.text);
}

QString MemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int *startOffset, int *endOffset) const
{
    if (!d_->resolve(offset)) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    const qint64 start = d_->unitAt(offset, boundaryType).start;
    if (start <= 0) {
        *startOffset = *endOffset = 0;
        return QString();
    }
    Unit unit = d_->unitAt(start - 1, boundaryType);
    *startOffset = toInt(unit.start);
    *endOffset = toInt(unit.end);
    return std::move(unit.text);
}

QString MemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int *startOffset, int *endOffset) const
{
    if (!d_->resolve(offset)) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    const qint64 count = d_->characterCount();
    const qint64 end = d_->unitAt(offset, boundaryType).end;
    if (end >= count) {
        *startOffset = *endOffset = toInt(count);
        return QString();
    }
    Unit unit = d_->unitAt(end, boundaryType);
    *startOffset = toInt(unit.start);
    *endOffset = toInt(unit.end);
    return std::move(unit.text);
}

int MemoAccessible::cursorPosition() const
{
    return toInt(d_->offsetOf(d_->memo->caretPosition()));
}

void MemoAccessible::setCursorPosition(int position)
{
    const qint64 at = d_->positionOf(position);
    d_->memo->setSelection(at, at);
    d_->memo->ensureCaretVisible();
}

int MemoAccessible::selectionCount() const
{
    return d_->memo->anchorPosition() != d_->memo->caretPosition() ? 1 : 0;
}

void MemoAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    const qint64 anchor = d_->offsetOf(d_->memo->anchorPosition());
    const qint64 caret = d_->offsetOf(d_->memo->caretPosition());
    *startOffset = toInt(std::min(anchor, caret));
    *endOffset = toInt(std::max(anchor, caret));
}

void MemoAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection only: a new one takes the old one's place.
    setSelection(0, startOffset, endOffset);
}

void MemoAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    const qint64 caret = d_->memo->caretPosition();
    d_->memo->setSelection(caret, caret);
}

void MemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    d_->memo->setSelection(d_->positionOf(startOffset), d_->positionOf(endOffset));
    d_->memo->ensureCaretVisible();
}

QRect MemoAccessible::characterRect(int offset) const
{
    Memo *memo = d_->memo;
    const QRect box = memo->characterRect(d_->positionOf(offset));
    if (!box.isValid())
        return QRect();
    return QRect(memo->viewport()->mapToGlobal(box.topLeft()), box.size());
}

int MemoAccessible::offsetAtPoint(const QPoint &point) const
{
    Memo *memo = d_->memo;
    const QPoint local = memo->viewport()->mapFromGlobal(point);
    if (!memo->viewport()->rect().contains(local))
        return -1;
    return toInt(d_->offsetOf(memo->positionAt(local)));
}

void MemoAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The rows the text is on brought into view (its first one when they are more than the
    // view holds), then its first character's column.
    Memo *memo = d_->memo;
    const qint64 from = d_->positionOf(std::min(startIndex, endIndex));
    const qint64 to = d_->positionOf(std::max(startIndex, endIndex));
    const qint64 top = memo->rowAt(from);
    const qint64 bottom = memo->rowAt(to);
    const qint64 first = memo->firstVisibleRow();
    const int rowHeight = std::max(memo->characterRect(from).height(), 1);
    const qint64 shown = std::max(memo->viewport()->height() / rowHeight, 1);
    QScrollBar *rows = memo->verticalScrollBar();
    if (top < first)
        rows->setValue(toInt(top));
    else if (bottom >= first + shown)
        rows->setValue(toInt(std::min(top, bottom - shown + 1)));
    const QRect box = memo->characterRect(from);
    const QRect view = memo->viewport()->rect();
    if (box.left() < view.left() || box.right() > view.right()) {
        QScrollBar *columns = memo->horizontalScrollBar();
        columns->setValue(columns->value() + box.left() - view.left() - box.width());
    }
}

QString MemoAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    if (!d_->resolve(offset)) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void MemoAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void MemoAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void MemoAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    Memo *memo = d_->memo;
    if (memo->isReadOnly())
        return;
    const qint64 count = d_->characterCount();
    qint64 start = std::clamp<qint64>(startOffset, 0, count);
    qint64 end = std::clamp<qint64>(endOffset, 0, count);
    if (start > end)
        std::swap(start, end);
    if (start == end && text.isEmpty())
        return;
    const qint64 from = d_->positionOf(start);
    const qint64 to = d_->positionOf(end);
    const qint64 anchor = memo->anchorPosition();
    const qint64 caret = memo->caretPosition();
    const auto selectionBefore = d_->selectionOffsets();
    const qint64 lengthBefore = memo->buffer().length();
    d_->quiet = true;
    memo->setSelection(from, to);
    memo->insertPlainText(text);
    // The caret and the anchor stay on their text: before the edit they stay, after it they
    // move with it, inside it they go to the end of what came in.
    const qint64 delta = memo->buffer().length() - lengthBefore;
    auto follow = [from, to, delta](qint64 position) {
        return position < from ? position : std::max(position, to) + delta;
    };
    memo->setSelection(follow(anchor), follow(caret));
    d_->quiet = false;
    if (anchor != caret && d_->selectionOffsets() != selectionBefore)
        d_->tellSelection();
    d_->caretMoved();
}

namespace {

QAccessibleInterface *memoAccessibleFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("Memo"))
        return nullptr;
    if (auto *memo = qobject_cast<Memo *>(object))
        return new MemoAccessible(memo);
    return nullptr;
}

} // namespace

void installMemoAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    QAccessible::installFactory(memoAccessibleFactory);
    installed = true;
}
