/*
 * Puts a path, made readable, on a tab with every ampersand doubled, and halves the pairs when
 * reading the caption back.
 */
#include "tabcaption.h"

#include "filenames.h"
#include "tabcontrol.h"

void setTabCaption(TabControl *tabs, int index, const QString &caption)
{
    QString shown = readablePath(caption);
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    tabs->setTabText(index, shown);
}

QString tabCaption(const QTabWidget *tabs, int index)
{
    QString caption = tabs->tabText(index);
    caption.replace(QLatin1String("&&"), QLatin1String("&"));
    return caption;
}
