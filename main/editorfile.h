#pragma once

#include "textformat.h"

#include <QByteArray>
#include <QString>

class Memo;

// A document file in its editor; the file format itself (docfile.h) needs no window.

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
