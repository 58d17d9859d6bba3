// The eight PC text colours (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 light grey) and the eight ANSI colours (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white) are the same colours with the red and blue bits swapped, so
// one table turns either number into the other.
#pragma once

#include <array>
#include <cstdint>

namespace host {

inline constexpr std::array<uint8_t, 8> kPcAnsiColour{0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace host
