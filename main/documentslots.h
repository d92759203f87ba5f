#pragma once

#include <QStringList>

// The slot a page holds: its name is "ts" + slot.
int SlotOfPage(const QString &pageName);

#include <functional>

// The slot a new document takes: the lowest one that none of the pages ("ts" + slot) holds.
// Raises, before anything changes, when every slot of the tables is held.
int LowestFreeSlot(const QStringList &pageNames);

// The same rule over count held slots, held(slot) telling whether one is held: no page names
// to make and read back for every new document.
int LowestFreeSlot(int count, const std::function<bool(int)> &held);
