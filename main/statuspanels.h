#pragma once

#include <QString>

class Memo;
class StatusBar;

// The main window's status panels: the file (0), the column (1), the row (2) and the format (3)
// of the active document.

// The file, column and row of a document.
void showDocumentPlace(StatusBar &statusBar, const QString &path, const Memo &editor);
// Every panel empty: there is no document.
void clearStatusPanels(StatusBar &statusBar);
// The panels over the bar's width: the column and row panels grow with a number too long for
// them, never shrink below 100, the format panel fits the longest format name, and the file
// panel takes the rest.
void layOutStatusPanels(StatusBar &statusBar);
