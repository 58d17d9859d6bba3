// On a TCP line a text screen's blocks tell the kernel that more follows, which lets it hold
// a part-filled segment back for up to 200 ms. Nothing of a screen may stay held once the
// screen waits for the caller or has ended, with OUTBUFF or without.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "doorkit/show_file.h"
#include "tests/doorkit/caller_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads from fd until `want` bytes have come or `ms` milliseconds have passed.
std::string ReadFor(int fd, size_t want, int ms) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buf[65536];
  while (got.size() < want) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

TEST(ShowFileOnTcp, NothingHeldBackAtAWaitOrAtTheEnd) {
  // Well under the kernel's 200 ms, well over a loaded machine's delivery time.
  constexpr int kWithinMs = 120;
  std::string before, after;
  for (int line = 0; line < 40; ++line) before += "before " + std::to_string(line) + "\r\n";
  for (int line = 0; line < 40; ++line) after += "after " + std::to_string(line) + "\r\n";
  for (const bool outBuffered : {false, true}) {
    SCOPED_TRACE(outBuffered ? "OUTBUFF=ON" : "without OUTBUFF");
    kit2test::Rig r(false);
    qvltest::TempDir dir;
    dir.Write("EXITINFO.BBS", std::string(kit::kExitInfoSize, '\0'));
    dir.Write("T.ASC", before + "\x01" + after);
    const auto [door, caller] = qvltest::LoopbackTcpPair();
    r.k.OpenPort = [door = door](int) { return host::MakeFdLine(door, door, true, false, false); };
    auto& s = r.k.State;
    s.LocalMode = false;
    s.OutBuffered = outBuffered;
    s.DropPath = dir.Path() + "/";
    kit::InitFossil(r.k);

    std::string atWait, atEnd;
    std::thread callerSide([&, fd = caller] {
      atWait = ReadFor(fd, before.size(), kWithinMs);
      const char enter = '\r';
      if (write(fd, &enter, 1) != 1) return;
      atEnd = ReadFor(fd, after.size(), kWithinMs);
    });
    kit::ShowFile(r.k, 0, 0, 0, "T.ASC", dir.Path());
    // No flush here: the screen's end must already have sent everything.
    callerSide.join();
    EXPECT_EQ(atWait, before);
    EXPECT_EQ(atEnd, after);
    close(caller);
  }
}

}  // namespace
