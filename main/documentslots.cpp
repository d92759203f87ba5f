/*
 * Chooses a new document's slot: the page-name version marks which slots are held, then leaves the
 * limit check and the search to the predicate version.
 */
#include "documentslots.h"

#include "conversions.h"
#include "errors.h"
#include "premene.h"

#include <vector>

int SlotOfPage(const QString &pageName)
{
    // A name with no valid number after its first two characters gives 0.
    return pageName.mid(2).toInt();
}

int LowestFreeSlot(const QStringList &pageNames)
{
    const int count = int(pageNames.size());
    // Slots above count cannot change the answer: ts0, ts1 and ts5 mark only 0 and 1 of four
    // entries, giving 2.
    std::vector<bool> held(std::min(count, premene::TableCapacity) + 1, false);
    for (const QString &name : pageNames) {
        const int slot = SlotOfPage(name);
        if (slot >= 0 && slot < int(held.size()))
            held[slot] = true;
    }
    return LowestFreeSlot(count, [&held](int slot) { return bool(held[slot]); });
}

int LowestFreeSlot(int count, const std::function<bool(int)> &held)
{
    if (count >= premene::TableCapacity) {
        raiseError(QStringLiteral("Nový dokument sa nedá vytvoriť: otvorených je už %s dokumentov"),
                   IntToStr(premene::TableCapacity));
    }
    // With count slots held, one of the first count + 1 is free.
    int n = 0;
    while (n < count && held(n))
        ++n;
    return n;
}
