// The run in-process on small boards: which user records change and how, what is logged and
// reported, changes by other programs during the run, and bad input.
#include "analyzer/expiry_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/exit.h"
#include "host/fake/fake_clock.h"
#include "host/files.h"
#include "tests/analyzer/scan_fixture.h"
#include "tests/support/board.h"
#include "tests/support/file_size_limit.h"

namespace {

using scantest::ExpectRecordChanged;
using scantest::MiniBoard;
using scantest::RecordingReport;
using scantest::Sub;
using scantest::User;

const host::LocalTime kToday{2024, 3, 15, 10, 0, 0, 5};

// Runs the expiry in the node directory; the exit code.
int RunScan(MiniBoard& b, RecordingReport& report, const qvl::analyzer::ScanOptions& options = {}) {
  qvltest::CwdGuard cwd(b.node);
  host::FakeClock clock(kToday);
  try {
    qvl::analyzer::ExpiryRun(clock, b.env, report, ".", options);
    return 0;
  } catch (const qvl::ProgramExit& e) {
    return e.code;
  }
}

TEST(ExpiryRun, LevelOnExactNameFlagOnFirstCaseInsensitiveMatch) {
  MiniBoard b;
  b.Users({User("John smith"), User("John Smith", 50), User("Mary Jones", 5, 0x80),
           User("Ann O'brien")});
  b.Subscriptions({Sub("JOHN SMITH", "01/01/24", 30, 40), Sub("mary jones", "03-15-23", 366, 255),
                   Sub("NOBODY HERE", "01/01/24", 1), Sub("ANN O'BRIEN", "03/15/24", 1),
                   Sub("DELETED", "01/01/20", 0)});
  std::string expected = b.UsersBytes();
  RecordingReport report;
  ASSERT_EQ(RunScan(b, report), 0);

  ExpectRecordChanged(expected, 1, true, false);  // exact name: level 10
  ExpectRecordChanged(expected, 0, false, true);  // first upper-case match: A8
  ExpectRecordChanged(expected, 2, false, true);  // level 5 stays 5; A8 already set stays
  EXPECT_EQ(b.UsersBytes(), expected);            // record 3 (not yet run out) untouched

  EXPECT_EQ(report.lines, (std::vector<std::string>{
                              scantest::kTitleLine,
                              "Record# 1 UserName John Smith",
                              "DateOn 01 01 24 Expired 12/31/99 Old Security 40 New Security 10",
                              "Record# 2 UserName Mary Jones",
                              "DateOn 03 15 23 Expired 12/31/99 Old Security 255 New Security 5",
                              "UserName Nobody Here not found in USERS.BBS, nothing changed",
                              "UserName Deleted not found in USERS.BBS, nothing changed",
                          }));
  EXPECT_TRUE(report.finished);
  std::ifstream log(b.LogPath(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "Expired Account 1 UserName John Smith\r\n"
            "DateOn 01 01 24 Expired 12/31/99 Security Level 40 New Security 10\r\n\r\n"
            "Expired Account 2 UserName Mary Jones\r\n"
            "DateOn 03 15 23 Expired 12/31/99 Security Level 255 New Security 5\r\n\r\n");
}

// A board that stores names in mixed case: a subscriber whose capitalised name ("John
// Mcdonald") no record bears exactly is found without regard to case, and that record gets
// both the level and flag A8; an exact match still wins over an earlier other-case one.
// Expiry lowers a level to 10 and never raises one.
TEST(ExpiryRun, NameFoundWithoutRegardToCaseAndLevelNeverRaised) {
  MiniBoard b;
  b.Users({User("Ann Lee", 30), User("John McDONALD", 50), User("John McDonald", 40),
           User("Eve Adams", 5), User("Joe Roe", 10), User("Kim Poe", 11)});
  b.Subscriptions({Sub("JOHN MCDONALD", "01/01/24", 30, 40), Sub("EVE ADAMS", "01/01/24", 30, 7),
                   Sub("joe roe", "01/01/24", 30, 9), Sub("Kim Poe", "01/01/24", 30, 12)});
  std::string expected = b.UsersBytes();
  RecordingReport report;
  ASSERT_EQ(RunScan(b, report), 0);
  ExpectRecordChanged(expected, 1, true, true);   // the first any-case match: level and A8
  ExpectRecordChanged(expected, 3, false, true);  // 5 stays 5
  ExpectRecordChanged(expected, 4, false, true);  // 10 stays 10
  ExpectRecordChanged(expected, 5, true, true);   // 11 becomes 10
  EXPECT_EQ(b.UsersBytes(), expected);            // "John McDonald" (record 2) untouched
  EXPECT_EQ(report.lines, (std::vector<std::string>{
                              qvl::analyzer::kTitle,
                              "Record# 1 UserName John Mcdonald",
                              "DateOn 01 01 24 Expired 12/31/99 Old Security 40 New Security 10",
                              "Record# 3 UserName Eve Adams",
                              "DateOn 01 01 24 Expired 12/31/99 Old Security 7 New Security 5",
                              "Record# 4 UserName Joe Roe",
                              "DateOn 01 01 24 Expired 12/31/99 Old Security 9 New Security 10",
                              "Record# 5 UserName Kim Poe",
                              "DateOn 01 01 24 Expired 12/31/99 Old Security 12 New Security 10",
                          }));
}

TEST(ExpiryRun, SubscriberNamedAllMarksOneUserNotTheBoard) {
  MiniBoard b;
  b.Users({User("Ann Lee"), User("All"), User("all")});
  b.Subscriptions({Sub("ALL", "01/01/24", 30)});
  std::string expected = b.UsersBytes();
  RecordingReport report;
  ASSERT_EQ(RunScan(b, report), 0);
  ExpectRecordChanged(expected, 1, true, true);
  EXPECT_EQ(b.UsersBytes(), expected);
}

TEST(ExpiryRun, ChangesByOtherProgramsDuringTheRunSurvive) {
  MiniBoard b;
  b.Users({User("Ann Lee"), User("Bo Ray"), User("Cy Dunn")});
  b.Subscriptions({Sub("ANN LEE", "01/01/24", 30), Sub("BO RAY", "01/01/24", 30),
                   Sub("CY DUNN", "01/01/24", 30), Sub("DI NEW", "01/01/24", 30)});
  RecordingReport report;
  int expiries = 0;
  // After the first expiry, the board changes Bo Ray's phone, swaps Cy Dunn onto record 0's
  // place (Ann Lee moves to record 2), and appends a new user.
  report.onExpired = [&] {
    if (++expiries != 1) return;
    auto users = qvltest::ReadUsersBbs(b.UsersPath());
    users[1].SetPhone1("999-999-9999");
    std::swap(users[0], users[2]);
    std::vector<qvl::sample::BoardUser> plain;
    for (const auto& u : users) {
      qvl::sample::BoardUser p = User(u.Name(), u.SecurityLevel(), u.UserFlags()[0]);
      p.Phone1 = u.Phone1();
      plain.push_back(p);
    }
    plain.push_back(User("Di New"));
    // Written in place, as the board does, not replaced.
    const auto bytes = qvl::sample::MakeUsersBbs(plain);
    std::fstream f(b.UsersPath(), std::ios::in | std::ios::out | std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  };
  qvl::analyzer::ScanOptions oneAtATime;  // each report line before the next change
  oneAtATime.EndedBatch = 1;
  ASSERT_EQ(RunScan(b, report, oneAtATime), 0);
  const auto users = qvltest::ReadUsersBbs(b.UsersPath());
  ASSERT_EQ(users.size(), 4u);
  EXPECT_EQ(users[1].Phone1(), "999-999-9999");
  for (const auto& u : users) {
    EXPECT_EQ(u.SecurityLevel(), 10) << u.Name();
    EXPECT_TRUE(u.Flag(8)) << u.Name();
  }
  EXPECT_EQ(report.lines[5], "Record# 0 UserName Cy Dunn");  // found at its new place
  EXPECT_EQ(report.lines[7], "Record# 3 UserName Di New");
}

TEST(ExpiryRun, DamagedRecordIsSkippedWithAWarning) {
  MiniBoard b;
  b.Users({User("Ann Lee"), User("Bo Ray")});
  b.Subscriptions({Sub("ANN LEE", "01/01/24", 30), Sub("BO RAY", "01/01/24", 30)});
  {
    std::fstream f(b.UserDataPath(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f.put(static_cast<char>(200));  // Ann Lee's name length byte
    f.seekp(60 + 40);
    f.put(static_cast<char>(9));  // Bo Ray's start date claims 9 characters
  }
  std::ofstream(b.UserDataPath(), std::ios::app | std::ios::binary) << "partial";
  const std::string before = b.UsersBytes();
  RecordingReport report;
  ASSERT_EQ(RunScan(b, report), 0);
  EXPECT_EQ(b.UsersBytes(), before);
  ASSERT_EQ(report.warnings.size(), 2u);
  EXPECT_NE(report.warnings[0].find("record 0 is damaged"), std::string::npos);
  EXPECT_NE(report.warnings[1].find("record 1 is damaged"), std::string::npos);
}

// Bad board files stop the run with the DOS error number before anything is changed.
TEST(ExpiryRun, BadBoardFilesStopBeforeAnyChange) {
  struct Case {
    const char* what;
    std::function<void(MiniBoard&)> spoil;
    int code;
    const char* names;  // the failure line names this file
  } cases[] = {
      {"empty USERS.BBS", [](MiniBoard& b) { b.Users({}); }, 100, "USERS.BBS"},
      {"USERS.BBS shorter than a record",
       [](MiniBoard& b) { std::ofstream(b.UsersPath(), std::ios::binary) << "x"; }, 100,
       "USERS.BBS"},
      {"no USERS.BBS", [](MiniBoard& b) { std::remove(b.UsersPath().c_str()); }, 2, "Users.BBS"},
      {"CONFIG.RA cut inside UserFileDir1",
       [](MiniBoard& b) {
         std::string cfg = b.dir.Read("sys/CONFIG.RA");
         b.dir.Write("sys/CONFIG.RA", cfg.substr(0, 1000));
       },
       100, "CONFIG.RA"},
      {"CONFIG.RA without UserFileDir1",
       [](MiniBoard& b) { b.dir.Write("sys/CONFIG.RA", std::string(900, '\0')); }, 100,
       "CONFIG.RA"},
      {"no UserData.Dat", [](MiniBoard& b) { std::remove(b.UserDataPath().c_str()); }, 2,
       "UserData.Dat"},
  };
  for (const Case& c : cases) {
    MiniBoard b;
    b.Users({User("Ann Lee")});
    b.Subscriptions({Sub("ANN LEE", "01/01/24", 30)});
    c.spoil(b);
    const auto before =
        b.dir.Read("sys/CONFIG.RA") + "|" + (host::FileExists(b.UsersPath()) ? b.UsersBytes() : "");
    RecordingReport report;
    EXPECT_EQ(RunScan(b, report), c.code) << c.what;
    ASSERT_EQ(report.failures.size(), 1u) << c.what;
    EXPECT_NE(report.failures[0].find(c.names), std::string::npos) << report.failures[0];
    EXPECT_EQ(before, b.dir.Read("sys/CONFIG.RA") + "|" +
                          (host::FileExists(b.UsersPath()) ? b.UsersBytes() : ""))
        << c.what;
    EXPECT_FALSE(host::FileExists(b.LogPath())) << c.what;
    EXPECT_EQ(report.lines.front(), scantest::kTitleLine) << c.what;  // the title came first
  }
}

TEST(ExpiryRun, NothingRunOutNeedsNoBoardFiles) {
  MiniBoard b;
  b.Subscriptions({Sub("ANN LEE", "03/15/24", 1)});
  std::remove((b.sys + "/CONFIG.RA").c_str());
  RecordingReport report;
  EXPECT_EQ(RunScan(b, report), 0);
  EXPECT_EQ(report.lines, std::vector<std::string>{scantest::kTitleLine});
  EXPECT_FALSE(host::FileExists(b.LogPath()));
}

}  // namespace

namespace {

// Many subscriptions of one user end in one run: each is logged and reported, and the
// user's record ends changed once. A record that already holds the change is left as it is:
// the file is not written at all.
TEST(ExpiryRun, ManySubscriptionsOfOneUserAndRecordsAlreadyChanged) {
  MiniBoard b;
  b.Users({User("John Smith", 50), User("Ann Lee", 10, 0x80)});
  b.Subscriptions({Sub("JOHN SMITH", "01/01/24", 30, 40), Sub("ANN LEE", "01/01/24", 30, 10),
                   Sub("john smith", "02/01/24", 30, 41), Sub("JOHN SMITH", "01/01/23", 30, 42)});
  std::string expected = b.UsersBytes();
  RecordingReport report;
  ASSERT_EQ(RunScan(b, report), 0);
  ExpectRecordChanged(expected, 0, true, true);
  EXPECT_EQ(b.UsersBytes(), expected);  // record 1 held level 10 and A8 already
  EXPECT_EQ(report.lines.size(), 1u + 2 * 4);
  EXPECT_EQ(report.lines.back(),
            "DateOn 01 01 23 Expired 12/31/99 Old Security 42 New Security 10");
  std::ifstream log(b.LogPath(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  size_t entries = 0;
  for (size_t at = text.find("Expired Account "); at != std::string::npos;
       at = text.find("Expired Account ", at + 1))
    ++entries;
  EXPECT_EQ(entries, 4u);

  // A second run finds every record changed already: USERS.BBS is not written.
  const auto before = std::filesystem::last_write_time(b.UsersPath()) - std::chrono::hours(1);
  std::filesystem::last_write_time(b.UsersPath(), before);
  RecordingReport again;
  ASSERT_EQ(RunScan(b, again), 0);
  EXPECT_EQ(std::filesystem::last_write_time(b.UsersPath()), before);
  EXPECT_EQ(again.lines, report.lines);
}

// A run that a failed write ends still logs the changes it made before: the log's last piece
// is written on the way out. USERS.BBS reaches past a file size limit, so the write of its
// third record fails (101) after the first record was changed.
TEST(ExpiryRun, AFailedWriteStillLogsTheChangesMadeBefore) {
  MiniBoard b;
  b.Users({User("Ann Lee"), User("Bo Ray"), User("Cy Dee")});
  b.Subscriptions({Sub("ANN LEE", "01/01/24", 30), Sub("CY DEE", "01/01/24", 30)});
  // Records 0 and 1 lie below the limit, record 2 does not.
  ASSERT_EQ(qvltest::WithFileSizeLimit(300,
                                       [&] {
                                         RecordingReport report;
                                         return RunScan(b, report);
                                       }),
            host::kWriteError);
  std::ifstream log(b.LogPath(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "Expired Account 0 UserName Ann Lee\r\n"
            "DateOn 01 01 24 Expired 12/31/99 Security Level 30 New Security 10\r\n\r\n");
}

// The records change under one lock of USERS.BBS, given back before the report is written:
// a report whose reader stops never holds up another program's lock (tried from a second
// process while the report line is being written).
TEST(ExpiryRun, TheUserFileIsUnlockedWhileTheReportIsWritten) {
  MiniBoard b;
  b.Users({User("Ann Lee"), User("Bo Ray")});
  b.Subscriptions({Sub("ANN LEE", "01/01/24", 30), Sub("BO RAY", "01/01/24", 30)});
  RecordingReport report;
  std::vector<int> tries;
  report.onExpired = [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(b.UsersPath().c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 2 * qvl::kUserRecordSize;
      _exit(fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    tries.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  };
  ASSERT_EQ(RunScan(b, report), 0);
  EXPECT_EQ(tries, (std::vector<int>{0, 0}));
}

}  // namespace
