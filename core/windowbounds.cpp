#include "windowbounds.h"

#include <algorithm>
#include <limits>

namespace windowbounds {

namespace {

QRect titleStrip(const QRect &bounds)
{
    return QRect(bounds.topLeft(), QSize(bounds.width(), TitleBarHeight));
}

bool grabbableOn(const QRect &strip, const QRect &screen)
{
    const QRect shown = strip.intersected(screen);
    // A strip narrower than MinGrabWidth must show its whole width; in height, 12 of the 24 rows
    // are enough.
    return !shown.isEmpty() && shown.width() >= std::min(MinGrabWidth, strip.width()) &&
           shown.height() >= TitleBarHeight / 2;
}

// Squared distance between two rectangles; 0 when they overlap. In 64 bits: stored bounds may
// be anywhere in the int range.
qint64 distance(const QRect &a, const QRect &b)
{
    const qint64 dx =
        std::max<qint64>({0, qint64(b.left()) - a.right(), qint64(a.left()) - b.right()});
    const qint64 dy =
        std::max<qint64>({0, qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()});
    return dx * dx + dy * dy;
}

QSize limitTo(QSize size, const QRect &screen)
{
    return QSize(std::min(size.width(), screen.width()), std::min(size.height(), screen.height()));
}

} // namespace

int limitCoordinate(int value)
{
    return std::clamp(value, -FarCoordinate, FarCoordinate);
}

QSize limitToScreens(QSize size, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return size;
    // Width and height may come from different screens: 1920x1080 and 1080x1920 together allow
    // 1920x1920.
    int width = 0;
    int height = 0;
    for (const QRect &screen : screens) {
        width = std::max(width, screen.width());
        height = std::max(height, screen.height());
    }
    return QSize(std::min(size.width(), width), std::min(size.height(), height));
}

QRect placeOnScreens(const QRect &bounds, const QList<QRect> &screens, const QRect &fallback)
{
    if (screens.isEmpty())
        return fallback;
    const QRect strip = titleStrip(bounds);
    // The screen holding most of the title bar keeps the window where it is. The title bar is
    // measured as it will be, the window bounded by that screen's size: a window narrowed to a
    // smaller screen may no longer reach it.
    const QRect *home = nullptr;
    qint64 homeArea = 0;
    for (const QRect &screen : screens) {
        const QRect kept = titleStrip(QRect(bounds.topLeft(), limitTo(bounds.size(), screen)));
        if (!grabbableOn(kept, screen))
            continue;
        const QRect shown = kept.intersected(screen);
        const qint64 area = qint64(shown.width()) * shown.height();
        if (area > homeArea) {
            home = &screen;
            homeArea = area;
        }
    }
    if (home)
        return QRect(bounds.topLeft(), limitTo(bounds.size(), *home));

    const QRect *nearest = &screens.front();
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QRect &screen : screens) {
        const qint64 d = distance(strip, screen);
        if (d < best) {
            best = d;
            nearest = &screen;
        }
    }
    const QSize size = limitTo(bounds.size(), *nearest);
    const int left =
        std::clamp(bounds.left(), nearest->left(), nearest->right() + 1 - size.width());
    const int top = std::clamp(bounds.top(), nearest->top(), nearest->bottom() + 1 - size.height());
    return QRect(QPoint(left, top), size);
}

} // namespace windowbounds
