#pragma once

#include <QString>
#include <functional>

class DocumentTabs;

// A document and its file: whether it differs from it, and writing it there.

// Whether the slot's document differs from its file as last loaded or saved: the bytes a save
// would write against the length and digest kept of them.
bool differsFromFile(int slot);
// Writes the slot's text to the path and binds the document to it (its caption too). When the
// path is the document's own file and another program changed it meanwhile, ask decides: false
// when it answers other than 1 ("Áno") and nothing was written.
bool writeDocumentTo(int slot, const QString &path, DocumentTabs &documents,
                     const std::function<int(const QString &question)> &ask);
