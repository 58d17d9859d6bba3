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
// The length text is a number as SubscriptionDays reads it (not a text that counts as 0).
bool SubscriptionLengthIsNumber(std::string_view text);
// `FlagOption`: the second parameter is exactly "ON".
bool FlagOptionOn(const Door& d);

// The port values of the lines the caller may be on, for the choice of the local console:
// the one port the chosen drop file names (none for a local call), read exactly as InitDoor
// will read it (for DOOR32.SYS with its own line when QVL_COM1 is not set), or all four
// QVL_COMn when the file cannot be read.
std::vector<std::string> CallerPortValues(const host::Env& env, const kit::DropChoice& drop);

// A line for the sysop: on the local console now, and on standard error once the console is
// given back (a board without CONFIG.RA or USERS.BBS, drop files that are not there). A
// final line (the reason the door ends) stays on the console when the door ends.
void Note(Door& d, const std::string& line, bool final = false);

// The system's user-file directories and name from CONFIG.RA (empty when not found).
void ReadDoorConfig(Door& d);
// Login date (MM/DD/YY, '-' turned into '/'), USERS.BBS record number and the user record's
// phone numbers from the first 476 bytes of EXITINFO.BBS in the drop folder; left empty and
// 0 when the file cannot be read (InitDoor ends the door then). A DOOR32.SYS or DOOR.SYS
// call logged in today, with the drop file's record number.
void ReadLoginInfo(Door& d);
// QVL_PHONE_CHECK=off (any case) switches the security check off, for a board that keeps no
// phone numbers (it is named on the caller information panel and in the run record); any
// other value leaves it on.
void ReadPhoneCheckSetting(Door& d);
// Phone numbers 1 and 2 from the first source that has one: the caller's USERS.BBS record,
// the user record in EXITINFO.BBS, DOOR.SYS (the call's, or one in the drop folder). When
// none has any, both are empty and NoPhoneReason says why. A USERS.BBS found nowhere is
// told in one line (Note).
void ReadCallerPhones(Door& d);
// The seven sysop keys in slots 1..7, `SysopKeysOn` set.
void InstallSysopKeys(Door& d);

// Everything from the command-line check to the status bar, then SubscriptionMenu. Never
// returns: the door ends from inside (qvl::ProgramExit).
[[noreturn]] void DoorStartup(Door& d);

}  // namespace door
