// The caller's keys on a real socket: sequences decoded into PC key codes, a lone ESC after
// a short wait in the kernel, type-ahead kept in order.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/line.h"
#include "host/line_keys.h"
#include "host/system_clock.h"
#include "tests/host/caller_socket.h"

namespace {

using Steady = std::chrono::steady_clock;

long MsSince(Steady::time_point t0) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t0).count());
}

using hosttest::CallerSocket;

TEST(LineKeys, SequencesBecomeExtendedKeysAndTypeAheadStaysInOrder) {
  CallerSocket s;
  s.Type("ab\x1b[A\x1bOC\x1b[11~c\x1bOP\r");
  EXPECT_EQ(s.Keys(12), (std::vector<int>{'a', 'b', 0, 72, 0, 77, 0, 59, 'c', 0, 59, '\r'}));
}

TEST(LineKeys, ASequenceSplitOverPacketsIsWaitedFor) {
  CallerSocket s;
  s.Type("\x1b");
  std::thread rest([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    s.Type("[");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    s.Type("D");
  });
  EXPECT_EQ(s.Keys(2), (std::vector<int>{0, 75}));
  rest.join();
}

TEST(LineKeys, ALoneEscIsTheEscKeyAfterAShortWaitInTheKernel) {
  CallerSocket s;
  host::SystemClock clock;
  host::Waitable* sources[] = {s.line.get()};
  s.Type("\x1b");
  const auto t0 = Steady::now();
  ASSERT_TRUE(clock.WaitUntil(sources, clock.Ms() + 2000));
  EXPECT_TRUE(s.line->CharReady());
  EXPECT_GE(MsSince(t0), host::kCallerSequenceWaitMs - 10);
  EXPECT_LT(MsSince(t0), 1000);
  EXPECT_TRUE(s.line->Status().received);
  EXPECT_EQ(s.line->ReceiveChar(), 27);
  EXPECT_FALSE(s.line->CharReady());
}

TEST(LineKeys, AHangUpInsideASequenceEndsTheWait) {
  CallerSocket s;
  s.Type("x\x1b[");
  close(s.caller);
  s.caller = -1;
  const auto t0 = Steady::now();
  EXPECT_EQ(s.Keys(3), (std::vector<int>{'x', 27, '['}));
  EXPECT_LT(MsSince(t0), 500);
  EXPECT_FALSE(s.line->CarrierPresent());
  EXPECT_TRUE(s.line->Ready());  // the hang-up wakes a wait
}

TEST(LineKeys, TelnetFramingComesFirst) {
  CallerSocket s("telnet:");
  s.Type(
      "\xFF\xFB\x03\x1b[\xFF\xFB\x01"
      "B\r\n");  // negotiation inside a sequence, CR LF from the client
  EXPECT_EQ(s.Keys(3), (std::vector<int>{0, 80, '\r'}));
}

}  // namespace
