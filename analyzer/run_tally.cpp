#include "analyzer/run_tally.h"

#include <string_view>

namespace qvl::analyzer {

namespace {

// The record's ident already names the program: a line written for standard error
// ("qvlscan: ...") goes in without its program name.
std::string RecordText(const std::string& line) {
  constexpr std::string_view kOwnName = "qvlscan: ";
  return line.rfind(kOwnName, 0) == 0 ? line.substr(kOwnName.size()) : line;
}

}  // namespace

void TallyReport::Subscriptions(int64_t count) {
  read_ = count;
  inner_.Subscriptions(count);
}

void TallyReport::Expired(const LogEntry& e) {
  ++expired_;
  ++changed_;
  inner_.Expired(e);
}

void TallyReport::NotFound(const std::string& name) {
  ++expired_;
  inner_.NotFound(name);
}

void TallyReport::CommandFailed(const LogEntry& e, const std::string& why) {
  ++expired_;
  if (failures_++ == 0) firstFailure_ = RecordText(CommandFailedError(e, why));
  inner_.CommandFailed(e, why);
}

void TallyReport::Warning(const std::string& text) {
  if (failures_++ == 0) firstFailure_ = RecordText(text);
  inner_.Warning(text);
}

void TallyReport::Failed(const std::string& text) {
  if (failures_++ == 0) firstFailure_ = RecordText(text);
  inner_.Failed(text);
}

namespace {

// "1 failure", "2 failures"
std::string Count(int64_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

}  // namespace

std::string TallyReport::Summary(int code) const {
  std::string text = "UserData.Dat: " + Count(read_, "subscription") + " read, " +
                     std::to_string(expired_) + " expired, " + Count(changed_, "user") +
                     " changed, " + Count(failures_, "failure");
  if (!firstFailure_.empty()) text += " (" + firstFailure_ + ")";
  return text + "; exit code " + std::to_string(code);
}

}  // namespace qvl::analyzer
