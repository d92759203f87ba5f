#pragma once

#include "conversions.h"

#include <QByteArray>
#include <QColor>
#include <QPlainTextEdit>

class QMimeData;

// The multi-line editor of a document. Its API speaks the program's positions: 0-based offsets
// into the whole text in which every line break counts as the two characters CR LF. Only this
// class knows that Qt counts a line break as one character. An offset that falls between the
// CR and the LF of a line break stands for the start of the next line.
//
// Text that enters from the keyboard, the clipboard, an input method or a drop and has no
// Windows-1250 byte becomes "?" at once, so the editor never holds a character its file cannot
// store. Dragged files are not text: the editor refuses them and the drop goes on to the window.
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
    // The whole text as the Windows-1250 bytes of a file (CR LF line breaks).
    QByteArray TextBytes() const;
    // Lone CR and lone LF become CR LF. Leaves the editor alone (caret, undo) when the text is
    // unchanged; otherwise the document counts as modified afterwards.
    void SetText(const QString &text);
    // The caret at the end of the selection: 0-based column and line.
    int CaretX() const;
    int CaretY() const;
    void SelectAll();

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
};
