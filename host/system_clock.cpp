#include "host/system_clock.h"

#include "host/wait_events.h"

#include <poll.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <vector>

namespace host {

LocalTime SystemClock::Now() const {
  time_t t = ::time(nullptr);
  struct tm tm {};
  ::localtime_r(&t, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

int64_t SystemClock::Ms() const {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SystemClock::Sleep(int ms) {
  if (ms <= 0) return;
  struct timespec req {
    ms / 1000, static_cast<long>(ms % 1000) * 1000000L
  };
  while (::nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

bool SystemClock::WaitUntil(std::span<Waitable* const> sources, int64_t deadline) {
  std::vector<pollfd> fds;
  fds.reserve(sources.size());
  for (;;) {
    for (Waitable* s : sources)
      if (s && s->Ready()) return true;
    int64_t now = Ms();
    if (now >= deadline) return false;
    fds.clear();
    for (Waitable* s : sources) {
      int fd = s ? s->WaitFd() : -1;
      if (fd >= 0) fds.push_back(pollfd{fd, PollEvents(*s), 0});
    }
    int64_t left = deadline - now;
    int timeout = left > 60000 ? 60000 : static_cast<int>(left);
    int rc = ::poll(fds.data(), fds.size(), timeout);
    if (rc < 0 && errno != EINTR) {
      // Nothing to block on that works: sleep out the time instead of spinning.
      Sleep(timeout);
    }
    // A descriptor that is readable but not Ready() (e.g. only telnet commands arrived) loops
    // back; poll reports it again only when more arrives.
    if (rc > 0) {
      bool anyHangup = false;
      for (const pollfd& p : fds)
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) anyHangup = true;
      if (anyHangup) {
        for (Waitable* s : sources)
          if (s && s->Ready()) return true;
        // A hung-up descriptor that its source does not report stays readable for ever:
        // wait out the deadline without polling it again.
        Sleep(static_cast<int>(deadline - Ms() > 0 ? deadline - Ms() : 0));
        return false;
      }
    }
  }
}

int64_t SystemClock::MsToNextMinute() const {
  struct timeval tv {};
  ::gettimeofday(&tv, nullptr);
  int64_t msInMinute = static_cast<int64_t>(tv.tv_sec % 60) * 1000 + tv.tv_usec / 1000;
  return 60000 - msInMinute;
}

}  // namespace host
