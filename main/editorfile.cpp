#include "editorfile.h"

#include "docfile.h"
#include "memo.h"
#include "textbuffer.h"

LoadedDocument loadDocumentInto(Memo &editor, const QString &path)
{
    LoadedDocument loaded;
    loaded.savedBytes = readDocumentBytes(path);
    // A byte is at most two positions (an LF alone counts as a line break's two); only a file
    // that large is measured before the editor takes it, so a refused one leaves it untouched.
    if (2 * qint64(loaded.savedBytes.size()) > MemoCapacity) {
        TextBuffer measured;
        measured.load(loaded.savedBytes);
        checkMemoCapacity(measured.length());
    }
    // The editor keeps the file's bytes as they are (no second copy, no decoded text).
    loaded.format = editor.loadFile(loaded.savedBytes);
    return loaded;
}

QByteArray documentBytes(const Memo &editor, const TextFormat &format)
{
    return editor.textBytes(format);
}
