// DOOR32.SYS: any bytes as the 11 lines of the file; the caller it gives stays inside its
// fields, the line it names parses as a port value, and the file read line by line (as the
// door reads it) gives the same caller and the same verdict on missing lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/drop_caller.h"
#include "doorkit/drop_choice.h"
#include "doorkit/drop_text.h"
#include "fuzz/kit_rig.h"
#include "host/port_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto lines = kit::DropLines(bytes, kit::kDoor32Lines);
  if (lines.size() != kit::kDoor32Lines) __builtin_trap();
  for (const auto& l : lines)
    if (l.size() > kit::kDropLineMax) __builtin_trap();
  const kit::DropCaller c = kit::ParseDoor32(bytes);
  if (c.UserName.size() > 35 || c.UserFirst.size() > c.UserName.size() || c.Node < 0 ||
      c.Node > 255 || c.ComPort != 0)
    __builtin_trap();
  if (c.LocalMode != c.LineValue.empty()) __builtin_trap();
  (void)host::ParsePortValue(c.LineValue);

  const std::string path = fuzzrig::ScratchDir() + "/door32.sys";
  fuzzrig::WriteFile(path, bytes);
  const std::string read = kit::ReadCallerDropFile(path);
  fuzzrig::Check(kit::MissingDropLines(kit::DropKind::kDoor32, read) ==
                 kit::MissingDropLines(kit::DropKind::kDoor32, bytes));
  const kit::DropCaller r = kit::ParseDoor32(read);
  fuzzrig::Check(r.LineValue == c.LineValue && r.UserName == c.UserName &&
                 r.TimeLeft == c.TimeLeft && r.UsersRecordNo == c.UsersRecordNo &&
                 r.Node == c.Node && r.PortText == c.PortText);
  return 0;
}
