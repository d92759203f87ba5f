/*
 * Fills the status panels from the active document and divides the bar's width among them. The
 * column and row widths are measured from the text already in the panels, so the layout has to run
 * again after a text outgrows its panel.
 */
#include "statuspanels.h"

#include "conversions.h"
#include "filenames.h"
#include "memo.h"
#include "statusbar.h"
#include "textformat.h"

#include <algorithm>

namespace {

int formatPanelWidth(const StatusBar &statusBar)
{
    // Measures every encoding and line break pair, so switching format never changes this width.
    int widest = 0;
    for (const Encoding encoding : AllEncodings) {
        for (const LineBreaks breaks : AllLineBreaks)
            widest = std::max(widest, statusBar.widthToShow(formatName({encoding, breaks})));
    }
    return widest;
}

} // namespace

void showDocumentPlace(StatusBar &statusBar, const QString &path, const Memo &editor)
{
    statusBar.setPanelText(0, QStringLiteral("Súbor: ") + readablePath(path));
    // CaretColumn and CaretY count from 0, the panels from 1.
    statusBar.setPanelText(1, QStringLiteral("Stĺpec: ") + IntToStr(editor.CaretColumn() + 1));
    statusBar.setPanelText(2, QStringLiteral("Riadok: ") + IntToStr(editor.CaretY() + 1));
}

void clearStatusPanels(StatusBar &statusBar)
{
    for (int i = 0; i < statusBar.panelCount(); ++i)
        statusBar.setPanelText(i, QString());
}

void layOutStatusPanels(StatusBar &statusBar)
{
    const int w = statusBar.width();
    const int formatWidth = formatPanelWidth(statusBar);
    const int columnWidth = std::max(100, statusBar.widthToShow(statusBar.panelText(1)));
    const int rowWidth = std::max(100, statusBar.widthToShow(statusBar.panelText(2)));
    statusBar.setPanelWidth(1, columnWidth);
    statusBar.setPanelWidth(2, rowWidth);
    statusBar.setPanelWidth(3, formatWidth);
    // A bar 800 wide with 100, 120 and 180 taken leaves 400 for the file.
    statusBar.setPanelWidth(0, w - columnWidth - rowWidth - formatWidth);
}
