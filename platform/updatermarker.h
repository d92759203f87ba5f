#pragma once

#include <array>
#include <cstddef>

// Every build of the updater carries a fixed text in its file; that is how the main program
// tells its own leftover "update.exe" from an unrelated file of the same name. The text is kept
// here with each character raised by one, so that the main program, which only looks for it,
// does not carry it in its own file (a copy of the editor named "update.exe" is not ours to
// delete).
inline constexpr char UpdaterMarkerShifted[] = "Qfmnpsb!vqebufs!nbsl!:g5d3f82e9b7c146";
inline constexpr std::size_t UpdaterMarkerLength = sizeof(UpdaterMarkerShifted) - 1;

// The plain text, made at compile time; only the updater stores it.
constexpr std::array<char, UpdaterMarkerLength> plainUpdaterMarker()
{
    std::array<char, UpdaterMarkerLength> text{};
    for (std::size_t i = 0; i < UpdaterMarkerLength; ++i)
        text[i] = static_cast<char>(UpdaterMarkerShifted[i] - 1);
    return text;
}
