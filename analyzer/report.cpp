#include "analyzer/report.h"

#include "common/dates.h"

namespace qvl::analyzer {

std::string RecordLine(const LogEntry& e) {
  std::string s = "Record# ";
  AppendNumber(s, e.RecordNo);
  s += " UserName ";
  s += e.Name;
  return s;
}

std::string DatesLine(const LogEntry& e) {
  std::string s = "DateOn ";
  s += e.StartText;
  s += " Expired ";
  s += e.EndText;
  s += " Old Security ";
  AppendNumber(s, e.OldLevel);
  s += " New Security ";
  AppendNumber(s, e.NewLevel);
  return s;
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
