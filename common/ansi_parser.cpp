#include "common/ansi_parser.h"

namespace qvl {

namespace {

constexpr uint8_t kEsc = 0x1B;

// The control bytes a PC console acts on; every other byte below 32 shows as its glyph.
bool IsConsoleControl(uint8_t b) {
  return b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13;
}

AnsiAction Printable(uint8_t b) {
  AnsiAction a;
  if (IsConsoleControl(b)) {
    a.kind = AnsiAction::kControl;
  } else {
    a.kind = AnsiAction::kPrint;
  }
  a.ch = b;
  return a;
}

}  // namespace

AnsiAction AnsiParser::Feed(uint8_t byte) {
  switch (state_) {
    case State::kGround:
      if (byte == kEsc) {
        state_ = State::kEscape;
        return {};
      }
      return Printable(byte);

    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        csi_ = AnsiAction{};
        csi_.kind = AnsiAction::kCsi;
        return {};
      }
      if (byte == kEsc) return {};  // a second ESC starts the sequence again
      if (byte < 0x20) {            // a control aborts the sequence and acts
        state_ = State::kGround;
        return Printable(byte);
      }
      // ESC + intermediates (0x20..0x2F) + a final byte: a sequence this console drops.
      state_ = (byte <= 0x2F) ? State::kEscIntermediate : State::kGround;
      return {};

    case State::kEscIntermediate:
      if (byte == kEsc) {
        state_ = State::kEscape;
        return {};
      }
      if (byte < 0x20) {
        state_ = State::kGround;
        return Printable(byte);
      }
      if (byte > 0x2F) state_ = State::kGround;
      return {};

    case State::kCsi:
    case State::kIgnoreCsi: {
      if (byte == kEsc) {
        state_ = State::kEscape;
        return {};
      }
      if (byte < 0x20) return Printable(byte);  // acts without ending the sequence
      if (byte >= 0x40 && byte <= 0x7E) {
        bool keep = state_ == State::kCsi;
        state_ = State::kGround;
        if (!keep) return {};
        csi_.final = byte;
        // A trailing ';' leaves one more empty parameter.
        return csi_;
      }
      if (byte >= 0x80) {  // not part of any sequence: drop it and the sequence
        state_ = State::kGround;
        return {};
      }
      if (state_ == State::kIgnoreCsi) return {};
      if (byte >= '0' && byte <= '9') {
        if (csi_.paramCount == 0) {
          csi_.paramCount = 1;
          csi_.params[0] = -1;
        }
        int& p = csi_.params[csi_.paramCount - 1];
        if (p < 0) p = 0;
        p = p * 10 + (byte - '0');
        if (p > 9999) p = 9999;
        return {};
      }
      if (byte == ';') {
        if (csi_.paramCount == 0) {
          csi_.paramCount = 1;
          csi_.params[0] = -1;
        }
        if (csi_.paramCount < static_cast<int>(csi_.params.size())) {
          csi_.params[csi_.paramCount++] = -1;
        } else {
          state_ = State::kIgnoreCsi;  // more parameters than any known sequence takes
        }
        return {};
      }
      if (byte >= 0x3C && byte <= 0x3F) {  // '<' '=' '>' '?': private, only first
        if (csi_.paramCount == 0 && !csi_.privateMark) {
          csi_.privateMark = true;
        } else {
          state_ = State::kIgnoreCsi;
        }
        return {};
      }
      // ':' sub-parameters and intermediates: a form this console does not know.
      state_ = State::kIgnoreCsi;
      return {};
    }
  }
  return {};
}

}  // namespace qvl
