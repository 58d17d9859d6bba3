// The built qvlscan with --expire-command on a board that has no USERS.BBS and no CONFIG.RA:
// a command that records what it was given, one that fails, a name full of shell syntax that
// must reach the command as plain text, and a command line the analyzer refuses; and the
// lines of a run without the option on such a board.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "common/dates.h"
#include "common/strings.h"
#include "host/files.h"
#include "host/system_clock.h"
#include "tests/analyzer/run_program.h"
#include "tests/analyzer/scan_fixture.h"
#include "tests/support/board.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using scantest::RunProgram;

const std::string kScan = QVL_BUILD_DIR "/qvlscan";
const std::vector<std::string> kEnv = {"PATH=/usr/bin:/bin"};

std::string TodayText() { return qvl::DaysToDate(qvl::TodayDays(host::SystemClock()), 1); }

// A subscription that ran out yesterday, stored for user record `recordNo`.
qvl::SubscriptionRecord RunOut(const std::string& name, uint16_t recordNo, uint16_t level) {
  qvl::SubscriptionRecord r;
  r.SubscriberName = name;
  r.UsersRecordNo = recordNo;
  r.SignupSecurity = level;
  r.SubscriptionStart = qvl::AddDaysToDate(TodayText(), 1, -31);
  r.SubscriptionEnd = qvl::AddDaysToDate(TodayText(), 1, -1);
  r.SubscriptionDays = 30;
  return r;
}

std::string Blanked(std::string date) {
  std::replace(date.begin(), date.end(), '/', ' ');
  return date;
}

