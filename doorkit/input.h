// Caller input: single keys and characters from the caller's line or the local keyboard,
// the yes/no question, the pause prompt and the ten-digit phone entry. Every wait blocks in
// the kernel (line, console, ending signals) until input or the next clock minute, and
// presents the local screen and flushes the caller's output first.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "doorkit/kit.h"

namespace kit {

// One character from either side, with the inactivity count running while it waits
// (KeyWait::Waiting). A key kept by the abort watch is handed out first.
char WaitChar(Kit& k);
// One key: a plain character, or the scan code of an extended key (KeyWait::ExtendedKey set).
// Extended keys from the local keyboard go to `SysopKeys`, from either side to `UserKeys`;
// a key that ran a procedure is not returned. Never returns 0.
char GetKey(Kit& k);
// Shows prompt, accepts only Y or N (either case), erases prompt and answer; 'Y' or 'N'.
char AskYesNo(Kit& k, std::string_view prompt, int color);
// Shows prompt, waits for any key, erases the prompt.
void PauseKey(Kit& k, std::string_view prompt, int color);
// Ten-digit phone entry: "(" at once, digits and backspace only, ")" after the third and
// "-" after the sixth digit, ends by itself at the tenth, then a blank and a line end.
// Echo in the remembered colour. Returns "NNN-NNN-NNNN".
std::string InputPhone(Kit& k);
// A local key is waiting (read ahead by the abort watch or on the keyboard).
bool LocalKeyReady(Kit& k);
// Upper case of a key (letters a..z only).
char UpperKey(char c);

// Blocks until the caller's line (outside local mode), the local keyboard or an ending
// signal has input, or until the next clock minute; presents and flushes first. Throws
// qvl::ProgramExit{1} when an ending signal arrived. True when a source is ready.
bool WaitForInput(Kit& k);

// The caller's line's SendWait (host/line.h): a send the caller does not take waits in the
// kernel for room, the caller hanging up, an ending signal or the next clock minute, then
// runs the checks of a key wait, so a lost carrier (1), time over (2) and inactivity (3) end
// the call as at a prompt; a minute in which the caller took no byte from the line counts as
// an inactive one. While the kit's exit procedure runs it gives the bytes up at once (false).
bool WaitToSend(Kit& k, const host::SendStall& stall);

// Waits until the caller's line has room for `bytes` under its pacing (doorkit/fossil.h):
// in the kernel, woken by the room, new keys from either side, the caller hanging up, an
// ending signal and the clock minute, with the checks of a send's stall (WaitToSend) after
// each wait. True when an abort key ended the wait (the abort watch has taken it).
bool WaitForRoom(Kit& k, size_t bytes);

}  // namespace kit
