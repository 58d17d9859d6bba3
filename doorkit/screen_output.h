// The output of one text screen: its pieces sent to the caller and mirrored on the local
// console in blocks, with the abort watch before each block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/kit.h"

namespace kit {

// Pieces are collected into blocks of at most 4 KB while abort keys are set (16 KB when not,
// 4 KB without OUTBUFF), and each block leaves in one write once the abort watch has found no abort
// key: one already typed stops the screen before its next byte, one typed during it within a block.
// Without OUTBUFF a block ends at each line end, so every line of the screen is one write. A block
// never ends inside an escape sequence; a screen stopped by an abort key gets a colour reset after
// its last block, so the caller's terminal is left in a known state. The local console takes the
// blocks the caller was sent every few milliseconds (more often than it is shown; a headless one
// each MB), and all of them before the screen waits for the line or a key, clears, ends or stops.
// The file's own bytes are held as views of it; only the values that codes put in their place are
// copies.
class ScreenOutput {
 public:
  explicit ScreenOutput(Kit& k);
  ~ScreenOutput();
  ScreenOutput(const ScreenOutput&) = delete;
  ScreenOutput& operator=(const ScreenOutput&) = delete;

  // One write per line (OUTBUFF is not on).
  bool LineWrites() const { return lineWrites_; }
  // Writes a piece; true when an abort key stopped the screen. A lasting piece stays valid
  // as long as the output (a view of the file); any other is copied.
  bool Write(std::string_view piece, bool lasting);
  // Hands over what is collected, before other output (a clear screen); true when an
  // abort key stopped the screen.
  bool Push();
  // Push, then the abort watch: before a key wait, and at the start and the end.
  bool Watch();
  // Bytes that still fit in the block.
  size_t Room() const { return pending_ < block_ ? block_ - pending_ : 1; }

 private:
  struct Chunk {
    std::string_view bytes;
    std::shared_ptr<const std::string> value;  // the copy it views, unless of the file
  };

  // Ends the block being filled after its first `count` chunks, the last of them cut to
  // `lastLength`; the rest starts the next block. True when an abort key stopped the screen.
  bool CloseBlock(size_t count, size_t lastLength);
  // Ends a full block, before the start of an escape sequence it would end inside.
  bool CloseFullBlock();
  // The closed blocks to the caller, the abort watch before each. True when stopped.
  bool HandOver();
  bool Stop();
  // The local console takes what the caller was sent.
  void MirrorSent();
  void Mirror(std::string_view bytes);

  // While abort keys are set a block, with the colour reset after it, stays within 4 KB,
  // the FOSSIL's worth the line's queue may hold unsent; without them nothing can stop the
  // screen, and larger blocks cost fewer writes (a batch each with OUTBUFF).
  static constexpr std::string_view kColorReset = "\x1b[0m";
  static constexpr size_t kAbortableBlock = 4096 - kColorReset.size();
  static constexpr size_t kBlock = 4096;
  // Blocks are closed a batch at a time and then handed over one right after another; a
  // batch is small enough that a screen's first bytes leave early.
  static constexpr size_t kBatchBytes = size_t{16} * 1024;
  static constexpr int64_t kMirrorEveryMs = 20;
  static constexpr size_t kHeadlessMirrorBytes = size_t{1} << 20;
  Kit& k_;
  bool lineWrites_;
  size_t block_;                // bytes a block holds at most
  std::vector<Chunk> filling_;  // the block being filled
  size_t pending_ = 0;          // bytes in filling_
  std::vector<Chunk> closed_;   // closed blocks, in order, not yet handed over
  std::vector<size_t> ends_;    // where each closed block ends in closed_
  size_t closedBytes_ = 0;      // bytes in closed_
  std::string joined_;          // a block of several chunks, joined for the line
  std::vector<Chunk> sent_;     // sent to the caller, not yet on the local console
  size_t sentBytes_ = 0;        // bytes in sent_
  bool started_ = false;        // some of the screen has gone out
  int64_t lastPresent_;
  int64_t lastMirror_;
};

}  // namespace kit
