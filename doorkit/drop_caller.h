// The caller as the drop files of today's Linux boards describe it: DOOR32.SYS (11 lines)
// and DOOR.SYS (the 52-line form; the older 31-line form reads the same, its missing lines
// empty). Both are plain text, lines ended by CR LF or LF; numbers are read as the kit reads
// DORINFOn.DEF (junk gives 0). Pure functions of the file's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doorkit/kit_state.h"

namespace kit {

constexpr size_t kDoor32Lines = 11;
constexpr size_t kDoorSysLines = 52;

struct DropCaller {
  bool LocalMode = true;
  uint8_t ComPort = 0;     // 0..3 for COM1..COM4 when not LocalMode
  std::string LineValue;   // DOOR32.SYS: the port value its comm type and handle give COM1
  std::string PortText;    // line 1 as written: the comm type or port that says which
  std::string BaudText;    // "<rate> BAUD", as DORINFOn.DEF has it
  std::string UserName;    // up to 35 characters
  std::string UserFirst;   // the name up to its first blank
  std::string UserLast;    // the rest after that blank
  std::string UserCity;    // DOOR.SYS only
  std::string SysopName;   // DOOR.SYS (52-line form) only, up to 35 characters
  bool Graphics = false;   // ANSI colour sequences may be sent
  uint16_t Security = 0;   // 0..65535, a number beyond held at the end
  int16_t TimeLeft = 0;    // minutes, held to -32768..32767
  uint8_t PageLength = 0;  // 0: not given
  int Node = 0;            // 1..255, 0: not given
  // Counted from 0 (the files count from 1, up to 65535: a larger number is held there);
  // a number of 0 or below in the file is no record.
  std::optional<uint16_t> UsersRecordNo;
  std::string Phone1;  // DOOR.SYS only
  std::string Phone2;
};

// DOOR32.SYS: 1 comm type (0 local, 1 serial, 2 telnet; any other value local), 2 the
// inherited descriptor of the call ("fd:N" for serial, "telnet:fd:N" for telnet, the text as
// written), 3 baud rate, 4 BBS software (not used), 5 user record from 1, 6 real name,
// 7 handle (the name the door uses; the real name when it is empty), 8 security level,
// 9 minutes left, 10 emulation (0 ASCII, any other number ANSI), 11 node number.
DropCaller ParseDoor32(std::string_view bytes);

// DOOR.SYS: 1 port "COM0:" (local) or "COM1:".."COM4:", 2 baud rate, 4 node number, 10 the
// caller's name (else 36, the alias), 11 location, 12 and 13 the phone numbers (ten digits in
// any layout read as "217-555-0175"), 15 security
// level, 19 minutes left, 20 "GR" for ANSI graphics, 21 page length, 26 user record from 1,
// 35 the sysop's name. Every other line is not used.
DropCaller ParseDoorSys(std::string_view bytes);

// ParseDoor32 for a DOOR32.SYS call, ParseDoorSys for any other.
DropCaller ParseDropCaller(DropKind kind, std::string_view bytes);

// The lines a call needs: every line of DOOR32.SYS (11), the first 26 of DOOR.SYS (the last
// one its older 31-line form and the door use is the user record). Empty when the file has
// them all, else what is missing: "ends after line 5: lines 6 (real name) to 11 (node
// number) are missing".
std::string MissingDropLines(DropKind kind, std::string_view bytes);

}  // namespace kit
