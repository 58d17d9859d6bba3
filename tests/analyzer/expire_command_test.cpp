// The --expire-command text: split into words as a shell would, nothing expanded, shell
// syntax refused; the variables the command gets; how a failure is told.
#include "analyzer/expire_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(ExpireCommandWords, SplitAsAShellWouldNeverEvaluated) {
  struct Case {
    std::string text;
    Words words;
  } cases[] = {
      {"/opt/bbs/bin/usertool expire", {"/opt/bbs/bin/usertool", "expire"}},
      {"  a\t b\n", {"a", "b"}},
      {"sh -c 'exec tool \"$QVL_NAME\" | logger'",
       {"sh", "-c", "exec tool \"$QVL_NAME\" | logger"}},
      {"\"two words\" 'it''s'", {"two words", "its"}},
      {"a\\ b \\'c\\'", {"a b", "'c'"}},
      {"\"q\\\"\\\\x\\y\"", {"q\"\\x\\y"}},
      {"''", {""}},
      {"x a=b y~ z#", {"x", "a=b", "y~", "z#"}},
      {"env QVL_X=1 tool", {"env", "QVL_X=1", "tool"}},
      {"'*' \"[x]\" '$HOME'", {"*", "[x]", "$HOME"}},
  };
  for (const auto& c : cases) {
    const auto w = qvl::analyzer::SplitCommandWords(c.text);
    EXPECT_EQ(w.Error, "") << c.text;
    EXPECT_EQ(w.Words, c.words) << c.text;
  }
}

TEST(ExpireCommandWords, ShellSyntaxIsRefusedNotPassedOn) {
  for (const std::string text :
       {"tool $QVL_NAME", "tool \"$QVL_NAME\"", "a; b", "a | b", "a && b", "a > log", "a < in",
        "a `b`", "tool *.dat", "tool ?", "~/bin/tool", "tool #comment", "(a)", "tool 'open",
        "tool \"open", "tool \\", "", "   ", "QVL_X=1 tool"}) {
    const auto w = qvl::analyzer::SplitCommandWords(text);
    EXPECT_NE(w.Error, "") << text;
    EXPECT_TRUE(w.Words.empty()) << text;
  }
  EXPECT_NE(qvl::analyzer::SplitCommandWords("a; b").Error.find("sh -c"), std::string::npos);
}

TEST(ExpireCommand, EnvironmentAndFailures) {
  qvl::analyzer::RunState s;
  s.SubscriberName = "BOB \"$(x)\" O'BRIEN";
  s.OldLevel = 30;
  s.EndText = "03/15/24";
  const qvl::analyzer::Environment want = {{"QVL_NAME", "BOB \"$(x)\" O'BRIEN"},
                                           {"QVL_USER_RECORD", "7"},
                                           {"QVL_SIGNUP_SECURITY", "30"},
                                           {"QVL_EXPIRED", "03/15/24"}};
  EXPECT_EQ(qvl::analyzer::ExpireEnvironment(s, 7), want);

  host::CommandResult r;
  r.Started = true;
  r.ExitStatus = 0;
  r.Output = "done\n";
  EXPECT_EQ(qvl::analyzer::CommandFailure(r), "");
  r.ExitStatus = 3;
  r.Output = "looking\nno such user\n\n";
  EXPECT_EQ(qvl::analyzer::CommandFailure(r), "exit status 3: no such user");
  r.ExitStatus = -1;
  r.Signal = 9;
  r.Output.clear();
  EXPECT_EQ(qvl::analyzer::CommandFailure(r), "ended by signal 9");
  host::CommandResult missing;
  missing.StartError = 2;
  EXPECT_EQ(qvl::analyzer::CommandFailure(missing),
            "could not be started: No such file or directory");
}

}  // namespace
