// The key-wait protocol: what the key reads (input.cpp), the abort watch of the writers
// (output.cpp) and the minute accounting (time_keeping.cpp) share, with its rules in one
// place.
//
// - Inactivity: a wait for a key counts its idle minutes from `IdleLimit` afresh; each
//   minute that passes while Waiting() takes one, a bell at 1, the cut-off at 0. A send the
//   caller does not take counts as such a wait too (WaitToSend).
// - Abort: once EnableAbort, the first abort key typed ahead stops the output (Aborted);
//   the key is kept for the next key read unless the watch was told to drop it.
// - The key just read: whether it was an extended key (a cursor or function key, given as
//   its scan code) and whether it came from the local keyboard.
// - Local keys read ahead: the abort watch takes what the local keyboard has waiting, as the
//   keyboard gave it (an extended key as 0 and its scan code); key reads take those first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace kit {

// What a minute passing does to a key wait's inactivity count.
enum class IdleStep : uint8_t { None, Bell, CutOff };

class KeyWait {
 public:
  // Inactivity.
  void RestartIdleCount(uint8_t limit) { idleLeft_ = limit; }
  uint8_t IdleLeft() const { return idleLeft_; }
  bool Waiting() const { return waiting_; }
  void SetWaiting(bool on) { waiting_ = on; }
  // A minute has passed: while Waiting(), one idle minute less (a bell at 1, the cut-off at
  // 0); otherwise nothing.
  IdleStep MinutePassed();

  // For the life of a scope: waiting as `on` says (or as it is), and back to what it was
  // when the scope ends, also when the scope ends the program.
  class Scope {
   public:
    explicit Scope(KeyWait& w) : w_(w), was_(w.waiting_) {}
    Scope(KeyWait& w, bool on) : Scope(w) { w.waiting_ = on; }
    ~Scope() { w_.waiting_ = was_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    KeyWait& w_;
    bool was_;
  };

  // Abort watch. EnableAbort sets the keys (compared upper-cased), clears Aborted and keeps
  // or drops the abort key.
  void EnableAbort(std::string_view keys, bool keepKey);
  bool AbortEnabled() const { return abortEnabled_; }
  bool IsAbortKey(char c) const;
  // An abort key was typed: output stops; the key is kept unless it is to be dropped.
  void Abort(char key);
  bool Aborted() const { return aborted_; }
  // Writers stay silent: the watch is on and an abort key was typed.
  bool OutputStopped() const { return abortEnabled_ && aborted_; }
  // The abort key kept for the next key read (0: none).
  char PendingKey() const { return pendingKey_; }
  bool PendingReady() const { return pendingKey_ != 0 && abortEnabled_; }
  // Hands the kept key out once (clearing Aborted); false when there is none.
  bool TakePending(char& key);

  // The key just read.
  bool ExtendedKey() const { return extendedKey_; }
  void SetExtendedKey(bool on) { extendedKey_ = on; }
  bool LastKeyLocal() const { return lastKeyLocal_; }
  void SetLastKeyLocal(bool on) { lastKeyLocal_ = on; }

  // Local keys read ahead by the abort watch.
  std::string_view LocalKeysAhead() const { return localAhead_; }
  bool LocalKeyAhead() const { return !localAhead_.empty(); }
  void PutLocalAhead(char c) { localAhead_.push_back(c); }
  // Takes the byte at `at` out; TakeLocalByte the first.
  char TakeLocalAt(size_t at);
  uint8_t TakeLocalByte() { return static_cast<uint8_t>(TakeLocalAt(0)); }

 private:
  uint8_t idleLeft_ = 0;
  bool waiting_ = false;
  std::set<char> abortKeys_{'\0'};
  bool abortEnabled_ = false;
  bool aborted_ = false;
  char pendingKey_ = 0;
  bool swallowAbortKey_ = false;
  bool extendedKey_ = false;
  bool lastKeyLocal_ = false;
  std::string localAhead_;
};

}  // namespace kit
