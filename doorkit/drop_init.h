// The kit state from a DOOR32.SYS or DOOR.SYS caller. These boards write no EXITINFO.BBS, so
// what only it holds is defaulted: the user flags are all clear (SetUserFlag changes
// nothing), the time the sysop gives or takes changes only the minutes of this run, and the
// in-memory EXITINFO image carries what the drop file gave (name, phone numbers, security
// level, screen length, minutes, record number and today as the login date) for the text
// screens' codes.
#pragma once

#include <string_view>

#include "doorkit/drop_caller.h"
#include "doorkit/kit.h"

namespace kit {

// Fills the kit state as InitDoor does from DORINFOn.DEF and EXITINFO.BBS: `kind` is
// kDoor32 or kDoorSys, `dropPath` the folder the file was found in (empty: the current
// directory; one that cannot be entered ends with code 6), `node` the node number (0: the
// file's, else 1). Then the caller information screen and, when `StatusBarOn`, the status
// bar.
void InitDoorFrom(Kit& k, DropKind kind, const DropCaller& caller, std::string_view dropPath,
                  int node);

}  // namespace kit
