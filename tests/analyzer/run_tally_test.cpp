// The run's record for the system log: what was read, expired, changed and what failed,
// counted from the report calls while they still reach the report.
#include "analyzer/run_tally.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "analyzer/expiry_run.h"
#include "common/exit.h"
#include "host/fake/fake_clock.h"
#include "tests/analyzer/scan_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using scantest::MiniBoard;
using scantest::Sub;
using scantest::User;

int RunTallied(MiniBoard& b, qvl::analyzer::TallyReport& tally) {
  qvltest::CwdGuard cwd(b.node);
  host::FakeClock clock(host::LocalTime{2024, 3, 15, 10, 0, 0, 5});
  try {
    qvl::analyzer::ExpiryRun(clock, b.env, tally);
    return 0;
  } catch (const qvl::ProgramExit& e) {
    return e.code;
  }
}

TEST(RunTally, CountsWhatTheRunDid) {
  MiniBoard b;
  b.Users({User("Ann Lee"), User("Bo Ray")});
  b.Subscriptions({Sub("ANN LEE", "01/01/24", 30), Sub("BO RAY", "03/15/24", 30),
                   Sub("NO ONE", "01/01/24", 1), Sub("BO RAY", "01/01/24", 10)});
  scantest::RecordingReport inner;
  qvl::analyzer::TallyReport tally(inner);
  const int code = RunTallied(b, tally);
  EXPECT_EQ(tally.Summary(code),
            "UserData.Dat: 4 subscriptions read, 3 expired, 2 users changed, 0 failures; "
            "exit code 0");
  EXPECT_EQ(inner.lines.size(), 1u + 2 + 1 + 2);  // every call still reached the report
  EXPECT_TRUE(inner.finished);
}

TEST(RunTally, NamesTheFirstFailure) {
  MiniBoard b;
  b.Users({User("Ann Lee")});
  b.Subscriptions({Sub("ANN LEE", "01/01/24", 30)});
  std::fstream(b.UserDataPath(), std::ios::in | std::ios::out | std::ios::binary).put('\xC8');
  std::remove(b.UsersPath().c_str());
  scantest::RecordingReport inner;
  qvl::analyzer::TallyReport tally(inner);
  const std::string damaged = tally.Summary(RunTallied(b, tally));
  ASSERT_EQ(inner.warnings.size(), 1u);
  EXPECT_EQ(damaged, "UserData.Dat: 1 subscription read, 0 expired, 0 users changed, 1 failure (" +
                         inner.warnings[0] + "); exit code 0");

  MiniBoard missing;
  std::remove(missing.UserDataPath().c_str());
  qvl::analyzer::TallyReport second(inner);
  const std::string failed = second.Summary(RunTallied(missing, second));
  ASSERT_EQ(inner.failures.size(), 1u);
  EXPECT_EQ(failed, "UserData.Dat: 0 subscriptions read, 0 expired, 0 users changed, 1 failure (" +
                        inner.failures[0] + "); exit code 2");
}

}  // namespace
