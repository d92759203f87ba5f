#pragma once

#include "filestamp.h"
#include "savedtext.h"
#include "textbytes.h"
#include "textformat.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// A base that names the document's file instead of holding its text: taken when the document
// held exactly what its file's bytes decode to. The file is read back to bring the text back,
// and only bytes of this length and digest are taken for it.
struct SnapshotReference {
    QString path;
    SavedText saved;
    // The byte-order mark the file starts with, and how the bytes after it decode: the encoding
    // and whether every line break is CR LF, every one LF, or each as the file has it. The
    // snapshot's encoding field may have changed since; these have not.
    Encoding encoding = Encoding::Windows1250;
    TextStorage storage;
    // The file has no byte-order mark although files of its encoding start with one (it was
    // read again in that encoding).
    bool withoutMark = false;
};

// What a recovery snapshot keeps of a changed, unsaved document: enough to bring it back as it
// was, in its place among the tabs, after the program ended without a chance to ask.
struct RecoverySnapshot {
    // The document's file, or empty for a new document that never had one.
    QString path;
    // The file format the document is saved in, as the status bar names it ("Windows-1250",
    // "CR LF").
    QString encoding;
    QString lineBreaks;
    // The file is written without the byte-order mark its encoding has: it had none when it
    // was read again in that encoding.
    bool withoutMark = false;
    QString caption;
    // The tab's position and the caret (an offset with a line break counting as two).
    int order = 0;
    int caret = 0;
    // The text, lines separated by LF whatever the document's line-break style.
    QString text;
    // The file as the document last loaded or saved it: a recovered document compares the file
    // on the disk with this, not with what is there when it comes back. Unknown in a snapshot
    // written before stamps were kept, and for a document without a file.
    std::optional<FileStamp> stamp;
    // When the base named the document's file: what it named.
    std::optional<SnapshotReference> reference;
};

// One edit of the text: the characters [position, position + removed) became text. Positions
// count a line break as one character, the LF the snapshot's text holds for it.
struct TextDelta {
    qint64 position = 0;
    qint64 removed = 0;
    QString text;
};

// The file form: the base, then the journal. The base is a first line naming the format, one
// line of JSON with the fields and the text's length, the text in UTF-8 (any character
// survives, whatever the document's encoding; a lone surrogate as the three bytes of its code
// point) and an end line. A base cut short, grown or damaged anywhere in its frame does not
// decode. A base that names the document's file has a first line of its own (so a program
// that knows only whole bases refuses it), the fields with the reference, their checksum and
// the end line. The journal is the edits made since, appended as they come: records of the
// fields as they are then, the edits and the text's length after them, each with its size and
// checksum. A record cut short, damaged or not adding up ends the journal: the text is what the
// records before it make, never more.
QByteArray encodeSnapshot(const RecoverySnapshot &snapshot);
// A base naming the file (the snapshot's text is not used).
QByteArray encodeReferenceBase(const RecoverySnapshot &fields, const SnapshotReference &reference);
// A journal record: the fields of the snapshot (its text is not used), the edits since the
// record before, and the length of the text after them.
QByteArray encodeJournalRecord(const RecoverySnapshot &fields, const std::vector<TextDelta> &edits,
                               qint64 length);

// The bytes of a file a base names: at most `length` + 1 of them, so that a longer file is told
// from one of that length without reading it all. Nothing when it cannot be read.
using ReferencedFile = std::function<std::optional<QByteArray>(const QString &path, qint64 length)>;

// A base naming a file decodes only when `file` gives bytes of the length and digest it names
// (then they decode as the document's buffer decoded them, every line's own break, lone
// surrogates and all); without `file` it never does. `readable`, when given, is set to where
// the base and the whole records after it end: what a writer may append to.
std::optional<RecoverySnapshot> decodeSnapshot(const QByteArray &bytes,
                                               const ReferencedFile &file = nullptr,
                                               qsizetype *readable = nullptr);
// The file on the disk, read as decodeSnapshot asks.
std::optional<QByteArray> readReferencedFile(const QString &path, qint64 length);
