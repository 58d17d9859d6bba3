// The report as plain text lines, for a standard output that is not a terminal (cron, a
// pipe): the same texts as on the screen, without any screen codes. Warnings and the failure
// line go to the error stream. Every line is written through VisibleText, so a stored name
// can never act on the terminal or the program that reads the report (`utf8`: the reader's
// locale speaks UTF-8). Once the output stream fails (a reader that stopped reading, a full
// disk) the report stops being written and Whole() says so; the run is not stopped by it.
#pragma once

#include <ostream>

#include "analyzer/report.h"

namespace qvl::analyzer {

class PlainReport final : public Report {
 public:
  PlainReport(std::ostream& out, std::ostream& err, bool utf8 = true)
      : out_(out), err_(err), utf8_(utf8) {}
  void Title() override;
  void Expired(const LogEntry& e) override;
  void NotFound(const std::string& name) override;
  void CommandFailed(const LogEntry& e, const std::string& why) override;
  void Warning(const std::string& text) override;
  void Failed(const std::string& text) override;
  void Finish() override;
  bool Whole() const override { return whole_; }

 private:
  // Writes the lines to the output while it still takes them.
  void Out(const std::string& first, const std::string* second = nullptr);

  std::ostream& out_;
  std::ostream& err_;
  bool utf8_;
  bool whole_ = true;
};

}  // namespace qvl::analyzer
