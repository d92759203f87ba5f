#include "memo.h"

#include "colors.h"
#include "cp1250.h"
#include "hugepages.h"
#include "textformat.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// How Qt separates blocks in raw document text and selected text.
constexpr char16_t BlockSeparator = 0x2029;

bool isLineBreak(QChar c)
{
    // The characters on which QTextCursor::insertText starts a new block.
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == BlockSeparator;
}

// Files dragged from a file manager, as opposed to text (which may carry a web link).
bool carriesFiles(const QMimeData *source)
{
    if (!source->hasUrls())
        return false;
    const QList<QUrl> urls = source->urls();
    return std::any_of(urls.cbegin(), urls.cend(),
                       [](const QUrl &url) { return url.isLocalFile(); });
}

QString withCrLf(const QString &raw)
{
    const char16_t *in = reinterpret_cast<const char16_t *>(raw.constData());
    const qsizetype n = raw.size();
    const qsizetype breaks = std::count(in, in + n, BlockSeparator);
    if (breaks == 0)
        return raw;
    QString out(n + breaks, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    const char16_t *const end = in + n;
    while (in < end) {
        const char16_t *sep = std::find(in, end, BlockSeparator);
        o = std::copy(in, sep, o);
        if (sep == end)
            break;
        *o++ = u'\r';
        *o++ = u'\n';
        in = sep + 1;
    }
    return out;
}

// Characters handed over per piece when the whole text is read or written.
constexpr int PieceLength = 1 << 20;

// Set in the format of a block that continues the line of the block before it. A format, unlike
// a block's user data or state, comes back with the block when an edit is undone.
constexpr int ContinuesLineProperty = QTextFormat::UserProperty + 1;

QTextBlockFormat continuationFormat()
{
    QTextBlockFormat format;
    format.setProperty(ContinuesLineProperty, true);
    return format;
}

// The raw text without the characters at the given positions (sorted, within the text).
QString removeAt(QStringView raw, int start, std::vector<int>::const_iterator first,
                 std::vector<int>::const_iterator last)
{
    QString out;
    out.reserve(raw.size() - (last - first));
    int from = 0;
    for (auto it = first; it != last; ++it) {
        const int at = *it - start;
        out += raw.mid(from, at - from);
        from = at + 1;
    }
    out += raw.mid(from);
    return out;
}

// The places where a line is cut into blocks of at most Memo::DisplayLineLength characters,
// the first one `room` characters long, never between the halves of a surrogate pair. Calls cut
// with each position in the line, in order.
template <class Cut>
void forEachCut(QStringView line, qsizetype room, Cut &&cut)
{
    qsizetype at = std::max<qsizetype>(room, 1);
    while (at < line.size()) {
        if (line[at - 1].isHighSurrogate() && line[at].isLowSurrogate())
            at += at > 1 ? -1 : 1;
        if (at >= line.size())
            break;
        cut(at);
        at += Memo::DisplayLineLength;
    }
}

bool holdsLongLine(const QString &text)
{
    if (text.size() <= Memo::DisplayLineLength)
        return false;
    qsizetype length = 0;
    for (const QChar c : text) {
        length = isLineBreak(c) ? 0 : length + 1;
        if (length > Memo::DisplayLineLength)
            return true;
    }
    return false;
}

// Calls visit with the document's raw text (blocks separated by U+2029) piece by piece, in
// order, leaving out the separators at the sorted positions `soft`. A large document is thus
// never copied whole: toRawText() would first make a UTF-16 copy of everything, which costs as
// much as the work done on it.
template <class Visit>
void forEachPiece(const QTextDocument *doc, const std::vector<int> &soft, Visit &&visit)
{
    const int end = doc->characterCount() - 1; // without the final block's separator
    QTextCursor cursor(const_cast<QTextDocument *>(doc));
    auto next = soft.cbegin();
    for (int from = 0; from < end;) {
        int to = std::min(end, from + PieceLength);
        // Never between the halves of a surrogate pair.
        if (to < end && QChar::isHighSurrogate(doc->characterAt(to - 1).unicode()))
            ++to;
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        const QString piece = cursor.selectedText();
        const auto last = std::lower_bound(next, soft.cend(), to);
        const bool more = next == last ? visit(QStringView(piece))
                                       : visit(QStringView(removeAt(piece, from, next, last)));
        if (!more)
            return;
        next = last;
        from = to;
    }
}

} // namespace

Memo::Memo(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    // The selection stays visible while the focus is elsewhere (in the find dialog, say).
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) { noteChange(position, removed, added); });
}

