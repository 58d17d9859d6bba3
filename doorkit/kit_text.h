// Small texts of the kit: the start date and time, flag bytes as X/- texts, upper-casing
// and proper-name casing. Pure functions; the clock is passed in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/clock.h"

namespace kit {

// "Sun, Jan 2, 1994": day name, month name, day without leading zero, four-digit year.
std::string DateText(const host::LocalTime& t);
// "09:05:00".
std::string TimeText(const host::LocalTime& t);
// Eight characters, bit 0 first: "X" set, "-" clear (5 gives "X-X-----").
std::string FlagBitsText(uint8_t value);
// Every a..z turned into A..Z; other bytes stay.
std::string UpperString(std::string_view s);
// First character and every letter after a blank or hyphen upper case, other A..Z lower
// ("JOHN MC-DONALD" gives "John Mc-Donald").
std::string ProperName(std::string_view s);

}  // namespace kit
