// The drop files: DORINFOn.DEF (12 text lines) and EXITINFO.BBS in its 476-byte working
// form and the 644-byte form, converted on start and back at the end. Every failure ends
// the program through qvl::Halt: 4 EXITINFO.BBS not found, 5 DORINFOn.DEF not found,
// 6 drop directory unusable; another file error ends it with the DOS error number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/kit.h"

namespace kit {

// Reads both drop files into the kit state, then shows the caller information screen and,
// when `StatusBarOn`, redraws the status bar (through Kit::Hooks). `node` is the node number
// the status bar shows (0: the one `nodeChar` stands for, see drop_choice.h).
void InitDoor(Kit& k, char nodeChar, std::string_view dropPath, int node = 0);
// Action 1 sets, 2 clears flag 1..32 (A1..D8) in EXITINFO.BBS; other numbers or actions
// change nothing. The record is rewritten at once. Without EXITINFO.BBS (a DOOR32.SYS or
// DOOR.SYS call) nothing changes.
void SetUserFlag(Kit& k, int flagNumber, int action);
// Adds minutes (negative takes time away) to the time limit, minutes used, `TimeLeft` and
// DORINFO line 12. Without EXITINFO.BBS only `TimeLeft` changes.
void AdjustTime(Kit& k, int16_t minutes);
// 644 -> 476 and 476 -> 644, each written to a temporary file and renamed over the old one.
void ConvertToRa(Kit& k, std::string_view path);
void ConvertToQuick(Kit& k, std::string_view path);

// The 12 lines of a DORINFO file at a host path, as InitDoor reads them (missing lines
// empty, each kept to 255 characters); a file error is thrown as host::FileError.
constexpr int kDorinfoLines = 12;
std::array<std::string, kDorinfoLines> ReadDorinfo(const std::string& hostPath);

// File helpers with the kit's results. Paths are DOS-style as the kit builds them (drop
// path with a trailing backslash); names are matched without regard to case.
// host::FileExists of the host path for the first 79 characters of `path` (the longest
// path the kit keeps), through the drive variables; false when no host path maps.
bool DosFileExists(const Kit& k, std::string_view path);
// Dir with exactly one trailing backslash once it can be entered; ends with code 6 if not.
std::string CheckDir(const Kit& k, std::string_view dir);
// Size of a regular file, 0 when there is none.
uint32_t FileSizeOf(const Kit& k, std::string_view path);

// The record layouts, for tests and the door.
namespace exitinfo {
constexpr int kUserRecord = 241;   // the caller's USERS.BBS record
constexpr int kFlags = 361;        // four flag bytes A..D
constexpr int kMinutesUsed = 387;  // 16-bit signed
constexpr int kScreenLength = 389;
constexpr int kLoginDate = 426;  // string[8]
constexpr int kTimeLimit = 435;  // 16-bit
constexpr int kUsersRecord = 445;
constexpr int kRaTime = 453;  // string[5] in the 476-byte form
constexpr int kRaText = 459;  // 16 bytes
constexpr int kRaLast = 475;
constexpr int kQuickByte453 = 453;
constexpr int kQuickOne = 454;
constexpr int kQuickStrings = 455;  // 20 x string[8]
constexpr int kQuickMenu = 635;     // string[8]
}  // namespace exitinfo

}  // namespace kit
