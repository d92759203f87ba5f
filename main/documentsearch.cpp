#include "documentsearch.h"

#include "buffersearch.h"
#include "memo.h"

qsizetype findInEditor(const Memo &editor, qsizetype from, QStringView needle, bool matchCase)
{
    return findInBuffer(editor.buffer(), from, needle, matchCase);
}
