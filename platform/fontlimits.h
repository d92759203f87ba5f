#pragma once

// A face name keeps at most this many characters: the chooser cuts what it returns, and a stored
// font longer than that is read cut as well.
inline constexpr int MaxFontNameLength = 31;
