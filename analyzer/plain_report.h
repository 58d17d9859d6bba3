// The report as plain text lines, for a standard output that is not a terminal (cron, a
// pipe): the same texts as on the screen, without any screen codes. Warnings and the failure
// line go to the error stream.
#pragma once

#include <ostream>

#include "analyzer/report.h"

namespace qvl::analyzer {

class PlainReport final : public Report {
 public:
  PlainReport(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  void Title() override;
  void Expired(const LogEntry& e) override;
  void NotFound(const std::string& name) override;
  void CommandFailed(const LogEntry& e, const std::string& why) override;
  void Warning(const std::string& text) override;
  void Failed(const std::string& text) override;
  void Finish() override;

 private:
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace qvl::analyzer
