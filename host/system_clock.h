// The host's clock: local wall time, monotonic milliseconds, and waits that sleep in
// poll() on the sources' descriptors until input or the deadline.
#pragma once

#include "host/clock.h"

namespace host {

class SystemClock final : public Clock {
 public:
  LocalTime Now() const override;
  int64_t Ms() const override;
  void Sleep(int ms) override;
  int64_t MsToNextMinute() const override;

 protected:
  Blocked Block(std::span<WaitSlot> slots, int timeoutMs) override;
};

}  // namespace host
