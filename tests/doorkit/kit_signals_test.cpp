// An ending signal delivered to a door built on the kit: the exit procedure runs and the
// board finds EXITINFO.BBS in the 644-byte form it wrote.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "doorkit/drop_files.h"
#include "host/fake/map_env.h"
#include "host/system_clock.h"
#include "tests/doorkit/kit_fixture.h"

using namespace kit1test;

namespace {

// The child: a kit on the system clock that reads the drop files and then waits for input
// that never comes, as a door at a prompt does.
[[noreturn]] void RunDoorChild(const std::string& dir) {
  int code = 99;
  try {
    host::SystemClock clock;
    host::MapEnv env;
    host::HeadlessConsole console;
    qvl::WindowUnit screen;
    kit::Kit k(clock, env, console, screen);
    kit::KitStartup(k);
    code = kit::RunKit(k, [&] {
      kit::InitDoor(k, '1', dir);
      host::Waitable* sources[] = {k.Signals};
      for (;;) {
        clock.WaitUntil(sources, clock.Ms() + 60000);
        kit::CheckSignals(k);
      }
    });
  } catch (...) {
  }
  _exit(code);
}

TEST(KitSignals, EndingSignalRestoresTheQuickForm) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    qvltest::TempDir dir;
    dir.Write("DORINFO1.DEF", Dorinfo(SampleDorinfo()));
    const auto original = QuickRecord("SUBMENU");
    dir.Write("EXITINFO.BBS", AsText(original));
    const std::string exitPath = dir.File("EXITINFO.BBS");

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) RunDoorChild(dir.Path());

    // Wait until the child has converted the file to the working form.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::filesystem::file_size(exitPath) != 476 && std::chrono::steady_clock::now() < end)
      usleep(2000);
    ASSERT_EQ(std::filesystem::file_size(exitPath), 476u);
    // The signal watch is on since start-up: a signal before the wait or in it is the same.
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(AsBytes(dir.Read("EXITINFO.BBS")), original);
  }
}

}  // namespace
