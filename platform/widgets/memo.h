#pragma once

#include "conversions.h"
#include "textformat.h"

#include <QByteArray>
#include <QColor>
#include <QPlainTextEdit>

#include <vector>

class QMimeData;
class QTextBlock;
class QTextCursor;

// The multi-line editor of a document. Its API speaks the program's positions: 0-based offsets
// into the whole text in which every line break counts as the two characters CR LF; Qt counts a
// line break as one character. Besides this class, only the code that reads the editor's
// document where it lies counts as Qt does: the search in the document's storage
// (documentsearch.cpp, back to program positions through toOffset), the recovery's copy of the
// text and its edits (documentrecovery.cpp) and the text capture (textcapture.cpp). An offset
// that falls between the CR and the LF of a line break stands for the start of the next line.
//
// In an editor that keeps to Windows-1250 (a new one does), text that enters from the keyboard,
// the clipboard, an input method or a drop and has no Windows-1250 byte becomes "?" at once, so
// the editor never holds a character its file cannot store; an editor of a Unicode file takes
// every character. Every key that breaks the line (Shift+Enter too) types a real line break,
// never a line separator. Dragged files are not text: the editor refuses them and the drop goes
// on to the window.
//
// Qt lays out and shapes a block whole, again after every change to it, so a line of a million
// characters would take a fifth of a second per keystroke and more than the fixed-point
// coordinates of a layout can hold. A line longer than DisplayLineLength is therefore held in
// several blocks, each marked as continuing the line before it; such a mark stands for no
// character at all, the whole API (offsets, text, selection, caret, copying) looks through it,
// and keys that would delete it delete the character beyond it. A document holding such a line
// is shown wrapped at the editor's width, so no piece ends at a place the user cannot see.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget *parent = nullptr);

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
    // The whole text as the bytes of a file in that format.
    QByteArray textBytes(const TextFormat &format = TextFormat()) const;
    // Lone CR and lone LF become CR LF. Leaves the editor alone (caret, undo) when the text is
    // unchanged; otherwise the document counts as modified afterwards.
    void SetText(const QString &text);
    // The caret at the end of the selection: 0-based column and line.
    int CaretX() const;
    int CaretY() const;
    // The caret's 0-based column as the user counts it: characters as they appear, so an emoji
    // or a letter with a combining accent is one, however many UTF-16 units it takes.
    int CaretColumn() const;
    void SelectAll();

    bool keepsToWindows1250() const { return keepsToWindows1250_; }
    void setKeepsToWindows1250(bool keeps) { keepsToWindows1250_ = keeps; }
    // The text as this editor would take it in: with "?" for every character without a
    // Windows-1250 byte when it keeps to Windows-1250, unchanged otherwise.
    QString storableText(const QString &text) const;
    // Whether every character has a Windows-1250 byte.
    bool holdsOnlyWindows1250() const;
    // Replaces every character without a Windows-1250 byte (a surrogate pair is one) by "?" in
    // one edit; the rest of the text and the caret stay.
    void replaceNonWindows1250();

    // The colour of the text (a stored colour value, system colours included).
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);

    // Conversions between program offsets and Qt's document positions.
    int toDocumentPosition(int offset) const;
    int toOffset(int documentPosition) const;

    // The most characters one block holds when a text is set or pasted.
    static constexpr int DisplayLineLength = 16384;
    // Whether a block continues the line of the block before it.
    static bool continuesLine(const QTextBlock &block);
    // Whether some line of the document is held in more than one block.
    bool holdsSplitLines() const { return !softBreaks().empty(); }
    // The document positions of the separators that stand for no character, in order.
    const std::vector<int> &softBreaks() const;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Whether the editor already holds what SetText would make of the text.
    bool holdsText(const QString &text) const;
    // How many blocks up to and including this one continue the line before them.
    int continuationsUpTo(int blockNumber) const;
    // Raw document text starting at a document position, without the separators that stand
    // for no character.
    QString withoutSoftBreaks(const QString &raw, int start) const;
    // Inserts text at the cursor as one edit: its line breaks start lines, and lines too long
    // for one block continue in further blocks.
    void insertLines(QTextCursor &cursor, QStringView text);
    void showSplitLines(bool split);
    bool deleteAcrossSoftBreak(bool backwards);
    // Keeps softBreaks_ in step with a change of the document.
    void noteChange(int position, int removed, int added);

    // Found again on demand after a change that adds or removes blocks, moved along by typing
    // within a line; stays empty and costs nothing while no line has been split.
    mutable std::vector<int> softBreaks_;
    mutable bool softBreaksStale_ = false;
    // The characters of a long line before the block holding the caret: counted once, not
    // on every refresh of the status bar. blockNumber is -1 when nothing is kept.
    struct ColumnCache {
        int blockNumber = -1;
        int blockPosition = 0;
        int before = 0;
    };
    mutable ColumnCache columnCache_;
    // The number of blocks when softBreaks_ was last found.
    mutable int scannedBlocks_ = 0;
    bool mayHoldSplitLines_ = false;

    TColor fontColor_ = static_cast<TColor>(0x80000008u); // clWindowText
    bool keepsToWindows1250_ = true;
};
