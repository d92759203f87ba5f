#pragma once

#include <QByteArray>
#include <QString>

class Memo;

// The user's text files: Windows-1250 bytes, written with CR LF line breaks.

// Reads the file into the editor in one piece and returns the bytes a save without edits would
// write (the file's own bytes when its line breaks are already CR LF, so no second copy is made).
// Leaves the editor unmodified. Raises "Cannot open file %s" (missing, a folder, not a regular
// file, unreadable) and "Text exceeds memo capacity"; the editor is then untouched.
QByteArray loadDocumentInto(Memo &editor, const QString &path);

// The editor's text as the bytes a save writes.
QByteArray documentBytes(const Memo &editor);

// Reads all bytes of the file with every line break turned into CR LF. Raises as above.
QByteArray readDocumentBytes(const QString &path);

// Lone CR and lone LF become CR LF; CR LF stays. Returns the array itself (shared, no copy) when
// there is nothing to change.
QByteArray normaliseLineBreaks(const QByteArray &bytes);

// Writes the bytes in one piece. Raises "Cannot create file %s" when the file cannot be created
// or is read-only, and "Stream write error" when not every byte reached it. A save replaces the
// file only once every byte is written, keeping its permissions, so a failed save leaves the old
// file as it was. Where a replace would change what the file is (a folder that is not writable,
// a file with other hard links or of another owner) the file is written in place instead, every
// write and the final flush still checked.
void writeDocumentFile(const QString &path, const QByteArray &bytes);