bool Memo::continuesLine(const QTextBlock &block)
{
    return block.blockFormat().boolProperty(ContinuesLineProperty);
}

// Typing and deleting within a line, with as many blocks as before, adds or removes no
// separator and no mark: the separators after the change only move. Anything else (a line
// break typed or deleted, a replaced selection, a block's format changed) has them found again.
void Memo::noteChange(int position, int removed, int added)
{
    // Text before the caret's block changed, or whether that block continues a line: the
    // count kept for the column no longer holds.
    if (position <= columnCache_.blockPosition)
        columnCache_.blockNumber = -1;
    if (!mayHoldSplitLines_ || softBreaksStale_)
        return;
    if ((removed > 0 && added > 0) || document()->blockCount() != scannedBlocks_) {
        softBreaksStale_ = true;
        return;
    }
    const int shift = added - removed;
    for (auto at = std::lower_bound(softBreaks_.begin(), softBreaks_.end(), position);
         at != softBreaks_.end(); ++at)
        *at += shift;
}

const std::vector<int> &Memo::softBreaks() const
{
    if (!mayHoldSplitLines_) {
        softBreaks_.clear();
        return softBreaks_;
    }
    if (softBreaksStale_) {
        softBreaks_.clear();
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
            if (continuesLine(block))
                softBreaks_.push_back(block.position() - 1);
        }
        scannedBlocks_ = document()->blockCount();
        softBreaksStale_ = false;
    }
    return softBreaks_;
}

int Memo::continuationsUpTo(int blockNumber) const
{
    const std::vector<int> &soft = softBreaks();
    if (soft.empty())
        return 0;
    const int end = document()->findBlockByNumber(blockNumber).position();
    return int(std::upper_bound(soft.cbegin(), soft.cend(), end - 1) - soft.cbegin());
}

QString Memo::withoutSoftBreaks(const QString &raw, int start) const
{
    const std::vector<int> &soft = softBreaks();
    const auto first = std::lower_bound(soft.cbegin(), soft.cend(), start);
    const auto last = std::lower_bound(first, soft.cend(), start + int(raw.size()));
    return first == last ? raw : removeAt(raw, start, first, last);
}

// Every block before the position's block ends in one separator that the program counts as two
// characters, and a separator before a continuing block as none, so the offset is the position
// plus the block's number less twice the continuations so far.
int Memo::toOffset(int documentPosition) const
{
    const QTextDocument *doc = document();
    documentPosition = std::clamp(documentPosition, 0, doc->characterCount() - 1);
    const int block = doc->findBlock(documentPosition).blockNumber();
    return documentPosition + block - 2 * continuationsUpTo(block);
}

