#pragma once

#include "filestamp.h"
#include "textformat.h"

// What the program keeps about a document beside the tables the windows share (its path, its
// saved text, its page and editor): how it is saved and what its file looked like. One record a
// slot (premene::DocRecords); a freed slot's record is a new document's.
struct DocumentRecord {
    // How the document is saved: its encoding and line breaks.
    TextFormat format;
    // The document's file as it was on the disk right before the last load or after the last
    // save.
    FileStamp stamp;
};
