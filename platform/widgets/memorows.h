#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

class TextBuffer;

// Which part of the text each row of the editor shows. A row is a whole line, or one part of a
// line longer than the row length, cut where no surrogate pair or grapheme is split (a little
// short of the row length, so that typing fills a row before it spills over). Only the
// long lines have a record (where their rows start), found when the text comes and kept in step
// with every change, so a file of millions of short lines costs nothing here.
class MemoRows {
public:
    // What one row shows, in program positions: from start to end, before any line break.
    struct Row {
        qint64 line = 0;
        qint64 start = 0;
        qint64 end = 0;
    };

    // What a change did to the rows: from firstRow on, oldRows rows became newRows rows. The
    // rows after them show what they showed, moved by the change's difference in length.
    struct Change {
        qint64 firstRow = 0;
        qint64 oldRows = 0;
        qint64 newRows = 0;
    };

    MemoRows(const TextBuffer &buffer, qint64 rowLength);

    // After every change of the buffer (a load too), with the buffer's own figures.
    Change noteChange(qint64 position, qint64 removed, qint64 added);

    qint64 rowCount() const;
    Row row(qint64 index) const;
    // The row showing the position. A position where a line is cut is the start of the row
    // after the cut, unless atRowEnd: then it is the end of the row before.
    qint64 rowAt(qint64 position, bool atRowEnd = false) const;
    qint64 firstRowOf(qint64 line) const;
    // The lines cut into rows.
    qint64 longLineCount() const { return qint64(longLines_.size()); }
    qint64 rowLength() const { return rowLength_; }

private:
    struct LongLine {
        qint64 line = 0;
        // Where the rows after the first start, as offsets into the line, ascending.
        std::vector<qint64> cuts;
        // The rows that the long lines before this one add to their lines.
        qint64 rowsBefore = 0;
    };

    // How long a row is cut when a line is cut afresh: short of the most a row holds, so that
    // typing into a row fills it before anything moves to the next one.
    qint64 rowTarget() const;
    // The cuts of a whole line, from its start.
    std::vector<qint64> cutsOf(qint64 lineStart, qint64 length) const;
    // The cuts from `from` on that leave no row longer than the row length up to `to`, each row
    // cut at about the target.
    void cutRange(qint64 lineStart, qint64 from, qint64 to, std::vector<qint64> &cuts) const;
    // The last place in (from, wanted] where the line may be cut.
    qint64 cutNear(qint64 lineStart, qint64 lineLength, qint64 from, qint64 wanted) const;
    Change changeWithinLine(qint64 line, qint64 position, qint64 removed, qint64 added);
    std::vector<LongLine>::iterator find(qint64 line);
    std::vector<LongLine>::const_iterator firstFrom(qint64 line) const;
    qint64 extraRows() const;
    void recount();

    const TextBuffer &buffer_;
    qint64 rowLength_;
    qint64 lineCount_ = 1;
    std::vector<LongLine> longLines_;
};
