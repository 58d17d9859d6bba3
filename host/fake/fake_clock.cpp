#include "host/fake/fake_clock.h"

#include "host/wait_events.h"

#include <cerrno>
#include <chrono>
#include <vector>

namespace host {
namespace {

constexpr int64_t kDayMs = 86400000;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int64_t RealMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

FakeClock::FakeClock(LocalTime start) { Set(start); }

void FakeClock::Set(const LocalTime& t) {
  epochMs_ = DaysFromCivil(t.year, t.month, t.day) * kDayMs +
             ((t.hour * 60 + t.minute) * 60 + t.second) * int64_t{1000};
}

LocalTime FakeClock::Now() const {
  int64_t days = epochMs_ >= 0 ? epochMs_ / kDayMs : (epochMs_ - kDayMs + 1) / kDayMs;
  int64_t msOfDay = epochMs_ - days * kDayMs;
  LocalTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  int64_t secs = msOfDay / 1000;
  t.hour = static_cast<int>(secs / 3600);
  t.minute = static_cast<int>(secs / 60 % 60);
  t.second = static_cast<int>(secs % 60);
  t.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return t;
}

void FakeClock::Advance(int64_t ms) {
  if (ms <= 0) return;
  ms_ += ms;
  epochMs_ += ms;
}

int64_t FakeClock::MsToNextMinute() const {
  int64_t inMinute = ((epochMs_ % 60000) + 60000) % 60000;
  return 60000 - inMinute;
}

bool FakeClock::WaitUntil(std::span<Waitable* const> sources, int64_t deadline) {
  ++waits_;
  auto anyReady = [&] {
    for (Waitable* s : sources)
      if (s && s->Ready()) return true;
    return false;
  };
  if (anyReady()) return true;
  if (ms_ >= deadline) return false;
  std::vector<pollfd> fds;
  for (Waitable* s : sources) {
    int fd = s ? s->WaitFd() : -1;
    if (fd >= 0) fds.push_back(pollfd{fd, PollEvents(*s), 0});
  }
  if (!fds.empty()) {
    const int64_t end = RealMs() + realCap_;
    for (;;) {
      int64_t left = end - RealMs();
      if (left <= 0) break;
      int rc = ::poll(fds.data(), fds.size(), static_cast<int>(left));
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0) break;
      if (anyReady()) return true;
      bool hangup = false;
      for (const pollfd& p : fds)
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hangup = true;
      if (hangup) break;  // would stay readable for ever
    }
  }
  Advance(deadline - ms_);
  return false;
}

}  // namespace host