int Memo::toDocumentPosition(int offset) const
{
    if (offset <= 0)
        return 0;
    const QTextDocument *doc = document();
    // Block b starts at offset position(b) + b; find the last block starting at or before the
    // offset. Each probe is a tree lookup; guessing from the average line length of the range
    // still open finds the block in two or three probes on ordinary text, and halving the range
    // whenever guesses stop shrinking it keeps the worst case logarithmic.
    auto startOf = [this, doc](int b) {
        return qint64(doc->findBlockByNumber(b).position()) + b - 2 * qint64(continuationsUpTo(b));
    };
    int lo = 0;
    qint64 loStart = 0;
    int hi = doc->blockCount() - 1;
    qint64 hiStart = startOf(hi);
    if (hiStart <= offset) {
        lo = hi;
    } else {
        // Invariant: startOf(lo) <= offset < startOf(hi).
        int slowSteps = 0;
        while (hi - lo > 1) {
            const int width = hi - lo;
            int probe;
            if (slowSteps < 2) {
                probe = lo + int((qint64(offset) - loStart) * width / (hiStart - loStart));
                probe = std::clamp(probe, lo + 1, hi - 1);
            } else {
                probe = lo + width / 2;
            }
            const qint64 start = startOf(probe);
            if (start <= offset) {
                lo = probe;
                loStart = start;
            } else {
                hi = probe;
                hiStart = start;
            }
            slowSteps = hi - lo > width / 2 ? slowSteps + 1 : 0;
        }
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const int within = offset - int(startOf(lo));
    const int length = block.length() - 1;
    if (within <= length)
        return block.position() + within;
    // Between the CR and the LF of the break (or past the end): the start of the next line.
    if (lo + 1 < doc->blockCount())
        return block.position() + length + 1;
    return block.position() + length;
}

int Memo::SelStart() const
{
    return toOffset(textCursor().selectionStart());
}

void Memo::SetSelStart(int offset)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(toDocumentPosition(std::clamp(offset, 0, GetTextLen())));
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
    const int startPosition = cursor.selectionStart();
    const qint64 start = toOffset(startPosition);
    const qint64 end = std::min<qint64>(start + std::max(length, 0), GetTextLen());
    cursor.setPosition(startPosition);
    cursor.setPosition(toDocumentPosition(static_cast<int>(end)), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

QString Memo::SelText() const
{
    const QTextCursor cursor = textCursor();
    return withCrLf(withoutSoftBreaks(cursor.selectedText(), cursor.selectionStart()));
}

int Memo::GetTextLen() const
{
    const QTextDocument *doc = document();
    return doc->characterCount() - 1 + (doc->blockCount() - 1) - 2 * int(softBreaks().size());
}

// toPlainText() would turn U+00A0 into a space and U+2028 into a line feed; the raw text keeps
// every character.
QString Memo::Text() const
{
    QString text(GetTextLen(), Qt::Uninitialized);
    adviseHugePages(text.data(), text.size() * qsizetype(sizeof(QChar)));
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    forEachPiece(document(), softBreaks(), [&out](QStringView piece) {
        for (const QChar c : piece) {
            if (c.unicode() == BlockSeparator) {
                *out++ = u'\r';
                *out++ = u'\n';
            } else {
                *out++ = c.unicode();
            }
        }
        return true;
    });
    return text;
}

QByteArray Memo::textBytes(const TextFormat &format) const
{
    // Room for one byte per position (a line break's two included); Unicode files grow from there.
    TextEncoder encoder(format, BlockSeparator, GetTextLen());
    forEachPiece(document(), softBreaks(), [&](QStringView piece) {
        encoder.append(piece);
        return true;
    });
    return encoder.take();
}

QString Memo::storableText(const QString &text) const
{
    return keepsToWindows1250_ ? keepWindows1250(text) : text;
}

bool Memo::holdsOnlyWindows1250() const
{
    bool only = true;
    forEachPiece(document(), {}, [&](QStringView piece) {
        for (const QChar c : piece) {
            if (c.unicode() != BlockSeparator && !hasWindows1250Byte(c)) {
                only = false;
                return false;
            }
        }
        return true;
    });
    return only;
}

void Memo::replaceNonWindows1250()
{
    // Document positions of the runs to replace, each one character (a pair is two positions).
    std::vector<std::pair<int, int>> foreign;
    int position = 0;
    // Every separator stays in the pieces, so the count gives document positions.
    forEachPiece(document(), {}, [&](QStringView piece) {
        for (qsizetype i = 0; i < piece.size(); ++i, ++position) {
            const QChar c = piece[i];
            if (c.unicode() == BlockSeparator || hasWindows1250Byte(c))
                continue;
            const bool pair =
                c.isHighSurrogate() && i + 1 < piece.size() && piece[i + 1].isLowSurrogate();
            foreign.emplace_back(position, pair ? 2 : 1);
            if (pair) {
                ++i;
                ++position;
            }
        }
        return true;
    });
    if (foreign.empty())
        return;
    // A pair becomes one character: the caret and the selection move back by the pairs before
    // them, and by nothing else (Qt would push a caret at an edit behind the "?").
    auto shifted = [&foreign](int at) {
        int by = 0;
        for (const auto &[start, length] : foreign) {
            if (start >= at)
                break;
            by += std::min(length, at - start) - 1;
        }
        return at - by;
    };
    const QTextCursor before = textCursor();
    const int anchor = shifted(before.anchor());
    const int caret = shifted(before.position());
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // From the end, so the positions still to come stay valid.
    for (auto it = foreign.crbegin(); it != foreign.crend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("?"));
    }
    cursor.endEditBlock();
    QTextCursor after = textCursor();
    after.setPosition(anchor);
    after.setPosition(caret, QTextCursor::KeepAnchor);
    setTextCursor(after);
}

bool Memo::holdsText(const QString &text) const
{
    const int length = GetTextLen();
    if (text.isEmpty() || length == 0)
        return text.isEmpty() && length == 0;
    // Normalising never shortens a text.
    if (text.size() > length)
        return false;
    // Piece by piece, stopping at the first difference; no copy of the whole text.
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    bool same = true;
    forEachPiece(document(), softBreaks(), [&](QStringView piece) {
        for (const QChar c : piece) {
            if (p == end) {
                same = false;
                return false;
            }
            if (c.unicode() == BlockSeparator) {
                if (!isLineBreak(*p)) {
                    same = false;
                    return false;
                }
                if (*p == QLatin1Char('\r') && p + 1 < end && p[1] == QLatin1Char('\n'))
                    ++p;
            } else if (c != *p) {
                same = false;
                return false;
            }
            ++p;
        }
        return true;
    });
    return same && p == end;
}

void Memo::SetText(const QString &text)
{
    if (holdsText(text))
        return;
    if (!holdsLongLine(text)) {
        mayHoldSplitLines_ = false;
        showSplitLines(false);
        // Qt starts a new block at CR LF, at a lone CR and at a lone LF alike, which is exactly
        // the normalisation to CR LF; no normalised copy is needed.
        setPlainText(text);
    } else {
        setPlainText(QString());
        // The pieces are the text as set: nothing to undo.
        QTextDocument *doc = document();
        doc->setUndoRedoEnabled(false);
        QTextCursor cursor(doc);
        insertLines(cursor, text);
        doc->setUndoRedoEnabled(true);
        setTextCursor(QTextCursor(doc));
    }
    // setPlainText() marks the document unmodified, but it now differs from what was there.
    document()->setModified(true);
}

void Memo::showSplitLines(bool split)
{
    const LineWrapMode mode = split ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    if (lineWrapMode() != mode)
        setLineWrapMode(mode);
}

void Memo::insertLines(QTextCursor &cursor, QStringView text)
{
    const QTextBlockFormat startsLine;
    bool split = false;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    qsizetype column = cursor.position() - cursor.block().position();
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        const QStringView line = text.mid(lineStart, i - lineStart);
        qsizetype from = 0;
        const qsizetype room = DisplayLineLength - std::min<qsizetype>(column, DisplayLineLength);
        forEachCut(line, room, [&](qsizetype at) {
            cursor.insertText(line.mid(from, at - from).toString());
            cursor.insertBlock(continuationFormat());
            split = true;
            from = at;
        });
        cursor.insertText(line.mid(from).toString());
        if (i < text.size()) {
            if (text[i] == QLatin1Char('\r') && i + 1 < text.size() &&
                text[i + 1] == QLatin1Char('\n'))
                ++i;
            // A line break typed or pasted inside a continuing block starts a line of its own.
            cursor.insertBlock(startsLine);
        }
        lineStart = i + 1;
        column = 0;
    }
    cursor.endEditBlock();
    if (split) {
        mayHoldSplitLines_ = true;
        softBreaksStale_ = true;
        showSplitLines(true);
    }
}

