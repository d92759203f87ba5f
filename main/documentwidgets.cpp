/*
 * Keeps the per-slot page and editor tables, empty until initializeDocumentWidgets sizes them to
 * TableCapacity.
 */
#include "documentwidgets.h"

#include "premene.h"

namespace premene {

std::vector<QWidget *> DocTabs;
std::vector<Memo *> DocEditors;

void initializeDocumentWidgets()
{
    DocTabs.assign(TableCapacity, nullptr);
    DocEditors.assign(TableCapacity, nullptr);
}

} // namespace premene
