#include "documentfiles.h"

#include "docfile.h"
#include "documenttabs.h"
#include "documentwidgets.h"
#include "editorfile.h"
#include "filestamp.h"
#include "memo.h"
#include "premene.h"


using namespace premene;

bool differsFromFile(int slot)
{
    Memo *editor = DocEditors[slot];
    // Never modified since its load or save: nothing to compare.
    if (!editor->isModified())
        return false;
    if (!DocSavedTexts[slot].matches(documentBytes(*editor, DocRecords[slot].format)))
        return true;
    editor->setModified(false);
    return false;
}

bool writeDocumentTo(int slot, const QString &path, DocumentTabs &documents,
                     const std::function<int(const QString &question)> &ask)
{
    // The document's own file, changed on the disk since it was loaded or saved: overwriting it
    // would drop what the other program wrote, so only the user may decide that.
    if (path == DocPaths[slot]) {
        const FileStamp now = fileStampOf(path);
        if (now.exists && now != DocRecords[slot].stamp &&
            ask(QStringLiteral("Súbor \"") + DocumentTabs::fileNamePart(path) +
                QStringLiteral("\" bol medzitým zmenený iným programom. Prepísať ho ?")) != 1)
            return false;
    }
    // The write comes first: a failed write leaves path, caption and saved text as they were.
    Memo *editor = DocEditors[slot];
    const QByteArray bytes = documentBytes(*editor, DocRecords[slot].format);
    writeDocumentFile(path, bytes);
    DocRecords[slot].stamp = fileStampOf(path);
    if (DocPaths[slot] != path) {
        DocPaths[slot] = path;
        documents.setFileCaption(slot, path);
    }
    DocSavedTexts[slot] = SavedText::of(bytes);
    editor->setModified(false);
    return true;
}
