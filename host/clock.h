// Time: the local wall clock, a monotonic millisecond count, sleeping, and the blocking wait
// for input. Waiting lives here because whoever owns the passage of time owns the wait: the
// system clock blocks in the kernel, a test clock can make minutes pass at once.
#pragma once

#include <cstdint>
#include <span>

namespace host {

struct LocalTime {
  int year = 1994;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 6;  // 0 = Sunday
};

// What wakes a wait on a source's descriptor: input to read, room to write (a send whose
// queue was full), or only the other side hanging up (a line whose input is not wanted now).
// An error or a hang-up on the descriptor wakes every kind.
enum class WaitFor : uint8_t { Input, Room, HangUp };

// Something a wait can block on: a caller's line, the local keyboard.
class Waitable {
 public:
  virtual ~Waitable() = default;
  // Descriptor to block on (readable or hung up wakes the wait), or -1 for none.
  virtual int WaitFd() const = 0;
  virtual WaitFor WaitKind() const { return WaitFor::Input; }
  // True when input is ready now without blocking (may read and decode pending bytes, e.g.
  // strip telnet commands). A hang-up also counts as ready so the waiter can act on it.
  virtual bool Ready() = 0;
};

// One descriptor of a wait as the clock blocks on it: what to wait for, and what woke it.
struct WaitSlot {
  int fd = -1;
  WaitFor kind = WaitFor::Input;
  bool woke = false;    // an event on the descriptor (its kind, a hang-up or an error)
  bool hungUp = false;  // the other side hung up, or the descriptor is not usable
};

// How one block of a wait ended.
enum class Blocked : uint8_t { Woke, TimedOut, Interrupted, Failed };

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() const = 0;
  virtual int64_t Ms() const = 0;  // monotonic milliseconds
  virtual void Sleep(int ms) = 0;
  // Blocks until one of the sources is Ready() (returns true) or Ms() >= deadline (false).
  // The one wait loop of every clock (host/clock.cpp); a clock supplies only the time and
  // the blocking (Block): the system clock sleeps in poll(), a test clock moves its time.
  bool WaitUntil(std::span<Waitable* const> sources, int64_t deadline);
  // Milliseconds until the wall clock's next minute starts (for minute accounting).
  virtual int64_t MsToNextMinute() const = 0;

 protected:
  // Blocks until an event on one of the slots (setting their `woke` and `hungUp`), or until
  // timeoutMs passed, without spinning. With no slots it only lets the time pass.
  virtual Blocked Block(std::span<WaitSlot> slots, int timeoutMs) = 0;
};

}  // namespace host
