// The report on the local screen: the title window over the top four rows and, for each
// subscriber treated, two green lines on rows 6 and 7 written through the console stream
// (so the screen shows the last one). The grid is presented at most every kPresentMs and
// at the end, so a long run does not redraw the terminal for every subscriber. Warnings and
// the failure line are kept for standard error, written once the terminal is handed back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analyzer/report.h"
#include "common/ansi_console.h"
#include "common/window_unit.h"
#include "host/clock.h"

namespace qvl::analyzer {

class ScreenReport final : public Report {
 public:
  static constexpr int64_t kPresentMs = 100;

  ScreenReport(WindowUnit& unit, AnsiConsole& console, const host::Clock& clock)
      : w_(unit), con_(console), clock_(clock) {}
  void Title() override;
  void Expired(const LogEntry& e) override;
  void NotFound(const std::string& name) override;
  void CommandFailed(const LogEntry& e, const std::string& why) override;
  void Warning(const std::string& text) override { errorLines_.push_back(text); }
  void Failed(const std::string& text) override { errorLines_.push_back(text); }
  void Finish() override;

  // Lines for standard error, in order.
  const std::vector<std::string>& ErrorLines() const { return errorLines_; }

 private:
  void ReportLines(const std::string& first, const std::string& second);
  void PresentSometimes();

  WindowUnit& w_;
  AnsiConsole& con_;
  const host::Clock& clock_;
  int64_t lastPresent_ = 0;
  std::vector<std::string> errorLines_;
};

}  // namespace qvl::analyzer
