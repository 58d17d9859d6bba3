// What the expiry run shows the sysop: the title, two lines for each user record it set to
// the expired level, a line for an expired subscriber no user record bears, warnings and the
// line of a failed file operation. On a terminal the report is drawn through the window unit
// (screen_report.h); otherwise it comes as plain text lines (plain_report.h).
#pragma once

#include <cstdint>
#include <string>

#include "analyzer/expiry_log.h"

namespace qvl::analyzer {

constexpr const char* kTitle = "Quorval Service Version 1.0 - DataBase Analyzer ";

// "Record# N UserName NAME"
std::string RecordLine(const LogEntry& e);
// "DateOn S Expired E Old Security O New Security L"
std::string DatesLine(const LogEntry& e);
// "UserName NAME not found in USERS.BBS, nothing changed"
std::string NotFoundLine(const std::string& name);
// "Expire command failed: WHY", the second line for a subscriber the command did not end.
std::string CommandFailedLine(const std::string& why);
// "qvlscan: --expire-command failed for NAME (record N): WHY", for standard error.
std::string CommandFailedError(const LogEntry& e, const std::string& why);

class Report {
 public:
  virtual ~Report() = default;
  virtual void Title() = 0;
  // The number of records UserData.Dat held when the run opened it.
  virtual void Subscriptions(int64_t /*count*/) {}
  virtual void Expired(const LogEntry& e) = 0;
  virtual void NotFound(const std::string& name) = 0;
  // A subscriber the --expire-command did not end: RecordLine, then CommandFailedLine; and
  // CommandFailedError on standard error.
  virtual void CommandFailed(const LogEntry& e, const std::string& why) = 0;
  // A line for standard error (a damaged record that was skipped).
  virtual void Warning(const std::string& text) = 0;
  // The one line of the failed file operation that ends the run.
  virtual void Failed(const std::string& text) = 0;
  // The run is over (complete or not).
  virtual void Finish() = 0;
  // False when part of the report could not be written (its reader went away, its file's
  // disk is full); the run itself goes on regardless.
  virtual bool Whole() const { return true; }
};

}  // namespace qvl::analyzer
