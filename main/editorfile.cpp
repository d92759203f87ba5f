#include "editorfile.h"

#include "docfile.h"
#include "memo.h"

LoadedDocument loadDocumentInto(Memo &editor, const QString &path)
{
    LoadedDocument loaded;
    loaded.savedBytes = readDocumentBytes(path);
    DecodedText decoded = decodeText(loaded.savedBytes);
    checkMemoCapacity(decoded.length);
    loaded.format = decoded.format;
    // The editor takes the file's breaks as they are: it starts a new line at each of them.
    editor.SetText(decoded.text);
    decoded.text = QString();
    editor.setKeepsToWindows1250(loaded.format.encoding == Encoding::Windows1250);
    editor.document()->setModified(false);
    if (!decoded.breaksKept)
        loaded.savedBytes = editor.textBytes(loaded.format);
    return loaded;
}

QByteArray documentBytes(const Memo &editor, const TextFormat &format)
{
    return editor.textBytes(format);
}
