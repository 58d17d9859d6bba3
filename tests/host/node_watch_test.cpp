// The node watch's rendezvous: which folders are used, one door per node, a killed door's
// leftovers, and the peer check on the socket.
#include "host/node_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "host/fake/map_env.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(WatchDir, OnlyAFolderOfThisUserAlone) {
  qvltest::TempDir tmp;
  tmp.MakeDir("open");
  chmod(tmp.File("open").c_str(), 0755);
  tmp.MakeDir("real");
  chmod(tmp.File("real").c_str(), 0700);
  ASSERT_EQ(symlink(tmp.File("real").c_str(), tmp.File("link").c_str()), 0);
  tmp.Write("file", "x");
  struct Case {
    std::string dir;
    std::string problem;  // empty: used
  } cases[] = {
      {tmp.File("new"), ""},  // made, 0700
      {tmp.File("real"), ""},
      {tmp.File("open"), tmp.File("open") + " is open to other users"},
      {tmp.File("link"), tmp.File("link") + " is not a folder"},
      {tmp.File("file"), tmp.File("file") + " is not a folder"},
      {"", "QVL_WATCH_DIR is empty"},
  };
  for (const auto& c : cases) {
    host::MapEnv env({{"QVL_WATCH_DIR", c.dir}});
    std::string problem;
    const auto dir = host::OwnWatchDir(env, &problem);
    EXPECT_EQ(problem, c.problem) << c.dir;
    EXPECT_EQ(dir.has_value(), c.problem.empty()) << c.dir;
  }
  struct stat st {};
  ASSERT_EQ(stat(tmp.File("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(WatchPoint, OneDoorPerNodeAndAKilledDoorsLeftoversGo) {
  qvltest::TempDir tmp;
  std::string problem;
  {
    auto first = host::WatchPoint::Claim(tmp.Path(), 3, &problem);
    ASSERT_NE(first, nullptr) << problem;
    first->Publish("node=3\npid=1\n");
    EXPECT_EQ(host::WatchPoint::Claim(tmp.Path(), 3, &problem), nullptr);
    EXPECT_EQ(problem, "");  // held by a running door: no fault, no line
    const auto running = host::ListRunningNodes(host::MapEnv({{"QVL_WATCH_DIR", tmp.Path()}}));
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].Node, 3);
    EXPECT_EQ(running[0].StatusText, "node=3\npid=1\n");
  }
  // What a door killed with -9 leaves: the lock file nobody holds, a socket and a status.
  tmp.Write("node-3.sock", "");
  tmp.Write("node-3.status", "node=3\npid=99999\n");
  EXPECT_TRUE(host::ListRunningNodes(host::MapEnv({{"QVL_WATCH_DIR", tmp.Path()}})).empty());
  auto next = host::WatchPoint::Claim(tmp.Path(), 3, &problem);
  ASSERT_NE(next, nullptr) << problem;
  struct stat st {};
  ASSERT_EQ(lstat(tmp.File("node-3.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_NE(access(tmp.File("node-3.status").c_str(), F_OK), 0);
}

// Connects to the socket as user nobody and sends a request; 0 when it got that far. The
// door may refuse and close before the request is written: a broken connection then is part
// of the refusal, as an error and not a SIGPIPE whatever the signal's setting was.
int ConnectAsNobody(const std::string& socketPath) {
  signal(SIGPIPE, SIG_IGN);
  if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 11;
  const char request[] = "attach xterm\n";
  const bool sent = write(fd, request, sizeof request - 1) >= 0;
  return sent || errno == EPIPE || errno == ECONNRESET ? 0 : 12;
}

TEST(WatchPoint, APeerOfAnotherUserIsRefusedEvenWhereTheFolderLetsItIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  qvltest::TempDir tmp;
  std::string problem;
  auto point = host::WatchPoint::Claim(tmp.Path(), 1, &problem);
  ASSERT_NE(point, nullptr) << problem;
  // Opened up after the claim, as a careless chmod would: the credentials still decide.
  chmod(tmp.Path().c_str(), 0711);
  chmod(tmp.File("node-1.sock").c_str(), 0777);
  const pid_t child = fork();
  if (child == 0) _exit(ConnectAsNobody(tmp.File("node-1.sock")));
  struct pollfd p {
    point->ListenFd(), POLLIN, 0
  };
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  auto req = point->Accept();
  ASSERT_TRUE(req.has_value());
  EXPECT_FALSE(req->Allowed);
  EXPECT_EQ(req->Terminal, -1);
  close(req->Connection);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
