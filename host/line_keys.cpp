#include "host/line_keys.h"

#include <poll.h>

#include <chrono>
#include <string>
#include <utility>

#include "host/forwarding_line.h"
#include "host/key_decoder.h"
#include "host/syslog.h"

namespace host {

namespace {

void AppendHex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (!out.empty() && out.back() != ' ') out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
}

// The records of the key trace: the bytes received since the last record and the keys they
// made, then each sequence dropped.
class KeyTrace {
 public:
  explicit KeyTrace(EventLog& log) : log_(log) {}

  void Received(uint8_t b) {
    ++count_;
    if (bytes_.size() < kTraceBytes) bytes_ += static_cast<char>(b);
  }
  void Decoded(uint8_t key) { keys_ += static_cast<char>(key); }
  void Dropped(std::string_view bytes) {
    std::string text = "keys: dropped ";
    AppendHex(text, bytes.substr(0, kTraceBytes));
    if (bytes.size() > kTraceBytes) text += " ... (" + std::to_string(bytes.size()) + " bytes)";
    log_.Record(text);
  }
  // Writes the record of the bytes received so far, if any.
  void Flush() {
    if (count_ == 0 && keys_.empty()) return;
    std::string text = "keys: received ";
    AppendHex(text, bytes_);
    if (count_ > bytes_.size()) text += " ... (" + std::to_string(count_) + " bytes)";
    if (!keys_.empty()) {
      text += ", keys ";
      AppendHex(text, keys_);
    }
    log_.Record(text);
    bytes_.clear();
    keys_.clear();
    count_ = 0;
  }

 private:
  EventLog& log_;
  std::string bytes_, keys_;  // the first kTraceBytes received; the keys they made
  size_t count_ = 0;          // bytes received since the last record
};

class KeyLine final : public ForwardingLine {
 public:
  KeyLine(std::unique_ptr<Line> inner, bool utf8, EventLog* trace)
      : ForwardingLine(std::move(inner)), decoder_(utf8, KeySource::kCaller) {
    if (trace) {
      trace_ = std::make_unique<KeyTrace>(*trace);
      decoder_.onDrop = [this](std::string_view bytes) {
        trace_->Flush();  // the bytes before the sequence, in order
        trace_->Dropped(bytes);
      };
    }
  }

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
      Feed(inner_->ReceiveChar());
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
        Feed(inner_->ReceiveChar());
      } else if (!decoder_.Pending()) {
        break;
      } else if (!AwaitRest()) {
        Timeout();
      }
    }
    return !decoder_.keys.empty();
  }

  void Feed(uint8_t b) {
    if (!trace_) {
      decoder_.Feed(b);
      return;
    }
    trace_->Received(b);
    const size_t before = decoder_.keys.size();
    decoder_.Feed(b);
    Traced(before);
  }

  void Timeout() {
    const size_t before = decoder_.keys.size();
    decoder_.Timeout();
    if (trace_) Traced(before);
  }

  // The keys the decoder added after the first `before`; a record once it waits for nothing.
  void Traced(size_t before) {
    for (size_t i = before; i < decoder_.keys.size(); ++i) trace_->Decoded(decoder_.keys[i]);
    if (!decoder_.Pending()) trace_->Flush();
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
  std::unique_ptr<KeyTrace> trace_;  // with a trace only
  std::string ahead_;                // keys decoded for Received(), before those in decoder_.keys
};

}  // namespace

std::unique_ptr<Line> MakeKeyLine(std::unique_ptr<Line> inner, bool utf8, EventLog* trace) {
  return std::make_unique<KeyLine>(std::move(inner), utf8, trace);
}

}  // namespace host
