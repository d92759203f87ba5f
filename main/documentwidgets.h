#pragma once

#include <vector>

class Memo;
class QWidget;

// The window side of the document slots (premene.h has the rest): each slot's tab page and
// editor. They live here, beside the windows, because the window-free libraries hold no widget.
namespace premene {

extern std::vector<QWidget *> DocTabs;
extern std::vector<Memo *> DocEditors;

// Every slot without a page or an editor, as many slots as the other tables have. The main
// window runs it when it is made, so a window made again in the same process (the tests do)
// sees nothing of the previous one's widgets.
void initializeDocumentWidgets();

} // namespace premene
