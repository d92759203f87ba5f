#include "wrapcommand.h"

#include "documentwidgets.h"
#include "memo.h"
#include "premene.h"
#include "settingsstore.h"

void setLineWrapping(bool wrap)
{
    settingsstore::storeWrapping(wrap);
    for (Memo *editor : premene::DocEditors) {
        if (!editor)
            continue;
        editor->setWrapping(wrap);
        editor->ensureCaretVisible();
    }
}
