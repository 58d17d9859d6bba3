// The output of one text screen: its pieces sent to the caller and mirrored on the local
// console, in blocks with the abort watch between them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/kit.h"

namespace kit {

// The longest piece a code puts in its place; longer values are cut.
constexpr size_t kPieceMax = 80;

// The bytes are cut into blocks; after each block goes to the line the abort watch looks
// for a key, so an abort key stops the display within one block. Blocks are collected a
// batch at a time and then handed over one right after another, so the line is not kept
// waiting on the work between them; the local console takes the bytes the caller was sent
// after each batch (and at least every few milliseconds on a slow line), and all of them
// before the display waits, ends or stops. The caller and the console get the same bytes,
// held once: as views of the file where the pieces are the file's own bytes (neighbours
// joined), copies only of the values that codes put in their place.
class ScreenOutput {
 public:
  explicit ScreenOutput(Kit& k);
  ~ScreenOutput();
  ScreenOutput(const ScreenOutput&) = delete;
  ScreenOutput& operator=(const ScreenOutput&) = delete;

  // Writes a piece; true when an abort key stopped the display. A lasting piece stays valid
  // as long as the display (a view of the file); any other is copied.
  bool Write(std::string_view piece, bool lasting);
  // Hands over every collected byte (the finished blocks with their abort watches) before
  // other output, so the order holds; true when an abort key stopped the display.
  bool Push();
  // Abort watch now: before a key wait and at the end.
  bool Watch();
  // Room before the next watch.
  size_t Room() const;

 private:
  struct Chunk {
    std::string_view bytes;
    bool lasting;  // a view of the file; otherwise of the front entries of values_
  };

  bool Drain();
  void SendUpTo(size_t end);
  void MirrorUpTo(size_t end);
  void Clear();
  void Mirror(std::string_view bytes);

  // A block and the piece that ends it stay within 4 KB: at most that much more goes out
  // after an abort key arrives.
  static constexpr size_t kBlock = 4096 - kPieceMax;
  static constexpr size_t kBatchBlocks = 16;
  static constexpr int64_t kMirrorEveryMs = 20;
  Kit& k_;
  std::vector<Chunk> chunks_;                 // collected, in order
  std::deque<std::string> values_;            // the copied pieces, in the order of their chunks
  std::string joined_;                        // a block of several chunks, joined for the line
  std::array<size_t, kBatchBlocks> marks_{};  // where each finished block ends in chunks_
  size_t marked_ = 0;
  size_t joinFrom_ = 0;  // a piece may join the chunk before it from here on (not across blocks)
  size_t sent_ = 0;      // chunks handed to the line (or passed, in local mode)
  size_t mirrored_ = 0;  // chunks on the local console
  size_t sinceWatch_ = 0;
  int64_t lastPresent_;
  int64_t lastMirror_;
};

}  // namespace kit
