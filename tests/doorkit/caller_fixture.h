// A kit with a caller on a real socket pair, a scripted local keyboard and a fake clock
// whose minutes pass at once when a wait runs to its deadline.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "common/exit.h"

#include "doorkit/fossil.h"
#include "doorkit/kit.h"
#include "doorkit/status_bar.h"
#include "host/fake/fake_clock.h"
#include "host/fake/map_env.h"
#include "host/fake/scripted_console.h"
#include "host/line_kinds.h"
#include "tests/support/grid_text.h"

namespace kit2test {

struct Rig {
  host::FakeClock clock{host::LocalTime{1994, 3, 7, 9, 5, 30, 1}};
  host::MapEnv env;
  host::ScriptedConsole console;
  qvl::WindowUnit screen;
  kit::Kit k{clock, env, console, screen};
  int caller = -1;  // the caller's end of the line

  explicit Rig(bool remote = true) {
    kit::KitStartup(k);
    kit::InstallDisplayHooks(k);
    clock.SetRealWaitCap(10);
    auto& s = k.State;
    s.TimeLeft = 60;
    s.LastMinuteStamp = 9 * 60 + 5;  // no minute is due at the start
    if (remote) {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) throw std::runtime_error("socketpair");
      caller = sv[1];
      fcntl(caller, F_SETFL, fcntl(caller, F_GETFL) | O_NONBLOCK);
      const int door = sv[0];
      k.OpenPort = [door](int) { return host::MakeFdLine(door, door, true, false, false); };
      s.LocalMode = false;
      s.OutBuffered = true;
      kit::InitFossil(k);
    }
  }
  ~Rig() {
    if (caller >= 0) close(caller);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // The caller types bytes.
  void Type(const std::string& bytes) const {
    if (write(caller, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("caller write");
  }
  // Everything the door has sent so far (flushed first).
  std::string Received() {
    kit::FlushOutput(k);
    std::string out;
    char buf[4096];
    for (;;) {
      const ssize_t n = read(caller, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  void HangUp() {
    close(caller);
    caller = -1;
  }
  // The characters of one local screen row, trailing blanks dropped.
  std::string Row(int row) const { return qvltest::RowText(screen.grid, row); }
};

// The exit code a call ends the program with, or -1 when it returns.
template <typename F>
int ExitCodeOf(F&& f) {
  try {
    f();
  } catch (const qvl::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

}  // namespace kit2test
