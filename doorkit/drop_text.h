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
// the end; anything else (a trailing blank included), no digits at all, or a value beyond
// 32 bits gives 0.
int64_t DropNumber(std::string_view text);

}  // namespace kit
