// The caller's line when the caller stops reading, hangs up while a send waits, or sends
// far more than the door reads: a send never blocks in the kernel, it waits through the
// line's SendWait; the receive buffer stays bounded.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer's runtime
#endif

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/fake/map_env.h"
#include "host/line.h"
#include "host/system_clock.h"

namespace {

struct Pair {
  int door = -1, caller = -1;
  Pair() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) door = sv[0], caller = sv[1];
  }
  ~Pair() {
    if (door >= 0) close(door);
    if (caller >= 0) close(caller);
  }
  void CloseCaller() {
    close(caller);
    caller = -1;
  }
};

std::unique_ptr<host::Line> FdLine(int fd) {
  host::MapEnv env;
  env.Set("QVL_COM1", "fd:" + std::to_string(fd));
  return host::OpenPort(0, env);
}

struct WaitCall {
  std::vector<host::WaitFor> kinds;
  bool fresh, taken;
};

TEST(LineSendWait, ACallerWhoReadsNothingNeverBlocksTheSendInTheKernel) {
  Pair p;
  auto line = FdLine(p.door);
  ASSERT_TRUE(line->Activate());
  std::vector<WaitCall> calls;
  host::SystemClock clock;
  line->SetSendWait([&](const host::SendStall& stall) {
    // The wait blocks in the kernel: nothing is ready while the caller reads nothing.
    const int64_t t0 = clock.Ms();
    EXPECT_FALSE(clock.WaitUntil(stall.sources, t0 + 20));
    EXPECT_GE(clock.Ms() - t0, 15);
    WaitCall c{{}, stall.fresh, stall.taken()};
    for (host::Waitable* w : stall.sources) c.kinds.push_back(w->WaitKind());
    calls.push_back(c);
    return calls.size() < 3;  // the third wait gives the bytes up
  });
  line->Send(std::string(4 << 20, 'x'));
  line->Flush();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kinds,
            (std::vector<host::WaitFor>{host::WaitFor::Room, host::WaitFor::HangUp}));
  EXPECT_TRUE(calls[0].fresh);  // the kernel took its queue's worth first
  EXPECT_FALSE(calls[1].fresh);
  EXPECT_FALSE(calls[2].fresh);
  for (const WaitCall& c : calls) EXPECT_FALSE(c.taken);
  EXPECT_TRUE(line->OutputEmpty());  // given up: nothing left pending
  EXPECT_TRUE(line->CarrierPresent());

  // A stall in which the caller reads a little, too little to make room: the bytes taken
  // show.
  calls.clear();
  line->SetSendWait([&](const host::SendStall& stall) {
    std::string some(64 << 10, '\0');
    EXPECT_EQ(read(p.caller, some.data(), some.size()), static_cast<ssize_t>(some.size()));
    calls.push_back({{}, stall.fresh, stall.taken()});
    return false;
  });
  line->Send(std::string(1 << 20, 'y'));
  line->Flush();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].taken);

  // The caller reads again: the next send goes out without a wait.
  char buf[65536];
  while (read(p.caller, buf, sizeof buf) == static_cast<ssize_t>(sizeof buf)) {
  }
  calls.clear();
  line->Send("after");
  line->Flush();
  EXPECT_TRUE(calls.empty());
  line->Deactivate();
}

TEST(LineSendWait, HangUpWhileWaitingWakesTheWaitAndDropsTheCarrier) {
  // The caller closes its end, or only stops sending (end of file) while reading nothing.
  for (bool closeAll : {true, false}) {
    SCOPED_TRACE(closeAll);
    Pair p;
    auto line = FdLine(p.door);
    ASSERT_TRUE(line->Activate());
    host::SystemClock clock;
    int waits = 0;
    bool woke = false;
    line->SetSendWait([&](const host::SendStall& stall) {
      ++waits;
      woke = clock.WaitUntil(stall.sources, clock.Ms() + 5000);
      return true;
    });
    std::thread hangUp([&] {
      poll(nullptr, 0, 50);
      if (closeAll)
        p.CloseCaller();
      else
        shutdown(p.caller, SHUT_WR);
    });
    const int64_t t0 = clock.Ms();
    line->Send(std::string(4 << 20, 'x'));
    line->Flush();
    hangUp.join();
    EXPECT_LT(clock.Ms() - t0, 2000);  // woken by the hang-up, not the 5 s deadline
    EXPECT_TRUE(woke);
    EXPECT_GE(waits, 1);
    EXPECT_FALSE(line->CarrierPresent());
    EXPECT_TRUE(line->OutputEmpty());
    line->Deactivate();
  }
}

TEST(LineSendWait, PipeWithoutReaderRoomWaitsToo) {
  int toCaller[2], toDoor[2];
  ASSERT_EQ(pipe(toCaller), 0);
  ASSERT_EQ(pipe(toDoor), 0);
  host::MapEnv env;
  env.Set("QVL_COM1", "fd:" + std::to_string(toDoor[0]) + "," + std::to_string(toCaller[1]));
  auto line = host::OpenPort(0, env);
  ASSERT_TRUE(line->Activate());
  int waits = 0;
  line->SetSendWait([&](const host::SendStall&) { return ++waits < 2; });
  line->Send(std::string(1 << 20, 'x'));  // a pipe holds 64 KiB
  line->Flush();
  EXPECT_EQ(waits, 2);
  line->Deactivate();
  line.reset();
  // The write end is back to blocking writes as it was handed over.
  EXPECT_EQ(fcntl(toCaller[1], F_GETFL) & O_NONBLOCK, 0);
  for (int fd : {toCaller[0], toCaller[1], toDoor[0], toDoor[1]}) close(fd);
}

// Memory in use, in kB: the process's resident set; under AddressSanitizer, whose freed
// blocks stay resident in its quarantine, the bytes allocated and not yet freed.
long MemoryKb() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> kb;
      break;
    }
    status.ignore(1 << 12, '\n');
  }
  return kb;
#endif
}

TEST(LineReceive, BufferStaysBoundedWhateverTheCallerSends) {
  Pair p;
  auto line = FdLine(p.door);
  ASSERT_TRUE(line->Activate());
  constexpr size_t kTotal = 6u << 20;
  std::atomic<bool> done{false};
  std::thread sender([&] {
    std::string chunk(64 << 10, '7');
    size_t sent = 0;
    while (sent < kTotal) {
      const ssize_t n = write(p.caller, chunk.data(), chunk.size());
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    done = true;
  });
  // The door reads as a prompt does, one character at a time after a status check, and
  // looks at the carrier on the way (which reads ahead, so the buffer never runs empty).
  size_t got = 0;
  long before = 0;
  while (got < kTotal) {
    if (!line->CharReady()) {
      pollfd q{p.door, POLLIN, 0};
      poll(&q, 1, 100);
      continue;
    }
    if (got % 16 == 0) line->CarrierPresent();
    line->ReceiveChar();
    if (++got == (1u << 20)) before = MemoryKb();  // after the first MiB: buffers at full size
  }
  sender.join();
  EXPECT_TRUE(done);
  EXPECT_LT(MemoryKb() - before, 2048) << "kB grown over 5 MiB received";
  line->Deactivate();
}

}  // namespace
