/*
 * Turns stored colour values into shades of a Qt palette, and shades back into values. The top bit
 * decides the way: a system colour goes through the table by its index, while an ordinary one is
 * split into its bytes. The way back gives ordinary values only, so a system colour sent through
 * both becomes a fixed shade that no longer follows the palette.
 */
#include "colors.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::uint32_t SystemColorBit = 0x80000000u;
constexpr std::uint32_t NoneValue = 0x1FFFFFFFu;    // clNone
constexpr std::uint32_t DefaultValue = 0x20000000u; // clDefault

constexpr QPalette::ColorGroup A = QPalette::Active;
constexpr QPalette::ColorGroup I = QPalette::Inactive;
constexpr QPalette::ColorGroup D = QPalette::Disabled;

struct Entry {
    // False holds the place of an index that names no colour, so the rows after it stay at their
    // own index.
    bool defined;
    SystemColorSource source;
};

// The position in the array is the index, so rows must not be moved or removed.
constexpr std::array<Entry, 31> systemColors = {{
    {true, {A, QPalette::Button}},          // 0 scroll bar
    {true, {A, QPalette::Dark}},            // 1 desktop
    {true, {A, QPalette::Highlight}},       // 2 active caption
    {true, {I, QPalette::Highlight}},       // 3 inactive caption
    {true, {A, QPalette::Window}},          // 4 menu
    {true, {A, QPalette::Base}},            // 5 window
    {true, {A, QPalette::Shadow}},          // 6 window frame
    {true, {A, QPalette::WindowText}},      // 7 menu text
    {true, {A, QPalette::Text}},            // 8 window text
    {true, {A, QPalette::HighlightedText}}, // 9 caption text
    {true, {A, QPalette::Button}},          // 10 active border
    {true, {I, QPalette::Button}},          // 11 inactive border
    {true, {A, QPalette::Mid}},             // 12 application workspace
    {true, {A, QPalette::Highlight}},       // 13 highlight
    {true, {A, QPalette::HighlightedText}}, // 14 highlight text
    {true, {A, QPalette::Button}},          // 15 button face
    {true, {A, QPalette::Dark}},            // 16 button shadow
    {true, {D, QPalette::Text}},            // 17 grey text
    {true, {A, QPalette::ButtonText}},      // 18 button text
    {true, {I, QPalette::HighlightedText}}, // 19 inactive caption text
    {true, {A, QPalette::Light}},           // 20 button highlight
    {true, {A, QPalette::Shadow}},          // 21 3D dark shadow
    {true, {A, QPalette::Midlight}},        // 22 3D light
    {true, {A, QPalette::ToolTipText}},     // 23 info text
    {true, {A, QPalette::ToolTipBase}},     // 24 info background
    {false, {A, QPalette::Text}},           // 25 not a colour
    {true, {A, QPalette::Link}},            // 26 hot light
    {true, {A, QPalette::Highlight}},       // 27 gradient active caption
    {true, {I, QPalette::Highlight}},       // 28 gradient inactive caption
    {true, {A, QPalette::Highlight}},       // 29 menu highlight
    {true, {A, QPalette::Window}},          // 30 menu bar
}};

} // namespace

std::optional<SystemColorSource> systemColorSourceFor(int index)
{
    // The range test has to come first: callers pass a low byte, which can reach 255, and the
    // table ends at 30.
    if (index < 0 || index >= static_cast<int>(systemColors.size()) ||
        !systemColors[static_cast<std::size_t>(index)].defined)
        return std::nullopt;
    return systemColors[static_cast<std::size_t>(index)].source;
}

bool isSystemColor(TColor color)
{
    return (static_cast<std::uint32_t>(color) & SystemColorBit) != 0;
}

QColor colorToQColor(TColor color, const QPalette &palette, QPalette::ColorRole fallback)
{
    const auto bits = static_cast<std::uint32_t>(color);
    if (isSystemColor(color)) {
        // For example, 0x80000005 gives index 5, the Base role of the active group.
        if (const auto source = systemColorSourceFor(static_cast<int>(bits & 0xFFu)))
            return palette.color(source->group, source->role);
        return palette.color(QPalette::Active, fallback);
    }
    // Both lack the system bit and are compared whole. Split into bytes, clNone would come out
    // white and clDefault black.
    if (bits == NoneValue || bits == DefaultValue)
        return palette.color(QPalette::Active, fallback);
    // Red is the lowest byte: 0x00800000 gives red 0, green 0, blue 128.
    return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                  static_cast<int>((bits >> 16) & 0xFFu));
}

TColor qColorToColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // Red 0x12, green 0x34 and blue 0x56 give 0x00563412; the top byte stays 0, so the result is
    // never a system colour.
    return static_cast<TColor>(static_cast<std::uint32_t>(rgb.red()) |
                               (static_cast<std::uint32_t>(rgb.green()) << 8) |
                               (static_cast<std::uint32_t>(rgb.blue()) << 16));
}
