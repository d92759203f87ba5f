#pragma once

#include <QStringList>

// The slot a page holds: its name is "ts" + slot.
int SlotOfPage(const QString &pageName);

// The slot a new document takes: the lowest one that none of the pages ("ts" + slot) holds.
// Raises, before anything changes, when every slot of the tables is held.
int LowestFreeSlot(const QStringList &pageNames);
