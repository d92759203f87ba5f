#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

class Memo;

// What screen readers read and edit of a Memo, asked of the text buffer one line at a time: no
// question but the whole text (NoBoundary, or text() over everything) copies the document, so
// the caret's line of a 100 MB file comes as fast as that of a short one.
//
// Offsets are what accessibility clients count, as Qt's own text widgets do: UTF-16 units of a
// text in which every line break is the one character "\n". Memo's positions count a break as
// the two characters CR LF, so the position of an offset is the offset plus the line breaks
// before it, position = offset + line, the line found through the buffer's line index; an
// offset on a line break is the position where the break starts, and a position between its
// CR and LF counts as the start of the next line. characterCount() is the buffer's length less
// one per line break.
//
// The text units:
// - Char: a grapheme cluster (an emoji, a letter with its combining accent), or a line break;
// - Word, Sentence: Unicode's word and sentence items within the screen row (a word is a run of
//   letters or of what lies between them, as Qt's helpers count), a line break an item alone;
// - Line: a screen row, as Memo cuts a line longer than Memo::DisplayLineLength into rows;
//   Paragraph: the whole line. Both end after their line break when they have one, as AT-SPI's
//   line starts do;
// - NoBoundary: the whole text.
// Offset -1 means the end of the text and -2 the caret, wherever a unit is asked for.
//
// Changes are told as the buffer reports them, in offsets: insertions with their text, removals
// with the text they took when it lay within the text kept around the selection (otherwise as an
// update with as many spaces, as Qt's text widgets do), and changes of more than EventTextLimit
// characters by their place alone. Caret moves and selections are told too. Nothing is told,
// and nothing kept, while no accessibility client listens.
class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    // The most characters an event carries.
    static constexpr qint64 EventTextLimit = qint64(64) * 1024;

    explicit MemoAccessible(Memo *memo);
    ~MemoAccessible() override;
    MemoAccessible(const MemoAccessible &) = delete;
    MemoAccessible &operator=(const MemoAccessible &) = delete;

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    using QAccessibleWidget::text;

    int characterCount() const override;
    QString text(int startOffset, int endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;

    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    // One selection at most; its start is the smaller offset, whichever end the caret is at.
    int selectionCount() const override;
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    // The caret goes to endOffset, the anchor to startOffset.
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;

    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    // The text has no attributes: one run over all of it.
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // Each an undo step of its own, made as the user's edits are (a Windows-1250 document gets
    // "?" for a character it cannot store); nothing in a read-only editor. The caret and the
    // selection stay on the text they were on.
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Makes every Memo answer accessibility clients through MemoAccessible. The program calls it
// before it makes its first editor; an editor asked about before keeps Qt's plain answers.
void installMemoAccessibility();
