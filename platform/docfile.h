#pragma once

#include <QByteArray>
#include <QString>

class Memo;

// The user's text files: Windows-1250 bytes, written with CR LF line breaks.

// Reads the file into the editor in one piece and returns the text as saved bytes (what a
// save without edits would write). Raises "Cannot open file %s"; the editor is then untouched.
QByteArray loadDocumentInto(Memo &editor, const QString &path);

// The editor's text as the bytes a save writes.
QByteArray documentBytes(const Memo &editor);

// Reads the whole file and decodes it, every line break turned into CR LF.
// Raises "Cannot open file %s".
QString readDocumentFile(const QString &path);

// Turns lone CR and lone LF into CR LF.
QString normaliseToCrLf(const QString &text);

// Writes the bytes in one piece. Raises "Cannot create file %s" when the file cannot be created
// or replaced and "Stream write error" when not every byte reached it; the old file is then left
// as it was.
void writeDocumentFile(const QString &path, const QByteArray &bytes);
