// A text screen on the caller's line: blocks of at most 4 KB, each one write, never ending
// inside an escape sequence; one write per line without OUTBUFF; an abort key stops the
// screen within a block and leaves the caller's terminal with a colour reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ansi_console.h"
#include "common/ansi_parser.h"
#include "common/window_unit.h"
#include "doorkit/output.h"
#include "doorkit/show_file.h"
#include "host/fake/fake_clock.h"
#include "host/fake/scripted_console.h"
#include "tests/doorkit/caller_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

struct ScreenRig : kit2test::Rig {
  qvltest::TempDir dir;
  explicit ScreenRig(bool outBuffered, int socketType = SOCK_STREAM) : Rig(true, socketType) {
    k.State.DropPath = dir.Path() + "/";
    k.State.Graphics = true;
    k.State.OutBuffered = outBuffered;
    dir.Write("EXITINFO.BBS", std::string(kit::kExitInfoSize, '\0'));
  }
  // Shows a screen to a caller who reads along; the caller's reads.
  std::vector<std::string> Show(const std::string& name, const std::string& bytes, int text = 0) {
    dir.Write(name, bytes);
    kit2test::CallerReader reader(caller);
    kit::ShowFile(k, text, 0, 0, name, dir.Path());
    kit::FlushOutput(k);
    return reader.Stop();
  }
};

// A screen of long colour sequences and short text, lines of about 100 bytes.
std::string Colourful(size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) {
    s += "\x1b[0;" + std::to_string(i % 2) + ";3" + std::to_string(i % 8) + ";4" +
         std::to_string((i / 8) % 8) + "m" + std::string(static_cast<size_t>(i % 70), '#') +
         "\x1b[1;5;33;41m*\x1b[0m\r\n";
  }
  return s;
}

bool EndsInsideSequence(std::string_view bytes) {
  qvl::AnsiParser parser;
  for (char b : bytes) parser.Step(static_cast<uint8_t>(b));
  return parser.InSequence();
}

TEST(ScreenOutput, AbortDuringAScreenStopsWithinABlockOnACodeBoundary) {
  const std::string screen = Colourful(200000);
  for (size_t at : {1u, 5000u, 7777u, 50001u}) {
    for (bool buffered : {true, false}) {
      ScreenRig r(buffered);
      kit::SetAbortKeys(r.k, true, "S");
      const kit2test::TypistLine& typist = r.TypeAfter(at, "s");
      std::string got;
      for (const std::string& read : r.Show("T.ANS", screen)) got += read;
      ASSERT_TRUE(r.k.State.Keys.Aborted()) << at;
      EXPECT_LE(typist.Sent() - at, 4096u) << at;
      ASSERT_GE(got.size(), 4u);
      EXPECT_EQ(got.substr(got.size() - 4), "\x1b[0m") << at;
      const std::string shown = got.substr(0, got.size() - 4);
      EXPECT_EQ(shown, screen.substr(0, shown.size())) << at;
      EXPECT_FALSE(EndsInsideSequence(shown)) << at;
    }
  }
}

// After an abort the local screen shows what the caller was sent and no more: the console
// follows the line within the same bound, with OUTBUFF and without.
TEST(ScreenOutput, AfterAnAbortTheLocalScreenShowsWhatTheCallerGot) {
  const std::string screen = Colourful(200000);
  for (size_t at : {5000u, 50001u}) {
    for (bool buffered : {true, false}) {
      ScreenRig r(buffered);
      kit::SetAbortKeys(r.k, true, "S");
      r.TypeAfter(at, "s");
      std::string got;
      for (const std::string& read : r.Show("T.ANS", screen)) got += read;
      ASSERT_TRUE(r.k.State.Keys.Aborted()) << at;
      qvl::Present(r.k.Screen);
      host::ScriptedConsole console;
      host::FakeClock clock;
      qvl::WindowUnit caller;
      qvl::InitScreen(caller, console, clock);
      qvl::AnsiConsole(caller).Write(got);
      for (int row = 1; row <= host::kScreenRows; ++row) {
        for (int col = 1; col <= host::kScreenCols; ++col) {
          ASSERT_EQ(r.screen.grid.at(col, row), caller.grid.at(col, row))
              << at << " column " << col << " row " << row;
        }
      }
      EXPECT_EQ(r.screen.grid.cursorRow, caller.grid.cursorRow) << at;
      EXPECT_EQ(r.screen.grid.cursorCol, caller.grid.cursorCol) << at;
    }
  }
}

