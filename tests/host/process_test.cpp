// The door's host pieces: the sysop's shell process and the choice of the local console.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "host/door_console.h"
#include "host/fake/map_env.h"
#include "host/process.h"
#include "tests/support/temp_dir.h"

namespace {

using Vars = std::map<std::string, std::string>;

TEST(DoorShell, InterpreterFromComspecElseShell) {
  EXPECT_EQ(host::ShellProgram(host::MapEnv(Vars{{"COMSPEC", "/a"}, {"SHELL", "/b"}})), "/a");
  EXPECT_EQ(host::ShellProgram(host::MapEnv(Vars{{"COMSPEC", ""}, {"SHELL", "/b"}})), "/b");
  EXPECT_EQ(host::ShellProgram(host::MapEnv()), std::nullopt);
}

TEST(DoorShell, RunsOnTheTerminalWithNothingElseInherited) {
  qvltest::TempDir dir;
  // A "terminal" that is a plain file, so the test can read what the program saw.
  const std::string tty = dir.Write("tty", "");
  const std::string script =
      dir.Write("shell",
                "#!/bin/sh\n"
                "if [ -e /proc/self/fd/57 ]; then echo open; else echo closed; fi\n"
                "echo \"args:$#\"\n"
                "exit 3\n");
  chmod(script.c_str(), 0755);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(dup2(sv[0], 57), 57);  // the caller's line, inheritable
  EXPECT_EQ(host::RunInteractive(script, tty, "BANNER\n"), 3);
  EXPECT_EQ(dir.Read("tty"), "BANNER\nclosed\nargs:0\n");
  close(57);
  close(sv[0]);
  close(sv[1]);
  EXPECT_EQ(host::RunInteractive(dir.File("missing"), tty, ""), -1);
  EXPECT_EQ(host::RunInteractive(script, dir.File("no/such/tty"), ""), -1);
}

TEST(DoorConsoleChoice, NeverTheCallersLine) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string slavePath = ttyname(slave);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  struct Case {
    std::string port;
    std::string consoleDevice;
    bool shared;
  };
  const Case cases[] = {
      {"stdio", "", true},
      {"telnet:stdio", "", true},
      {"", "", false},
      {"none", "", false},
      {"fd:" + std::to_string(sv[0]), "", false},
      {"fd:" + std::to_string(slave), slavePath, true},
      {"fd:" + std::to_string(sv[0]) + "," + std::to_string(slave), slavePath, true},
      {slavePath, slavePath, true},
      {"telnet:" + slavePath, slavePath, true},
      {"fd:" + std::to_string(master), slavePath, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::LineIsConsoleTerminal(c.port, c.consoleDevice), c.shared) << c.port;
  }
  // A console device that is the caller's line gives a headless console.
  host::MapEnv env(Vars{{"QVL_CONSOLE", slavePath}});
  auto console = host::OpenDoorConsole(env, {slavePath});
  EXPECT_TRUE(console.Screen->Headless());
  EXPECT_FALSE(console.Note.empty());
  EXPECT_TRUE(
      host::OpenDoorConsole(host::MapEnv(Vars{{"QVL_CONSOLE", "none"}}), std::vector<std::string>{})
          .Screen->Headless());
  for (int fd : {master, slave, sv[0], sv[1]}) close(fd);
}

}  // namespace

namespace {

// A command the analyzer runs: argv as given (no shell), the extra variables, /dev/null for
// input, its output collected, nothing else inherited, default signals.
TEST(RunCommand, ArgumentsEnvironmentAndOutput) {
  qvltest::TempDir dir;
  const std::string script =
      dir.Write("cmd",
                "#!/bin/sh\n"
                "printf '%s|' \"$#\" \"$1\" \"$QVL_A\" \"$HOME\"\n"
                "if [ -e /proc/self/fd/57 ]; then echo open; else echo closed; fi\n"
                "read line && echo read || echo eof\n"
                "grep SigIgn /proc/$$/status\n"
                "echo oops >&2\n"
                "exit 4\n");
  chmod(script.c_str(), 0755);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(dup2(sv[0], 57), 57);
  auto old = signal(SIGPIPE, SIG_IGN);  // ignored here, default in the child
  const host::CommandResult r =
      host::RunCommand({script, "two words $HOME"}, {{"QVL_A", "a\"b"}, {"HOME", "/h"}});
  signal(SIGPIPE, old);
  close(57);
  close(sv[0]);
  close(sv[1]);
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.ExitStatus, 4);
  EXPECT_EQ(r.Signal, 0);
  const size_t ign = r.Output.find("SigIgn:\t");
  ASSERT_NE(ign, std::string::npos) << r.Output;
  const uint64_t ignored = std::stoull(r.Output.substr(ign + 8, 16), nullptr, 16);
  EXPECT_EQ((ignored >> (SIGPIPE - 1)) & 1, 0u);
  EXPECT_EQ(r.Output.substr(0, ign), "1|two words $HOME|a\"b|/h|closed\neof\n");
  EXPECT_TRUE(r.Output.ends_with("\noops\n"));
}

TEST(RunCommand, NotFoundSignalsLongOutputAndBackgroundChildren) {
  const auto missing = host::RunCommand({"/no/such/program"}, {});
  EXPECT_FALSE(missing.Started);
  EXPECT_EQ(missing.StartError, ENOENT);
  EXPECT_FALSE(host::RunCommand({}, {}).Started);

  const auto killed = host::RunCommand({"sh", "-c", "kill -TERM $$"}, {});
  EXPECT_EQ(killed.Signal, SIGTERM);
  EXPECT_EQ(killed.ExitStatus, -1);

  const auto lot = host::RunCommand({"sh", "-c", "yes 0123456789 | head -c 100000; echo END"}, {});
  EXPECT_EQ(lot.ExitStatus, 0);
  EXPECT_EQ(lot.Output.size(), host::kCommandOutputKept);
  EXPECT_TRUE(lot.Output.ends_with("END\n"));

  // Something it leaves running with the pipe open does not hold the wait.
  const auto start = std::chrono::steady_clock::now();
  const auto bg = host::RunCommand({"sh", "-c", "sleep 3 & echo started"}, {});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(bg.ExitStatus, 0);
  EXPECT_EQ(bg.Output, "started\n");
}

}  // namespace
