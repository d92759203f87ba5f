#pragma once

#include "textformat.h"

#include <QByteArray>
#include <QString>

#include <climits>

class Memo;

// Offsets in an editor are ints with a line break counting as two characters, so a text is at
// most this many characters (bytes) long.
inline constexpr qint64 MemoCapacity = INT_MAX - 1;

// The user's text files, each in its own encoding and with its own line breaks (textformat.h).

struct LoadedDocument {
    // The bytes a save without edits would write: the file's own bytes (no second copy) unless
    // its line breaks were mixed and are now CR LF.
    QByteArray savedBytes;
    TextFormat format;
};

// Reads the file into the editor in one piece, the editor keeping to Windows-1250 exactly when
// the file is Windows-1250. Leaves the editor unmodified. Raises "Cannot open file %s" (missing,
// a folder, not a regular file, unreadable) and "Text exceeds memo capacity"; the editor is then
// untouched.
LoadedDocument loadDocumentInto(Memo &editor, const QString &path);

// The editor's text as the bytes a save in that format writes.
QByteArray documentBytes(const Memo &editor, const TextFormat &format);

// Reads all bytes of the file as they are. Raises as above; "Text exceeds memo capacity" as soon
// as more than capacity bytes have come, whatever size the file claims.
QByteArray readDocumentBytes(const QString &path, qint64 capacity = MemoCapacity);

// Writes the bytes in one piece. Raises "Cannot create file %s" when the file cannot be created,
// is read-only or is no regular file (a folder, pipe, device or socket), and "Stream write error"
// when not every byte reached it. A save replaces the file only once every byte is written,
// keeping its permissions, so a failed save leaves the old file as it was. Where a replace would
// change what the file is (a folder that is not writable, a file with other hard links or of
// another owner) the file is written in place instead: the room for the new text is reserved
// first, so a full disk leaves the old bytes as they were; every write and the final flush are
// still checked.
void writeDocumentFile(const QString &path, const QByteArray &bytes);
