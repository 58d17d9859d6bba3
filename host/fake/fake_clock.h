// A clock for tests: a settable local time that moves only when told to. It runs the wait
// loop every clock runs (Clock::WaitUntil) and supplies the time and the blocking: a block
// looks at the sources' descriptors (for real, for up to the real-time cap, none by
// default) and, when nothing is there, moves the fake time on instead of sleeping, so
// minutes pass at once. What a test wants to happen during a wait it schedules with At.
#pragma once

#include <functional>
#include <map>

#include "host/clock.h"

namespace host {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(LocalTime start = LocalTime{1994, 1, 1, 12, 0, 0, 6});

  LocalTime Now() const override;
  int64_t Ms() const override { return ms_; }
  void Sleep(int ms) override { Advance(ms); }
  int64_t MsToNextMinute() const override;

  // Sets the local time (Ms() keeps counting from where it is).
  void Set(const LocalTime& t);
  // Moves time forward by ms: Ms() and the local time together (weekday, month and year
  // roll over), running the actions scheduled up to then, each at its time.
  void Advance(int64_t ms);
  // Runs action when the fake time reaches ms (Ms() count) during a wait, a sleep or an
  // Advance; a wait blocks no further than the next action, so a key typed "later" by an
  // action wakes it at that time. Actions at one time run in the order given.
  void At(int64_t ms, std::function<void()> action);
  // Longest real time one block of a wait spends polling the sources' descriptors before
  // the fake time moves on (default 0: a look, no wait), for a test whose input comes from
  // another thread or process.
  void SetRealWaitCap(int ms) { realCap_ = ms; }
  // Number of times a wait blocked so far (tests check that a loop waits, not spins).
  int Waits() const { return waits_; }

 protected:
  Blocked Block(std::span<WaitSlot> slots, int timeoutMs) override;

 private:
  void MoveTo(int64_t ms);

  int64_t ms_ = 0;
  int64_t epochMs_ = 0;  // local time as milliseconds since 1970-01-01 00:00 (no zone)
  int realCap_ = 0;
  int waits_ = 0;
  std::multimap<int64_t, std::function<void()>> actions_;
};

}  // namespace host
