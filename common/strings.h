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
// Exactly `width` characters: the text centred in fill characters, or its middle part.
std::string CenterString(std::string_view text, uint8_t width, char fill);
// Position of the n-th word start at or after `start`, or 0.
int WordStart(std::string_view text, int start, int n);
// The text from word `first` through word first + count - 1.
std::string ExtractWords(std::string_view text, int first, int count);

}  // namespace qvl
