// DOOR.SYS: any bytes as the 52 lines of the file (or fewer); the caller it gives stays
// inside its fields.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doorkit/drop_caller.h"
#include "doorkit/drop_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kit::DropCaller c = kit::ParseDoorSys(bytes);
  if (c.UserName.size() > 35 || c.SysopName.size() > 35 || c.UserCity.size() > 255 ||
      c.Phone1.size() > 255 || c.Phone2.size() > 255 || c.Node < 0 || c.Node > 255 ||
      c.ComPort > 3 || (c.LocalMode && c.ComPort != 0) || !c.LineValue.empty())
    __builtin_trap();
  for (const char* digits : {"0", "1", "-1", "99999999999", " 7", "7 "})
    (void)kit::DropNumber(digits);
  (void)kit::DropNumber(bytes.substr(0, 64));
  return 0;
}
