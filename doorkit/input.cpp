#include "doorkit/input.h"

#include <array>

#include "common/window_unit.h"
#include "doorkit/fossil.h"
#include "doorkit/key_tables.h"
#include "doorkit/output.h"
#include "doorkit/output_stage.h"
#include "doorkit/time_keeping.h"

namespace kit {
namespace {

// One key from the local keyboard (or read ahead from it); an extended key gives its scan
// code.
char ReadLocalKey(Kit& k) {
  uint8_t c = ReadLocalByte(k);
  if (c == 0) {
    c = ReadLocalByte(k);
    k.State.Keys.SetExtendedKey(true);
  }
  return static_cast<char>(c);
}

bool IsBackspace(char c) { return c == 8 || c == 127; }

// Waits until one of the first n sources (with room for one more) or an ending signal is
// ready, or the next clock minute has come (one millisecond late, so the new minute is
// showing); then acts on a signal. True when a source was ready.
template <size_t N>
bool WaitThisMinute(Kit& k, std::array<host::Waitable*, N>& sources, size_t n) {
  if (k.Signals != nullptr) sources[n++] = k.Signals;
  const int64_t deadline = k.Clock.Ms() + k.Clock.MsToNextMinute() + 1;
  const bool ready =
      k.Clock.WaitUntil(std::span<host::Waitable* const>(sources.data(), n), deadline);
  CheckSignals(k);
  return ready;
}

// Keys the abort watch looks through at most (doorkit/output.cpp): beyond them new keys
// cannot end a wait.
constexpr size_t kKeysLookedThrough = 256;

// What wakes a wait for room that an abort key may end: keys from the caller that were not
// there when the wait began, or the caller hanging up.
class NewKeys final : public host::Waitable {
 public:
  explicit NewKeys(Kit& k) : k_(k), seen_(ReceivedAhead(k).size()) {}
  int WaitFd() const override {
    return seen_ < kKeysLookedThrough ? LineWaitable(k_).WaitFd() : -1;
  }
  bool Ready() override {
    const size_t now = ReceivedAhead(k_).size();
    if (now != seen_) {
      seen_ = now;
      return true;
    }
    return !CarrierPresent(k_);
  }

