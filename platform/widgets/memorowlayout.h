#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPalette;

// One row of the editor laid out. A long row of plain text is laid out in segments of a few
// hundred characters, cut after a space where one is near, each placed where the one before it
// ends: a keystroke then shapes one segment again, not the whole row, and drawing takes only the
// segments the window shows. A row with a tab, with right-to-left text or with an input
// method's text is laid out in one piece, as its look depends on the whole of it.
//
// With a wrap width the row is laid out in one piece, wrapped into lines of at most that width
// at word boundaries (a word longer than that is cut), one below the other at the font's line
// height.
//
// Positions are offsets into the row's text (with the input method's text in it, when there is
// one); x is measured from the start of the position's line.
class RowLayout {
public:
    // A row of text; wrapWidth > 0 wraps it.
    RowLayout(const QString &text, const QFont &font, const QTextOption &option,
              qreal wrapWidth = 0);
    // A row with the input method's text shown at preeditAt, formatted as the input method asks.
    RowLayout(const QString &text, const QFont &font, const QTextOption &option, int preeditAt,
              const QString &preedit, const QList<QTextLayout::FormatRange> &formats,
              qreal wrapWidth = 0);
    ~RowLayout();
    RowLayout(const RowLayout &) = delete;
    RowLayout &operator=(const RowLayout &) = delete;

    qreal cursorToX(int position) const;
    // The position between characters nearest to x.
    int xToCursor(qreal x) const;
    // Where the text ends.
    qreal width() const;
    // The lines the row is wrapped into (1 when it is not), the line a position is shown on (a
    // position where a line wraps starts the next one), and where a line's text starts and ends.
    int lineCount() const;
    int lineOf(int position) const;
    int lineStart(int line) const;
    int lineEnd(int line) const;
    // The position between characters of a line nearest to x.
    int xToCursorInLine(qreal x, int line) const;
    // The layouts made for this row so far.
    int layoutsMade() const { return layoutsMade_; }

    // Draws the row with its characters [selFrom, selTo) selected, only what the clip shows.
    void draw(QPainter &painter, QPointF origin, int selFrom, int selTo, const QRect &clip,
              const QPalette &palette) const;
    void drawCursor(QPainter &painter, QPointF origin, int position) const;

    // Takes in an edit of the row, whose text is now `text`: at `at`, `removed` characters were
    // replaced by `added`. Lays out again only the segments around it; false when the row has
    // to be laid out anew instead.
    bool edit(const QString &text, int at, int removed, int added);
    // The same for a long wrapped row, reading only the text it lays out again: textOf gives
    // `length` characters of the row from `from`, and the row is now `size` long. False when
    // the row is no long wrapped one or has to be laid out anew.
    using TextOf = std::function<QString(int from, int length)>;
    bool isWrappedInPieces() const { return chunked_; }
    bool editWrapped(const TextOf &textOf, int size, int at, int removed, int added);

private:
    struct Segment {
        int start = 0;
        int length = 0;
        qreal x = 0;
        qreal advance = 0;
        // Wrapped: the row's line the piece starts on, and the lines it shows.
        int firstLine = 0;
        int lines = 1;
        std::unique_ptr<QTextLayout> layout;
    };

    void layOut(Segment &segment, const QString &text);
    // Breaks the layout into its lines; the widest line's advance.
    qreal layLines(QTextLayout &layout) const;
    // A long wrapped row is laid out in pieces of a few hundred characters, each ending where
    // one of its lines ends, so a keystroke wraps its piece again and what follows only while
    // its lines break elsewhere than before. The piece from `from`.
    Segment wrappedChunk(const TextOf &textOf, int size, int from);
    void drawChunks(QPainter &painter, QPointF origin, int selFrom, int selTo, const QRect &clip,
                    const QTextCharFormat &selected) const;
    size_t segmentOfLine(int line) const;
    // The piece's line the position is on.
    QTextLine lineIn(const Segment &s, int position) const;
    // The segments a stretch of the text is laid out in, from `from` to `to`.
    std::vector<Segment> segmentsOf(const QString &text, int from, int to);
    void placeFrom(size_t first);
    size_t segmentAt(int position) const;
    size_t segmentAtX(qreal x) const;

    QFont font_;
    QTextOption option_;
    qreal wrapWidth_ = 0;
    int lineHeight_ = 1;
    bool segmented_ = false;
    bool chunked_ = false;
    std::vector<Segment> segments_;
    int layoutsMade_ = 0;
};
