#pragma once

#include "filestamp.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// What a recovery snapshot keeps of a changed, unsaved document: enough to bring it back as it
// was, in its place among the tabs, after the program ended without a chance to ask.
struct RecoverySnapshot {
    // The document's file, or empty for a new document that never had one.
    QString path;
    // The file format the document is saved in, as the status bar names it ("Windows-1250",
    // "CR LF").
    QString encoding;
    QString lineBreaks;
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
// decode. The journal is the edits made since, appended as they come: records of the fields as
// they are then, the edits and the text's length after them, each with its size and checksum.
// A record cut short, damaged or not adding up ends the journal: the text is what the records
// before it make, never more.
QByteArray encodeSnapshot(const RecoverySnapshot &snapshot);
// A journal record: the fields of the snapshot (its text is not used), the edits since the
// record before, and the length of the text after them.
QByteArray encodeJournalRecord(const RecoverySnapshot &fields, const std::vector<TextDelta> &edits,
                               qint64 length);
std::optional<RecoverySnapshot> decodeSnapshot(const QByteArray &bytes);
