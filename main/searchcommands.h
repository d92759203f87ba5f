#pragma once

#include <QString>
#include <QStringView>
#include <functional>

class Memo;
class TForm5;
class QWidget;

// Find, find next and replace on a document's editor, with the shared search state of premene.
// The caller asks the find or replace dialog first and passes the active editor.

// Selects the first occurrence of SearchText from the start of the text.
void findFromStart(Memo &editor);
// Selects the next occurrence, from one character after the selection start.
void findNext(Memo &editor);
// The replace walk with SearchText and ReplaceText, asking about each occurrence in the
// confirmation window placed from the main window; the caret ends at the end of the text.
void replaceInEditor(Memo &editor, TForm5 &confirmation, const QWidget &mainWindow);

// The find scan from p0 applied to an editor: leaves the selection of its last probe.
void findScanInEditor(Memo &editor, QStringView needle, qsizetype p0, bool matchCase);

// The replace walk applied to an editor. `ask` is called with each occurrence selected in the
// editor and receives its 0-based offset; it returns the decision. "Replace all" updates the
// editor once. Everything the walk replaced is one undo step. Raises "Text exceeds memo
// capacity" when a replacement would not fit.
void replaceWalkInEditor(Memo &editor, QStringView needle, QStringView replacement, int &decision,
                         const std::function<int(qsizetype offset)> &ask);
