// A kit with a caller on a real socket pair, a scripted local keyboard and a fake clock
// whose minutes pass at once when a wait runs to its deadline.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/exit.h"

#include "doorkit/fossil.h"
#include "doorkit/kit.h"
#include "doorkit/status_bar.h"
#include "host/fake/fake_clock.h"
#include "host/fake/map_env.h"
#include "host/fake/scripted_console.h"
#include "host/forwarding_line.h"
#include "host/line_kinds.h"
#include "tests/support/grid_text.h"

namespace kit2test {

// The caller's line with a typist on the far end: once the door has handed `after` bytes
// to the line, the caller types `keys` (as if while watching the output arrive).
class TypistLine final : public host::ForwardingLine {
 public:
  TypistLine(std::unique_ptr<host::Line> inner, int caller, size_t after, std::string keys)
      : ForwardingLine(std::move(inner)), caller_(caller), after_(after), keys_(std::move(keys)) {}
  size_t Sent() const { return sent_; }
  void SendChar(uint8_t ch) override {
    inner_->SendChar(ch);
    Count(1);
  }
  void Send(std::string_view bytes) override {
    inner_->Send(bytes);
    Count(bytes.size());
  }
  bool UsesControllingTerminal() const override { return false; }

 private:
  void Count(size_t n) {
    sent_ += n;
    if (!typed_ && sent_ >= after_) {
      typed_ = true;
      if (write(caller_, keys_.data(), keys_.size()) != static_cast<ssize_t>(keys_.size()))
        throw std::runtime_error("typist write");
    }
  }
  int caller_;
  size_t after_;
  std::string keys_;
  size_t sent_ = 0;
  bool typed_ = false;
};

// Reads the caller's end of the line in a thread of its own while the door writes more than
// the socket holds; each read is kept apart (one write of the door each on SOCK_SEQPACKET).
class CallerReader {
 public:
  explicit CallerReader(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~CallerReader() { Stop(); }
  CallerReader(const CallerReader&) = delete;
  CallerReader& operator=(const CallerReader&) = delete;
  // Stops reading once nothing more arrives; the reads made.
  std::vector<std::string> Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return reads_;
  }

 private:
  void Run() {
    char buf[65536];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) {
        if (stop_) return;
        continue;
      }
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      reads_.emplace_back(buf, static_cast<size_t>(n));
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::vector<std::string> reads_;
  std::thread thread_;
};

struct Rig {
  host::FakeClock clock{host::LocalTime{1994, 3, 7, 9, 5, 30, 1}};
  host::MapEnv env;
  host::ScriptedConsole console;
  qvl::WindowUnit screen;
  kit::Kit k{clock, env, console, screen};
  int caller = -1;  // the caller's end of the line

  // socketType SOCK_SEQPACKET keeps each write of the door a packet of its own.
  explicit Rig(bool remote = true, int socketType = SOCK_STREAM) {
    kit::KitStartup(k);
    kit::InstallDisplayHooks(k);
    clock.SetRealWaitCap(10);
    auto& s = k.State;
    s.TimeLeft = 60;
    s.LastMinuteStamp = 9 * 60 + 5;  // no minute is due at the start
    if (remote) {
      int sv[2];
      if (socketpair(AF_UNIX, socketType, 0, sv) != 0) throw std::runtime_error("socketpair");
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
  // The caller types keys once the door has handed `after` more bytes to the line.
  TypistLine& TypeAfter(size_t after, std::string keys) {
    auto line = std::make_unique<TypistLine>(std::move(k.Port), caller, after, std::move(keys));
    TypistLine& typist = *line;
    k.Port = std::move(line);
    return typist;
  }
  // Each write the door made so far, one packet each (a SOCK_SEQPACKET rig; flushed first).
  std::vector<std::string> Writes() {
    kit::FlushOutput(k);
    std::vector<std::string> out;
    char buf[65536];
    for (;;) {
      const ssize_t n = read(caller, buf, sizeof buf);
      if (n <= 0) break;
      out.emplace_back(buf, static_cast<size_t>(n));
    }
    return out;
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
