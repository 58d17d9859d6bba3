#include "host/clock.h"

#include <algorithm>
#include <vector>

namespace host {
namespace {

// The longest single block; a wait with a later deadline blocks again.
constexpr int64_t kLongestBlockMs = 60000;

bool AnyReady(std::span<Waitable* const> sources) {
  return std::any_of(sources.begin(), sources.end(), [](Waitable* s) { return s && s->Ready(); });
}

void FillSlots(std::span<Waitable* const> sources, std::vector<WaitSlot>& slots) {
  slots.clear();
  for (Waitable* s : sources) {
    const int fd = s ? s->WaitFd() : -1;
    if (fd >= 0) slots.push_back(WaitSlot{fd, s->WaitKind()});
  }
}

bool AnyHungUp(std::span<const WaitSlot> slots) {
  return std::any_of(slots.begin(), slots.end(), [](const WaitSlot& w) { return w.hungUp; });
}

}  // namespace

bool Clock::WaitUntil(std::span<Waitable* const> sources, int64_t deadline) {
  std::vector<WaitSlot> slots;
  slots.reserve(sources.size());
  for (;;) {
    if (AnyReady(sources)) return true;
    const int64_t now = Ms();
    if (now >= deadline) return false;
    FillSlots(sources, slots);
    const int timeout = static_cast<int>(std::min(deadline - now, kLongestBlockMs));
    const Blocked how = Block(slots, timeout);
    // Nothing to block on that works: sleep out the time instead of spinning.
    if (how == Blocked::Failed) Sleep(timeout);
    // A descriptor that woke the wait but whose source is not Ready() (e.g. only telnet
    // commands arrived) loops back; it wakes the wait again only when more arrives. One
    // that hung up without its source reporting it would wake it for ever: the wait sleeps
    // out its deadline instead.
    if (how == Blocked::Woke && AnyHungUp(slots)) {
      if (AnyReady(sources)) return true;
      Sleep(static_cast<int>(std::max<int64_t>(deadline - Ms(), 0)));
      return false;
    }
  }
}

}  // namespace host