 private:
  Kit& k_;
  size_t seen_;
};

}  // namespace

bool WaitForRoom(Kit& k, size_t bytes) {
  bool fresh = true;
  while (!LineHasRoom(k, bytes)) {
    NewKeys keys(k);
    std::array<host::Waitable*, 3> sources{&LineRoomWatch(k), &keys, nullptr};
    size_t n = 2;
    if (k.State.Keys.LocalKeysAhead().size() < kKeysLookedThrough) sources[n++] = &k.Console;
    const host::SendStall stall{std::span<host::Waitable* const>(sources.data(), n), fresh,
                                [&k, bytes] { return LineHasRoom(k, bytes); }};
    fresh = false;
    if (!WaitToSend(k, stall)) return false;
    if (AbortWatch(k)) return true;
  }
  return false;
}

bool WaitForInput(Kit& k) {
  FlushOutput(k);
  qvl::Present(k.Screen);
  std::array<host::Waitable*, 3> sources{};
  size_t n = 0;
  if (!k.State.LocalMode) sources[n++] = &LineWaitable(k);
  sources[n++] = &k.Console;
  return WaitThisMinute(k, sources, n);
}

bool WaitToSend(Kit& k, const host::SendStall& stall) {
  auto& s = k.State;
  if (k.Exiting) return false;  // nothing waits for a caller once the door is ending
  // The inactivity count starts afresh with each stall and whenever the caller takes bytes;
  // inside a key wait it runs on from the wait's start.
  const bool keyWait = s.Keys.Waiting();
  if (stall.fresh && !keyWait) s.Keys.RestartIdleCount(s.IdleLimit);
  qvl::Present(k.Screen);
  std::array<host::Waitable*, 4> sources{};
  size_t n = 0;
  for (host::Waitable* w : stall.sources)
    if (n + 1 < sources.size()) sources[n++] = w;
  WaitThisMinute(k, sources, n);
  const bool taken = stall.taken && stall.taken();
  if (taken && !keyWait) s.Keys.RestartIdleCount(s.IdleLimit);
  // A minute in which the caller took nothing counts as idle, as one without a key does at a
  // prompt (its bell included); one in which the caller read does not.
  const KeyWait::Scope waiting(s.Keys, keyWait || !taken);
  CheckOnline(k);
  return true;
}

char WaitChar(Kit& k) {
  auto& s = k.State;
  char key = 0;
  if (s.Keys.TakePending(key)) return key;
  if (CharReady(k)) {
    CheckOnline(k);
    return static_cast<char>(ReceiveChar(k));
  }
  if (LocalKeyReady(k)) {
    CheckOnline(k);
    return ReadLocalKey(k);
  }
  s.Keys.RestartIdleCount(s.IdleLimit);
  {
    const KeyWait::Scope waiting(s.Keys);
    for (;;) {
      s.Keys.SetWaiting(true);
      CheckOnline(k);
      if (LocalKeyReady(k)) {
        key = ReadLocalKey(k);
        break;
      }
      if (CharReady(k)) break;
      WaitForInput(k);
    }
    // A caller character wins over a local key read in the same pass.
    if (CharReady(k)) key = static_cast<char>(ReceiveChar(k));
  }
  CheckOnline(k);
  return key;
}

namespace {

// Waits for a key from either side; the inactivity count runs while nothing comes. In local
// mode only the local keyboard can end the wait.
void AwaitKey(Kit& k) {
  auto& s = k.State;
  s.Keys.RestartIdleCount(s.IdleLimit);
  const KeyWait::Scope waiting(s.Keys);
  for (;;) {
    if (s.Keys.PendingReady()) break;
    if (LocalKeyReady(k)) break;
    if (!s.LocalMode && CharReady(k)) break;
    s.Keys.SetWaiting(true);
    WaitForInput(k);
    if (!s.LocalMode) CheckOnline(k);
  }
}

// The key that ended AwaitKey: a plain character (true), or an extended key's codes in
// keyText (false).
bool ReadWaitedKey(Kit& k, char& key, std::string& keyText) {
  auto& s = k.State;
  if (s.LocalMode && s.Keys.TakePending(key)) return true;
  if (s.LocalMode || s.Keys.LastKeyLocal()) {
    key = static_cast<char>(ReadLocalByte(k));
    if (key != 0) return true;
    keyText = ExtendedKeyText(ReadLocalByte(k));
    return false;
  }
  key = WaitChar(k);
  if (key != 0) return true;
  keyText = ExtendedKeyText(static_cast<uint8_t>(WaitChar(k)));
  return false;
}

}  // namespace

char GetKey(Kit& k) {
  auto& s = k.State;
  s.Keys.SetExtendedKey(false);
  for (;;) {
    if (!s.LocalMode) CheckOnline(k);
    AwaitKey(k);
    s.Keys.SetLastKeyLocal(LocalKeyReady(k));
    char key = 0;
    std::string keyText;
    if (ReadWaitedKey(k, key, keyText)) return key;
    s.Keys.SetExtendedKey(true);
    key = keyText[1];
    if (DispatchKey(k, keyText, s.Keys.LastKeyLocal())) {
      s.Keys.SetExtendedKey(false);
      continue;
    }
    if (key != 0) return key;
  }
}

char AskYesNo(Kit& k, std::string_view prompt, int color) {
  Print(k, 0, color, 0, prompt);
  char key = 0;
  do {
    key = UpperKey(GetKey(k));
  } while (k.State.Keys.ExtendedKey() || (key != 'Y' && key != 'N'));
  Print(k, 0, color, 0, std::string_view(&key, 1));
  for (size_t i = 0; i < prompt.size() + 1; ++i) EraseChar(k, ' ');
  return key;
}

void PauseKey(Kit& k, std::string_view prompt, int color) {
  Print(k, 0, color, 0, prompt);
  GetKey(k);
  for (size_t i = 0; i < prompt.size(); ++i) EraseChar(k, ' ');
}

std::string InputPhone(Kit& k) {
  auto& s = k.State;
  // The echo uses the remembered colour, so no colour sequence is sent.
  auto echo = [&k, &s](std::string_view text) { Print(k, s.CurBack, s.CurFore, s.CurBlink, text); };
  echo("(");
  std::string digits;
  while (digits.size() < 10) {
    const char key = GetKey(k);
    if (s.Keys.ExtendedKey()) continue;
    if (key >= '0' && key <= '9') {
      digits += key;
      echo(std::string_view(&key, 1));
      if (digits.size() == 3) echo(")");
      if (digits.size() == 6) echo("-");
    } else if (IsBackspace(key) && !digits.empty()) {
      if (digits.size() == 3 || digits.size() == 6) EraseChar(k, ' ');
      EraseChar(k, ' ');
      digits.pop_back();
    }
  }
  echo(" ");
  NewLine(k);
  return digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6, 4);
}

}  // namespace kit
