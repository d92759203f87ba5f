#pragma once

#include "filestamp.h"

#include <QByteArray>
#include <QString>
#include <optional>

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

// The file form: a first line naming the format, one line of JSON with the fields and the
// text's length, the text in UTF-8 (any character survives, whatever the document's encoding; a
// lone surrogate as the three bytes of its code point) and an end line. A file cut short, grown or
// damaged anywhere in its frame does not decode.
QByteArray encodeSnapshot(const RecoverySnapshot &snapshot);
std::optional<RecoverySnapshot> decodeSnapshot(const QByteArray &bytes);
