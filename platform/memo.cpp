#include "memo.h"

#include "colors.h"
#include "cp1250.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A lone CR counts as a break too: "a\r\nb\rc" becomes "a\nb\nc".
QString normaliseLineBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            out.append(QLatin1Char('\n'));
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

Memo::Memo(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    QPalette pal = palette();
    // The selection keeps its active colours while another widget has the focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

// Adds one for each line break before the position. In "ab\r\ncd" the c is at document position 3
// in block 1, so its offset is 4.
int Memo::toOffset(int documentPosition) const
{
    const QTextBlock block = document()->findBlock(documentPosition);
    return documentPosition + (block.isValid() ? block.blockNumber() : document()->blockCount() - 1);
}

// The inverse of toOffset, by binary search over the blocks. In "ab\r\ncd" offset 4 gives position
// 3; offset 3, between CR and LF, also gives 3, the start of the next line.
int Memo::toDocumentPosition(int offset) const
{
    if (offset <= 0)
        return 0;
    const QTextDocument *doc = document();
    // The block b holding the offset is the last one whose start (Qt position + b) is <= offset.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        // Rounded up so that lo = mid always advances; rounded down, lo 0 and hi 1 would give mid
        // 0 again and the loop might not end.
        const int mid = (lo + hi + 1) / 2;
        const QTextBlock block = doc->findBlockByNumber(mid);
        if (block.position() + mid <= offset)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const int within = offset - (block.position() + lo);
    // A block's length includes its separator, which is not part of the line's text.
    const int length = block.length() - 1;
    if (within <= length)
        return block.position() + within;
    // Between CR and LF, or past the end of the text.
    if (lo + 1 < doc->blockCount())
        return block.position() + length + 1;
    return block.position() + length;
}

int Memo::SelStart() const
{
    return toOffset(textCursor().selectionStart());
}

// Drops any selection and leaves only a caret, so the start has to be set before the length.
void Memo::SetSelStart(int offset)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(toDocumentPosition(std::min(offset, GetTextLen())));
    setTextCursor(cursor);
}

int Memo::SelLength() const
{
    const QTextCursor cursor = textCursor();
    return toOffset(cursor.selectionEnd()) - toOffset(cursor.selectionStart());
}

void Memo::SetSelLength(int length)
{
    QTextCursor cursor = textCursor();
    const int start = toOffset(cursor.selectionStart());
    // Added in 64 bits, so a very large length selects to the end of the text instead of
    // overflowing; a negative one selects nothing.
    const int end = std::min<long long>(static_cast<long long>(start) + std::max(length, 0), GetTextLen());
    cursor.setPosition(cursor.selectionStart());
    cursor.setPosition(toDocumentPosition(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

QString Memo::SelText() const
{
    QString text = textCursor().selectedText();
    // Qt puts U+2029 where the selection crosses from one block to the next.
    text.replace(QChar(0x2029), QStringLiteral("\r\n"));
    return text;
}

// characterCount includes a separator after the last block, which is taken off, and each real
// break adds one for its CR. "ab\r\ncd" gives 6 - 1 + 1 = 6.
int Memo::GetTextLen() const
{
    const QTextDocument *doc = document();
    return doc->characterCount() - 1 + (doc->blockCount() - 1);
}

QString Memo::Text() const
{
    // The raw text keeps no-break spaces, which toPlainText would turn into ordinary ones.
    const QString raw = document()->toRawText();
    QString out;
    out.reserve(raw.size() + document()->blockCount());
    for (const QChar c : raw) {
        if (c == QChar(0x2029))
            out.append(QLatin1String("\r\n"));
        else
            out.append(c);
    }
    return out;
}

void Memo::SetText(const QString &text)
{
    // setPlainText clears the undo history and moves the caret, so equal text is left alone. Text
    // with bare LF breaks never equals Text() and is set anew.
    if (text == Text())
        return;
    setPlainText(normaliseLineBreaks(text));
}

// The column is taken at the selection's end, where SetSelLength puts the caret, whichever end the
// user dragged from.
int Memo::CaretX() const
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = document()->findBlock(cursor.selectionEnd());
    return cursor.selectionEnd() - block.position();
}

int Memo::CaretY() const
{
    return document()->findBlock(textCursor().selectionEnd()).blockNumber();
}

void Memo::SelectAll()
{
    selectAll();
}

bool Memo::canInsertFromMimeData(const QMimeData *source) const
{
    if (source->hasUrls())
        return false;
    return QPlainTextEdit::canInsertFromMimeData(source);
}

void Memo::insertFromMimeData(const QMimeData *source)
{
    if (source->hasUrls() || !source->hasText())
        return;
    QString text = keepWindows1250(source->text());
    insertPlainText(text);
}

void Memo::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        // An ignored drag is offered to the parent widget, which can then take the files itself.
        event->ignore();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void Memo::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void Memo::dropEvent(QDropEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

void Memo::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Only printable text that the conversion changes is inserted here; control characters such as
    // Backspace go on to Qt's own handling.
    if (!text.isEmpty() && keepWindows1250(text) != text && text.front().isPrint()) {
        insertPlainText(keepWindows1250(text));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Memo::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty()) {
        const QString kept = keepWindows1250(event->commitString());
        if (kept != event->commitString()) {
            // Rewritten before the base class sees it, so the composed text enters the document
            // already converted.
            event->setCommitString(kept);
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void Memo::SetFontColor(TColor color)
{
    fontColor_ = color;
    // System colours take their shade from the application's palette for editors, not from
    // this editor's palette, which an earlier colour has already changed.
    const QColor shade = ColorToQColor(color, QApplication::palette(this), QPalette::Text);
    QPalette pal = palette();
    // Active and inactive are separate palette groups; with only one set, the text would change
    // colour along with the window's focus.
    pal.setColor(QPalette::Active, QPalette::Text, shade);
    pal.setColor(QPalette::Inactive, QPalette::Text, shade);
    setPalette(pal);
}
