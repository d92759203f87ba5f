#pragma once

#include "conversions.h"
#include "textbuffer.h"
#include "textformat.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QRect>

#include <functional>
#include <memory>

class QMenu;
class QMimeData;

// The multi-line editor of a document: a view over a TextBuffer that lays out only the rows on
// the screen. Its API speaks the program's positions: 0-based offsets into the whole text in
// which every line break counts as the two characters CR LF. An offset that falls between the CR
// and the LF of a line break stands for the start of the next line.
//
// A row is what one screen line shows: a whole line, or one part of a line longer than
// DisplayLineLength characters, cut where no character or grapheme is split. Each row is laid
// out on its own from x = 0, so no layout ever holds a whole long line.
//
// In an editor whose format is Windows-1250 (a new one is), text that enters from the keyboard,
// the clipboard, an input method or a drop and has no Windows-1250 byte becomes "?" at once, so
// the editor never holds a character its file cannot store; an editor of a Unicode file takes
// every character. Every key that breaks the line (Shift+Enter too) types a real line break.
// Dragged files are not text: the editor refuses them and the drop goes on to the window.
class Memo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit Memo(QWidget *parent = nullptr);
    ~Memo() override;

    // The document's text. Edits made on the buffer directly are shown like typed ones.
    TextBuffer &buffer();
    const TextBuffer &buffer() const;

    // ---- The program's API (int offsets, as the rest of the program counts) ----
    int SelStart() const;
    // Empties the selection and puts the caret at the offset (clamped to the text).
    void SetSelStart(int offset);
    int SelLength() const;
    // Selects that many characters from the selection start, clamped at the end of the text,
    // and scrolls the caret into view.
    void SetSelLength(int length);
    // The selected text with CR LF line breaks.
    QString SelText() const;
    int GetTextLen() const;
    // The whole text with CR LF line breaks.
    QString Text() const;
    // The bytes a save in that format writes; in the editor's own format, the buffer's file bytes.
    QByteArray textBytes(const TextFormat &format) const;
    // Lone CR and lone LF become line breaks. Leaves the editor alone (caret, undo) when the text
    // is unchanged; otherwise the document counts as modified afterwards.
    void SetText(const QString &text);
    // The caret at the end of the selection: 0-based column (UTF-16 units) and line.
    int CaretX() const;
    int CaretY() const;
    // The caret's 0-based column as the user counts it: grapheme clusters.
    int CaretColumn() const;
    void SelectAll();

    // ---- The document ----
    // Takes a file's bytes (kept, not copied) and decides their format; the caret at the start,
    // the view at the top, no undo history, unmodified.
    TextFormat loadFile(QByteArray bytes);
    TextFormat format() const;
    // The format a save writes; a Windows-1250 editor keeps to Windows-1250 from now on.
    void setFormat(const TextFormat &format);
    bool keepsToWindows1250() const;
    // The text as this editor would take it in: with "?" for every character without a
    // Windows-1250 byte when it keeps to Windows-1250, unchanged otherwise.
    QString storableText(const QString &text) const;
    // Whether every character has a Windows-1250 byte.
    bool holdsOnlyWindows1250() const;
    // Replaces every character without a Windows-1250 byte (a surrogate pair is one) by "?" in
    // one edit; the rest of the text and the caret stay.
    void replaceNonWindows1250();

    // Unmodified: the text is what was last loaded or marked saved (undoing back to it counts).
    // setModified(true) makes it count as modified until the next setModified(false).
    bool isModified() const;
    void setModified(bool modified);
    bool isUndoAvailable() const;
    bool isRedoAvailable() const;
    void clearUndoRedoStacks();

    // ---- Caret and selection in program positions ----
    // The caret is the moving end of the selection, the anchor the fixed one.
    qint64 caretPosition() const;
    qint64 anchorPosition() const;
    // Both clamped to the text; a position inside a line break stands for the next line's start.
    void setSelection(qint64 anchor, qint64 caret);
    void ensureCaretVisible();

    // ---- Editing as the user does ----
    // Replaces the selection by the text (with "?" where the format needs it), one undo step.
    void insertPlainText(const QString &text);
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);

    // ---- Looks ----
    // The colour of the text (a stored colour value, system colours included).
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);

    // ---- Geometry (viewport coordinates) ----
    QRect caretRect() const;
    // The box of the character at the position (laying out only its row).
    QRect characterRect(qint64 position) const;
    // The position nearest the point.
    qint64 positionAt(QPoint point) const;
    // The first row on the screen and the rows in all.
    qint64 firstVisibleRow() const;
    qint64 rowCount() const;
    // Where a row's text starts and ends (before any line break), and the row showing a
    // position (where a line is cut, the row after the cut).
    qint64 rowStart(qint64 row) const;
    qint64 rowEnd(qint64 row) const;
    qint64 rowAt(qint64 position) const;

    // Wrapping: each row shows as many lines as it needs at the window's width, wrapped at word
    // boundaries (a word longer than the width is cut). The text, its positions and its rows
    // stay as they are; the vertical scroll bar still counts rows, the lines of the first one
    // above the window aside.
    void setWrapping(bool wrapping);
    bool wrapping() const;
    // The first row's lines above the window, and the lines a row shows.
    int firstVisibleLine() const;
    int rowLineCount(qint64 row) const;

    // The menu a right click shows: the standard entries of a text editor, each enabled when it
    // can do something. The caller owns it.
    QMenu *createStandardContextMenu();

    // The rows laid out so far and the layouts kept now: the editor lays out only what it
    // shows, and tests hold it to that.
    qint64 layoutsMade() const;
    int layoutsKept() const;

    // The most characters one row holds.
    static constexpr int DisplayLineLength = 16384;

signals:
    // After every change, undo and redo included: at the position, `removed` characters were
    // replaced by `added` ones (program positions).
    void contentsChange(qint64 position, qint64 removed, qint64 added);
    void textChanged();
    void modificationChanged(bool modified);
    // The buffer's format changed (a choice made, undone or redone included).
    void formatChanged(TextFormat format);
    void cursorPositionChanged();
    void selectionChanged();
    void undoAvailable(bool available);
    void redoAvailable(bool available);
    void copyAvailable(bool available);
    // The wheel turned with Ctrl held, by so much (120 a notch, up positive): a wish to zoom.
    void zoomWheeled(int delta);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Whether the editor already holds what SetText would make of the text.
    bool holdsTextAlready(const QString &text) const;
    // Runs an undo or a redo; whether it read the file again in another encoding (the format
    // changed and the whole text with it).
    bool stepRereads(const std::function<void()> &step);
    // The caret at the start and the view at the top, as after a load.
    void showFromTheStart();

    struct Impl;
    std::unique_ptr<Impl> d_;
    TColor fontColor_ = static_cast<TColor>(0x80000008u); // clWindowText
};
