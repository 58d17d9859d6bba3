// The door's line on one end of a socket pair opened as QVL_COM1 (a prefix such as "utf8:"
// or "telnet:" before "fd:N"), the caller on the other: what the caller types, the keys the
// line gives, what the caller received.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/fake/map_env.h"
#include "host/line.h"

namespace hosttest {

struct CallerSocket {
  int door = -1, caller = -1;
  std::unique_ptr<host::Line> line;
  explicit CallerSocket(const std::string& prefix = "") {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door = sv[0];
    caller = sv[1];
    host::MapEnv env;
    env.Set("QVL_COM1", prefix + "fd:" + std::to_string(door));
    line = host::OpenPort(0, env);
    EXPECT_TRUE(line->Activate());
  }
  CallerSocket(const CallerSocket&) = delete;
  CallerSocket& operator=(const CallerSocket&) = delete;
  ~CallerSocket() {
    line.reset();
    close(door);
    if (caller >= 0) close(caller);
  }
  void Type(std::string_view bytes) const {
    ASSERT_EQ(write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Every key there within a second, read as the kit does.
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
  // What the caller received within a short time (the line flushed first).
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
};

}  // namespace hosttest