// A node folder with UserData.Dat only, and an executable script.
struct Node {
  qvltest::TempDir dir;
  void Subscriptions(const std::vector<qvl::SubscriptionRecord>& recs) const {
    qvltest::WriteUserData(dir.File("UserData.Dat"), recs);
  }
  std::string Script(const std::string& name, const std::string& body) const {
    const std::string path = dir.Write(name, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }
};

// Shell code in a name, within its 35 characters: a shell reading it would create "pwned"
// and delete UserData.Dat.
const std::string kShellName = "B \"$(touch pwned)\";rm -f *.Dat`x`";

TEST(QvlscanExpireCommand, RecordsTheSubscribersLogsAndReports) {
  Node n;
  auto notYet = RunOut("NOT YET", 1, 20);
  notYet.SubscriptionDays = 60;
  n.Subscriptions({RunOut("ALICE WALKER", 4, 30), notYet, RunOut(kShellName, 65535, 5)});
  const std::string record =
      n.Script("record",
               "printf '%s|%s|%s|%s\\n' \"$QVL_NAME\" \"$QVL_USER_RECORD\" "
               "\"$QVL_SIGNUP_SECURITY\" \"$QVL_EXPIRED\" >> seen.txt\necho chatter\n");
  const auto r =
      RunProgram(kScan, {"--expire-command", "'" + record + "' --flag"}, n.dir.Path(), kEnv);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");  // neither CONFIG.RA nor USERS.BBS is looked for
  const std::string end = RunOut("", 0, 0).SubscriptionEnd;
  EXPECT_EQ(n.dir.Read("seen.txt"),
            "ALICE WALKER|4|30|" + end + "\n" + kShellName + "|65535|5|" + end + "\n");
  EXPECT_FALSE(host::FileExists(n.dir.File("pwned")));
  EXPECT_TRUE(host::FileExists(n.dir.File("UserData.Dat")));

  const std::string start = Blanked(RunOut("", 0, 0).SubscriptionStart);
  const std::string shellCapitalised = qvl::CapitalizeWords(kShellName);
  EXPECT_EQ(r.out, std::string(qvl::analyzer::kTitle) + "\n" + "Record# 4 UserName Alice Walker\n" +
                       "DateOn " + start + " Expired " + end +
                       " Old Security 30 New Security 10\n" + "Record# 65535 UserName " +
                       shellCapitalised + "\n" + "DateOn " + start + " Expired " + end +
                       " Old Security 5 New Security 10\n");
  EXPECT_EQ(n.dir.Read("QVL1.log"),
            "Expired Account 4 UserName Alice Walker\r\nDateOn " + start + " Expired " + end +
                " Security Level 30 New Security 10\r\n\r\n" + "Expired Account 65535 UserName " +
                shellCapitalised + "\r\nDateOn " + start + " Expired " + end +
                " Security Level 5 New Security 10\r\n\r\n");
}

TEST(QvlscanExpireCommand, AFailureIsReportedAndTheRunGoesOn) {
  Node n;
  n.Subscriptions(
      {RunOut("ANN LEE", 1, 30), RunOut("BOB MILLER", 7, 30), RunOut("CAROL KING", 9, 30)});
  const std::string tool = n.Script("tool",
                                    "if [ \"$QVL_NAME\" = 'BOB MILLER' ]; then\n"
                                    "  echo 'looking up'; echo 'no such user' >&2; exit 3\n"
                                    "fi\n"
                                    "echo \"$QVL_NAME\" >> done.txt\n");
  qvltest::LogCapture syslog;
  std::vector<std::string> env = kEnv;
  for (const std::string& v : syslog.EnvStrings()) env.push_back(v);
  const auto r = RunProgram(kScan, {"--expire-command=" + tool}, n.dir.Path(), env);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "qvlscan: --expire-command failed for Bob Miller (record 7): exit status 3: no such "
            "user\n");
  // The record's ident names the program; its text does not again.
  EXPECT_EQ(syslog.Texts("qvlscan"),
            std::vector<std::string>{
                "UserData.Dat: 3 subscriptions read, 3 expired, 2 users changed, 1 failure "
                "(--expire-command failed for Bob Miller (record 7): exit status 3: no such "
                "user); exit code 1"});
  EXPECT_NE(r.out.find("Record# 7 UserName Bob Miller\nExpire command failed: exit status 3: "
                       "no such user\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(n.dir.Read("done.txt"), "ANN LEE\nCAROL KING\n");  // the run went on
  const std::string log = n.dir.Read("QVL1.log");
  EXPECT_NE(log.find("UserName Ann Lee"), std::string::npos);
  EXPECT_NE(log.find("UserName Carol King"), std::string::npos);
  EXPECT_EQ(log.find("Bob Miller"), std::string::npos);  // not ended, not logged

  const auto missing =
      RunProgram(kScan, {"--expire-command", n.dir.File("no-such-tool")}, n.dir.Path(), kEnv);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 3);
  EXPECT_NE(missing.err.find("could not be started: No such file or directory"), std::string::npos);
}

// Through a shell the sysop asks for, the name is still only ever text: it is expanded
// inside double quotes and never read as shell code.
TEST(QvlscanExpireCommand, NameWithShellSyntaxReachesAShellAsPlainText) {
  Node n;
  n.Subscriptions({RunOut(kShellName, 3, 30)});
  const auto r = RunProgram(
      kScan, {"--expire-command", "sh -c 'printf %s \"$QVL_NAME\" > \"name-$QVL_USER_RECORD\"'"},
      n.dir.Path(), kEnv);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(n.dir.Read("name-3"), kShellName);
  EXPECT_FALSE(host::FileExists(n.dir.File("pwned")));
  EXPECT_TRUE(host::FileExists(n.dir.File("UserData.Dat")));
}

TEST(QvlscanExpireCommand, ShellSyntaxInTheCommandIsRefusedBeforeAnythingIsRead) {
  Node n;
  n.Subscriptions({RunOut("ANN LEE", 1, 30)});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--expire-command", "tool $QVL_NAME"},
        {"--expire-command", "tool; rm x"},
        {"--expire-command"},
        {"--expire-comand", "tool"}}) {
    const auto r = RunProgram(kScan, args, n.dir.Path(), kEnv);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_TRUE(r.err.starts_with("qvlscan: ")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(host::FileExists(n.dir.File("QVL1.log")));
  EXPECT_NE(RunProgram(kScan, {"--help"}, n.dir.Path(), kEnv).out.find("--expire-command CMD"),
            std::string::npos);
}

// Without the option such a board is told where the run looked for what it needs.
TEST(QvlscanExpireCommand, WithoutItABoardWithoutRaFilesIsToldWhereTheRunLooked) {
  Node n;
  n.Subscriptions({RunOut("ANN LEE", 1, 30)});
  const auto r = RunProgram(kScan, {}, n.dir.Path(), kEnv);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "qvlscan: CONFIG.RA: not found in " + n.dir.Path() +
                       " or along PATH; USERS.BBS is looked for in the current directory\n" +
                       n.dir.Path() + "/Users.BBS: file not found (error 2)\n");
}

}  // namespace
