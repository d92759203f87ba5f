#pragma once

#include <QString>
#include <functional>

// The slot a page holds: its name is "ts" + slot.
int slotOfPage(const QString &pageName);

// The slot a new document takes, count slots being held and held(slot) telling whether one is:
// the lowest one not held. Raises, before anything changes, when every slot of the tables is
// held.
int lowestFreeSlot(int count, const std::function<bool(int)> &held);
