#include "analyzer/expiry_log.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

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
  if (file_) std::fclose(file_);
}

namespace {

[[noreturn]] void Fail(const std::string& path, bool writing) {
  throw host::FileError(host::DosErrorFromErrno(errno, writing), path);
}

// Position of the first end-of-file mark within the file's last kEofScan bytes, or -1.
long FindEofMark(std::FILE* f, const std::string& path) {
  if (std::fseek(f, 0, SEEK_END) != 0) Fail(path, false);
  const long size = std::ftell(f);
  if (size < 0) Fail(path, false);
  const long from = size > static_cast<long>(kEofScan) ? size - static_cast<long>(kEofScan) : 0;
  char tail[kEofScan];
  if (std::fseek(f, from, SEEK_SET) != 0) Fail(path, false);
  const size_t got = std::fread(tail, 1, static_cast<size_t>(size - from), f);
  if (got != static_cast<size_t>(size - from)) Fail(path, false);
  for (size_t i = 0; i < got; ++i)
    if (tail[i] == kEofMark) return from + static_cast<long>(i);
  return -1;
}

}  // namespace

void ExpiryLog::Open() {
  const std::string name = dir_ == "." ? kLogFileName : dir_ + "/" + kLogFileName;
  const auto resolved = host::ResolveForCreate(name);
  if (!resolved) throw host::FileError(host::kPathNotFound, name);
  path_ = *resolved;
  // The probe: a log that can be read may end in an editor's end-of-file mark, which goes.
  if (std::FILE* probe = std::fopen(path_.c_str(), "rb")) {
    long mark = -1;
    try {
      mark = FindEofMark(probe, path_);
    } catch (...) {
      std::fclose(probe);
      throw;
    }
    std::fclose(probe);
    if (mark >= 0) {
      std::error_code ec;
      std::filesystem::resize_file(path_, static_cast<uintmax_t>(mark), ec);
      if (ec) throw host::FileError(host::DosErrorFromErrno(ec.value(), true), path_);
    }
  }
  // Appending creates a missing log and never truncates one that could not be probed.
  file_ = std::fopen(path_.c_str(), "ab");
  if (!file_) Fail(path_, true);
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

void ExpiryLog::Append(const LogEntry& e) {
  AppendLogEntry(piece_, e);
  if (piece_.size() >= kPieceBytes) Flush();
}

void ExpiryLog::Flush() {
  if (piece_.empty()) return;
  if (!file_) Open();
  const std::string text = std::move(piece_);
  piece_.clear();
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    if (errno == 0) errno = EIO;
    Fail(path_, true);
  }
}

void ExpiryLog::Close() {
  Flush();
  if (!file_) return;
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) Fail(path_, true);
}

}  // namespace qvl::analyzer