// Backspace at the start of a continuing block, or Delete at the end of a block that the next
// one continues, would only remove a separator that stands for no character: the character
// beyond it goes instead, as the user sees one line.
bool Memo::deleteAcrossSoftBreak(bool backwards)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || isReadOnly())
        return false;
    int position = cursor.position();
    QTextBlock block = cursor.block();
    auto atEnd = [&] { return position == block.position() + block.length() - 1; };
    if (backwards) {
        if (position != block.position() || !continuesLine(block))
            return false;
        while (position == block.position() && continuesLine(block)) {
            block = block.previous();
            position = block.position() + block.length() - 1;
        }
        cursor.setPosition(position);
        cursor.deletePreviousChar();
    } else {
        if (!atEnd() || !continuesLine(block.next()))
            return false;
        while (atEnd() && continuesLine(block.next())) {
            block = block.next();
            position = block.position();
        }
        cursor.setPosition(position);
        cursor.deleteChar();
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

int Memo::CaretX() const
{
    const int position = textCursor().selectionEnd();
    QTextBlock block = document()->findBlock(position);
    int column = position - block.position();
    while (continuesLine(block)) {
        block = block.previous();
        column += block.length() - 1;
    }
    return column;
}

namespace {

// The characters a reader sees in the text: grapheme clusters. Text below U+0300 holds no
// combining mark and no surrogate, so each unit is one; only other text needs the finder.
int graphemesIn(QStringView text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; }))
        return int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace

int Memo::CaretColumn() const
{
    const int position = textCursor().selectionEnd();
    const QTextBlock caretBlock = document()->findBlock(position);
    const QString caretText = caretBlock.text();
    int column = graphemesIn(QStringView(caretText).left(position - caretBlock.position()));
    if (columnCache_.blockNumber != caretBlock.blockNumber()) {
        int before = 0;
        for (QTextBlock block = caretBlock; continuesLine(block);) {
            block = block.previous();
            before += graphemesIn(block.text());
        }
        columnCache_ = {caretBlock.blockNumber(), caretBlock.position(), before};
    }
    return column + columnCache_.before;
}

