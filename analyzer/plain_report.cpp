#include "analyzer/plain_report.h"

#include "common/strings.h"

namespace qvl::analyzer {

void PlainReport::Out(const std::string& first, const std::string* second) {
  if (!whole_) return;
  out_ << VisibleText(first, utf8_) << '\n';
  if (second) out_ << VisibleText(*second, utf8_) << '\n';
  if (!out_) whole_ = false;
}

void PlainReport::Title() { Out(kTitle); }

void PlainReport::Expired(const LogEntry& e) {
  const std::string dates = DatesLine(e);
  Out(RecordLine(e), &dates);
}

void PlainReport::NotFound(const std::string& name) { Out(NotFoundLine(name)); }

void PlainReport::CommandFailed(const LogEntry& e, const std::string& why) {
  const std::string failed = CommandFailedLine(why);
  Out(RecordLine(e), &failed);
  Warning(CommandFailedError(e, why));
}

void PlainReport::Warning(const std::string& text) {
  if (whole_ && !out_.flush()) whole_ = false;
  err_ << VisibleText(text, utf8_) << '\n';
  err_.flush();
}

void PlainReport::Failed(const std::string& text) { Warning(text); }

void PlainReport::Finish() {
  if (whole_ && !out_.flush()) whole_ = false;
}

}  // namespace qvl::analyzer
