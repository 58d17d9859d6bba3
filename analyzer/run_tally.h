// Counts what an expiry run did while passing every report call on, for the run's one-line
// record in the system log: subscriptions read, expired, users changed, failures.
#pragma once

#include <cstdint>
#include <string>

#include "analyzer/report.h"

namespace qvl::analyzer {

class TallyReport final : public Report {
 public:
  explicit TallyReport(Report& inner) : inner_(inner) {}

  void Title() override { inner_.Title(); }
  void Subscriptions(int64_t count) override;
  void Expired(const LogEntry& e) override;
  void NotFound(const std::string& name) override;
  void CommandFailed(const LogEntry& e, const std::string& why) override;
  void Warning(const std::string& text) override;
  void Failed(const std::string& text) override;
  void Finish() override { inner_.Finish(); }

  // "UserData.Dat: 5 subscriptions read, 3 expired, 2 users changed, 0 failures; exit code 0",
  // the first failure's text in brackets after its count (without the "qvlscan: " its
  // standard error line starts with: the record's ident names the program).
  std::string Summary(int code) const;

 private:
  Report& inner_;
  int64_t read_ = 0;
  int64_t expired_ = 0;
  int64_t changed_ = 0;
  int64_t failures_ = 0;
  std::string firstFailure_;
};

}  // namespace qvl::analyzer
