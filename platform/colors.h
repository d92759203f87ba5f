#pragma once

#include "conversions.h"

#include <QColor>
#include <QPalette>
#include <optional>

// How a stored colour value looks on screen.
//
// Ordinary colours carry their own red, green and blue bytes. System colours ($80000000 plus an
// index, read from the low byte as Windows does) have no shade of their own: each stands for
// the palette entry that plays the same part in a Qt palette:
//
//   index  identifier                 palette group, role
//   0      clScrollBar                Active, Button
//   1      clBackground (desktop)     Active, Dark
//   2      clActiveCaption            Active, Highlight
//   3      clInactiveCaption          Inactive, Highlight
//   4      clMenu                     Active, Window
//   5      clWindow                   Active, Base
//   6      clWindowFrame              Active, Shadow
//   7      clMenuText                 Active, WindowText
//   8      clWindowText               Active, Text
//   9      clCaptionText              Active, HighlightedText
//   10     clActiveBorder             Active, Button
//   11     clInactiveBorder           Inactive, Button
//   12     clAppWorkSpace             Active, Mid
//   13     clHighlight                Active, Highlight
//   14     clHighlightText            Active, HighlightedText
//   15     clBtnFace                  Active, Button
//   16     clBtnShadow                Active, Dark
//   17     clGrayText                 Disabled, Text
//   18     clBtnText                  Active, ButtonText
//   19     clInactiveCaptionText      Inactive, HighlightedText
//   20     clBtnHighlight             Active, Light
//   21     cl3DDkShadow               Active, Shadow
//   22     cl3DLight                  Active, Midlight
//   23     clInfoText                 Active, ToolTipText
//   24     clInfoBk                   Active, ToolTipBase
//   26     (hot-tracked link)         Active, Link
//   27     clGradientActiveCaption    Active, Highlight
//   28     clGradientInactiveCaption  Inactive, Highlight
//   29     (menu highlight)           Active, Highlight
//   30     (menu bar)                 Active, Window
//
// Index 25 and indices above 30 name no colour; like clNone and clDefault they take the
// caller's fallback role, so that text never turns invisible for a value that names nothing.

struct SystemColorSource {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The palette entry of a system colour index; nothing for an index that names no colour.
std::optional<SystemColorSource> systemColorSourceFor(int index);

// True for $80000000 plus an index.
bool isSystemColor(TColor color);

// The shade of a stored colour in the given palette. clNone, clDefault and system colours that
// name nothing take the palette's colour for `fallback` (active group). Values with another high
// byte (palette-relative colours) are read from their low three bytes.
QColor colorToQColor(TColor color, const QPalette &palette, QPalette::ColorRole fallback);

// An ordinary colour value (0x00BBGGRR) from a shade; transparency is dropped.
TColor qColorToColor(const QColor &color);
