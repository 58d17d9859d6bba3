#include <gtest/gtest.h>

#include "host/telnet.h"

namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

TEST(LineTelnet, FramingTable) {
  struct Case {
    const char* what;
    std::string in, data, reply;
  } cases[] = {
      {"plain", "abc", "abc", ""},
      {"IAC IAC is one 0xFF", B({'a', IAC, IAC, 'b'}), B({'a', 255, 'b'}), ""},
      {"CR IAC IAC LF: the 0xFF ends the CR, the LF stays", B({13, IAC, IAC, 10}), B({13, 255, 10}),
       ""},
      {"CR NUL", B({'x', 13, 0, 'y'}), B({'x', 13, 'y'}), ""},
      {"CR LF", "x\r\ny", "x\ry", ""},
      {"CR alone then text", "x\ry", "x\ry", ""},
      {"CR CR LF", "\r\r\n", "\r\r", ""},
      {"LF alone stays", "a\nb", "a\nb", ""},
      {"NOP and GA dropped", B({'a', IAC, 241, IAC, 249, 'b'}), "ab", ""},
      {"subnegotiation dropped", B({'a', IAC, SB, 24, 0, 'V', 'T', IAC, SE, 'b'}), "ab", ""},
      {"IAC inside subnegotiation", B({IAC, SB, 31, IAC, IAC, 80, IAC, SE, 'z'}), "z", ""},
      {"DO ECHO after greeting: no answer", B({IAC, DO, 1, IAC, DO, 3}), "", ""},
      {"DO other refused", B({IAC, DO, 24}), "", B({IAC, WONT, 24})},
      {"WILL other refused", B({IAC, WILL, 31}), "", B({IAC, DONT, 31})},
      {"WILL SGA accepted once", B({IAC, WILL, 3, IAC, WILL, 3}), "", B({IAC, DO, 3})},
      {"DONT ECHO turns it off once", B({IAC, DONT, 1, IAC, DONT, 1}), "", B({IAC, WONT, 1})},
      {"WONT unknown ignored", B({IAC, WONT, 5}), "", ""},
      {"data around negotiation", B({'h', IAC, WILL, 24, 'i'}), "hi", B({IAC, DONT, 24})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::TelnetParser p;
    EXPECT_EQ(p.Greeting(), B({IAC, WILL, 1, IAC, WILL, 3}));
    std::string data, reply;
    p.Feed(c.in, data, reply);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(reply, c.reply);
    // The same bytes one at a time give the same result (state survives between reads).
    host::TelnetParser q;
    q.Greeting();
    std::string data1, reply1;
    for (char ch : c.in) q.Feed(std::string_view(&ch, 1), data1, reply1);
    EXPECT_EQ(data1, c.data);
    EXPECT_EQ(reply1, c.reply);
  }
}

TEST(LineTelnet, DoWithoutGreetingIsAnsweredOnce) {
  host::TelnetParser p;
  std::string data, reply;
  p.Feed(B({IAC, DO, 1, IAC, DO, 1}), data, reply);
  EXPECT_EQ(reply, B({IAC, WILL, 1}));
}

TEST(LineTelnet, EscapeDoublesIac) {
  std::string out;
  host::TelnetEscape(B({'a', 255, 255, 'b'}), out);
  EXPECT_EQ(out, B({'a', 255, 255, 255, 255, 'b'}));
}

}  // namespace
