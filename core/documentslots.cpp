/*
 * Maps page names to slot numbers, empties a slot's entries in the shared premene tables and picks
 * a slot for a new document.
 */
#include "documentslots.h"

#include "conversions.h"
#include "errors.h"
#include "premene.h"

int slotOfPage(const QString &pageName)
{
    return pageName.mid(2).toInt();
}

void resetSlotTables(int slot)
{
    premene::DocPaths[slot].clear();
    premene::DocSavedTexts[slot] = SavedText();
    premene::DocRecords[slot] = DocumentRecord();
}

int lowestFreeSlot(int count, const std::function<bool(int)> &held)
{
    if (count >= premene::TableCapacity) {
        raiseError(QStringLiteral("Nový dokument sa nedá vytvoriť: otvorených je už %s dokumentov"),
                   IntToStr(premene::TableCapacity));
    }
    // With count slots held, one of the first count + 1 is free.
    int n = 0;
    // With slots 0 and 2 held, count is 2 and slot 1 is returned.
    while (n < count && held(n))
        ++n;
    return n;
}
