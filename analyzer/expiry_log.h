// The expiry log "QVL1.log": a DOS text file that only grows, three lines per user record the
// analyzer set to the expired level. Lines end in CR LF; nothing else is written.
#pragma once

#include <cstdint>
#include <string>

#include "host/files.h"

namespace qvl::analyzer {

constexpr const char* kLogFileName = "QVL1.log";
constexpr char kEofMark = 26;

struct LogEntry {
  int64_t RecordNo = 0;   // USERS.BBS record, from 0
  std::string Name;       // capitalised subscriber name
  std::string StartText;  // separators turned into blanks
  std::string EndText;    // as stored
  uint16_t OldLevel = 0;  // SignupSecurity
  uint16_t NewLevel = 0;
};

// "Expired Account N UserName NAME" CR LF "DateOn S Expired E Security Level O New Security
// L" CR LF, CR LF.
std::string FormatLogEntry(const LogEntry& e);

// The log of one run. It is opened at the first entry: created when it does not exist (an
// existing file is never shortened except by the end-of-file rule); otherwise a run of
// end-of-file marks (character 26) at the very end of the file, as an editor leaves, is cut
// off, and entries follow the end. A 26 anywhere before the last text byte is content (a name
// may hold it) and stays. Each entry reaches the file whole in one write under the append
// lock before Append returns, so the log holds every change already made to USERS.BBS; an
// entry that cannot be written whole (a full disk) is cut off again, so the log always ends
// with a whole entry. Failures throw host::FileError.
class ExpiryLog {
 public:
  explicit ExpiryLog(std::string dir = ".");
  ExpiryLog(const ExpiryLog&) = delete;
  ExpiryLog& operator=(const ExpiryLog&) = delete;

  void Append(const LogEntry& e);
  // Closes the file; the next Append opens it again.
  void Close();
  const std::string& Path() const { return path_; }

 private:
  void Open();

  std::string dir_;
  std::string path_;
  host::AppendFile file_;
};

}  // namespace qvl::analyzer
