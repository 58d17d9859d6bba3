// qvledit on terminals it was not told about: no TERM or one the terminal database lacks
// (it falls back to a known type and says so), no usable type at all, and a terminal that
// goes away while the editor waits for a key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/run_command.h"
#include "tests/support/tmux_session.h"

namespace {

const std::string kEditor = QVL_BUILD_DIR "/qvledit";

struct EditorTerminal : ::testing::Test {
  qvltest::TestBoard board = qvltest::MakeSampleBoard();
  // The editor under `env -i`: only the board's variables and `extra`.
  std::unique_ptr<qvltest::TmuxSession> Start(const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"-i"};
    for (const auto& e : board.EnvStrings()) env.push_back(e);
    env.insert(env.end(), extra.begin(), extra.end());
    return std::make_unique<qvltest::TmuxSession>(kEditor, board.NodeDir(), env);
  }
};

TEST_F(EditorTerminal, UnknownOrMissingTermFallsBackAndSaysSo) {
  struct Case {
    std::vector<std::string> env;
    std::string note;
  } cases[] = {
      {{}, "qvledit: TERM is not set; using xterm-256color"},
      {{"TERM=syncterm"}, "qvledit: TERM syncterm is not in the terminal database; using"},
      {{"TERM=dumb"}, "qvledit: TERM dumb cannot place the cursor; using xterm-256color"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    auto t = Start(c.env);
    ASSERT_TRUE(t->WaitFor("Or Press return to go to end of Database")) << t->Screen();
    // Drawn with its frames although the environment names no locale either.
    EXPECT_EQ(t->Rows()[0].rfind("\u250c\u2500\u2500", 0), 0u) << t->Screen();
    t->Press("Enter");
    ASSERT_TRUE(t->WaitFor("Edit which Field")) << t->Screen();
    t->Type("Q");
    EXPECT_EQ(t->WaitExit(), 0) << t->Screen();
    EXPECT_NE(t->Screen().find(c.note), std::string::npos) << t->Screen();
  }
}

// Without any usable terminal type (the terminal database hidden in a mount namespace of
// its own) the editor says so and ends with 1.
TEST_F(EditorTerminal, NoUsableTypeEndsWith1) {
  const std::string hide =
      "for d in /usr/share/terminfo /lib/terminfo /etc/terminfo; do [ -d $d ] && "
      "mount -t tmpfs none $d; done";
  int probe = -1;
  qvltest::RunCommand(
      "unshare -m sh -c " + qvltest::ShellQuote(hide + " && true") + " >/dev/null 2>&1", &probe);
  if (probe != 0) GTEST_SKIP() << "no mount namespace here";
  std::string cmd = "cd " + qvltest::ShellQuote(board.NodeDir()) +
                    " && exec env -i TERM=syncterm " + qvltest::ShellQuote(kEditor);
  qvltest::TmuxSession t("unshare -m sh -c " + qvltest::ShellQuote(hide + "; " + cmd) +
                         "; echo rc=$?; sleep 20");
  ASSERT_TRUE(t.WaitFor("rc=1")) << t.Screen();
  EXPECT_NE(t.Screen().find("qvledit: no usable terminal (TERM syncterm is not in the terminal "
                            "database; xter"),
            std::string::npos)
      << t.Screen();  // the rest of the line is wrapped on the next row
}

// Reads what the terminal shows until `text` came or two seconds passed.
bool ReadUntil(int fd, const std::string& text) {
  std::string seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  return seen.find(text) != std::string::npos;
}

// The terminal hangs up while the editor waits for a key (and the hang-up signal is
// ignored, as under nohup): the editor ends with 1 and says why, on standard error.
TEST_F(EditorTerminal, TerminalThatGoesAwayEndsWith1) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  int master = -1;
  const std::string dir = board.NodeDir();
  std::vector<std::string> envStrings = board.EnvStrings();
  envStrings.push_back("TERM=xterm");
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    dup2(err[1], 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    char* argv[] = {const_cast<char*>(kEditor.c_str()), nullptr};
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(err[1]);
  ASSERT_TRUE(ReadUntil(master, "Or Press return"));
  close(master);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<size_t>(n));
  close(err[0]);
  EXPECT_NE(said.find("qvledit: no usable terminal: the terminal went away"), std::string::npos)
      << said;
}

}  // namespace
