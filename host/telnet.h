// Telnet framing for the caller's line: a byte parser that only parses. Bytes from the
// client go in; data bytes and the protocol answers come out. Option negotiation, commands
// and subnegotiations are stripped; IAC IAC is one 0xFF byte; CR NUL and CR LF are one CR.
// Requests are answered so that a client ends up in character mode (we echo, no go-ahead)
// and every other option is refused; an option already in the asked state gets no answer,
// so negotiation never loops.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr uint8_t kSb = 250, kSe = 240;
constexpr uint8_t kOptEcho = 1, kOptSga = 3;
}  // namespace telnet

class TelnetParser {
 public:
  // Bytes the server sends when the line is activated: WILL ECHO, WILL SGA (and marks both
  // as on, so the client's DO answers need no reply).
  std::string Greeting();
  // Parses bytes from the client: data bytes are appended to `data`, protocol answers to
  // `reply` (to be sent to the client as they are, not escaped).
  void Feed(std::string_view in, std::string& data, std::string& reply);

 private:
  enum class State : uint8_t { Data, Iac, Option, Sub, SubIac };
  void Data(uint8_t b, std::string& data);     // a byte between commands
  void Command(uint8_t b, std::string& data);  // the byte after IAC
  void Negotiate(uint8_t b, std::string& reply);
  State state_ = State::Data;
  uint8_t verb_ = 0;
  bool afterCr_ = false;  // the last data byte was CR: a following NUL or LF is dropped
  bool weEcho_ = false, weSga_ = false, theySga_ = false;
};

// Appends `in` to `out` with every 0xFF doubled (IAC IAC), as sent to a telnet client.
void TelnetEscape(std::string_view in, std::string& out);

}  // namespace host
