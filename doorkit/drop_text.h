// What the text drop files (DORINFOn.DEF, DOOR32.SYS, DOOR.SYS) share: lines ended by CR LF
// or LF, a line beyond the end of the file read as empty text, and the decimal parser the
// kit reads their numbers with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

constexpr size_t kDropLineMax = 255;  // a line is kept to this many characters

// Exactly `count` lines of `bytes`: split at LF with one CR before it dropped, each cut to
// kDropLineMax characters; the lines the file does not have are empty.
std::vector<std::string> DropLines(std::string_view bytes, size_t count);

// A full name as first and last name: split at the first blank (no last name without one).
std::pair<std::string, std::string> SplitName(const std::string& name);

// The decimal parser of the drop files: leading blanks skipped, an optional sign, digits to
// the end; anything else (a trailing blank included) or no digits at all gives 0. A number
// beyond 32 bits is held at the 32-bit range's end, never wrapped.
int64_t DropNumber(std::string_view text);
// DropNumber held to lo..hi: a number beyond the field's range is its range's end.
int64_t DropNumberIn(std::string_view text, int64_t lo, int64_t hi);
// A security level (0..65535) and minutes left (the 16-bit signed `TimeLeft`: up to 32767)
// as the drop files give them, held at their ranges' ends.
uint16_t DropSecurity(std::string_view text);
int16_t DropMinutes(std::string_view text);

}  // namespace kit
