#include "doorkit/screen_output.h"

#include "common/screen.h"
#include "doorkit/fossil.h"
#include "doorkit/output_stage.h"
#include "doorkit/status_bar.h"

namespace kit {

ScreenOutput::ScreenOutput(Kit& k) : k_(k), lastPresent_(k.Clock.Ms()), lastMirror_(lastPresent_) {}

ScreenOutput::~ScreenOutput() { MirrorUpTo(sent_); }

bool ScreenOutput::Write(std::string_view piece, bool lasting) {
  if (!piece.empty()) {
    if (!lasting) piece = values_.emplace_back(piece);
    Chunk* last = chunks_.size() > joinFrom_ ? &chunks_.back() : nullptr;
    if (lasting && last && last->lasting &&
        last->bytes.data() + last->bytes.size() == piece.data()) {
      last->bytes = std::string_view(last->bytes.data(), last->bytes.size() + piece.size());
    } else {
      chunks_.push_back({piece, lasting});
    }
  }
  sinceWatch_ += piece.size();
  if (sinceWatch_ < kBlock) return false;
  sinceWatch_ = 0;
  marks_[marked_++] = chunks_.size();
  joinFrom_ = chunks_.size();
  return marked_ == kBatchBlocks && Drain();
}

bool ScreenOutput::Push() {
  if (Drain()) return true;
  SendUpTo(chunks_.size());
  MirrorUpTo(chunks_.size());
  Clear();
  return false;
}

bool ScreenOutput::Watch() {
  if (Push()) return true;
  sinceWatch_ = 0;
  OutputTick(k_, lastPresent_);
  return AbortWatch(k_);
}

size_t ScreenOutput::Room() const { return sinceWatch_ < kBlock ? kBlock - sinceWatch_ : 1; }

// The finished blocks to the line, an abort watch after each; on an abort key the blocks
// after it are dropped. True when an abort key stopped the display.
bool ScreenOutput::Drain() {
  for (size_t b = 0; b < marked_; ++b) {
    const size_t end = marks_[b];
    SendUpTo(end);
    const int64_t now = k_.Clock.Ms();
    if (now - lastMirror_ >= kMirrorEveryMs) {
      MirrorUpTo(end);
      lastMirror_ = now;
    }
    OutputTick(k_, lastPresent_);
    if (AbortWatch(k_)) {
      MirrorUpTo(end);
      Clear();
      return true;
    }
  }
  if (marked_ != 0) {
    MirrorUpTo(sent_);
    // What follows the last block stays collected for the next one.
    for (size_t c = 0; c < sent_; ++c) {
      if (!chunks_[c].lasting) values_.pop_front();
    }
    chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(sent_));
    sent_ = mirrored_ = joinFrom_ = 0;
    marked_ = 0;
  }
  return false;
}

// The chunks up to end to the line, in one hand-over.
void ScreenOutput::SendUpTo(size_t end) {
  if (end <= sent_) return;
  if (!k_.State.LocalMode) {
    if (end - sent_ == 1) {
      SendText(k_, chunks_[sent_].bytes);
    } else {
      joined_.clear();
      for (size_t c = sent_; c < end; ++c) joined_.append(chunks_[c].bytes);
      SendText(k_, joined_);
    }
  }
  sent_ = end;
}

void ScreenOutput::MirrorUpTo(size_t end) {
  if (end <= mirrored_) return;
  if (k_.State.LocalEcho) {
    for (size_t c = mirrored_; c < end; ++c) Mirror(chunks_[c].bytes);
  }
  mirrored_ = end;
}

void ScreenOutput::Clear() {
  chunks_.clear();
  values_.clear();
  sent_ = mirrored_ = joinFrom_ = 0;
  marked_ = 0;
}

// The local console takes the bytes, bells included. With the status bar on, a cursor
// that lands below the text rows is brought back above the bar at once, as if each
// character were written and looked at in turn.
void ScreenOutput::Mirror(std::string_view bytes) {
  SyncBottomRow(k_);
  if (!k_.State.StatusBarOn) {
    k_.Ansi.Write(bytes);
    return;
  }
  while (!bytes.empty()) {
    bytes.remove_prefix(k_.Ansi.WriteWhileAbove(bytes, kLastTextRow));
    if (k_.Screen.grid.cursorRow > kLastTextRow) KeepAboveStatusBar(k_);
  }
}

}  // namespace kit