int Memo::CaretY() const
{
    const int block = document()->findBlock(textCursor().selectionEnd()).blockNumber();
    return block - continuationsUpTo(block);
}

void Memo::SelectAll()
{
    selectAll();
}

bool Memo::canInsertFromMimeData(const QMimeData *source) const
{
    if (carriesFiles(source))
        return false;
    return source->hasText();
}

void Memo::insertFromMimeData(const QMimeData *source)
{
    if (carriesFiles(source) || !source->hasText())
        return;
    const QString text = storableText(source->text());
    QTextCursor cursor = textCursor();
    const QTextBlock block = document()->findBlock(cursor.selectionStart());
    const bool breaks = std::any_of(text.cbegin(), text.cend(), isLineBreak);
    if (block.length() + text.size() <= DisplayLineLength && !(breaks && continuesLine(block))) {
        insertPlainText(text);
    } else {
        insertLines(cursor, text);
        setTextCursor(cursor);
    }
    ensureCursorVisible();
}

// A new width makes Qt lay the whole document out afresh, which gives every block a layout object
// of its own: some 300 bytes a line, 200 MB for a file of 50 MB, and seconds of work whenever the
// window is shown or resized. Lines that do not wrap never depend on the width, so the editor
// takes in a new size as if only its height had changed; the scroll bars still follow it.
void Memo::resizeEvent(QResizeEvent *event)
{
    if (lineWrapMode() == QPlainTextEdit::NoWrap &&
        event->oldSize().width() != event->size().width()) {
        QResizeEvent sameWidth(event->size(),
                               QSize(event->size().width(), event->oldSize().height()));
        QPlainTextEdit::resizeEvent(&sameWidth);
        return;
    }
    QPlainTextEdit::resizeEvent(event);
}

QMimeData *Memo::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    const QString raw = cursor.selectedText();
    QString text = withoutSoftBreaks(raw, cursor.selectionStart());
    if (text.size() == raw.size())
        return QPlainTextEdit::createMimeDataFromSelection();
    // Line breaks as Qt's own copy gives them.
    text.replace(QChar(BlockSeparator), QLatin1Char('\n'));
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

// A refused drag enter lets Qt offer the drag to the parent widgets, up to the main window,
// which opens dropped files.
void Memo::dragEnterEvent(QDragEnterEvent *event)
{
    if (carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void Memo::dragMoveEvent(QDragMoveEvent *event)
{
    if (carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void Memo::dropEvent(QDropEvent *event)
{
    if (carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

void Memo::keyPressEvent(QKeyEvent *event)
{
    // Tab and Shift+Tab move the focus (handled before this); they never type anything.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->ignore();
        return;
    }
    // Qt types a line separator (U+2028) for these keys: it shows as a line break but has no
    // byte in the file. The same key types the line break a file can hold.
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        QKeyEvent lineBreak(event->type(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                            event->isAutoRepeat(), event->count());
        keyPressEvent(&lineBreak);
        event->setAccepted(lineBreak.isAccepted());
        return;
    }
    if ((event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier) &&
         deleteAcrossSoftBreak(true)) ||
        (event->matches(QKeySequence::Delete) && deleteAcrossSoftBreak(false))) {
        event->accept();
        return;
    }
    // Enter inside a continuing block: the new block starts a line, it continues nothing.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier) && !isReadOnly() &&
        continuesLine(document()->findBlock(textCursor().selectionStart()))) {
        QTextCursor cursor = textCursor();
        cursor.insertBlock(QTextBlockFormat());
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    const QString text = event->text();
    const QString kept = storableText(text);
    if (kept == text) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // The same key with the text it can store; the editor decides as usual whether it types.
    QKeyEvent filtered(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), kept,
                       event->isAutoRepeat(), event->count(), event->device());
    QPlainTextEdit::keyPressEvent(&filtered);
    event->setAccepted(filtered.isAccepted());
}

void Memo::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    const QString kept = storableText(commit);
    if (kept != commit)
        event->setCommitString(kept, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(event);
}

void Memo::SetFontColor(TColor color)
{
    fontColor_ = color;
    // System colours take their shade from the application's palette for editors, not from
    // this editor's palette, which an earlier colour has already changed.
    const QColor shade = colorToQColor(color, QApplication::palette(this), QPalette::Text);
    QPalette pal = palette();
    pal.setColor(QPalette::Active, QPalette::Text, shade);
    pal.setColor(QPalette::Inactive, QPalette::Text, shade);
    setPalette(pal);
}
