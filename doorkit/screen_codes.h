// The codes of a text screen, read from its bytes in order: runs of bytes that go to the
// caller unchanged, and the codes that do something (a line end counted for paging, the
// clear-screen sequence, the wait for Enter, the caller- and system-data codes). This is
// the one place that knows how the codes are spelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kit {

struct ScreenToken {
  enum class Kind : uint8_t {
    kText,         // bytes that go out as they are: plain text and the codes passed on
    kLineEnd,      // CR LF while lines are counted for paging
    kClearScreen,  // ESC [2J (and a CR or escape bytes right before it): not sent
    kWaitEnter,    // Ctrl-A: wait until the caller presses Enter
    kCallerData,   // Ctrl-F and its letter
    kSystemData,   // Ctrl-K and its letter
  };
  Kind kind = Kind::kText;
  std::string_view bytes;  // the file's bytes the token covers
  char letter = 0;         // kCallerData, kSystemData: the code letter
  bool hasLetter = false;  // false when the file ends before the letter
};

class ScreenCodes {
 public:
  // countLines: CR LF comes out as kLineEnd (paging is on), otherwise within text.
  // linesApart: text ends after each LF, so every line can leave on its own.
  ScreenCodes(std::string_view data, bool countLines, bool linesApart = false)
      : data_(data), countLines_(countLines), linesApart_(linesApart) {}

  bool Done() const { return pos_ >= data_.size(); }
  // The next token. Text holds at most `most` bytes and whole codes only, except a single
  // code passed on as it is, which comes whole even when it is longer.
  ScreenToken Next(size_t most);

 private:
  struct Code {
    ScreenToken::Kind kind;
    size_t length;
  };
  // The code that starts at `at` (a byte that can start one) and its length.
  Code CodeAt(size_t at) const;
  // How many bytes from `at` on, at most `most`, go out unchanged: plain bytes and the
  // codes that are passed on, whole codes only.
  size_t TextRun(size_t at, size_t most) const;

  std::string_view data_;
  bool countLines_;
  bool linesApart_;
  size_t pos_ = 0;
};

}  // namespace kit
