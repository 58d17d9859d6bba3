// Scan and PlainRun take parameters and plain text many bytes at a time; they must give
// the actions, parameters and run lengths of feeding the same bytes one by one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ansi_parser.h"

namespace {

struct Action {
  qvl::AnsiAction::Kind kind;
  uint8_t ch, final;
  bool privateMark;
  std::vector<int> params;
  bool operator==(const Action&) const = default;
};

Action Of(const qvl::AnsiAction& a) {
  return {a.kind, a.ch, a.final, a.PrivateMark(),
          std::vector<int>(a.params.values.begin(), a.params.values.begin() + a.params.count)};
}

std::vector<Action> ByteByByte(std::string_view bytes) {
  qvl::AnsiParser p;
  std::vector<Action> out;
  for (char b : bytes) {
    const qvl::AnsiAction a = p.Feed(static_cast<uint8_t>(b));
    if (a.kind != qvl::AnsiAction::kNone) out.push_back(Of(a));
  }
  return out;
}

// Scan over the bytes cut in two at `cut`, so a sequence may straddle the calls.
std::vector<Action> Scanned(std::string_view bytes, size_t cut) {
  qvl::AnsiParser p;
  std::vector<Action> out;
  for (std::string_view part : {bytes.substr(0, cut), bytes.substr(cut)}) {
    while (!part.empty()) {
      qvl::AnsiAction::Kind kind = qvl::AnsiAction::kNone;
      const size_t n = p.Scan(part, kind);
      if (kind == qvl::AnsiAction::kCsi) {
        out.push_back(Of(p.Sequence()));
      } else if (kind != qvl::AnsiAction::kNone) {
        out.push_back({kind, static_cast<uint8_t>(part[n - 1]), 0, false, {}});
      }
      part.remove_prefix(n);
    }
  }
  return out;
}

TEST(AnsiParserScan, ParametersComeOutAsWhenFedOneByOne) {
  const std::string cases[] = {
      "\x1b[0;1;37;40mA\x1b[m\x1b[;m\x1b[5;m\x1b[;;7H",
      "\x1b[12345678m\x1b[9999;10000;0009H",                      // values cap at 9999
      "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m",             // sixteen: kept
      "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17mX\x1b[2J",  // seventeen: dropped
      "\x1b[;;;;;;;;;;;;;;;;1m\x1b[;;;;;;;;;;;;;;;m",
      "\x1b[?25h\x1b[1?2m\x1b[=3;4l\x1b[1:2m\x1b[3 q",  // private, malformed
      "\x1b[1;3\r4\n5m\x1b[2\x1b[3m\x1b[4\x85m\x1b[5\x1b"
      "7",  // controls, ESC, high bytes
  };
  for (const std::string& bytes : cases) {
    const auto want = ByteByByte(bytes);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
      EXPECT_EQ(Scanned(bytes, cut), want) << "cut at " << cut << " of " << bytes.substr(1);
    }
  }
}

TEST(AnsiParserScan, PlainRunStopsAtTheFirstConsoleControl) {
  // Long enough for a stop in each of the first three 32-byte steps.
  const std::string text =
      "0123456\x01\x1a\x7f\xb0\xff"
      "abcdefghijklmnop\x1f~" +
      std::string(40, 'x') + "\x1e" + std::string(30, '\xc4');
  for (const char stop : {'\0', '\a', '\b', '\t', '\n', '\f', '\r', '\x1b'}) {
    for (size_t at = 0; at <= text.size(); ++at) {
      std::string s = text;
      s.insert(at, 1, stop);
      s += "tail";
      EXPECT_EQ(qvl::AnsiParser().PlainRun(s), at) << int(stop) << " at " << at;
    }
  }
  EXPECT_EQ(qvl::AnsiParser().PlainRun(text), text.size());
}

}  // namespace
