// The poll() events a Waitable waits for (internal to host/).
#pragma once

#include <poll.h>

#include "host/clock.h"

namespace host {

inline short PollEvents(const Waitable& w) {
  switch (w.WaitKind()) {
    case WaitFor::Room: return POLLOUT;
    case WaitFor::HangUp: return POLLRDHUP;
    case WaitFor::Input: break;
  }
  return POLLIN;
}

}  // namespace host
