// The expiry run: every subscription of UserData.Dat whose length in days is not larger than
// the days since its start is ended on the board: the subscriber's USERS.BBS record gets
// security level 10 (or keeps a lower one) and user flag A8, the log gains an entry and the report
// shows it. UserData.Dat is only read.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "analyzer/expiry_log.h"
#include "analyzer/report.h"
#include "analyzer/run_state.h"
#include "analyzer/user_index.h"
#include "host/clock.h"
#include "host/env.h"
#include "host/files.h"

namespace qvl::analyzer {

// The board side of a run: the user file, found through CONFIG.RA and indexed at the first
// subscription that has run out (a run that ends none needs neither file), and the log.
struct ScanSession {
  const host::Env& env;
  Report& report;
  std::string dir = ".";  // holds UserData.Dat and QVL1.log
  std::optional<host::RecordFile> users;
  UserIndex index;
  ExpiryLog log;

  ScanSession(const host::Env& e, Report& r, std::string d = ".")
      : env(e), report(r), dir(std::move(d)), log(dir) {}
};

// Ends the subscription in the run state: capitalises the name, lowers the security level to
// 10 (a lower level stays) in the first user record bearing it exactly, else in the first
// bearing it without regard to case, and sets flag A8 in the first bearing it without regard
// to case, each record re-read under its lock right before it is written; logs and reports
// it with the level stored. A subscriber no record bears is reported and changes nothing.
// Throws host::FileError.
void ExpireSubscriber(RunState& s, ScanSession& session);

// The whole run. Returns after a complete run (exit code 0); a failed file operation is
// reported in one line and ends the program with its DOS error number (qvl::ProgramExit).
void ExpiryRun(const host::Clock& clock, const host::Env& env, Report& report,
               const std::string& dir = ".");

}  // namespace qvl::analyzer
