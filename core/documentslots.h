#pragma once

#include <QString>
#include <functional>

// The slot a page holds: its name is "ts" + slot.
int slotOfPage(const QString &pageName);

// Frees a slot in the window-free tables: no file, no saved text, and the record of a new
// document. The window's own reset of a slot (its page, editor and recovery) runs it.
void resetSlotTables(int slot);

// The slot a new document takes, count slots being held and held(slot) telling whether one is:
// the lowest one not held. Raises, before anything changes, when every slot of the tables is
// held.
int lowestFreeSlot(int count, const std::function<bool(int)> &held);
