#pragma once

// A document's format: how it is saved, and "Kódovanie" and "Konce riadkov" in the settings menu
// that show and change the active document's.

#include "textformat.h"

#include <array>
#include <functional>

class QAction;
class QMenu;
class QObject;

// The two menus: radio items in the order of AllEncodings and AllLineBreaks.
struct FormatMenus {
    QMenu *encodings = nullptr;
    QMenu *lineBreaks = nullptr;
    std::array<QAction *, AllEncodings.size()> encodingItems{};
    std::array<QAction *, AllLineBreaks.size()> lineBreakItems{};
};

// Adds both menus to the settings menu; an item chosen runs its handler through the guard. The
// item groups belong to owner.
FormatMenus addFormatMenus(QMenu &settings, QObject &owner,
                           const std::function<void(Encoding)> &setEncoding,
                           const std::function<void(LineBreaks)> &setLineBreaks);

// Checks the items of a format.
void checkFormatItems(const decltype(FormatMenus::encodingItems) &encodingItems,
                      const decltype(FormatMenus::lineBreakItems) &lineBreakItems,
                      const TextFormat &format);

// Switches the slot's document to an encoding, one undo step. A document that does not differ
// from its file is read again in it (TextBuffer::reopen), unless it has no text or the choice
// is between UTF-8 with and without the mark; any other has its text converted. To
// Windows-1250, a document holding characters it cannot store is converted only when
// askReplace answers 1 ("Áno"), those characters becoming "?" in the same step; false when it
// was not, and then nothing changed.
bool switchEncoding(int slot, Encoding encoding, const std::function<int()> &askReplace);
// Binds a slot to a format as it is (a loaded or restored document): its editor keeps to
// Windows-1250 exactly when the format is Windows-1250. Does not mark it changed.
void bindFormat(int slot, const TextFormat &format);
// Switches the slot's document to a kind of line break, every break made that one: one undo step.
void switchLineBreaks(int slot, LineBreaks breaks);
