// DOOR.SYS: any bytes as the 52 lines of the file (or fewer); the caller it gives stays
// inside its fields, and the file read line by line (as the door reads it) gives the same
// lines, the same caller and the same verdict on missing lines as the bytes taken whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/drop_caller.h"
#include "doorkit/drop_choice.h"
#include "doorkit/drop_text.h"
#include "fuzz/kit_rig.h"

using fuzzrig::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kit::DropCaller c = kit::ParseDoorSys(bytes);
  Check(c.UserName.size() <= 35 && c.SysopName.size() <= 35 && c.UserCity.size() <= 255 &&
        c.Phone1.size() <= 255 && c.Phone2.size() <= 255 && c.Node >= 0 && c.Node <= 255 &&
        c.ComPort <= 3 && (!c.LocalMode || c.ComPort == 0) && c.LineValue.empty());
  for (const char* digits : {"0", "1", "-1", "99999999999", " 7", "7 "})
    (void)kit::DropNumber(digits);
  (void)kit::DropNumber(bytes.substr(0, 64));

  const std::string path = fuzzrig::ScratchDir() + "/DOOR.SYS";
  fuzzrig::WriteFile(path, bytes);
  const std::string read = kit::ReadCallerDropFile(path);
  Check(kit::DropLines(read, kit::kDoorSysLines) == kit::DropLines(bytes, kit::kDoorSysLines));
  Check(kit::MissingDropLines(kit::DropKind::kDoorSys, read) ==
        kit::MissingDropLines(kit::DropKind::kDoorSys, bytes));
  const kit::DropCaller r = kit::ParseDoorSys(read);
  Check(r.UserName == c.UserName && r.Security == c.Security && r.TimeLeft == c.TimeLeft &&
        r.UsersRecordNo == c.UsersRecordNo && r.PortText == c.PortText);
  return 0;
}
