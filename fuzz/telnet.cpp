// The caller's bytes on a telnet line: any bytes from the client. Fed whole, byte by byte
// and in pieces, the parser gives the same data and answers; every answer is one complete
// IAC verb option; escaped data comes back as it was, CR LF and CR NUL as one CR.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/telnet.h"

namespace {

struct Result {
  std::string data, reply;
  bool operator==(const Result&) const = default;
};

// Feeds `in` cut before every byte whose position `cut` says (a hash of the byte).
Result Fed(std::string_view in, bool greet, int cutEvery) {
  host::TelnetParser p;
  Result r;
  if (greet) r.reply = p.Greeting();
  size_t from = 0;
  for (size_t i = 1; i <= in.size(); ++i) {
    if (i == in.size() || (static_cast<uint8_t>(in[i]) + i) % static_cast<size_t>(cutEvery) == 0) {
      p.Feed(in.substr(from, i - from), r.data, r.reply);
      from = i;
    }
  }
  return r;
}

void CheckAnswers(std::string_view reply) {
  using namespace host::telnet;
  if (reply.size() % 3 != 0) __builtin_trap();
  for (size_t i = 0; i < reply.size(); i += 3) {
    const auto iac = static_cast<uint8_t>(reply[i]), verb = static_cast<uint8_t>(reply[i + 1]);
    if (iac != kIac || verb < kWill || verb > kDont) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const bool greet : {false, true}) {
    const Result whole = Fed(in, greet, 1 << 30);
    if (Fed(in, greet, 1) != whole || Fed(in, greet, 3) != whole || Fed(in, greet, 7) != whole)
      __builtin_trap();
    CheckAnswers(whole.reply);
    // At most one answer per three bytes of negotiation (and the greeting): no loops.
    if (whole.reply.size() > size + (greet ? 6 : 0)) __builtin_trap();
    if (whole.data.size() > size) __builtin_trap();
  }

  // Any data, escaped as a client sends it, reads back as itself but for the LF or NUL
  // right after each CR (CR LF and CR NUL are one CR).
  std::string escaped, want;
  host::TelnetEscape(in, escaped);
  for (size_t i = 0; i < size; ++i) {
    if ((in[i] == '\n' || in[i] == '\0') && i > 0 && in[i - 1] == '\r') continue;
    want.push_back(in[i]);
  }
  host::TelnetParser p;
  std::string back, reply;
  p.Feed(escaped, back, reply);
  if (back != want || !reply.empty()) __builtin_trap();
  return 0;
}
