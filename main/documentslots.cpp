#include "documentslots.h"

#include "conversions.h"
#include "errors.h"
#include "premene.h"

#include <vector>

int SlotOfPage(const QString &pageName)
{
    return pageName.mid(2).toInt();
}

int LowestFreeSlot(const QStringList &pageNames)
{
    const int count = int(pageNames.size());
    if (count >= premene::TableCapacity) {
        raiseError(QStringLiteral("Nový dokument sa nedá vytvoriť: otvorených je už %s dokumentov"),
                   IntToStr(premene::TableCapacity));
    }
    std::vector<bool> held(count + 1, false);
    for (const QString &name : pageNames) {
        const int slot = SlotOfPage(name);
        if (slot >= 0 && slot <= count)
            held[slot] = true;
    }
    int n = 0;
    while (n < count && held[n])
        ++n;
    return n;
}
