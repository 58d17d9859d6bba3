// The expiry run: every subscription of UserData.Dat whose length in days is not larger than
// the days since its start is ended on the board: the subscriber's USERS.BBS record gets
// security level 10 (or keeps a lower one) and user flag A8, the log gains an entry and the report
// shows it. UserData.Dat is only read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/expire_command.h"
#include "analyzer/expiry_log.h"
#include "analyzer/report.h"
#include "analyzer/run_state.h"
#include "analyzer/user_index.h"
#include "common/ra_files.h"
#include "host/clock.h"
#include "host/env.h"
#include "host/files.h"

namespace qvl::analyzer {

// Exit code of a complete run in which an --expire-command failed for a subscriber.
constexpr int kExitCommandFailed = 1;

// A user record as it was before the run changed it.
struct UserChange {
  int64_t recordNo = 0;
  UserFileRecord before;
};

// A subscription ended on USERS.BBS whose log entry and report line are still to come:
// `found` false when no user record bears the name (only entry.Name is set then); `changes`
// the user records it changed, to undo when its entry cannot be logged.
struct Ended {
  LogEntry entry;
  bool found = false;
  std::vector<UserChange> changes;
};

// Subscriptions end on USERS.BBS this many at a time under one lock of all its records. Their
// log entries are written before the lock is given back: when the log cannot be opened no
// record of the batch is changed, and when it cannot be written the subscriber whose entry
// failed keeps the new level while the rest of the batch is put back as it was. Their report
// lines follow once the lock is given back, so a report that waits on its reader never holds
// up the board's own writes. A run killed mid-batch leaves at most that batch unlogged.
constexpr size_t kEndedBatch = 256;

// How the run ends subscriptions: on USERS.BBS (no command), or through a command of the
// board's own (--expire-command), which needs neither USERS.BBS nor CONFIG.RA.
struct ScanOptions {
  std::vector<std::string> ExpireCommand;  // the words of CMD; empty: USERS.BBS
  CommandRunner Run = host::RunCommand;
  size_t EndedBatch = kEndedBatch;  // subscriptions ended under one lock (at least 1)
};

// The board side of a run: the user file, found through CONFIG.RA and indexed at the first
// subscription that has run out (a run that ends none needs neither file), or the command
// that ends a subscription; and the log.
struct ScanSession {
  const host::Env& env;
  Report& report;
  std::string dir = ".";  // holds UserData.Dat and QVL1.log
  std::optional<host::RecordFile> users;
  UserIndex index;
  host::RecordLock batchLock;  // all records of `users`, while `ended` is being filled
  std::vector<Ended> ended;
  std::vector<UserChange> changing;  // records changed for the subscriber being ended
  // Under the batch lock no other program changes a user record: they are read a piece at a
  // time, from the one needed on, and the piece is kept until the lock is given back.
  struct Piece {
    int64_t first = 0;
    size_t records = 0;
    std::vector<uint8_t> bytes;
  } piece;
  ExpiryLog log;
  ScanOptions options;
  int commandFailures = 0;  // subscribers the command did not end

  ScanSession(const host::Env& e, Report& r, std::string d = ".")
      : env(e), report(r), dir(std::move(d)), log(dir) {}
};

// Ends the subscription in the run state on USERS.BBS: capitalises the name, lowers the
// security level to 10 (a lower level stays) in the first user record bearing it exactly,
// else in the first bearing it without regard to case, and sets flag A8 in the first bearing
// it without regard to case, each record re-read under the batch lock (taken when `ended` is
// empty) right before it is written, and written only when the change alters it. What it did
// (with the level stored) goes to session.ended as soon as the level is lowered; a
// subscriber no record bears changes nothing. Throws host::FileError.
void EndOnUserFile(RunState& s, ScanSession& session);
// Logs session.ended under the batch lock (undoing what cannot be logged, see kEndedBatch),
// gives the lock back, then reports it in order and empties it. Throws host::FileError.
void ReportEnded(ScanSession& session);

// Ends the subscription in the run state through the command: its exit status 0 counts as
// done (the log entry and the report line follow, with the stored record number), any
// other end is reported on the subscriber's line and on standard error, and the run goes on.
void ExpireByCommand(RunState& s, ScanSession& session);

// The whole run. Returns after a complete run (exit code 0); a failed file operation is
// reported in one line and ends the program with its DOS error number (qvl::ProgramExit);
// a complete run in which the command failed for a subscriber ends with kExitCommandFailed.
void ExpiryRun(const host::Clock& clock, const host::Env& env, Report& report,
               const std::string& dir = ".", const ScanOptions& options = {});

}  // namespace qvl::analyzer
