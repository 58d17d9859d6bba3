// The built qvlscan on board trees as a sysop or a hostile caller meets it: stored names
// that hold terminal controls, a report pipe closed early, a full disk under the log, an
// editor's end-of-file mark after a name holding character 26, mixed-case names and levels
// below the expired one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analyzer/expiry_log.h"
#include "common/dates.h"
#include "common/ra_files.h"
#include "host/files.h"
#include "host/system_clock.h"
#include "tests/analyzer/run_program.h"
#include "tests/analyzer/scan_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/tmux_session.h"

namespace {

using scantest::ExpectRecordChanged;
using scantest::MiniBoard;
using scantest::RunProgram;
using scantest::Sub;
using scantest::User;

const std::string kScan = QVL_BUILD_DIR "/qvlscan";

std::string LongAgo() {
  return qvl::AddDaysToDate(qvl::DaysToDate(qvl::TodayDays(host::SystemClock()), 1), 1, -400);
}

// True when every byte is printable ASCII or a line end.
bool PlainAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); });
}

// A name as a board stored it at registration, with a title-setting sequence, a bell and an
// 8-bit CSI; the subscription has run out.
TEST(QvlscanStoredText, NamesReachThePipeAsVisibleHarmlessText) {
  MiniBoard b;
  const std::string evil =
      "Eve\x1b]0;owned\x07 \x9b"
      "2J";
  b.Users({User(evil, 40)});
  b.Subscriptions({Sub("EVE\x1b]0;OWNED\x07 \x9b"
                       "2J",
                       LongAgo(), 30),
                   Sub("NO\x1b[31MBODY", LongAgo(), 30)});
  std::vector<uint8_t> damaged(60, 0);
  damaged[0] = 200;  // a damaged record: its warning names the file
  {
    auto f = host::RecordFile::Open(b.UserDataPath(), 60);
    f.Append(damaged);
  }

  auto r = RunProgram(kScan, {}, b.node, b.EnvStrings());  // no locale: UTF-8
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Record# 0 UserName Eve^[]0;owned^G \xc2\xa2"
                       "2J\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("UserName No^[[31mbody not found in USERS.BBS"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_EQ(r.out.find('\x9b'), std::string::npos);
  EXPECT_TRUE(PlainAscii(r.err)) << r.err;

  auto env = b.EnvStrings();
  env.push_back("LANG=en_US.ISO-8859-1");  // a terminal that takes 0x80..0x9F as controls
  r = RunProgram(kScan, {}, b.node, env);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Record# 0 UserName Eve^[]0;owned^G M-^[2J\n"), std::string::npos) << r.out;
  EXPECT_TRUE(PlainAscii(r.out)) << r.out;

  // The files keep the bytes.
  EXPECT_NE(host::ReadWholeFile(b.LogPath())
                .find("UserName Eve\x1b]0;owned\x07 \x9b"
                      "2J\r\n"),
            std::string::npos);
}

// The screen report shows a name's control bytes as text: a clear-screen in a name never
// wipes the title window, and a title sequence never reaches the terminal.
TEST(QvlscanStoredText, ScreenReportShowsControlsAsText) {
  if (!qvltest::HaveTmux()) GTEST_SKIP() << "no tmux";
  MiniBoard b;
  const std::string evil = "Eve\x1b[2J\x1b]0;owned\x07";
  b.Users({User(evil, 40)});
  b.Subscriptions({Sub(evil, LongAgo(), 30)});
  qvltest::TmuxSession t(qvltest::TmuxScript{
      qvltest::ProgramCommand(kScan, b.node, b.EnvStrings()) + "\necho \"[exit $?]\"\nsleep 30\n"});
  ASSERT_TRUE(t.Started());
  t.WaitFor("[exit ");
  const std::string screen = t.Screen();
  EXPECT_NE(screen.find("[exit 0]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("UserName Eve^[[2j^[]0;owned^G"), std::string::npos) << screen;
  EXPECT_EQ(qvltest::SplitLines(screen)[0].rfind("\u250c\u2500\u2500", 0), 0u) << screen;
}

// `qvlscan | head -c 10`: the report's reader goes away at once; every subscriber still ends.
TEST(QvlscanStoredText, ReportReaderGoingAwayDoesNotStopTheRun) {
  MiniBoard b;
  std::vector<qvl::sample::BoardUser> users;
  std::vector<qvl::SubscriptionRecord> subs;
  for (int i = 0; i < 3000; ++i) {
    users.push_back(User("Member " + std::to_string(i), 40, 0x01));
    subs.push_back(Sub("MEMBER " + std::to_string(i), LongAgo(), 30));
  }
  b.Users(users);
  b.Subscriptions(subs);
  std::string expected = b.UsersBytes();
  for (int n = 0; n < 3000; ++n) ExpectRecordChanged(expected, n, true, true);

  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    if (chdir(b.node.c_str()) != 0) _exit(126);
    const std::string path = "PATH=" + b.sys;
    char* envp[] = {const_cast<char*>(path.c_str()), nullptr};
    char* argv[] = {const_cast<char*>(kScan.c_str()), nullptr};
    execve(kScan.c_str(), argv, envp);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  char ten[10];
  ASSERT_EQ(read(out[0], ten, sizeof ten), 10);  // head -c 10
  close(out[0]);
  std::string errText;
  char buf[4096];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
    errText.append(buf, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 9);
  EXPECT_EQ(std::count(errText.begin(), errText.end(), '\n'), 1) << errText;
  EXPECT_NE(errText.find("report could not be written whole"), std::string::npos) << errText;
  EXPECT_EQ(b.UsersBytes(), expected);  // all 3000 ended
  const std::string log = host::ReadWholeFile(b.LogPath());
  EXPECT_EQ(static_cast<int>(std::count(log.begin(), log.end(), '\n')), 3 * 3000);
}

// Runs qvlscan with its files limited to `limit` bytes (a full disk); the exit code.
int RunLimited(const MiniBoard& b, rlim_t limit, std::string* err) {
  int e[2];
  if (pipe(e) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(e[1], 2);
    close(e[0]);
    close(e[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    signal(SIGXFSZ, SIG_DFL);  // the program itself must turn the kill into an error
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    if (chdir(b.node.c_str()) != 0) _exit(126);
    const std::string path = "PATH=" + b.sys;
    char* envp[] = {const_cast<char*>(path.c_str()), nullptr};
    char* argv[] = {const_cast<char*>(kScan.c_str()), nullptr};
    execve(kScan.c_str(), argv, envp);
    _exit(127);
  }
  close(e[1]);
  char buf[4096];
  for (ssize_t n; (n = read(e[0], buf, sizeof buf)) > 0;) err->append(buf, static_cast<size_t>(n));
  close(e[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A full disk in the middle of an entry: the log is cut back to its last whole entry, the run
// stops with error 101; the next run appends after the whole entries. An end-of-file mark
// an editor left is cut, but character 26 inside an earlier entry's name stays.
TEST(QvlscanFullDisk, LogEndsWithAWholeEntryAndTheNextRunFollowsIt) {
  MiniBoard b;
  // (Older entries make the log larger than USERS.BBS, whose in-place writes must fit.)
  std::string earlier;
  for (int i = 0; i < 5; ++i)
    earlier +=
        "Expired Account 9 UserName Z\x1az\r\nDateOn 01 01 20 Expired 12/31/99 Security Level "
        "30 New Security 10\r\n\r\n";
  host::WriteFileAtomic(b.LogPath(), earlier + "\x1a\x1a");
  b.Users({User("Ann Lee", 40), User("Bo Ray", 40)});
  b.Subscriptions({Sub("ANN LEE", LongAgo(), 30), Sub("BO RAY", LongAgo(), 30)});
  auto entry = [](int64_t n, const std::string& name) {
    qvl::analyzer::LogEntry e;
    e.RecordNo = n;
    e.Name = name;
    e.StartText = LongAgo();
    std::replace(e.StartText.begin(), e.StartText.end(), '/', ' ');
    e.EndText = "12/31/99";
    e.OldLevel = 30;
    e.NewLevel = 10;
    return qvl::analyzer::FormatLogEntry(e);
  };
  const std::string ann = entry(0, "Ann Lee"), bo = entry(1, "Bo Ray");

  // Room for the first entry and half of the second.
  std::string err;
  EXPECT_EQ(RunLimited(b, earlier.size() + ann.size() + bo.size() / 2, &err), 101) << err;
  EXPECT_NE(err.find("QVL1.log: write error (error 101)"), std::string::npos) << err;
  EXPECT_EQ(host::ReadWholeFile(b.LogPath()), earlier + ann);  // the 26 in the name stayed

  err.clear();
  ASSERT_EQ(RunLimited(b, RLIM_INFINITY, &err), 0) << err;
  EXPECT_EQ(host::ReadWholeFile(b.LogPath()), earlier + ann + ann + bo);
}

// A board storing names in mixed case, and users whose level is already below 10.
TEST(QvlscanNames, MixedCaseNamesAreFoundAndLevelsAreNeverRaised) {
  MiniBoard b;
  b.Users({User("Sam Sysop", 255), User("John McDonald", 40), User("Locked Out", 5)});
  b.Subscriptions({Sub("JOHN MCDONALD", LongAgo(), 30, 40), Sub("LOCKED OUT", LongAgo(), 30, 20)});
  std::string expected = b.UsersBytes();
  ExpectRecordChanged(expected, 1, true, true);   // found without regard to case
  ExpectRecordChanged(expected, 2, false, true);  // 5 stays 5
  const auto r = RunProgram(kScan, {}, b.node, b.EnvStrings());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(b.UsersBytes(), expected);
  EXPECT_NE(r.out.find("Record# 1 UserName John Mcdonald\nDateOn"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Old Security 20 New Security 5\n"), std::string::npos) << r.out;
  EXPECT_NE(host::ReadWholeFile(b.LogPath()).find("Security Level 20 New Security 5\r\n"),
            std::string::npos);
}

}  // namespace
