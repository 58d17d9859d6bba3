#include "door/run_record.h"

#include "door/termination.h"

namespace door {

namespace {

// What an exit code says of the run's end.
std::string CodeText(int code) {
  switch (code) {
    case 0: return "ended normally";
    case 1: return "carrier lost";
    case 2: return "time over";
    case 3: return "inactivity";
    case 4: return "EXITINFO.BBS not found";
    case 5: return "no drop files found";
    case 6: return "drop directory unusable";
    case kExitBadCommandLine: return "command line refused";
    case kExitBadPort: return "the port value is unusable";
    default: return "fault, reported in PROG_ERR.LOG";
  }
}

}  // namespace

std::string RunRecord(const Door& d, int code) {
  const kit::KitState& k = d.Kit.State;
  std::string text = "node " + std::to_string(k.Node);
  text += k.UserName.empty() ? ", caller unknown: " : ", caller \"" + k.UserName + "\": ";
  if (d.State.Ending.empty()) {
    text += CodeText(code);
  } else {
    text += d.State.Ending;
    if (code != 0) text += "; " + CodeText(code);
  }
  if (d.State.PhoneCheckOff) text += "; phone check off";
  return text + "; exit code " + std::to_string(code);
}

}  // namespace door
