#include "windowsession.h"

#include "conversions.h"
#include "premene.h"
#include "settingsstore.h"
#include "windowbounds.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

using namespace premene;

namespace {

QList<QRect> availableScreens()
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    return screens;
}

} // namespace

void applyStoredBounds(QMainWindow &window, const QRect &design)
{
    // Each value is bounded as it is applied, so that a value after it that is no number
    // leaves no window too large to draw; the window then goes where it can be grabbed.
    const QList<QRect> screens = availableScreens();
    window.resize(
        windowbounds::limitToScreens(QSize(StrToInt(WidthSetting), window.height()), screens));
    window.resize(
        windowbounds::limitToScreens(QSize(window.width(), StrToInt(HeightSetting)), screens));
    window.move(windowbounds::limitCoordinate(StrToInt(LeftSetting)), window.y());
    window.move(window.x(), windowbounds::limitCoordinate(StrToInt(TopSetting)));
    const QRect shown =
        windowbounds::placeOnScreens(QRect(window.pos(), window.size()), screens, design);
    window.resize(shown.size());
    window.move(shown.topLeft());
    if (StateSetting == QLatin1String("1"))
        window.setWindowState(Qt::WindowNoState);
    else if (StateSetting == QLatin1String("2"))
        window.setWindowState(Qt::WindowMaximized);
    else if (StateSetting == QLatin1String("3"))
        window.setWindowState(Qt::WindowMinimized);
}

void writeExitState(const QMainWindow &window, const QStringList &sessionFiles,
                    const QString &stateCode)
{
    // Width and height are the client size and left and top the frame position, the same
    // pair applyStoredBounds applies, so an unmoved window writes back exactly what it read. A
    // maximized window stores the bounds it has while maximized.
    const bool maximized = window.windowState() & Qt::WindowMaximized;
    const QRect bounds = maximized ? window.geometry() : window.normalGeometry();
    const QPoint frameOffset = window.geometry().topLeft() - window.pos();
    const QPoint topLeft = maximized ? window.pos() : bounds.topLeft() - frameOffset;
    settingsstore::writeExitSettings(bounds.width(), bounds.height(), topLeft.x(), topLeft.y(),
                                     settingsstore::joinFileList(sessionFiles), stateCode);
}

QStringList lastRunFileList()
{
    QStringList files;
    const int count = settingsstore::splitFileList();
    for (int i = 0; i < count; ++i) {
        if (!SessionFiles[i].isEmpty())
            files << SessionFiles[i];
    }
    return files;
}
