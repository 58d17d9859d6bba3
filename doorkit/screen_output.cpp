#include "doorkit/screen_output.h"

#include <algorithm>

#include "common/ansi_parser.h"
#include "doorkit/fossil.h"
#include "doorkit/input.h"
#include "doorkit/output_stage.h"
#include "doorkit/status_bar.h"
#include "host/ascii.h"

namespace kit {
namespace {

using host::ascii::kEsc;
using host::ascii::kLf;
constexpr size_t kLongestSequence = 64;  // an escape sequence a block end looks back for

// Whether the escape sequence that starts at chunks[from].bytes[at] (the last ESC of the
// chunks) is still open at their end.
template <typename Chunks>
bool OpenSequence(const Chunks& chunks, size_t from, size_t at) {
  qvl::AnsiParser parser;
  for (size_t c = from; c < chunks.size(); ++c) {
    for (char b : chunks[c].bytes.substr(c == from ? at : 0)) {
      parser.Step(static_cast<uint8_t>(b));
      if (!parser.InSequence()) return false;  // no ESC follows to open another
    }
  }
  return true;
}

}  // namespace

ScreenOutput::ScreenOutput(Kit& k)
    : k_(k),
      lineWrites_(!k.State.OutBuffered),
      block_(k.State.Keys.AbortEnabled() ? kAbortableBlock
             : k.State.OutBuffered       ? kBatchBytes
                                         : kBlock),
      lastPresent_(k.Clock.Ms()),
      lastMirror_(lastPresent_) {}

ScreenOutput::~ScreenOutput() {
  MirrorSent();
  if (!k_.Console.Headless()) k_.Ansi.Settle();  // a console that is looked at is up to date
}

bool ScreenOutput::Write(std::string_view piece, bool lasting) {
  if (piece.empty()) return false;
  // A piece that does not fit goes with the next block.
  if (pending_ + piece.size() > block_ && pending_ > 0 && CloseFullBlock()) return true;
  std::shared_ptr<const std::string> value;
  if (!lasting) {
    value = std::make_shared<const std::string>(piece);
    piece = *value;
  }
  Chunk* last = filling_.empty() ? nullptr : &filling_.back();
  if (lasting && last && !last->value && last->bytes.data() + last->bytes.size() == piece.data()) {
    last->bytes = std::string_view(last->bytes.data(), last->bytes.size() + piece.size());
  } else {
    filling_.push_back({piece, std::move(value)});
  }
  pending_ += piece.size();
  if (lineWrites_ && piece.back() == kLf) {
    return CloseBlock(filling_.size(), filling_.back().bytes.size()) || HandOver();
  }
  return pending_ >= block_ && CloseFullBlock();
}

bool ScreenOutput::Push() {
  if (!filling_.empty() && CloseBlock(filling_.size(), filling_.back().bytes.size())) return true;
  if (HandOver()) return true;
  if (!k_.State.LocalMode) FlushOutput(k_);
  MirrorSent();
  return false;
}

bool ScreenOutput::Watch() {
  if (Push()) return true;
  OutputTick(k_, lastPresent_);
  return AbortWatch(k_) && Stop();
}

bool ScreenOutput::CloseFullBlock() {
  // The last ESC among the block's last kLongestSequence bytes, and whether its sequence is
  // still open at the block's end (a longer one is cut where the block ends).
  size_t looked = 0;
  for (size_t c = filling_.size(); c-- > 0 && looked < kLongestSequence;) {
    const std::string_view bytes = filling_[c].bytes;
    const size_t from = bytes.size() - std::min(bytes.size(), kLongestSequence - looked);
    looked += bytes.size() - from;
    const size_t found = bytes.substr(from).rfind(kEsc);
    if (found == std::string_view::npos) continue;
    const size_t at = from + found;
    // An open sequence goes with the next block, unless it is all there is.
    if (!OpenSequence(filling_, c, at) || (c == 0 && at == 0)) break;
    if (at == 0) return CloseBlock(c, filling_[c - 1].bytes.size());
    return CloseBlock(c + 1, at);
  }
  return CloseBlock(filling_.size(), filling_.back().bytes.size());
}

bool ScreenOutput::CloseBlock(size_t count, size_t lastLength) {
  size_t taken = 0;
  for (size_t c = 0; c < count; ++c) {
    Chunk& chunk = filling_[c];
    if (c + 1 == count && lastLength < chunk.bytes.size()) {
      closed_.push_back({chunk.bytes.substr(0, lastLength), chunk.value});
      chunk.bytes.remove_prefix(lastLength);
      taken += lastLength;
      --count;
    } else {
      taken += chunk.bytes.size();
      closed_.push_back(std::move(chunk));
    }
  }
  filling_.erase(filling_.begin(), filling_.begin() + static_cast<std::ptrdiff_t>(count));
  pending_ -= taken;
  closedBytes_ += taken;
  ends_.push_back(closed_.size());
  return closedBytes_ >= kBatchBytes && HandOver();
}

bool ScreenOutput::HandOver() {
  size_t from = 0;
  for (const size_t end : ends_) {
    OutputTick(k_, lastPresent_);
    if (AbortWatch(k_)) return Stop();
    std::string_view block = closed_[from].bytes;
    if (end - from > 1) {
      joined_.clear();
      for (size_t c = from; c < end; ++c) joined_.append(closed_[c].bytes);
      block = joined_;
    }
    if (!k_.State.LocalMode) {
      if (!LineHasRoom(k_, block.size())) {
        // The line's queue is full for its pacing: while it drains the console shows what the
        // caller was sent, and a key typed meanwhile is looked at at once.
        MirrorSent();
        if (WaitForRoom(k_, block.size())) return Stop();
      }
      SendBlock(k_, block);
    }
    started_ = true;
    for (size_t c = from; c < end; ++c) {
      sentBytes_ += closed_[c].bytes.size();
      sent_.push_back(std::move(closed_[c]));
    }
    from = end;
  }
  closed_.clear();
  ends_.clear();
  closedBytes_ = 0;
  // The local console follows every few milliseconds, more often than it is shown (and
  // before every wait, at an abort and at the screen's end); what the line holds back goes
  // first, so the caller is not kept waiting on the console. Nobody sees a headless
  // console's grid while the screen goes out: it takes the screen at its end, or each time
  // much of it has gone.
  if (k_.Clock.Ms() - lastMirror_ < kMirrorEveryMs) return false;
  if (k_.Console.Headless() && sentBytes_ < kHeadlessMirrorBytes) return false;
  if (!k_.State.LocalMode) FlushOutput(k_);
  MirrorSent();
  return false;
}

// An abort key stopped the screen: what is collected is dropped, and a colour reset
// follows what the caller was sent.
bool ScreenOutput::Stop() {
  filling_.clear();
  pending_ = 0;
  // Of the closed blocks, the ones before the abort key went out.
  closed_.clear();
  ends_.clear();
  closedBytes_ = 0;
  MirrorSent();
  if (started_ && k_.State.Graphics) {
    if (!k_.State.LocalMode) SendBlock(k_, kColorReset);
    Mirror(kColorReset);
  }
  if (!k_.State.LocalMode) FlushOutput(k_);  // the screen is over: nothing stays held back
  return true;
}

void ScreenOutput::MirrorSent() {
  for (const Chunk& c : sent_) Mirror(c.bytes);
  sent_.clear();
  sentBytes_ = 0;
  lastMirror_ = k_.Clock.Ms();
}

// The local console takes the bytes, bells included. With the status bar on, a cursor
// that lands below the text rows is brought back above the bar at once, as if each
// character were written and looked at in turn.
void ScreenOutput::Mirror(std::string_view bytes) {
  if (!k_.State.LocalEcho) return;
  SyncBottomRow(k_);
  k_.Ansi.WriteHeld(bytes, k_.State.StatusBarOn ? kLastTextRow : 0);
}

}  // namespace kit