// Blocks of 4 KB while abort keys are set, 16 KB when nothing can stop the screen.
TEST(ScreenOutput, BlocksAreWritesEndingOutsideSequences) {
  // A long sequence across the end of the first 64 KB block.
  const std::string start = Colourful(65000);
  const std::string screen = start + std::string(65536 - 20 - start.size(), 'x') + "\x1b[" +
                             std::string(40, '1') + "m" + Colourful(3000);
  for (const size_t most : {4096u, 16384u}) {
    ScreenRig r(true, SOCK_SEQPACKET);
    if (most == 4096) kit::SetAbortKeys(r.k, true, "S");
    std::string all;
    const std::vector<std::string> writes = r.Show("T.ANS", screen);
    EXPECT_GT(writes.size(), screen.size() / most);
    for (const std::string& w : writes) {
      EXPECT_LE(w.size(), most);
      all += w;
      EXPECT_FALSE(EndsInsideSequence(all)) << all.size();
    }
    EXPECT_EQ(all, screen);
  }
}

// Without OUTBUFF every line of a screen is one write (the colour set before the screen goes
// with its first line); a line longer than a block takes several.
TEST(ScreenOutput, WithoutOutbuffEachLineIsOneWrite) {
  ScreenRig r(false, SOCK_SEQPACKET);
  kit::SetAbortKeys(r.k, true, "S");
  std::string screen;
  for (int i = 0; i < 30; ++i) screen += "line " + std::to_string(i) + "\x06W\r\n";
  r.k.State.UserFirst = "ANN";
  const std::vector<std::string> writes =
      r.Show("T.ASC", screen + std::string(9000, '-') + "\r\nend", 14);
  ASSERT_EQ(writes.size(), 30u + 3u + 1u);
  EXPECT_EQ(writes[0], "\x1b[0;1;33;40mline 0Ann\r\n");
  for (size_t i = 1; i < 30; ++i) EXPECT_EQ(writes[i], "line " + std::to_string(i) + "Ann\r\n");
  std::string longLine;
  for (size_t i = 30; i < 33; ++i) {
    EXPECT_LE(writes[i].size(), 4096u);
    longLine += writes[i];
  }
  EXPECT_EQ(longLine, std::string(9000, '-') + "\r\n");
  EXPECT_EQ(writes[33], "end");
}

// Without OUTBUFF a Print leaves with the line it is part of, colour and text in one write.
TEST(ScreenOutput, WithoutOutbuffPrintsLeaveByLines) {
  kit2test::Rig r(true, SOCK_SEQPACKET);
  r.k.State.OutBuffered = false;
  r.k.State.Graphics = true;
  kit::ClearScreen(r.k);
  kit::PrintLn(r.k, 1, 14, 0, "title");
  kit::NewLine(r.k);
  kit::Print(r.k, 0, 10, 0, "A: ");
  kit::PrintLn(r.k, 0, 11, 0, "choice");
  kit::Print(r.k, 0, 14, 0, "Enter your choice: ");
  const std::vector<std::string> writes = r.Writes();
  const std::vector<std::string> want = {"\x1b[2J\x1b[0;1;33;44mtitle\r\n", "\r\n",
                                         "\x1b[0;1;32;40mA: \x1b[0;1;36;40mchoice\r\n",
                                         "\x1b[0;1;33;40mEnter your choice: "};
  EXPECT_EQ(writes, want);
}

}  // namespace
