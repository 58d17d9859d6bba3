// The door's host pieces: the sysop's shell process and the choice of the local console.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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
