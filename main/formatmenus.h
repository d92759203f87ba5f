#pragma once

#include "textformat.h"

#include <array>
#include <functional>

class QAction;
class QMenu;
class QObject;

// "Kódovanie" and "Konce riadkov" in the settings menu: radio items for the active document's
// format, in the order of AllEncodings and AllLineBreaks.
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
