// A clock for tests: a settable local time that moves only when told to. Sleep() and a
// wait that runs to its deadline advance the fake time at once, so minutes pass instantly;
// a wait still returns as soon as a source is Ready(), checked with a real poll() of the
// sources' descriptors for at most the real-time cap.
#pragma once

#include "host/clock.h"

namespace host {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(LocalTime start = LocalTime{1994, 1, 1, 12, 0, 0, 6});

  LocalTime Now() const override;
  int64_t Ms() const override { return ms_; }
  void Sleep(int ms) override { Advance(ms); }
  // True at once when a source is Ready(); otherwise polls the sources' descriptors for
  // real for up to the cap, and if still nothing is ready moves the fake time to the
  // deadline and returns false.
  bool WaitUntil(std::span<Waitable* const> sources, int64_t deadline) override;
  int64_t MsToNextMinute() const override;

  // Sets the local time (Ms() keeps counting from where it is).
  void Set(const LocalTime& t);
  // Moves time forward by ms: Ms() and the local time together (weekday, month and year
  // roll over).
  void Advance(int64_t ms);
  // Longest real time one WaitUntil spends polling for a source (default 2000 ms).
  void SetRealWaitCap(int ms) { realCap_ = ms; }
  // Number of WaitUntil calls so far (tests check that a loop waits, not spins).
  int Waits() const { return waits_; }

 private:
  int64_t ms_ = 0;
  int64_t epochMs_ = 0;  // local time as milliseconds since 1970-01-01 00:00 (no zone)
  int realCap_ = 2000;
  int waits_ = 0;
};

}  // namespace host
