// Code page 437, the PC character set, and Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The character a cell byte shows (the control codes' glyphs included; 0 is a blank).
char32_t Cp437ToUnicode(uint8_t ch);
// The byte for a Unicode character, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t cp);
// Text of code page 437 bytes as UTF-8 (a final line written to a terminal).
std::string Cp437ToUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace host
