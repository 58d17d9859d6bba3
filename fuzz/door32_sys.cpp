// DOOR32.SYS: any bytes as the 11 lines of the file; the caller it gives stays inside its
// fields, and the line it names parses as a port value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doorkit/drop_caller.h"
#include "doorkit/drop_text.h"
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
  return 0;
}
