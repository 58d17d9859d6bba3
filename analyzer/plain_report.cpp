#include "analyzer/plain_report.h"

namespace qvl::analyzer {

void PlainReport::Title() { out_ << kTitle << '\n'; }

void PlainReport::Expired(const LogEntry& e) {
  out_ << RecordLine(e) << '\n' << DatesLine(e) << '\n';
}

void PlainReport::NotFound(const std::string& name) { out_ << NotFoundLine(name) << '\n'; }

void PlainReport::CommandFailed(const LogEntry& e, const std::string& why) {
  out_ << RecordLine(e) << '\n' << CommandFailedLine(why) << '\n';
  Warning(CommandFailedError(e, why));
}

void PlainReport::Warning(const std::string& text) {
  out_.flush();
  err_ << text << '\n';
  err_.flush();
}

void PlainReport::Failed(const std::string& text) { Warning(text); }

void PlainReport::Finish() { out_.flush(); }

}  // namespace qvl::analyzer
