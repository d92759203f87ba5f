#pragma once

#include "findscan.h"

#include <QString>
#include <QStringView>
#include <functional>

class Memo;
class TForm1;

// Drivers of the find, find next and replace commands on the active document.
void RunFindCommand(TForm1 &form);
void RunFindNextCommand(TForm1 &form);
void RunReplaceCommand(TForm1 &form);

// The find scan from p0 applied to an editor: leaves the selection of its last probe.
void findScanInEditor(Memo &editor, QStringView needle, qsizetype p0, bool matchCase);

// The replace walk applied to an editor. `ask` is called with each occurrence selected in the
// editor and receives its 0-based offset; it returns the decision. "Replace all" updates the
// editor once. Raises "Text exceeds memo capacity" when a replacement would not fit.
void replaceWalkInEditor(Memo &editor, QStringView needle, QStringView replacement, int &decision,
                         const std::function<int(qsizetype offset)> &ask);
