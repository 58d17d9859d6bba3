// The expiry log "QVL1.log": a DOS text file that only grows, three lines per user record the
// analyzer set to the expired level. Lines end in CR LF; nothing else is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// The same, appended to out.
void AppendLogEntry(std::string& out, const LogEntry& e);

// The log of one run. It is opened at the first write: created when it does not exist (an
// existing file is never shortened except by the two rules that follow); otherwise a run of
// end-of-file marks (character 26) at the very end of the file, as an editor leaves, is cut
// off, and so is the start of an entry that a failed write left when the cut that should
// have taken it off failed too (the text after the last empty line, when it begins as an
// entry does and stops in the middle of a line); entries follow the end. A 26 anywhere before the
// last text byte is content (a name may hold it) and stays. Entries are collected and written in
// pieces of whole entries under the append lock: one write once kPieceBytes are waiting, and one at
// Close, which the run calls on every ending, a failed file operation included (the run also
// flushes each batch of changes to USERS.BBS before it gives that batch's lock back). A piece that
// cannot be written whole (a full disk) is cut back to its last whole entry, so the log always ends
// with a whole entry; Written() counts the entries that reached the file. Close flushes the
// file to disk. Failures throw host::FileError.
class ExpiryLog {
 public:
  static constexpr size_t kPieceBytes = size_t{64} * 1024;

  explicit ExpiryLog(std::string dir = ".");
  ~ExpiryLog();
  ExpiryLog(const ExpiryLog&) = delete;
  ExpiryLog& operator=(const ExpiryLog&) = delete;

  // Opens the file now (it is otherwise opened at the first write).
  void Open();
  void Append(const LogEntry& e);
  // Writes the entries collected so far.
  void Flush();
  // Entries written to the file so far, a piece cut back counting those it kept.
  size_t Written() const { return written_; }
  // Flushes and closes the file; the next Append opens it again.
  void Close();
  const std::string& Path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
  host::AppendFile file_;
  std::string piece_;         // entries not yet written
  std::vector<size_t> ends_;  // where each of them ends in piece_
  size_t written_ = 0;
};

}  // namespace qvl::analyzer
