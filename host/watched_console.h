// The door's console with the node watch (host/node_watch.h): the console the door was
// opened with (a terminal, or headless) until a watcher hands over a terminal while that
// console shows nothing; the watcher's terminal is then the console, as one named by
// QVL_CONSOLE would be, until the sysop's detach key, the watcher ending or the terminal
// going away, and the door is headless again. The watch point's socket is part of the
// console's wait, so an attach is taken inside the door's one blocking wait; the last grid
// presented is kept, so an attach shows the current screen at once.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/console.h"
#include "host/node_watch.h"

namespace host {

// The key that hands a watcher's terminal back (Alt-D): no sysop key uses it.
inline constexpr uint8_t kDetachScan = 32;
// The shell's key (Alt-J): not offered to a watcher, who has a shell of its own.
inline constexpr uint8_t kShellScan = 36;

class WatchedConsole final : public Console {
 public:
  explicit WatchedConsole(std::unique_ptr<Console> own) : own_(std::move(own)) {}
  ~WatchedConsole() override;
  WatchedConsole(const WatchedConsole&) = delete;
  WatchedConsole& operator=(const WatchedConsole&) = delete;

  // Watchers may attach from now on (until then the console is the own one alone).
  void Offer(std::unique_ptr<WatchPoint> point);

  int WaitFd() const override { return point_ ? epoll_ : own_->WaitFd(); }
  bool Ready() override;
  bool KeyReady() override;
  uint8_t ReadKey() override;
  void Present(const Grid& grid) override;
  // A sysop attaching while the door pages (its rings sleep, they do not wait) is taken at
  // the next tone, so the page reaches the new terminal.
  void Bell() override;
  void Suspend() override { Active().Suspend(); }
  void Resume() override { Active().Resume(); }
  // To the watcher's terminal and to the door's own console (its log keeps the line).
  void FinalLine(std::string_view text) override;
  bool Headless() const override { return Active().Headless(); }
  void GoOnWhenGone() override;
  bool Watched() const override { return watch_ != nullptr; }

  // The node list's line (host/node_watch.h); nothing without a watch point. It is written
  // at the next Present, which the door makes before every wait and during long output:
  // the line is current whenever the door waits, and what the caller does between two
  // waits (a screen on a fast line) costs no file write in the caller's way.
  void Publish(const std::string& statusText) {
    if (point_) pendingStatus_ = statusText;
  }
  // Runs when a watcher attaches or detaches (the node list's line says so).
  std::function<void()> OnWatchChange;

 private:
  Console& Active() const { return watch_ ? *watch_ : *own_; }
  void TakeWatchers();
  void Take(WatchRequest& req);
  // Bytes of the watcher's keys into keys_, the detach and shell keys taken out.
  void PullWatchKeys();
  void CheckWatcher();
  void Detach();
  void Watch(int fd, bool on);
  // Writes the node list's line if Publish changed it.
  void WritePendingStatus();

  std::unique_ptr<Console> own_;
  std::unique_ptr<WatchPoint> point_;
  std::unique_ptr<Console> watch_;
  int connection_ = -1;  // the watcher's connection while it watches
  int epoll_ = -1;
  int ownFd_ = -1;    // the own console's descriptor as registered
  int watchFd_ = -1;  // the watcher's terminal's, as registered
  bool goOn_ = false;
  bool presented_ = false;
  Grid shown_;
  std::deque<uint8_t> keys_;
  std::optional<std::string> pendingStatus_;  // the node list's line, not yet written
};

}  // namespace host
