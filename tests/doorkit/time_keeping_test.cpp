// Time accounting: minutes off the caller's time, the inactivity bell and cut-off, carrier.
#include <gtest/gtest.h>

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/time_keeping.h"
#include "tests/doorkit/caller_fixture.h"

namespace {

using kit2test::ExitCodeOf;
using kit2test::Rig;

TEST(TimeKeeping, TickMinuteWithOneMinuteLeftEndsWithCode2) {
  Rig r;
  r.k.State.TimeLeft = 2;
  kit::TickMinute(r.k);
  EXPECT_EQ(r.k.State.TimeLeft, 1);
  EXPECT_EQ(ExitCodeOf([&] { kit::TickMinute(r.k); }), 2);
}

TEST(TimeKeeping, FirstWriteOfARemoteRunAccountsAMinute) {
  Rig r;
  r.k.State.LastMinuteStamp = 0;
  r.k.State.TimeLeft = 1;
  EXPECT_EQ(ExitCodeOf([&] { kit::Print(r.k, 0, 15, 0, "x"); }), 2);
}

TEST(TimeKeeping, LocalModeKeepsTheTime) {
  Rig r(false);
  r.k.State.LastMinuteStamp = 0;
  r.k.State.TimeLeft = 1;
  kit::Print(r.k, 0, 15, 0, "x");
  EXPECT_EQ(r.k.State.TimeLeft, 1);
}

TEST(TimeKeeping, MinutePassingDuringAWaitTakesOneMinute) {
  Rig r;
  r.k.State.IdleLimit = 50;
  // 09:05:30: the key comes at 09:08:00, three minute changes into the wait.
  r.clock.At(r.clock.Ms() + 150000, [&] { r.Type("k"); });
  EXPECT_EQ(kit::GetKey(r.k), 'k');
  EXPECT_EQ(r.clock.Now().minute, 8);
  EXPECT_EQ(r.k.State.TimeLeft, 57);
}

// IdleLimit 2: a bell at the first minute change of a wait, cut off at the second.
TEST(TimeKeeping, InactivityBellAndCutOff) {
  for (int limit : {1, 2, 3}) {
    Rig r;
    r.k.State.IdleLimit = static_cast<uint8_t>(limit);
    EXPECT_EQ(ExitCodeOf([&] { kit::GetKey(r.k); }), 3) << limit;
    const std::string bells = limit == 1 ? "\a\a\a" : "\a\a\a\a";
    EXPECT_EQ(r.Received(), bells) << limit;
    EXPECT_EQ(r.k.State.TimeLeft, 60 - limit);
  }
}

TEST(TimeKeeping, InactivityCountRestartsOnEveryWait) {
  Rig r;
  r.k.State.IdleLimit = 2;
  // One minute of silence (the bell), then a key; the next wait starts from 2 again.
  r.clock.At(r.clock.Ms() + 60000, [&] { r.Type("a"); });
  EXPECT_EQ(kit::WaitChar(r.k), 'a');
  EXPECT_EQ(r.Received(), "\a");
  EXPECT_EQ(ExitCodeOf([&] { kit::WaitChar(r.k); }), 3);
}

TEST(TimeKeeping, CarrierLossEndsWithCode1) {
  {
    Rig r;
    r.HangUp();
    EXPECT_EQ(ExitCodeOf([&] { kit::GetKey(r.k); }), 1);
  }
  {
    Rig r;
    r.HangUp();
    EXPECT_EQ(ExitCodeOf([&] { kit::PrintLn(r.k, 0, 15, 0, "hello"); }), 1);
  }
}

}  // namespace
