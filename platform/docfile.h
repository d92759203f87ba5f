#pragma once

#include "textformat.h"

#include <QByteArray>
#include <QString>

#include <climits>

// The user's text files, each in its own encoding and with its own line breaks (textformat.h).
// Loading one into an editor is editorfile.h, on the window side.

// The longest text a document holds: offsets in an editor are ints with a line break counting
// as two characters, so a text is at most this many characters (bytes) long.
inline constexpr qint64 MemoCapacity = INT_MAX - 1;

// Raises "Text exceeds memo capacity" when a text of that length would not fit in the capacity.
void checkMemoCapacity(qint64 length, qint64 capacity = MemoCapacity);

// Reads all bytes of the file as they are. Raises "Cannot open file %s" (missing, a folder, not
// a regular file, unreadable), and "Text exceeds memo capacity" as soon as more than capacity
// bytes have come, whatever size the file claims.
QByteArray readDocumentBytes(const QString &path, qint64 capacity = MemoCapacity);

// Writes the bytes in one piece. Raises "Cannot create file %s" when the file cannot be created,
// is read-only or is no regular file (a folder, pipe, device or socket), and "Stream write error"
// when not every byte reached it. A save replaces the file only once every byte is written,
// keeping its permissions, so a failed save leaves the old file as it was. Where a replace would
// change what the file is (a folder that is not writable, a file with other hard links or of
// another owner) the file is written in place instead: the room for the new text is reserved
// first, so a full disk leaves the old bytes as they were; every write and the final flush are
// still checked.
//
// The new file has no name until it is complete where the file system allows (Linux, with
// unnamed files), so a save killed midway leaves nothing beside the document. Elsewhere it is
// written under a hidden name, and a later save into the same folder removes what a killed one
// left there.
void writeDocumentFile(const QString &path, const QByteArray &bytes);

// Tests: stage saves under a hidden name as file systems without unnamed files do.
void setNamedSaveStageForTesting(bool named);
