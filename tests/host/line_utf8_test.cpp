// A UTF-8 caller ("utf8:" before the port): code page 437 out as UTF-8, clear-screen codes
// that also clear an ANSI terminal, UTF-8 in folded back to code page 437; and the clear
// alone ("ansiclear:"), the characters and the caller's bytes kept as they are.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/line.h"
#include "tests/host/caller_socket.h"

namespace {

using hosttest::CallerSocket;

TEST(LineUtf8, Cp437GoesOutAsUtf8AndClearsHomeTheCursor) {
  CallerSocket c("utf8:");
  c.line->Send("\xC9\xCD\xBB\r\n\x1b[0;1;37;40mA\xFF");
  // ESC [2J handed over a byte at a time, as unbuffered output does, and a form feed.
  for (char ch : std::string_view("\x1b[2Jx\x0c\x1b[2K"))
    c.line->SendChar(static_cast<uint8_t>(ch));
  const std::string want =
      "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n\x1b[0;1;37;40mA\xC2\xA0"
      "\x1b[2J\x1b[Hx\x1b[2J\x1b[H\x1b[2K";
  EXPECT_EQ(c.Received(want.size()), want);
}

TEST(LineUtf8, PrefixesInEitherOrderWithTelnet) {
  for (const char* prefix : {"utf8:telnet:", "telnet:utf8:"}) {
    SCOPED_TRACE(prefix);
    CallerSocket c(prefix);
    const std::string greeting = "\xFF\xFB\x01\xFF\xFB\x03";
    c.line->Send("\xB3");
    EXPECT_EQ(c.Received(greeting.size() + 3), greeting + "\xE2\x94\x82");
    ASSERT_EQ(write(c.caller, "\xC3\xA9\xFF\xFF!", 5), 5);  // é, a telnet 0xFF (no UTF-8)
    EXPECT_EQ(c.Keys(2), (std::vector<int>{0x82, '!'}));
  }
}

TEST(LineUtf8, InputSplitOverPacketsIsFoldedUnmappedIsDropped) {
  CallerSocket c("utf8:");
  ASSERT_EQ(write(c.caller, "\xE2\x95", 2), 2);
  std::thread rest([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(write(c.caller, "\x94\xE2\x82\xAC\xF0\x9F\x98\x80z", 9), 9);  // ╔ € 😀 z
  });
  EXPECT_EQ(c.Keys(2), (std::vector<int>{0xC9, 'z'}));
  rest.join();
}

TEST(LineUtf8, AnsiClearClearsAndKeepsTheCharacters) {
  for (const char* prefix : {"ansiclear:", "ansiclear:telnet:", "telnet:ansiclear:"}) {
    SCOPED_TRACE(prefix);
    CallerSocket c(prefix);
    const std::string greeting = std::string_view(prefix).find("telnet") != std::string_view::npos
                                     ? "\xFF\xFB\x01\xFF\xFB\x03"
                                     : "";
    c.line->Send("\x0c\xC9\xCD\xBB\r\n");
    for (char ch : std::string_view("\x1b[2Jx")) c.line->SendChar(static_cast<uint8_t>(ch));
    const std::string want = greeting + "\x1b[2J\x1b[H\xC9\xCD\xBB\r\n\x1b[2J\x1b[Hx";
    EXPECT_EQ(c.Received(want.size()), want);
    ASSERT_EQ(write(c.caller, "\x82!", 2), 2);  // code page 437 in, as it came
    EXPECT_EQ(c.Keys(2), (std::vector<int>{0x82, '!'}));
  }
}

TEST(LineUtf8, DefaultSendsBytesAsTheyAre) {
  CallerSocket c;
  c.line->Send("\xC9\x0c\x1b[2J");
  EXPECT_EQ(c.Received(6), "\xC9\x0c\x1b[2J");
}

}  // namespace
