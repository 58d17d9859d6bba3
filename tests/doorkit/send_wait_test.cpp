// A caller who stops reading while the door sends: the send waits in the kernel and still
// ends the call for time over, inactivity, a lost carrier, as a prompt does; the exit
// procedure never waits for such a caller.
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "doorkit/output.h"
#include "doorkit/time_keeping.h"
#include "host/system_clock.h"
#include "tests/doorkit/caller_fixture.h"

namespace {

using kit2test::ExitCodeOf;
using kit2test::Rig;

const std::string kLine(250, '#');

// Writes lines to the caller until the program ends; the exit code.
int WriteForEver(Rig& r) {
  return ExitCodeOf([&] {
    for (;;) kit::PrintLn(r.k, 0, 7, 0, kLine);
  });
}

TEST(SendWait, TimeOverEndsACallWhoseCallerReadsNothing) {
  Rig r;
  r.k.State.TimeLeft = 3;
  const int64_t start = r.clock.Ms();
  EXPECT_EQ(WriteForEver(r), kit::kExitTimeOver);
  EXPECT_EQ(r.k.State.TimeLeft, 0);
  const int64_t minutes = (r.clock.Ms() - start) / 60000;
  EXPECT_GE(minutes, 2);
  EXPECT_LE(minutes, 3);
}

TEST(SendWait, MinutesWithoutAByteTakenCountAsInactivity) {
  Rig r;
  r.k.State.IdleLimit = 2;
  EXPECT_EQ(WriteForEver(r), kit::kExitInactivity);
  EXPECT_GE(r.k.State.TimeLeft, 57);  // two idle minutes and the bell's second
  EXPECT_FALSE(r.k.State.WaitingForKey);
}

TEST(SendWait, ACallerWhoReadsSlowlyIsNeitherIdleNorCutOff) {
  Rig r;
  r.k.State.IdleLimit = 2;
  r.clock.SetRealWaitCap(2000);
  const std::string text((1u << 20) - 16, 'z');
  std::string seen;
  std::thread reader([&] {
    char buf[16384];
    while (seen.size() < text.size()) {
      pollfd p{r.caller, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      const ssize_t n = read(r.caller, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
      poll(nullptr, 0, 1);
    }
  });
  EXPECT_EQ(ExitCodeOf([&] {
              kit::SendText(r.k, text);
              kit::FlushOutput(r.k);
            }),
            -1);
  reader.join();
  EXPECT_EQ(seen.size(), text.size());
  EXPECT_EQ(r.k.State.TimeLeft, 60);
}

TEST(SendWait, CallerHangingUpEndsTheCallAtOnce) {
  Rig r;
  r.clock.SetRealWaitCap(5000);
  std::thread hangUp([&] {
    poll(nullptr, 0, 50);
    r.HangUp();
  });
  const int64_t realStart = host::SystemClock().Ms();
  EXPECT_EQ(WriteForEver(r), kit::kExitCarrierLost);
  hangUp.join();
  EXPECT_LT(host::SystemClock().Ms() - realStart, 2000);
  EXPECT_EQ(r.k.State.TimeLeft, 60);  // no minute passed: the hang-up woke the wait
}

TEST(SendWait, TheExitProcedureGivesPendingBytesUp) {
  Rig r;
  r.k.State.TimeLeft = 1;
  kit::SendText(r.k, std::string(64 << 10, 'q'));  // fills the socket, nothing waits yet
  r.k.Exiting = true;
  const int waits = r.clock.Waits();
  kit::SendText(r.k, std::string(4 << 20, 'q'));
  kit::DeinitFossil(r.k);
  EXPECT_EQ(r.clock.Waits(), waits);  // no wait at all
  EXPECT_EQ(r.k.State.TimeLeft, 1);
}

TEST(SendWait, UnbufferedOutputWaitsTheSameWay) {
  Rig r;
  r.k.State.OutBuffered = false;
  r.k.State.TimeLeft = 2;
  EXPECT_EQ(WriteForEver(r), kit::kExitTimeOver);
}

}  // namespace
