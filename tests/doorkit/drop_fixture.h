// Drop files as the Linux boards write them, for the drop-file tests.
#pragma once

#include <string>
#include <vector>

namespace droptest {

inline std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

// A telnet node's DOOR32.SYS: comm type 2, the socket's descriptor, then the caller.
inline const std::vector<std::string> kDoor32Telnet = {
    "2", "5", "38400", "Mystic BBS v1.12 A48", "7", "Alice Walker", "alicew", "30", "60", "1", "3"};

// The 52-line DOOR.SYS of a telnet node (the board keeps its own user base).
inline std::vector<std::string> DoorSys52() {
  return {"COM1:",
          "38400",
          "8",
          "2",
          "38400",
          "Y",
          "N",
          "Y",
          "Y",
          "Alice Walker",
          "Springfield",
          "217-555-0175",
          "217-555-0180",
          "SECRET",
          "30",
          "112",
          "03-14-24",
          "3600",
          "60",
          "GR",
          "24",
          "N",
          "",
          "",
          "01-01-99",
          "5",
          "Z",
          "0",
          "0",
          "0",
          "999999",
          "01-01-80",
          "/sbbs/data/",
          "/sbbs/data/",
          "Sam Sysop",
          "alicew",
          "00:00",
          "Y",
          "N",
          "Y",
          "7",
          "0",
          "03-14-24",
          "10:30",
          "09:00",
          "9999",
          "0",
          "0",
          "0",
          "None",
          "0",
          "0"};
}

}  // namespace droptest
