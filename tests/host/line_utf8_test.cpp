// A UTF-8 caller ("utf8:" before the port): code page 437 out as UTF-8, clear-screen codes
// that also clear an ANSI terminal, UTF-8 in folded back to code page 437.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/fake/map_env.h"
#include "host/line.h"

namespace {

struct Utf8Caller {
  int door = -1, caller = -1;
  std::unique_ptr<host::Line> line;
  explicit Utf8Caller(const std::string& value) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door = sv[0];
    caller = sv[1];
    host::MapEnv env;
    std::string v = value;
    v.replace(v.find('N'), 1, std::to_string(door));
    env.Set("QVL_COM1", v);
    line = host::OpenPort(0, env);
    EXPECT_TRUE(line->Activate());
  }
  ~Utf8Caller() {
    line.reset();
    close(door);
    close(caller);
  }
  // What the caller received within a short time.
  std::string Received(size_t want) const {
    line->Flush();
    std::string got;
    while (got.size() < want) {
      pollfd p{caller, POLLIN, 0};
      if (poll(&p, 1, 500) <= 0) break;
      char buf[4096];
      const ssize_t n = read(caller, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  std::vector<int> Keys(size_t want) const {
    std::vector<int> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      if (line->CharReady()) {
        got.push_back(line->ReceiveChar());
      } else {
        poll(nullptr, 0, 2);
      }
    }
    return got;
  }
};

TEST(LineUtf8, Cp437GoesOutAsUtf8AndClearsHomeTheCursor) {
  Utf8Caller c("utf8:fd:N");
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
  for (const char* value : {"utf8:telnet:fd:N", "telnet:utf8:fd:N"}) {
    SCOPED_TRACE(value);
    Utf8Caller c(value);
    const std::string greeting = "\xFF\xFB\x01\xFF\xFB\x03";
    c.line->Send("\xB3");
    EXPECT_EQ(c.Received(greeting.size() + 3), greeting + "\xE2\x94\x82");
    ASSERT_EQ(write(c.caller, "\xC3\xA9\xFF\xFF!", 5), 5);  // é, a telnet 0xFF (no UTF-8)
    EXPECT_EQ(c.Keys(2), (std::vector<int>{0x82, '!'}));
  }
}

TEST(LineUtf8, InputSplitOverPacketsIsFoldedUnmappedIsDropped) {
  Utf8Caller c("utf8:fd:N");
  ASSERT_EQ(write(c.caller, "\xE2\x95", 2), 2);
  std::thread rest([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(write(c.caller, "\x94\xE2\x82\xAC\xF0\x9F\x98\x80z", 9), 9);  // ╔ € 😀 z
  });
  EXPECT_EQ(c.Keys(2), (std::vector<int>{0xC9, 'z'}));
  rest.join();
}

TEST(LineUtf8, DefaultSendsBytesAsTheyAre) {
  Utf8Caller c("fd:N");
  c.line->Send("\xC9\x0c\x1b[2J");
  EXPECT_EQ(c.Received(6), "\xC9\x0c\x1b[2J");
}

}  // namespace
