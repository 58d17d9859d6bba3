// A small board for the analyzer's tests: a system directory with CONFIG.RA and USERS.BBS,
// and a node directory with UserData.Dat, dated 15 March 2024 unless told otherwise.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analyzer/report.h"
#include "common/ra_files.h"
#include "common/subscription_file.h"
#include "host/env.h"
#include "host/fake/map_env.h"
#include "sample/sample_board.h"
#include "tests/support/temp_dir.h"

namespace scantest {

struct MiniBoard {
  qvltest::TempDir dir;
  std::string sys = dir.Path() + "/sys";
  std::string node = dir.Path() + "/node";
  host::MapEnv env;

  MiniBoard();
  std::string UsersPath() const { return sys + "/USERS.BBS"; }
  std::string UserDataPath() const { return node + "/UserData.Dat"; }
  std::string LogPath() const { return node + "/QVL1.log"; }
  void Users(const std::vector<qvl::sample::BoardUser>& users) const;
  void Subscriptions(const std::vector<qvl::SubscriptionRecord>& recs) const;
  // The raw bytes of USERS.BBS.
  std::string UsersBytes() const;
  std::vector<std::string> EnvStrings() const;  // NAME=value, for the real binary
};

qvl::sample::BoardUser User(const std::string& name, uint16_t level = 30, uint8_t flagsA = 0x01);
// A subscription of `days` days from `start` (MM/DD/YY).
qvl::SubscriptionRecord Sub(const std::string& name, const std::string& start, int16_t days,
                            uint16_t signupLevel = 30);

// The bytes USERS.BBS must hold after record n got level 10 (level) and/or flag A8 (flag).
void ExpectRecordChanged(std::string& expected, int64_t n, bool level, bool flag);

// The analyzer's title line, as both reports show it.
inline const std::string kTitleLine = "Quorval Service Version 1.0 - DataBase Analyzer ";

// Collects what the run reports; `onExpired` runs after each reported expiry.
struct RecordingReport final : qvl::analyzer::Report {
  std::vector<std::string> lines;
  std::vector<std::string> warnings;
  std::vector<std::string> failures;
  std::function<void()> onExpired;
  bool finished = false;
  void Title() override { lines.push_back(qvl::analyzer::kTitle); }
  void Expired(const qvl::analyzer::LogEntry& e) override {
    lines.push_back(qvl::analyzer::RecordLine(e));
    lines.push_back(qvl::analyzer::DatesLine(e));
    if (onExpired) onExpired();
  }
  void NotFound(const std::string& name) override {
    lines.push_back(qvl::analyzer::NotFoundLine(name));
  }
  void CommandFailed(const qvl::analyzer::LogEntry& e, const std::string& why) override {
    lines.push_back(qvl::analyzer::RecordLine(e));
    lines.push_back(qvl::analyzer::CommandFailedLine(why));
    warnings.push_back(qvl::analyzer::CommandFailedError(e, why));
  }
  void Warning(const std::string& t) override { warnings.push_back(t); }
  void Failed(const std::string& t) override { failures.push_back(t); }
  void Finish() override { finished = true; }
};

}  // namespace scantest
