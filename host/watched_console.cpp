#include "host/watched_console.h"

#include <sys/epoll.h>
#include <unistd.h>

#include "host/terminal.h"

namespace host {

void WatchedConsole::Offer(std::unique_ptr<WatchPoint> point) {
  if (point_ || !point) return;
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return;
  point_ = std::move(point);
  Watch(point_->ListenFd(), true);
  ownFd_ = own_->WaitFd();
  Watch(ownFd_, true);
}

WatchedConsole::~WatchedConsole() {
  watch_.reset();  // the watcher's terminal gets the last screen back
  if (connection_ >= 0) close(connection_);
  if (epoll_ >= 0) close(epoll_);
}

void WatchedConsole::Watch(int fd, bool on) {
  if (fd < 0 || epoll_ < 0) return;
  struct epoll_event ev {};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  epoll_ctl(epoll_, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &ev);
}

bool WatchedConsole::Ready() {
  if (!point_) return own_->Ready();
  if (const int fd = own_->WaitFd(); fd != ownFd_) {
    Watch(ownFd_, false);
    ownFd_ = fd;
    Watch(ownFd_, true);
  }
  TakeWatchers();
  if (watch_) {
    CheckWatcher();
    PullWatchKeys();
  }
  if (!keys_.empty()) return true;
  return watch_ ? watch_->Ready() : own_->Ready();
}

bool WatchedConsole::KeyReady() {
  if (watch_) PullWatchKeys();
  if (!keys_.empty()) return true;
  return watch_ ? false : own_->KeyReady();
}

uint8_t WatchedConsole::ReadKey() {
  while (keys_.empty()) {
    if (!watch_) return own_->ReadKey();
    PullWatchKeys();
    if (keys_.empty() && watch_) {
      // Blocks for the watcher's next key; the terminal going away gives it back.
      try {
        keys_.push_back(watch_->ReadKey());
      } catch (const ConsoleGone&) {
        Detach();
      }
    }
  }
  const uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void WatchedConsole::PullWatchKeys() {
  while (watch_ && watch_->KeyReady()) {
    uint8_t b = 0;
    try {
      b = watch_->ReadKey();
    } catch (const ConsoleGone&) {
      Detach();
      return;
    }
    if (b != 0 || !watch_->KeyReady()) {
      keys_.push_back(b);
      continue;
    }
    const uint8_t scan = watch_->ReadKey();
    if (scan == kDetachScan) {
      Detach();
      return;
    }
    if (scan == kShellScan) {
      watch_->Bell();
      continue;
    }
    keys_.push_back(0);
    keys_.push_back(scan);
  }
  if (watch_ && watch_->Headless()) Detach();  // the terminal went away
}

void WatchedConsole::CheckWatcher() {
  if (!WatcherStillThere(connection_, [] { NoteTerminalResized(); })) Detach();
}

void WatchedConsole::TakeWatchers() {
  while (auto req = point_->Accept()) Take(*req);
}

void WatchedConsole::Take(WatchRequest& req) {
  std::string refusal;
  if (!req.Allowed) {
    refusal = "only the door's own user and root may watch it";
  } else if (req.Terminal < 0) {
    refusal = "no terminal came with the request";
  } else if (watch_) {
    refusal = "another terminal watches this node";
  } else if (!own_->Headless()) {
    refusal = "this node's own console shows it";
  }
  if (refusal.empty()) {
    std::string note;
    watch_ = OpenTerminalFd(req.Terminal, req.TermType, &note);
    req.Terminal = -1;  // the console owns it now, or has closed it
    if (!watch_) refusal = "the terminal cannot be used" + (note.empty() ? "" : ": " + note);
  }
  if (req.Terminal >= 0) close(req.Terminal);
  if (!refusal.empty()) {
    ReplyToWatcher(req.Connection, refusal);
    close(req.Connection);
    return;
  }
  connection_ = req.Connection;
  Watch(connection_, true);
  watchFd_ = watch_->WaitFd();
  Watch(watchFd_, true);
  if (goOn_) watch_->GoOnWhenGone();
  if (presented_) watch_->Present(shown_);
  ReplyToWatcher(connection_, "ok");
  if (OnWatchChange) OnWatchChange();
  WritePendingStatus();  // taken inside a wait: no Present may come soon
}

void WatchedConsole::Detach() {
  if (!watch_) return;
  Watch(watchFd_, false);
  Watch(connection_, false);
  watch_.reset();
  if (goOn_) own_->GoOnWhenGone();  // the hang-up rule is the own terminal's again
  ReplyToWatcher(connection_, "detached");
  close(connection_);
  connection_ = -1;
  watchFd_ = -1;
  if (OnWatchChange) OnWatchChange();
  WritePendingStatus();  // taken inside a wait: no Present may come soon
}

void WatchedConsole::Bell() {
  if (point_ && !watch_) TakeWatchers();
  Active().Bell();
}

void WatchedConsole::WritePendingStatus() {
  if (!point_ || !pendingStatus_) return;
  point_->Publish(*pendingStatus_);
  pendingStatus_.reset();
}

void WatchedConsole::Present(const Grid& grid) {
  if (point_) {  // kept only where a watcher may come for it
    shown_ = grid;
    presented_ = true;
  }
  WritePendingStatus();
  Active().Present(grid);
}

void WatchedConsole::FinalLine(std::string_view text) {
  if (watch_) watch_->FinalLine(text);
  own_->FinalLine(text);
}

void WatchedConsole::GoOnWhenGone() {
  goOn_ = true;
  own_->GoOnWhenGone();
  if (watch_) watch_->GoOnWhenGone();
}

}  // namespace host
