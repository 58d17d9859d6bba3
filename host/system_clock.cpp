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

Blocked SystemClock::Block(std::span<WaitSlot> slots, int timeoutMs) {
  std::vector<pollfd> fds;
  fds.reserve(slots.size());
  for (const WaitSlot& w : slots) fds.push_back(pollfd{w.fd, PollEvents(w.kind), 0});
  const int rc = ::poll(fds.data(), fds.size(), timeoutMs);
  if (rc < 0) return errno == EINTR ? Blocked::Interrupted : Blocked::Failed;
  if (rc == 0) return Blocked::TimedOut;
  MarkWoken(fds, slots);
  return Blocked::Woke;
}

int64_t SystemClock::MsToNextMinute() const {
  struct timeval tv {};
  ::gettimeofday(&tv, nullptr);
  int64_t msInMinute = static_cast<int64_t>(tv.tv_sec % 60) * 1000 + tv.tv_usec / 1000;
  return 60000 - msInMinute;
}

}  // namespace host
