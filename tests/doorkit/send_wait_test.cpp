// A caller who stops reading while the door sends: the send waits in the kernel and still
// ends the call for time over, inactivity, a lost carrier, as a prompt does; the exit
// procedure never waits for such a caller.
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>
#include <vector>

#include "doorkit/output.h"
#include "doorkit/time_keeping.h"
#include "host/fake/map_env.h"
#include "host/fake/scripted_console.h"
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
  EXPECT_FALSE(r.k.State.Keys.Waiting());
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

// A line whose sends stall once per scripted entry, the caller having taken bytes in that
// stall (true) or not (false); each stall lasts to the next minute.
class StallingLine final : public host::Line {
 public:
  explicit StallingLine(std::vector<bool> taken) : taken_(std::move(taken)) {}
  int WaitFd() const override { return -1; }
  bool Ready() override { return false; }
  bool Activate() override { return true; }
  void Deactivate() override {}
  bool CharReady() override { return false; }
  bool CarrierPresent() override { return true; }
  bool OutputEmpty() override {
    Stall();
    return true;
  }
  uint8_t ReceiveChar() override { return 0; }
  void SendChar(uint8_t ch) override { sent.push_back(static_cast<char>(ch)); }
  void Send(std::string_view bytes) override { sent.append(bytes); }
  void Flush() override { Stall(); }
  void SetSendWait(host::SendWait wait) override { wait_ = std::move(wait); }
  void SetDtr(bool) override {}
  bool UsesControllingTerminal() const override { return false; }

  std::string sent;

 private:
  void Stall() {
    if (stalling_) return;  // output of the wait itself joins what is pending
    stalling_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{stalling_};
    for (; next_ < taken_.size(); ++next_) {
      const bool taken = taken_[next_];
      if (!wait_(host::SendStall{{}, next_ == 0, [taken] { return taken; }})) break;
    }
  }

  std::vector<bool> taken_;
  size_t next_ = 0;
  bool stalling_ = false;
  host::SendWait wait_;
};

// A minute counts as idle only when the caller took nothing in it: a slow reader is never
// cut off and hears no bell; a stalled one hears the bell after one idle minute and is cut
// off after two (IdleLimit 2), as at a prompt.
TEST(SendWait, OnlyMinutesWithoutAByteTakenAreIdle) {
  struct Case {
    std::vector<bool> taken;
    int code;
    bool bell;
    int minutes;
  } cases[] = {
      {std::vector<bool>(10, true), -1, false, 10},
      {{true, true, false, true, true}, -1, true, 5},
      {{true, false, false, true}, kit::kExitInactivity, true, 3},
      {{false, false, true}, kit::kExitInactivity, true, 2},
  };
  for (const Case& c : cases) {
    host::FakeClock clock{host::LocalTime{1994, 3, 7, 9, 5, 30, 1}};
    host::MapEnv env;
    host::ScriptedConsole console;
    qvl::WindowUnit screen;
    kit::Kit k{clock, env, console, screen};
    kit::KitStartup(k);
    StallingLine* line = nullptr;
    k.OpenPort = [&](int) {
      auto l = std::make_unique<StallingLine>(c.taken);
      line = l.get();
      return l;
    };
    k.State.LocalMode = false;
    k.State.OutBuffered = true;
    k.State.TimeLeft = 60;
    k.State.IdleLimit = 2;
    k.State.LastMinuteStamp = 9 * 60 + 5;
    kit::InitFossil(k);
    const int code = ExitCodeOf([&] {
      kit::SendText(k, "text");
      kit::FlushOutput(k);
    });
    EXPECT_EQ(code, c.code) << c.taken.size();
    EXPECT_EQ(line->sent.find('\a') != std::string::npos, c.bell) << c.taken.size();
    EXPECT_EQ(60 - k.State.TimeLeft, c.minutes) << c.taken.size();
  }
}

TEST(SendWait, CallerHangingUpEndsTheCallAtOnce) {
  Rig r;
  r.clock.At(r.clock.Ms() + 50, [&] { r.HangUp(); });
  EXPECT_EQ(WriteForEver(r), kit::kExitCarrierLost);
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
