/*
 * Works out the free slot from page names alone, by marking the slots they hold.
 */
#include "slotnames.h"

#include "documentslots.h"
#include "premene.h"

#include <algorithm>
#include <vector>

int lowestFreeSlot(const QStringList &pageNames)
{
    const int count = int(pageNames.size());
    // Two pages can hold slots 0 and 1, leaving 2, so one entry more than the count is needed.
    std::vector<bool> held(std::min(count, premene::TableCapacity) + 1, false);
    for (const QString &name : pageNames) {
        const int slot = slotOfPage(name);
        if (slot >= 0 && slot < int(held.size()))
            held[slot] = true;
    }
    return lowestFreeSlot(count, [&held](int slot) { return bool(held[slot]); });
}
