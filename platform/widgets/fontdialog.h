#pragma once

#include "conversions.h"
#include "fontlimits.h"

#include <QFont>
#include <array>
#include <functional>

class QWidget;

// The font chooser: face, style, size, the effects underline and strike-out, and a colour, in a
// modal window with OK and Cancel. Font and FontColor are what the chooser starts from and,
// after a confirmed choice, what was chosen; both keep their state between uses. The style is
// the four flags bold (any weight above normal), italic, underline and strike-out.
class FontDialog {
public:
    explicit FontDialog(QWidget *owner);

    // Shows the chooser preset with Font and FontColor; true when the user confirmed. The
    // colour changes only when the user picked one, so a system colour survives a confirmed
    // choice that left the colour alone.
    bool Execute();

    QFont Font;
    TColor FontColor = clWindowText;

    // The font the chooser has before its first use: "MS Sans Serif", height -11, regular. At
    // 96 dpi a height of -11 pixels is 8.25 points, kept as 8 points.
    static QFont designFont();
    // The colours the colour choice offers besides a custom one, in their usual order from
    // black to white.
    static const std::array<TColor, 16> &basicColors();

    // Tests: answers every chooser instead of showing it. Return true to confirm (after setting
    // dialog.Font and dialog.FontColor), false to cancel. An empty function shows the real one.
    using Answer = std::function<bool(FontDialog &dialog)>;
    static void setTestAnswer(Answer answer);

private:
    QWidget *owner_;
};
