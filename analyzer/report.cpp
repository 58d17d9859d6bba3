#include "analyzer/report.h"

#include "common/dates.h"

namespace qvl::analyzer {

std::string RecordLine(const LogEntry& e) {
  return "Record# " + std::to_string(e.RecordNo) + " UserName " + e.Name;
}

std::string DatesLine(const LogEntry& e) {
  return "DateOn " + e.StartText + " Expired " + e.EndText + " Old Security " +
         IntToStr(e.OldLevel) + " New Security " + IntToStr(e.NewLevel);
}

std::string NotFoundLine(const std::string& name) {
  return "UserName " + name + " not found in USERS.BBS, nothing changed";
}

std::string CommandFailedLine(const std::string& why) { return "Expire command failed: " + why; }

std::string CommandFailedError(const LogEntry& e, const std::string& why) {
  return "qvlscan: --expire-command failed for " + e.Name + " (record " +
         std::to_string(e.RecordNo) + "): " + why;
}

}  // namespace qvl::analyzer
