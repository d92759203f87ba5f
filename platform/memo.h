#pragma once

#include "conversions.h"
#include "textformat.h"

#include <QByteArray>
#include <QColor>
#include <QPlainTextEdit>

class QMimeData;

// The multi-line editor of a document. Its API speaks the program's positions: 0-based offsets
// into the whole text in which every line break counts as the two characters CR LF. Only this
// class knows that Qt counts a line break as one character. An offset that falls between the
// CR and the LF of a line break stands for the start of the next line.
//
// In an editor that keeps to Windows-1250 (a new one does), text that enters from the keyboard,
// the clipboard, an input method or a drop and has no Windows-1250 byte becomes "?" at once, so
// the editor never holds a character its file cannot store; an editor of a Unicode file takes
// every character. Every key that breaks the line (Shift+Enter too) types a real line break,
// never a line separator. Dragged files are not text: the editor refuses them and the drop goes
// on to the window.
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
    QByteArray TextBytes(const TextFormat &format = TextFormat()) const;
    // Lone CR and lone LF become CR LF. Leaves the editor alone (caret, undo) when the text is
    // unchanged; otherwise the document counts as modified afterwards.
    void SetText(const QString &text);
    // The caret at the end of the selection: 0-based column and line.
    int CaretX() const;
    int CaretY() const;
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

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    // Whether the editor already holds what SetText would make of the text.
    bool holdsText(const QString &text) const;

    TColor fontColor_ = static_cast<TColor>(0x80000008u); // clWindowText
    bool keepsToWindows1250_ = true;
};
