// The ASCII control characters the suite's readers and writers act on, by name.
#pragma once

namespace host::ascii {

inline constexpr char kBell = 7;
inline constexpr char kLf = 10;
inline constexpr char kFormFeed = 12;
inline constexpr char kCr = 13;
inline constexpr char kEsc = 27;

}  // namespace host::ascii
