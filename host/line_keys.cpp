#include "host/line_keys.h"

#include <poll.h>

#include <chrono>
#include <string>
#include <utility>

#include "host/forwarding_line.h"
#include "host/key_decoder.h"

namespace host {

namespace {

class KeyLine final : public ForwardingLine {
 public:
  KeyLine(std::unique_ptr<Line> inner, bool utf8)
      : ForwardingLine(std::move(inner)), decoder_(utf8, KeySource::kCaller) {}

  bool Ready() override { return !ahead_.empty() || Decode() || inner_->Ready(); }
  bool CharReady() override { return !ahead_.empty() || Decode(); }

  // One look at the line below: its status word, with bit 8 for a decoded key.
  LineState Status() override {
    const bool decoded = !ahead_.empty() || !decoder_.keys.empty();
    LineState below = decoded ? inner_->CachedStatus() : inner_->Status();
    below.received = decoded || (below.received && Decode());
    return below;
  }

  LineState CachedStatus() const override {
    LineState below = inner_->CachedStatus();
    below.received = !ahead_.empty() || !decoder_.keys.empty();
    return below;
  }

  uint8_t ReceiveChar() override {
    if (!ahead_.empty()) {
      const auto key = static_cast<uint8_t>(ahead_.front());
      ahead_.erase(0, 1);
      return key;
    }
    if (!Decode()) return 0;
    const uint8_t key = decoder_.keys.front();
    decoder_.keys.pop_front();
    return key;
  }

  // The keys typed ahead: those decoded, then those the bytes below already make, without
  // waiting for the rest of a sequence (it stays in the decoder).
  std::string_view Received() override {
    for (;;) {
      while (!decoder_.keys.empty()) {
        ahead_.push_back(static_cast<char>(decoder_.keys.front()));
        decoder_.keys.pop_front();
      }
      if (ahead_.size() >= kMostAhead || !inner_->CharReady()) break;
      decoder_.Feed(inner_->ReceiveChar());
    }
    return ahead_;
  }

  void TakeReceived(size_t index) override {
    if (index < ahead_.size()) ahead_.erase(index, 1);
  }

 private:
  // Feeds bytes from the line below until a key is decoded or none is left; a sequence left
  // open waits for its rest. True when a key is there.
  bool Decode() {
    while (decoder_.keys.empty()) {
      if (inner_->CharReady()) {
        decoder_.Feed(inner_->ReceiveChar());
      } else if (!decoder_.Pending()) {
        break;
      } else if (!AwaitRest()) {
        decoder_.Timeout();
      }
    }
    return !decoder_.keys.empty();
  }

  // Blocks until the line below has a byte (true) or the sequence wait is over (false).
  bool AwaitRest() {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::milliseconds(kCallerSequenceWaitMs);
    for (;;) {
      if (inner_->CharReady()) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
      const int fd = inner_->WaitFd();
      if (left <= 0 || fd < 0 || !inner_->CarrierPresent()) return false;
      pollfd p{fd, POLLIN, 0};
      // Interrupted by a signal: the program may be ending; the ESC counts as typed.
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return inner_->CharReady();
    }
  }

  static constexpr size_t kMostAhead = 256;  // keys decoded ahead of the reads at most
  KeyDecoder decoder_;
  std::string ahead_;  // keys decoded for Received(), before those in decoder_.keys
};

}  // namespace

std::unique_ptr<Line> MakeKeyLine(std::unique_ptr<Line> inner, bool utf8) {
  return std::make_unique<KeyLine>(std::move(inner), utf8);
}

}  // namespace host
