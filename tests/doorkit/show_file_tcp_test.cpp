// On a TCP line a text screen's blocks tell the kernel that more follows, which lets it hold
// a part-filled segment back for up to 200 ms. Nothing of a screen may stay held once the
// screen waits for the caller, has ended or was stopped by an abort key, with OUTBUFF or
// without.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "doorkit/output.h"
#include "doorkit/show_file.h"
#include "host/fake/loopback.h"
#include "tests/doorkit/caller_fixture.h"
#include "tests/support/read_for.h"
#include "tests/support/temp_dir.h"

namespace {

using qvltest::ReadFor;

TEST(ShowFileOnTcp, NothingHeldBackAtAWaitAtTheEndOrAfterAnAbort) {
  // Well under the kernel's 200 ms, well over a loaded machine's delivery time.
  constexpr int kWithinMs = 120;
  const std::string reset = "\x1b[0m";  // what follows a stopped screen
  std::string before, after;
  for (int line = 0; line < 40; ++line) before += "before " + std::to_string(line) + "\r\n";
  for (int line = 0; line < 400; ++line) after += "after " + std::to_string(line) + "\r\n";
  for (const bool outBuffered : {false, true}) {
    for (const bool abort : {false, true}) {
      SCOPED_TRACE(std::string(outBuffered ? "OUTBUFF=ON" : "without OUTBUFF") +
                   (abort ? ", an abort key with the Enter" : ""));
      kit2test::Rig r(false);
      qvltest::TempDir dir;
      dir.Write("EXITINFO.BBS", std::string(kit::kExitInfoSize, '\0'));
      dir.Write("T.ASC", before + "\x01" + after);
      const auto [door, caller] = host::LoopbackTcpPair();
      r.k.OpenPort = [door = door](int) {
        return host::MakeFdLine(door, door, true, false, false);
      };
      auto& s = r.k.State;
      s.LocalMode = false;
      s.OutBuffered = outBuffered;
      s.Graphics = true;
      s.DropPath = dir.Path() + "/";
      kit::InitFossil(r.k);
      if (abort) kit::SetAbortKeys(r.k, true, "S");

      std::string atWait, atEnd;
      std::thread callerSide([&, fd = caller] {
        atWait = ReadFor(fd, before.size(), kWithinMs);
        const std::string keys = abort ? "\rS" : "\r";
        if (write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return;
        atEnd = ReadFor(fd, after.size(), kWithinMs);
      });
      kit::ShowFile(r.k, 0, 0, 0, "T.ASC", dir.Path());
      // No flush here: the screen's end must already have sent everything.
      callerSide.join();
      EXPECT_EQ(atWait, before);
      if (abort) {
        EXPECT_TRUE(s.Keys.Aborted());
        EXPECT_LT(atEnd.size(), after.size());
        EXPECT_TRUE(atEnd.size() >= reset.size() &&
                    atEnd.compare(atEnd.size() - reset.size(), reset.size(), reset) == 0)
            << atEnd.size() << " bytes, ending \""
            << atEnd.substr(atEnd.size() - std::min<size_t>(atEnd.size(), 8)) << "\"";
      } else {
        EXPECT_EQ(atEnd, after);
      }
      close(caller);
    }
  }
}

}  // namespace
