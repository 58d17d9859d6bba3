// Small text routines (ASCII letters only change case).
// Positions are 1-based as in the board's tools; 0 means "none".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvl {

void ReplaceChar(std::string& text, char oldCh, char newCh);  // in place
void RemoveChar(std::string& text, char ch);                  // in place
std::string UpperString(std::string_view text);
std::string LowerString(std::string_view text);
// Lower case, then the first letter of each blank-separated word upper case
// (JOHN SMITH -> John Smith, o'brien -> O'brien, 3rd -> 3Rd).
std::string CapitalizeWords(std::string_view text);
// True when the texts are equal without regard to letter case (ASCII letters, as UpperString).
bool SameIgnoringCase(std::string_view a, std::string_view b);
// Exactly `width` characters: the text centred in fill characters, or its middle part.
std::string CenterString(std::string_view text, uint8_t width, char fill);
// Position of the n-th word start at or after `start`, or 0.
int WordStart(std::string_view text, int start, int n);
// The text from word `first` through word first + count - 1.
std::string ExtractWords(std::string_view text, int first, int count);

// Stored text (code page 437) in a form that cannot act on the terminal or the program it is
// written to: each control byte 0x00-0x1F in caret notation (^@ .. ^_, so ESC is ^[ and BEL
// ^G), DEL as ^?; a byte from 0x80 up as `high` says: its code page 437 character in UTF-8,
// in meta notation (M- and the low seven bits written as above: 0x9B is M-^[, 0x82 M-^B), or
// kept for a screen that shows code page 437 cells. Everything else is kept as it is.
enum class HighBytes : uint8_t { Utf8, Meta, Kept };
std::string VisibleText(std::string_view cp437, HighBytes high);
// For a stream: the high bytes in UTF-8 when `utf8`, else in meta notation.
inline std::string VisibleText(std::string_view cp437, bool utf8) {
  return VisibleText(cp437, utf8 ? HighBytes::Utf8 : HighBytes::Meta);
}
// For a screen of code page 437 cells: controls disarmed, every other byte kept, so a name
// can never act as a screen command.
inline std::string VisibleControls(std::string_view cp437) {
  return VisibleText(cp437, HighBytes::Kept);
}

}  // namespace qvl
