#include "host/telnet.h"

namespace host {

using namespace telnet;

namespace {
void Answer(std::string& reply, uint8_t verb, uint8_t option) {
  reply.push_back(static_cast<char>(kIac));
  reply.push_back(static_cast<char>(verb));
  reply.push_back(static_cast<char>(option));
}
}  // namespace

std::string TelnetParser::Greeting() {
  std::string out;
  Answer(out, kWill, kOptEcho);
  Answer(out, kWill, kOptSga);
  weEcho_ = weSga_ = true;
  return out;
}

void TelnetParser::Feed(std::string_view in, std::string& data, std::string& reply) {
  for (char c : in) {
    const auto b = static_cast<uint8_t>(c);
    switch (state_) {
      case State::Data: Data(b, data); break;
      case State::Iac: Command(b, data); break;
      case State::Option:
        state_ = State::Data;
        Negotiate(b, reply);
        break;
      case State::Sub:
        if (b == kIac) state_ = State::SubIac;
        break;
      case State::SubIac: state_ = b == kSe ? State::Data : State::Sub; break;
    }
  }
}

void TelnetParser::Data(uint8_t b, std::string& data) {
  if (b == kIac) {
    state_ = State::Iac;
    return;
  }
  if (afterCr_ && (b == 0 || b == '\n')) {
    afterCr_ = false;  // CR NUL / CR LF: the CR already went out
    return;
  }
  afterCr_ = (b == '\r');
  data.push_back(static_cast<char>(b));
}

void TelnetParser::Command(uint8_t b, std::string& data) {
  if (b == kIac) {
    afterCr_ = false;
    data.push_back(static_cast<char>(0xFF));
    state_ = State::Data;
  } else if (b >= kWill && b <= kDont) {
    verb_ = b;
    state_ = State::Option;
  } else if (b == kSb) {
    state_ = State::Sub;
  } else {
    state_ = State::Data;  // a two-byte command (NOP, AYT, GA...): dropped
  }
}

// The client's DO, DONT, WILL or WONT (verb_) for option b.
void TelnetParser::Negotiate(uint8_t b, std::string& reply) {
  bool* ours = b == kOptEcho ? &weEcho_ : b == kOptSga ? &weSga_ : nullptr;
  if (verb_ == kDo) {
    if (!ours) {
      Answer(reply, kWont, b);
    } else if (!*ours) {
      Answer(reply, kWill, b);
      *ours = true;
    }
  } else if (verb_ == kDont) {
    if (ours && *ours) {
      *ours = false;
      Answer(reply, kWont, b);
    }
  } else if (verb_ == kWill) {
    if (b != kOptSga) {
      Answer(reply, kDont, b);
    } else if (!theySga_) {
      Answer(reply, kDo, b);
      theySga_ = true;
    }
  } else if (b == kOptSga && theySga_) {  // WONT
    theySga_ = false;
    Answer(reply, kDont, b);
  }
}

void TelnetEscape(std::string_view in, std::string& out) {
  for (char c : in) {
    out.push_back(c);
    if (static_cast<uint8_t>(c) == kIac) out.push_back(c);
  }
}

}  // namespace host
