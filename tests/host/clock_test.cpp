#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "host/fake/fake_clock.h"
#include "host/system_clock.h"

namespace {

// A socket end that is ready when a byte is waiting.
class SocketSource : public host::Waitable {
 public:
  explicit SocketSource(int fd) : fd_(fd) {}
  int WaitFd() const override { return fd_; }
  bool Ready() override {
    char c;
    return recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
  }

 private:
  int fd_;
};

struct SocketPair {
  int fd[2];
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~SocketPair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
};

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

TEST(FakeClock, AdvanceRollsDateAndKeepsMsInStep) {
  host::FakeClock c(host::LocalTime{1999, 12, 31, 23, 59, 30, 5});
  c.Advance(45 * 1000);
  host::LocalTime t = c.Now();
  EXPECT_EQ((std::array{t.year, t.month, t.day, t.hour, t.minute, t.second, t.weekday}),
            (std::array{2000, 1, 1, 0, 0, 15, 6}));
  EXPECT_EQ(c.Ms(), 45000);
  EXPECT_EQ(c.MsToNextMinute(), 45000);
  c.Set(host::LocalTime{2024, 2, 28, 12, 0, 0, 3});
  c.Sleep(86400 * 1000);
  EXPECT_EQ(c.Now().day, 29);  // leap day
  EXPECT_EQ(c.Now().weekday, 4);
}

TEST(FakeClock, WaitReturnsOnInputOrJumpsToTheDeadline) {
  SocketPair sp;
  SocketSource src(sp.fd[0]);
  host::Waitable* sources[] = {&src};
  host::FakeClock c;
  // Nothing arrives: ten fake minutes pass at once, a block of the loop for each.
  EXPECT_FALSE(c.WaitUntil(sources, c.Ms() + 600000));
  EXPECT_EQ(c.Ms(), 600000);
  EXPECT_EQ(c.Waits(), 10);
  // A byte arriving 20 ms into the wait ends it then.
  c.At(600020, [&] { ASSERT_EQ(write(sp.fd[1], "k", 1), 1); });
  EXPECT_TRUE(c.WaitUntil(sources, c.Ms() + 600000));
  EXPECT_EQ(c.Ms(), 600020);
  EXPECT_EQ(c.Waits(), 11);  // one block, to the byte

  // The other end hangs up: the descriptor wakes every block, its source is never ready,
  // so the wait sleeps out its deadline instead of spinning.
  char byte;
  ASSERT_EQ(read(sp.fd[0], &byte, 1), 1);
  close(sp.fd[1]);
  sp.fd[1] = -1;
  EXPECT_FALSE(c.WaitUntil(sources, c.Ms() + 90000));
  EXPECT_EQ(c.Ms(), 690020);
  EXPECT_EQ(c.Waits(), 12);
}

TEST(SystemClock, WaitBlocksInTheKernelUntilInputOrDeadline) {
  SocketPair sp;
  SocketSource src(sp.fd[0]);
  host::Waitable* sources[] = {&src};
  host::SystemClock c;
  double cpu0 = CpuSeconds();
  int64_t t0 = c.Ms();
  EXPECT_FALSE(c.WaitUntil(sources, t0 + 150));
  int64_t waited = c.Ms() - t0;
  EXPECT_GE(waited, 150);
  EXPECT_LT(waited, 1000);
  EXPECT_LT(CpuSeconds() - cpu0, 0.05);  // slept, did not spin

  std::thread writer([&] {
    usleep(20 * 1000);
    ASSERT_EQ(write(sp.fd[1], "k", 1), 1);
  });
  t0 = c.Ms();
  EXPECT_TRUE(c.WaitUntil(sources, t0 + 5000));
  EXPECT_LT(c.Ms() - t0, 1000);
  writer.join();

  int64_t next = c.MsToNextMinute();
  EXPECT_GT(next, 0);
  EXPECT_LE(next, 60000);
  host::LocalTime now = c.Now();
  EXPECT_GE(now.year, 2024);
}

}  // namespace
