#include "host/line_utf8.h"

#include <string>
#include <utility>

#include "host/ascii.h"
#include "host/cp437.h"
#include "host/forwarding_line.h"

namespace host {

namespace {

using ascii::kEsc;
using ascii::kFormFeed;
constexpr std::string_view kClear = "\x1b[2J";
constexpr std::string_view kHome = "\x1b[H";

// The clear-screen codes made to clear an ANSI terminal; with `utf8` also each code page 437
// byte from 0x80 up as its UTF-8 character.
class ClearingLine final : public ForwardingLine {
 public:
  ClearingLine(std::unique_ptr<Line> inner, bool utf8)
      : ForwardingLine(std::move(inner)), utf8_(utf8) {}

  void SendChar(uint8_t ch) override {
    const char c = static_cast<char>(ch);
    Send(std::string_view(&c, 1));
  }

  void Send(std::string_view bytes) override {
    out_.clear();
    for (char c : bytes) Translate(c);
    inner_->Send(out_);
  }

 private:
  void Translate(char c) {
    const auto b = static_cast<uint8_t>(c);
    if (utf8_ && b >= 0x80) {
      clearMatched_ = 0;
      AppendUtf8(out_, Cp437ToUnicode(b));
      return;
    }
    if (c == kFormFeed) {
      clearMatched_ = 0;
      out_ += kClear;
      out_ += kHome;
      return;
    }
    out_ += c;
    // ESC [2J may come split over several sends: follow it byte by byte.
    if (c == kClear[clearMatched_]) {
      if (++clearMatched_ == kClear.size()) {
        out_ += kHome;
        clearMatched_ = 0;
      }
    } else {
      clearMatched_ = c == kEsc ? 1 : 0;
    }
  }

  bool utf8_;
  std::string out_;
  size_t clearMatched_ = 0;  // bytes of ESC [2J seen so far
};

}  // namespace

std::unique_ptr<Line> MakeUtf8Line(std::unique_ptr<Line> inner) {
  return std::make_unique<ClearingLine>(std::move(inner), true);
}

std::unique_ptr<Line> MakeAnsiClearLine(std::unique_ptr<Line> inner) {
  return std::make_unique<ClearingLine>(std::move(inner), false);
}

}  // namespace host
