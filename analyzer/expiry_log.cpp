#include "analyzer/expiry_log.h"

#include <algorithm>

#include "common/dates.h"
#include "host/errors.h"
#include "host/paths.h"

namespace qvl::analyzer {

void AppendLogEntry(std::string& out, const LogEntry& e) {
  out += "Expired Account ";
  AppendNumber(out, e.RecordNo);
  out += " UserName ";
  out += e.Name;
  out += "\r\nDateOn ";
  out += e.StartText;
  out += " Expired ";
  out += e.EndText;
  out += " Security Level ";
  AppendNumber(out, e.OldLevel);
  out += " New Security ";
  AppendNumber(out, e.NewLevel);
  out += "\r\n\r\n";
}

std::string FormatLogEntry(const LogEntry& e) {
  std::string s;
  AppendLogEntry(s, e);
  return s;
}

ExpiryLog::ExpiryLog(std::string dir) : dir_(std::move(dir)) {}

ExpiryLog::~ExpiryLog() {
  try {
    Flush();  // a log dropped without Close still gets its entries, where it can
  } catch (const host::FileError&) {
  }
}

namespace {

// Where the trailing run of end-of-file marks begins (the size when the file ends in text).
int64_t TextEnd(const host::AppendFile& f) {
  constexpr size_t kStep = 128;
  int64_t end = f.Size();
  while (end > 0) {
    const int64_t from = end > static_cast<int64_t>(kStep) ? end - static_cast<int64_t>(kStep) : 0;
    const auto tail = f.ReadAt(from, static_cast<size_t>(end - from));
    if (!tail || tail->size() != static_cast<size_t>(end - from)) return end;  // cannot tell
    const size_t text = tail->find_last_not_of(kEofMark);
    if (text != std::string::npos) return from + static_cast<int64_t>(text) + 1;
    end = from;
  }
  return 0;
}

// Where an entry this log began but could not finish begins (its write failed and so did the
// cut that should have taken it off again), else `end`: the text after the last empty line,
// when it begins as an entry does and stops in the middle of a line.
int64_t TornEntryStart(const host::AppendFile& f, int64_t end) {
  constexpr size_t kLongestEntry = 512;
  const int64_t from = end > static_cast<int64_t>(kLongestEntry) ? end - kLongestEntry : 0;
  const auto tail = f.ReadAt(from, static_cast<size_t>(end - from));
  if (!tail || tail->size() != static_cast<size_t>(end - from)) return end;
  const size_t blank = tail->rfind("\r\n\r\n");
  if (blank == std::string::npos && from > 0) return end;
  const size_t start = blank == std::string::npos ? 0 : blank + 4;
  const std::string_view rest = std::string_view(*tail).substr(start);
  constexpr std::string_view kHead = "Expired Account ";
  const bool ours =
      rest.substr(0, kHead.size()) == kHead.substr(0, std::min(rest.size(), kHead.size()));
  // A text that ends its line is left alone: a line of one's own, whatever it looks like.
  return rest.empty() || !ours || rest.back() == '\n' ? end : from + static_cast<int64_t>(start);
}

}  // namespace

void ExpiryLog::Open() {
  if (file_.IsOpen()) return;
  const std::string name = dir_ == "." ? kLogFileName : dir_ + "/" + kLogFileName;
  const auto resolved = host::ResolveForCreate(name);
  if (!resolved) throw host::FileError(host::kPathNotFound, name);
  path_ = *resolved;
  // Appending creates a missing log and never truncates one that could not be read.
  file_ = host::AppendFile::Open(path_);
  const int64_t size = file_.Size();
  const int64_t text = TornEntryStart(file_, TextEnd(file_));
  if (text < size) file_.Truncate(text);
}

void ExpiryLog::Append(const LogEntry& e) {
  AppendLogEntry(piece_, e);
  ends_.push_back(piece_.size());
  if (piece_.size() >= kPieceBytes) Flush();
}

void ExpiryLog::Flush() {
  if (piece_.empty()) return;
  if (!file_.IsOpen()) Open();
  const std::string text = std::move(piece_);
  const std::vector<size_t> ends = std::move(ends_);
  piece_.clear();
  ends_.clear();
  try {
    file_.Append(text, ends);
  } catch (const host::FileError&) {
    written_ += static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), file_.Kept()) -
                                    ends.begin());
    throw;
  }
  written_ += ends.size();
}

void ExpiryLog::Close() {
  Flush();
  if (file_.IsOpen() && written_ > 0) file_.Sync();  // the entries are on disk before exit 0
  file_.Close();
}

}  // namespace qvl::analyzer
