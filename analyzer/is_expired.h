// The expiry test: has the current subscription run out today?
#pragma once

#include <string>

#include "analyzer/run_state.h"
#include "host/clock.h"

namespace qvl::analyzer {

// Today as MM/DD/YY.
std::string MakeTodayText(const host::Clock& clock);

// Turns the '/' of the start text and of today's text into blanks (the start text keeps
// them: it is logged and shown that way), takes month, day and two-digit year from each and
// sets Elapsed to the day count of today minus that of the start. True when Days <= Elapsed.
bool IsExpired(RunState& s);

}  // namespace qvl::analyzer
