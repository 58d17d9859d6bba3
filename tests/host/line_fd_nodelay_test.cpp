// A caller's TCP line sends small writes at once (no waiting for a delayed acknowledgement);
// other kinds of descriptor take the line as before.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/fake/loopback.h"
#include "host/line_kinds.h"

namespace {

int NoDelay(int fd) {
  int on = -1;
  socklen_t len = sizeof on;
  return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 ? on : -1;
}

TEST(LineNoDelay, TcpLineSetsIt) {
  const auto [door, caller] = host::LoopbackTcpPair();
  ASSERT_EQ(NoDelay(door), 0);
  auto line = host::MakeFdLine(door, door, true, false, false);
  EXPECT_NE(NoDelay(door), 0);
  line->Send("x");
  line->Flush();
  char b = 0;
  EXPECT_EQ(read(caller, &b, 1), 1);
  EXPECT_EQ(b, 'x');
  close(caller);
}

TEST(LineNoDelay, LocalSocketLineWorksWithoutIt) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto line = host::MakeFdLine(sv[0], sv[0], true, false, false);
  line->Send("y");
  line->Flush();
  char b = 0;
  EXPECT_EQ(read(sv[1], &b, 1), 1);
  EXPECT_EQ(b, 'y');
  close(sv[1]);
}

}  // namespace
