#pragma once

#include "textcapture.h"
#include "textformat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

// A document's text, held in its file's own encoding: the file's bytes as loaded plus the bytes
// of what was typed since, with a balanced tree of pieces over both. Each piece (at most
// MaxPieceBytes, whole characters and whole line breaks) knows its bytes, line breaks and
// program length, and every subtree their sums, so a line's start and a position's line are
// found in logarithmic time and memory stays about the file's size. An unchanged document
// writes its file's bytes back as they were.
//
// Positions are the program's: 0-based offsets into the text in which every line break counts
// as the two characters CR LF, whatever the file's breaks. An edit at a position inside a line
// break (between its CR and its LF) or inside a character the encoding cannot split (between
// the halves of a UTF-8 surrogate pair) takes place after it, and so do lineAt and columnAt;
// text() gives exactly the characters asked for.
class TextBuffer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxPieceBytes = qsizetype(16) * 1024;

    // How an edit joins the undo history: a command is a step of its own (or part of the
    // compound edit around it); typing joins the typing just before it when it continues it
    // (a character after the last one typed, a deletion next to the last one).
    enum class EditKind { Command, Typing };

    explicit TextBuffer(QObject *parent = nullptr);
    ~TextBuffer() override;
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;

    // Takes a file's bytes (kept, not copied) and decides their format as decodeText does. Each
    // line keeps its own break, whatever the mix; a new one takes the main one. Empties the undo
    // history; the document is unmodified afterwards.
    TextFormat load(QByteArray bytes);
    // An empty document in that format.
    void clear(TextFormat format = TextFormat());

    TextFormat format() const;
    // The format a save writes. Text that has no place in the new encoding stays as it is until
    // saved (a Windows-1250 save writes "?" for it); from now on, text inserted into a
    // Windows-1250 document has "?" for every character without a byte. Another line break
    // makes every break that one; another encoding alone keeps each line's own. No undo step:
    // for a format the document is given (a new one, one brought back), not one the user
    // chooses; a history holding such a choice is forgotten.
    void setFormat(TextFormat format);
    // The user's choice of a format for the text as it stands: as setFormat, but one undo step
    // (inside a compound edit, part of its step) that brings back the format and how the text
    // was stored, and the history before it stays. The file is written in the format's own
    // form, its byte-order mark included.
    void convert(TextFormat format);
    // The user's choice of the encoding the document's file is read in: the bytes a save would
    // write (fileBytes(), shared rather than copied for an unchanged document) read again in
    // that encoding, as load reads a file, each line with its own break; one undo step, as
    // convert. A byte-order mark of that encoding at their start is the file's mark; without one
    // the file goes on having none. Bytes that do not read without loss (invalid UTF-8, UTF-16
    // of an odd length) are read with U+FFFD for each sequence that is no UTF-8 and for a last
    // byte alone: then a save writes other bytes, and the document counts as modified. Returns
    // whether the bytes read without loss; then what a save writes stays the same, and so does
    // whether the document counts as modified.
    bool reopen(Encoding encoding);

    // The length in program positions.
    qint64 length() const;
    qint64 lineCount() const;
    // The position where a line starts, and where it ends before its line break (lines are
    // clamped to the document's).
    qint64 lineStart(qint64 line) const;
    qint64 lineEnd(qint64 line) const;
    qint64 lineAt(qint64 position) const;
    qint64 columnAt(qint64 position) const;
    // The position of a column of a line, the column clamped to the line.
    qint64 position(qint64 line, qint64 column) const;
    // Calls visit(line, its start, its length) for every line from firstLine to lastLine (both
    // clamped to the document's) longer than `longerThan` characters, in order. Reads only the
    // bytes around line breaks when longerThan is at least MaxPieceBytes, so a scan of a large
    // file of short lines costs little.
    void forEachLongLine(
        qint64 firstLine, qint64 lastLine, qint64 longerThan,
        const std::function<void(qint64 line, qint64 start, qint64 length)> &visit) const;

    // The text with CR LF line breaks, the range clamped to the document.
    QString text(qint64 position, qint64 count) const;
    QString text() const;
    QString lineText(qint64 line) const;

    // Inserts the text; any line break in it (CR LF, CR, LF) becomes one of the document's main
    // kind. Returns the program length inserted.
    qint64 insert(qint64 position, QStringView text, EditKind kind = EditKind::Command);
    // Removes the characters of the range (clamped to the document); returns how many. Where
    // that would bring a lone CR and a lone LF together, the LF's break is rewritten as a CR LF
    // (the change then covers it).
    qint64 remove(qint64 position, qint64 count, EditKind kind = EditKind::Command);
    // Both, as one undo step.
    qint64 replace(qint64 position, qint64 count, QStringView text);

    // Everything edited between the outermost begin and its end is one undo step. Undo and
    // redo wait until it ends.
    void beginCompoundEdit();
    void endCompoundEdit();
    // The next typing starts a step of its own (the caret moved, say).
    void closeTypingGroup();
    // Forgets every step; the text stays, and so does whether it counts as modified.
    void clearHistory();

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();

    // Whether the document was changed since it was last loaded or marked saved: undoing back
    // to that point makes it unmodified again. A reopen without loss is no change (a save
    // writes the same bytes on both sides of it), so undoing or redoing it alone keeps the
    // document as it was.
    bool isModified() const;
    void markSaved();

    // The bytes a save writes, piece by piece, the byte-order mark first (none for a file read
    // again without one). An unchanged document in its loaded format gives its file's bytes.
    void forEachFileChunk(const std::function<void(QByteArrayView)> &write) const;
    QByteArray fileBytes() const;
    // The text from the position on (or from the character boundary just before it), decoded
    // one piece at a time with CR LF breaks. The visitor is told where each chunk starts and
    // returns whether to go on.
    void forEachTextChunk(
        qint64 from, const std::function<bool(qint64 position, QStringView text)> &visit) const;
    // The first occurrence of the text (exact, case included) at or after the position, -1
    // when there is none. Compares the stored bytes, so a match may span pieces.
    qint64 indexOf(QStringView text, qint64 from = 0) const;
    // How the text is stored, and the first position at or after `from` where a match of
    // stored bytes starts, -1 when there is none: `find` looks for it in bytes from an offset on
    // and gives the match's offset or -1. A match (of `size` bytes) may span pieces; in UTF-16
    // only one at a character's start counts. Costs about the distance to the match.
    TextStorage storage() const;
    qint64 findStoredBytes(
        qint64 from, qsizetype size,
        const std::function<qsizetype(QByteArrayView bytes, qsizetype from)> &find) const;
    // The text as it stands, its bytes shared rather than copied: costs about the number of
    // pieces, and stays what it was while the editing goes on. Any thread may read it.
    CapturedText capture() const;
    // The byte-order mark a save writes first (none for a file read again without one), and
    // whether what follows it is the stored bytes as they are (otherwise a save converts them).
    QByteArrayView fileMark() const;
    bool savesStoredBytes() const;
    // The file is written without its encoding's byte-order mark, as the document's was (a
    // document brought back after the program was lost); no undo step.
    void omitFileMark();

signals:
    // After every change, undo and redo included: at the position, `removed` characters were
    // replaced by `added` ones.
    void contentsChange(qint64 position, qint64 removed, qint64 added);
    void modificationChanged(bool modified);
    // The format changed: loaded, given, chosen, or a choice undone or redone.
    void formatChanged(TextFormat format);
    void undoAvailable(bool available);
    void redoAvailable(bool available);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;

    // Emits what changed in the modified state and the history since the snapshot.
    struct SignalState {
        bool modified;
        bool undo;
        bool redo;
    };
    SignalState signalState() const;
    void emitStateChanges(const SignalState &before);
};
