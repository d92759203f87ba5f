#pragma once

#include <QtGlobal>

// A large buffer that is about to be filled: asks the system to back it with huge pages. Filling
// fresh memory costs one page fault per page, and a document is tens of megabytes; with 2 MB pages
// instead of 4 KB ones that cost all but disappears. Small buffers and other systems are left
// alone; the advice never changes what the buffer holds.
void adviseHugePages(void *data, qsizetype size);
