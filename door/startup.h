// The door's start-up: the command line, CONFIG.RA, the login data from EXITINFO.BBS, the
// caller's phone numbers, the hooks and sysop keys, the kit's InitDoor and the driver check,
// then the menu.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_state.h"
#include "host/env.h"

namespace door {

// `SubscriptionLength`: the first 8 characters of the first parameter, "365" when it is
// absent or empty.
std::string SubscriptionLengthText(const Door& d);
// The length in days: a number as the decimal parser reads it (leading blanks, a sign,
// '$' hexadecimal), any other text 0; nullopt when the value is outside 0..32767.
std::optional<int16_t> SubscriptionDays(std::string_view text);
// `FlagOption`: the second parameter is exactly "ON".
bool FlagOptionOn(const Door& d);

// The QVL_COMn values of the ports the caller may be on, for the choice of the local
// console: the one port DORINFO1.DEF names (none for a local call), read exactly as
// InitDoor will read it, or all four when the file cannot be read.
std::vector<std::string> CallerPortValues(const host::Env& env);

// The system's user-file directories and name from CONFIG.RA (empty when not found).
void ReadDoorConfig(Door& d);
// Login date (MM/DD/YY, '-' turned into '/') and USERS.BBS record number from the first
// 476 bytes of EXITINFO.BBS; left empty and 0 when the file cannot be read (InitDoor ends
// the door then).
void ReadLoginInfo(Door& d);
// Phone numbers 1 and 2 of the caller's USERS.BBS record; empty when it cannot be read.
void ReadCallerPhones(Door& d);
// The seven sysop keys in slots 1..7, `SysopKeysOn` set.
void InstallSysopKeys(Door& d);

// Everything from the length check to the status bar, then SubscriptionMenu. Never
// returns: the door ends from inside (qvl::ProgramExit).
[[noreturn]] void DoorStartup(Door& d);

}  // namespace door
