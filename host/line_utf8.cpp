#include "host/line_utf8.h"

#include <string>
#include <utility>

#include "host/cp437.h"

namespace host {

namespace {

constexpr char kEsc = 0x1B;
constexpr char kFormFeed = 0x0C;
constexpr std::string_view kClear = "\x1b[2J";
constexpr std::string_view kHome = "\x1b[H";

class Utf8Line final : public Line {
 public:
  explicit Utf8Line(std::unique_ptr<Line> inner) : inner_(std::move(inner)) {}

  int WaitFd() const override { return inner_->WaitFd(); }
  bool Ready() override { return inner_->Ready(); }
  bool Activate() override { return inner_->Activate(); }
  void Deactivate() override { inner_->Deactivate(); }
  bool CharReady() override { return inner_->CharReady(); }
  bool CarrierPresent() override { return inner_->CarrierPresent(); }
  bool OutputEmpty() override { return inner_->OutputEmpty(); }
  uint16_t Status() override { return inner_->Status(); }
  uint16_t CachedStatus() const override { return inner_->CachedStatus(); }
  uint8_t ReceiveChar() override { return inner_->ReceiveChar(); }
  std::string_view Received() override { return inner_->Received(); }
  void TakeReceived(size_t index) override { inner_->TakeReceived(index); }

  void SendChar(uint8_t ch) override {
    const char c = static_cast<char>(ch);
    Send(std::string_view(&c, 1));
  }

  void Send(std::string_view bytes) override {
    out_.clear();
    for (char c : bytes) Translate(c);
    inner_->Send(out_);
  }

  void Flush() override { inner_->Flush(); }
  void SetSendWait(SendWait wait) override { inner_->SetSendWait(std::move(wait)); }
  void FlushPart() override { inner_->FlushPart(); }
  void SetDtr(bool raised) override { inner_->SetDtr(raised); }
  bool UsesControllingTerminal() const override { return inner_->UsesControllingTerminal(); }
  std::optional<std::string> Fault() const override { return inner_->Fault(); }

 private:
  void Translate(char c) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x80) {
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

  std::unique_ptr<Line> inner_;
  std::string out_;
  size_t clearMatched_ = 0;  // bytes of ESC [2J seen so far
};

}  // namespace

std::unique_ptr<Line> MakeUtf8Line(std::unique_ptr<Line> inner) {
  return std::make_unique<Utf8Line>(std::move(inner));
}

}  // namespace host
