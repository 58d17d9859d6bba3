#include "doorkit/drop_caller.h"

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

uint16_t Low16(int64_t v) { return static_cast<uint16_t>(v); }

int Node(std::string_view text) {
  const int64_t n = DropNumber(text);
  return n >= 1 && n <= 255 ? static_cast<int>(n) : 0;
}

// A record number counted from 1 in the file, from 0 in the suite.
uint16_t RecordFromOne(std::string_view text) {
  const int64_t n = DropNumber(text);
  return n >= 1 ? Low16(n - 1) : 0;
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
  const int64_t comm = DropNumber(l[0]);
  if (comm == 1 || comm == 2) {
    c.LocalMode = false;
    c.ComPort = 0;
    c.LineValue = (comm == 2 ? "telnet:fd:" : "fd:") + Trimmed(l[1]);
  }
  c.BaudText = Baud(Trimmed(l[2]));
  c.UsersRecordNo = RecordFromOne(l[4]);
  SetName(c, l[6].empty() ? l[5] : l[6]);
  c.Security = Low16(DropNumber(l[7]));
  c.TimeLeft = static_cast<int16_t>(Low16(DropNumber(l[8])));
  c.Graphics = DropNumber(l[9]) != 0;
  c.Node = Node(l[10]);
  return c;
}

DropCaller ParseDoorSys(std::string_view bytes) {
  const std::vector<std::string> l = DropLines(bytes, kDoorSysLines);
  DropCaller c;
  const std::string& port = l[0];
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
  c.Security = Low16(DropNumber(l[14]));
  c.TimeLeft = static_cast<int16_t>(Low16(DropNumber(l[18])));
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

}  // namespace kit
