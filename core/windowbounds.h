#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Keeps a window's stored bounds within what the screens can show, so that a hostile or stale
// settings value never yields a window too large to draw or one that cannot be grabbed.
namespace windowbounds {

// Height of the strip along a window's top edge that must stay on a screen (its title bar).
inline constexpr int TitleBarHeight = 24;
// How much of that strip must be on one screen for the user to grab it.
inline constexpr int MinGrabWidth = 40;

// Far beyond any screen, and far enough from the int range's ends that a window's edges can
// still be computed.
inline constexpr int FarCoordinate = 1 << 24;
// A stored left or top edge brought within +-FarCoordinate.
int limitCoordinate(int value);

// The size bounded by the largest screen's width and height (each taken on its own).
QSize limitToScreens(QSize size, const QList<QRect> &screens);

// The bounds the window is shown with. The size is bounded by the screen the window belongs
// to; the position stays unless the title bar would lie off every screen, in which case the
// window moves onto the nearest screen. Without any screen the fallback is used. The edges
// must already be within +-FarCoordinate.
QRect placeOnScreens(const QRect &bounds, const QList<QRect> &screens, const QRect &fallback);

} // namespace windowbounds
