// The built qvlscan on real board trees in temporary folders, with today's real date: what
// it changes in USERS.BBS, the log, the plain report through a pipe, the exit codes and the
// report in a real terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/files.h"
#include "host/system_clock.h"
#include "tests/analyzer/run_program.h"
#include "tests/analyzer/scan_fixture.h"
#include "tests/support/board.h"
#include "tests/support/log_capture.h"
#include "tests/support/tmux_session.h"

namespace {

using scantest::ExpectRecordChanged;
using scantest::RunProgram;

const std::string kScan = QVL_BUILD_DIR "/qvlscan";

host::LocalTime RealToday() { return host::SystemClock().Now(); }

// Today plus `days` as MM/DD/YY, by the standard library's calendar.
std::string DateFromToday(int days) {
  using namespace std::chrono;
  const host::LocalTime t = RealToday();
  const year_month_day d{sys_days{year{t.year} / t.month / t.day} + std::chrono::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%02d", static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()), static_cast<int>(d.year()) % 100);
  return text;
}

std::string Blanked(std::string date) {
  for (char& c : date)
    if (c == '/' || c == '-') c = ' ';
  return date;
}

TEST(QvlscanSampleBoard, EndsRunOutSubscriptionsLogsAndReportsPlainLines) {
  const auto board = qvltest::MakeSampleBoard(RealToday());
  const std::string users = board.SystemDir() + "/USERS.BBS";
  std::string expected = host::ReadWholeFile(users);
  std::ofstream(board.NodeDir() + "/QVL1.log", std::ios::binary)
      << "Earlier entry\r\n\x1a";  // an editor's mark

  qvltest::LogCapture syslog;
  std::vector<std::string> env = board.EnvStrings();
  for (const std::string& v : syslog.EnvStrings()) env.push_back(v);
  const auto r = RunProgram(kScan, {}, board.NodeDir(), env);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // John Smith (run out), Peter O'brien (run out, start stored with '-'), Bob Miller (runs
  // out today): level 10 (Bob's 5 stays: expiry never raises a level) and A8, every other
  // byte as it was.
  for (int n : {1, 3, 5}) ExpectRecordChanged(expected, n, n != 5, true);
  EXPECT_EQ(host::ReadWholeFile(users), expected);

  const auto subs = qvl::sample::SampleSubscriptions(board.Today);
  struct Expect {
    int userRec;
    const char* name;
    const qvl::SubscriptionRecord& sub;
    const char* newLevel;
  } ended[] = {{1, "John Smith", subs[0], "10"},
               {3, "Peter O'brien", subs[2], "10"},
               {5, "Bob Miller", subs[3], "5"}};
  std::string report = scantest::kTitleLine + "\n";
  std::string log = "Earlier entry\r\n";
  for (const Expect& e : ended) {
    const std::string start = Blanked(e.sub.SubscriptionStart);
    const std::string level = std::to_string(e.sub.SignupSecurity);
    report += "Record# " + std::to_string(e.userRec) + " UserName " + e.name + "\n";
    report += "DateOn " + start + " Expired " + e.sub.SubscriptionEnd + " Old Security " + level +
              " New Security " + e.newLevel + "\n";
    log += "Expired Account " + std::to_string(e.userRec) + " UserName " + e.name + "\r\n";
    log += "DateOn " + start + " Expired " + e.sub.SubscriptionEnd + " Security Level " + level +
           " New Security " + e.newLevel + "\r\n\r\n";
  }
  EXPECT_EQ(r.out, report);  // plain lines: no screen codes
  EXPECT_EQ(host::ReadWholeFile(board.NodeDir() + "/QVL1.log"), log);
  EXPECT_EQ(syslog.Texts("qvlscan"),
            std::vector<std::string>{"UserData.Dat: 5 subscriptions read, 3 expired, 3 users "
                                     "changed, 0 failures; exit code 0"});

  // The next run treats them again: two entries each, identical.
  ASSERT_EQ(RunProgram(kScan, {}, board.NodeDir(), board.EnvStrings()).code, 0);
  EXPECT_EQ(host::ReadWholeFile(board.NodeDir() + "/QVL1.log"), log + log.substr(15));
  EXPECT_EQ(host::ReadWholeFile(users), expected);
}

TEST(QvlscanBoundary, LengthEqualToElapsedDaysEndsOneDayLessDoesNot) {
  scantest::MiniBoard b;
  b.Users({scantest::User("Ann Lee", 40), scantest::User("Bo Ray", 40)});
  const std::string start = DateFromToday(-100);
  b.Subscriptions({scantest::Sub("ANN LEE", start, 100), scantest::Sub("BO RAY", start, 101)});
  std::string expected = b.UsersBytes();
  const auto r = RunProgram(kScan, {}, b.node, b.EnvStrings());
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectRecordChanged(expected, 0, true, true);
  EXPECT_EQ(b.UsersBytes(), expected);
  EXPECT_EQ(r.out.find("Bo Ray"), std::string::npos);
}

TEST(QvlscanErrors, MissingFilesExitWithTheDosNumberAndOneLine) {
  {
    scantest::MiniBoard b;  // no UserData.Dat
    b.Users({scantest::User("Ann Lee")});
    const auto r = RunProgram(kScan, {}, b.node, b.EnvStrings());
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "UserData.Dat: file not found (error 2)\n");
    EXPECT_EQ(r.out, scantest::kTitleLine + "\n");
  }
  {
    scantest::MiniBoard b;  // a subscription has run out, USERS.BBS is missing
    b.Subscriptions({scantest::Sub("ANN LEE", "01/01/20", 30)});
    const auto r = RunProgram(kScan, {}, b.node, b.EnvStrings());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("Users.BBS: file not found (error 2)\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_FALSE(host::FileExists(b.LogPath()));
  }
}

TEST(QvlscanOptions, HelpAndVersionDoNothingElse) {
  const auto board = qvltest::MakeSampleBoard(RealToday());
  const std::string users = host::ReadWholeFile(board.SystemDir() + "/USERS.BBS");
  for (const char* opt : {"--help", "--version"}) {
    const auto r = RunProgram(kScan, {opt}, board.NodeDir(), board.EnvStrings());
    EXPECT_EQ(r.code, 0) << opt;
    EXPECT_NE(r.out.find("qvlscan"), std::string::npos) << opt;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_NE(RunProgram(kScan, {"--help"}, board.NodeDir(), {}).out.find("QVL_DRIVE_"),
            std::string::npos);
  EXPECT_EQ(host::ReadWholeFile(board.SystemDir() + "/USERS.BBS"), users);
  EXPECT_FALSE(host::FileExists(board.NodeDir() + "/QVL1.log"));
}

// Killed at any moment, the run leaves every user record whole: as it was, or with level 10
// and flag A8 and nothing else changed.
TEST(QvlscanKill, EveryRecordStaysWhole) {
  scantest::MiniBoard b;
  std::vector<qvl::sample::BoardUser> users;
  std::vector<qvl::SubscriptionRecord> subs;
  for (int i = 0; i < 20000; ++i) {
    users.push_back(scantest::User("Member " + std::to_string(i), 40, 0x11));
    subs.push_back(scantest::Sub("MEMBER " + std::to_string(i), "01/01/20", 30));
  }
  b.Users(users);
  b.Subscriptions(subs);
  const std::string before = b.UsersBytes();
  // Killed once the log has grown by so many bytes, i.e. in the middle of the changes.
  for (int64_t grown : {1, 600000}) {
    const int64_t logBefore = host::FileSize(b.LogPath()).value_or(0);
    const std::vector<std::string> env = b.EnvStrings();
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, b.node.c_str());
    char* argv[] = {const_cast<char*>(kScan.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kScan.c_str(), &fa, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 3000 && host::FileSize(b.LogPath()).value_or(0) < logBefore + grown; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    const std::string after = b.UsersBytes();
    ASSERT_EQ(after.size(), before.size());
    for (size_t n = 0; n < users.size(); ++n) {
      const std::string old = before.substr(n * qvl::kUserRecordSize, qvl::kUserRecordSize);
      std::string ended = old;
      ExpectRecordChanged(ended, 0, true, true);
      const std::string now = after.substr(n * qvl::kUserRecordSize, qvl::kUserRecordSize);
      ASSERT_TRUE(now == old || now == ended) << "record " << n << " after " << grown << " bytes";
    }
  }
}

// The report in a real terminal: the title window and the last report lines stay on the
// terminal after the program has ended.
TEST(QvlscanTerminal, TitleWindowAndLastReportStayAfterExit) {
  if (!qvltest::HaveTmux()) GTEST_SKIP() << "no tmux";
  const auto board = qvltest::MakeSampleBoard(RealToday());
  qvltest::TmuxSession t(
      qvltest::TmuxScript{qvltest::ProgramCommand(kScan, board.NodeDir(), board.EnvStrings()) +
                          "\necho \"[exit $?]\"\nsleep 30\n"});
  ASSERT_TRUE(t.Started());
  t.WaitFor("[exit ");
  const std::string screen = t.Screen();
  const std::vector<std::string> rows = qvltest::SplitLines(screen);
  ASSERT_GE(rows.size(), 8u) << screen;
  EXPECT_NE(screen.find("[exit 0]"), std::string::npos) << screen;
  EXPECT_EQ(rows[0].rfind("\u250c\u2500\u2500", 0), 0u) << rows[0];  // the single-line frame
  const std::string& title = scantest::kTitleLine;
  // Centred: column 40 - 48 div 2 = 16, i.e. 15 cells after the frame's left edge.
  EXPECT_EQ(rows[1].find(title), std::string("\u2502").size() + 14) << rows[1];
  EXPECT_EQ(rows[5].find("Record# 5 UserName Bob Miller"), 5u) << screen;  // the last one
  EXPECT_EQ(rows[6].find("DateOn "), 5u) << screen;
  EXPECT_EQ(rows[5].find("brien"), std::string::npos) << rows[5];  // nothing left over
}

}  // namespace
