#include "host/fake/fake_clock.h"

#include "host/wait_events.h"

#include <algorithm>
#include <cerrno>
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

void FakeClock::MoveTo(int64_t ms) {
  if (ms <= ms_) return;
  epochMs_ += ms - ms_;
  ms_ = ms;
}

void FakeClock::Advance(int64_t ms) {
  const int64_t end = ms_ + (ms > 0 ? ms : 0);
  while (!actions_.empty() && actions_.begin()->first <= end) {
    auto next = actions_.begin();
    MoveTo(next->first);
    auto action = std::move(next->second);
    actions_.erase(next);
    action();
  }
  MoveTo(end);
}

void FakeClock::At(int64_t ms, std::function<void()> action) {
  actions_.emplace(ms, std::move(action));
}

int64_t FakeClock::MsToNextMinute() const {
  int64_t inMinute = ((epochMs_ % 60000) + 60000) % 60000;
  return 60000 - inMinute;
}

Blocked FakeClock::Block(std::span<WaitSlot> slots, int timeoutMs) {
  ++waits_;
  if (!slots.empty()) {
    std::vector<pollfd> fds;
    for (const WaitSlot& w : slots) fds.push_back(pollfd{w.fd, PollEvents(w.kind), 0});
    int rc = 0;
    do {
      rc = ::poll(fds.data(), fds.size(), realCap_);
    } while (rc < 0 && errno == EINTR);
    if (rc > 0) {
      MarkWoken(fds, slots);
      return Blocked::Woke;
    }
  }
  // Nothing there: the time passes, up to the timeout or the next scheduled action.
  int64_t step = timeoutMs;
  if (!actions_.empty()) step = std::min(step, std::max<int64_t>(actions_.begin()->first - ms_, 0));
  Advance(step);
  return Blocked::TimedOut;
}

}  // namespace host
