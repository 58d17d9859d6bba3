#include "doorkit/drop_caller.h"

#include <span>
#include <tuple>
#include <vector>

#include "doorkit/drop_text.h"

namespace kit {

namespace {

constexpr size_t kNameMax = 35;

std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

void SetName(DropCaller& c, std::string_view name) {
  c.UserName = std::string(name.substr(0, kNameMax));
  std::tie(c.UserFirst, c.UserLast) = SplitName(c.UserName);
}

std::string Baud(const std::string& rate) { return rate.empty() ? rate : rate + " BAUD"; }

int Node(std::string_view text) {
  const int64_t n = DropNumber(text);
  return n >= 1 && n <= 255 ? static_cast<int>(n) : 0;
}

// A record number counted from 1 in the file (held at 65535), from 0 in the suite; none for
// a number of 0 or below.
std::optional<uint16_t> RecordFromOne(std::string_view text) {
  const int64_t n = DropNumberIn(text, 0, 65535);
  if (n < 1) return std::nullopt;
  return static_cast<uint16_t>(n - 1);
}

// A DOOR.SYS phone number in the form the security check compares: ten digits written in
// any layout ("214 221-7814" as the published example has it, "(214) 221-7814") become
// "214-221-7814"; anything else is kept as written.
std::string DoorSysPhone(const std::string& written) {
  std::string digits;
  for (const char ch : written) {
    if (ch >= '0' && ch <= '9') digits += ch;
  }
  if (digits.size() != 10) return written;
  return digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6);
}

}  // namespace

DropCaller ParseDoor32(std::string_view bytes) {
  const std::vector<std::string> l = DropLines(bytes, kDoor32Lines);
  DropCaller c;
  c.PortText = l[0];
  const int64_t comm = DropNumber(l[0]);
  if (comm == 1 || comm == 2) {
    c.LocalMode = false;
    c.ComPort = 0;
    c.LineValue = (comm == 2 ? "telnet:fd:" : "fd:") + Trimmed(l[1]);
  }
  c.BaudText = Baud(Trimmed(l[2]));
  c.UsersRecordNo = RecordFromOne(l[4]);
  SetName(c, l[6].empty() ? l[5] : l[6]);
  c.Security = DropSecurity(l[7]);
  c.TimeLeft = DropMinutes(l[8]);
  c.Graphics = DropNumber(l[9]) != 0;
  c.Node = Node(l[10]);
  return c;
}

DropCaller ParseDoorSys(std::string_view bytes) {
  const std::vector<std::string> l = DropLines(bytes, kDoorSysLines);
  DropCaller c;
  const std::string& port = l[0];
  c.PortText = port;
  if (port.size() == 5 && port.starts_with("COM") && port[4] == ':' && port[3] >= '0' &&
      port[3] <= '4') {
    c.LocalMode = port[3] == '0';
    if (!c.LocalMode) c.ComPort = static_cast<uint8_t>(port[3] - '1');
  }
  c.BaudText = Baud(Trimmed(l[1]));
  c.Node = Node(l[3]);
  SetName(c, l[9].empty() ? l[35] : l[9]);
  c.UserCity = l[10];
  c.Phone1 = DoorSysPhone(l[11]);
  c.Phone2 = DoorSysPhone(l[12]);
  c.Security = DropSecurity(l[14]);
  c.TimeLeft = DropMinutes(l[18]);
  c.Graphics = l[19] == "GR";
  const int64_t page = DropNumber(l[20]);
  if (page >= 1 && page <= 255) c.PageLength = static_cast<uint8_t>(page);
  c.UsersRecordNo = RecordFromOne(l[25]);
  c.SysopName = l[34].substr(0, kNameMax);
  return c;
}

DropCaller ParseDropCaller(DropKind kind, std::string_view bytes) {
  return kind == DropKind::kDoor32 ? ParseDoor32(bytes) : ParseDoorSys(bytes);
}

namespace {

// What each needed line holds, for the line that names a file cut short.
constexpr std::string_view kDoor32Needed[] = {
    "comm type", "comm handle",    "baud rate",    "BBS software", "user record", "real name",
    "handle",    "security level", "minutes left", "emulation",    "node number"};
constexpr std::string_view kDoorSysNeeded[] = {
    "comm port",      "baud rate",      "parity",       "node number",  "DTE rate",
    "screen display", "printer toggle", "page bell",    "caller alarm", "user name",
    "location",       "home phone",     "data phone",   "password",     "security level",
    "times on",       "last call date", "seconds left", "minutes left", "graphics mode",
    "screen length",  "expert mode",    "conferences",  "conference",   "expiration date",
    "user record"};

// Lines in the text: every LF ends one, and a last line without an end counts.
size_t LineCount(std::string_view bytes) {
  size_t n = 0;
  for (const char c : bytes) n += c == '\n' ? 1 : 0;
  return n + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
}

}  // namespace

std::string MissingDropLines(DropKind kind, std::string_view bytes) {
  const std::span<const std::string_view> needed =
      kind == DropKind::kDoor32 ? std::span<const std::string_view>(kDoor32Needed)
                                : std::span<const std::string_view>(kDoorSysNeeded);
  const size_t have = LineCount(bytes);
  if (have >= needed.size()) return {};
  const auto line = [&](size_t n) {
    return std::to_string(n) + " (" + std::string(needed[n - 1]) + ")";
  };
  const std::string start =
      have == 0 ? "is empty: " : "ends after line " + std::to_string(have) + ": ";
  if (have + 1 == needed.size()) return start + "line " + line(have + 1) + " is missing";
  return start + "lines " + line(have + 1) + " to " + line(needed.size()) + " are missing";
}

}  // namespace kit
