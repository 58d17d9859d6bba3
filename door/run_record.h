// The system-log record of one door run: the node, the caller, how the run ended (a
// sign-up with its expiry date, a refused duplicate, a hang-up, a lost carrier, ...) and
// the exit code.
#pragma once

#include <string>

#include "door/door_state.h"

namespace door {

// For example: node 1, caller "Alice Walker": signed up, expires 01/02/26; exit code 0
std::string RunRecord(const Door& d, int code);

}  // namespace door
