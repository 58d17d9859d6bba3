// The caller's line paced on TCP: with OUTBUFF at most a FOSSIL's worth (4 KB) waits unsent
// in the kernel, without it the next piece goes only once nothing waits, whatever mix of a
// screen's blocks and small pieces comes, and with the caller's keys looked at before each
// block as the abort watch does (that look also tells the line whether the socket is
// writable).
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "host/fake/map_env.h"
#include "host/line.h"

namespace {

// A loopback TCP connection {door's end, caller's end} whose caller takes at most `window`
// bytes before it reads (its receive buffer set before it connects).
std::pair<int, int> SmallWindowPair(int window) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(listener, 1), 0);
  EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const int caller = socket(AF_INET, SOCK_STREAM, 0);
  setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  EXPECT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const int door = accept(listener, nullptr, nullptr);
  close(listener);
  return {door, caller};
}

int Unsent(int fd) {
  int n = -1;
  return ioctl(fd, SIOCOUTQNSD, &n) == 0 ? n : -1;
}

TEST(LinePacing, TcpKeepsAtMostAFossilsWorthUnsent) {
  for (const host::Pacing pacing : {host::Pacing::Fossil, host::Pacing::Empty}) {
    SCOPED_TRACE(pacing == host::Pacing::Fossil ? "OUTBUFF" : "without OUTBUFF");
    auto [door, caller] = SmallWindowPair(4096);
    {
      host::MapEnv env;
      env.Set("QVL_COM1", "fd:" + std::to_string(door));
      auto line = host::OpenPort(0, env);
      ASSERT_TRUE(line->Activate());
      // A granted send the kernel still refuses would wait: here it gives up instead.
      line->SetSendWait([](const host::SendStall&) { return false; });
      line->SetPacing(pacing);
      int held = 0, most = 0;
      for (int i = 0; i < 2000 && held < 20; ++i) {
        // For a while the caller takes a little now and then, so the queue drains in part.
        if (i < 1000 && i % 3 == 0) {
          char buf[1500];
          (void)!recv(caller, buf, sizeof buf, MSG_DONTWAIT);
        }
        line->Received();  // the abort watch's look before a block
        const size_t piece = i % 4 == 3 ? 100 : 4092;
        if (!line->HasRoom(piece)) {
          ++held;
          continue;
        }
        line->Send(std::string(piece, 'x'));
        line->FlushPart();
        const int unsent = Unsent(door);
        most = std::max(most, unsent);
        EXPECT_LE(unsent, pacing == host::Pacing::Fossil ? 4096 : static_cast<int>(piece));
      }
      EXPECT_EQ(held, 20) << "the caller's window never closed";
      EXPECT_GT(most, 0) << "nothing ever waited unsent";
    }
    close(door);
    close(caller);
  }
}

}  // namespace
