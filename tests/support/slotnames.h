#pragma once

#include <QStringList>

// The slot a new document takes, as the rule is written over the tab pages ("ts" + slot): the
// lowest one that none of the pages holds. The program asks its tables instead of making names.
int lowestFreeSlot(const QStringList &pageNames);
