#pragma once

#include <QString>

class QTabWidget;
class TabControl;

// Tab captions are shown as written: a '&' in a file name would otherwise turn into a mnemonic.
void setTabCaption(TabControl *tabs, int index, const QString &caption);
// The caption of the tab at a position as it was set, the way the user reads it.
QString tabCaption(const QTabWidget *tabs, int index);
