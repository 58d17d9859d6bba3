// The poll() events a Waitable waits for (internal to host/).
#pragma once

#include <poll.h>

#include <cstddef>
#include <span>

#include "host/clock.h"

namespace host {

inline short PollEvents(WaitFor kind) {
  switch (kind) {
    case WaitFor::Room: return POLLOUT;
    case WaitFor::HangUp: return POLLRDHUP;
    case WaitFor::Input: break;
  }
  return POLLIN;
}

// Copies what poll() reported on each descriptor into the wait's slots (same order).
inline void MarkWoken(std::span<const pollfd> fds, std::span<WaitSlot> slots) {
  for (size_t i = 0; i < fds.size() && i < slots.size(); ++i) {
    slots[i].woke = fds[i].revents != 0;
    slots[i].hungUp = (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
}

}  // namespace host
