#include "doorkit/key_wait.h"

#include "doorkit/input.h"

namespace kit {

IdleStep KeyWait::MinutePassed() {
  if (!waiting_) return IdleStep::None;
  idleLeft_ = static_cast<uint8_t>(idleLeft_ - 1);
  if (idleLeft_ == 1) return IdleStep::Bell;
  if (idleLeft_ == 0) return IdleStep::CutOff;
  return IdleStep::None;
}

void KeyWait::EnableAbort(std::string_view keys, bool keepKey) {
  abortKeys_.clear();
  for (char c : keys) abortKeys_.insert(UpperKey(c));
  abortEnabled_ = true;
  aborted_ = false;
  swallowAbortKey_ = !keepKey;
}

bool KeyWait::IsAbortKey(char c) const { return abortKeys_.count(UpperKey(c)) != 0; }

void KeyWait::Abort(char key) {
  aborted_ = true;
  pendingKey_ = swallowAbortKey_ ? 0 : key;
}

bool KeyWait::TakePending(char& key) {
  if (!PendingReady()) return false;
  key = pendingKey_;
  pendingKey_ = 0;
  aborted_ = false;
  return true;
}

char KeyWait::TakeLocalAt(size_t at) {
  const char c = localAhead_[at];
  localAhead_.erase(at, 1);
  return c;
}

}  // namespace kit
