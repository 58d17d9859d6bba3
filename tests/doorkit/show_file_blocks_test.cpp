// ShowFile hands over what a file's codes leave unchanged in long pieces, joined with the
// plain text around them; codes that sit next to each other, at the end of the file or
// across the abort watch's blocks must still come out exactly as taken one by one.
#include <gtest/gtest.h>

#include <vector>

#include "common/ansi_console.h"
#include "doorkit/show_file.h"
#include "tests/doorkit/caller_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

struct PieceRig : kit2test::Rig {
  qvltest::TempDir dir;
  PieceRig() {
    k.State.DropPath = dir.Path() + "/";
    k.State.UserFirst = "JOHN";
    k.State.Graphics = true;
    dir.Write("EXITINFO.BBS", std::string(kit::kExitInfoSize, '\0'));
  }
  std::string Show(const std::string& bytes, int text = 0, int pause = 0, int prompt = 0) {
    dir.Write("T.ASC", bytes);
    kit::ShowFile(k, text, pause, prompt, "T.ASC", dir.Path());
    return Received();
  }
};

TEST(ShowFilePieces, CodesNextToEachOtherAndAtTheEnd) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"a\r\rb", "a\r\rb"},           // a CR takes the next CR along
      {"a\r\r\x0bWb", "a\r\rJOHNb"},  // ... so the second one is not replaced
      {"a\r\x1b[1mb", "a\r\x1b[1mb"},
      {"a\r\x1b\x0bWb", "aJOHNb"},  // a code ends CR and ESC: both go
      {"a\x1b[\x06W", "aJohn"},
      {"a\x1b[2\x06W", "aJohn"},
      {"a\x1b[2Kb\x1b[3Jc\x1b\x1b[2Jd", "a\x1b[2Kb\x1b[3Jc\x1b\x1b[2Jd"},
      {"a\x1b\rb", "a\x1b\rb"},  // an ESC does not take a CR's next byte
      {"a\r", "a\r"},
      {"a\x1b", "a\x1b"},
      {"a\x1b[", "a\x1b["},
      {"a\x1b[2", "a\x1b[2"},
      {"a\x0b", "a"},
      {"\x06W\x06W\r\n\x06W", "JohnJohn\r\nJohn"},
      // Codes far into long runs, behind glyph bytes that do not end them.
      {std::string(17, 'x') + "\x02\x1f" + std::string(14, 'y') + "\x0bW" + std::string(40, 'z'),
       std::string(17, 'x') + "\x02\x1f" + std::string(14, 'y') + "JOHN" + std::string(40, 'z')},
      {std::string(47, 'q') + "\x1b[2J" + std::string(16, 'r') + "\x06W",
       std::string(47, 'q') + "\x1b[2J" + std::string(16, 'r') + "John"},
  };
  for (const auto& c : cases) {
    PieceRig r;
    EXPECT_EQ(r.Show(c.in), c.out) << c.in;
  }
}

// Values between long runs, over more than a batch of blocks: the caller gets every byte in
// order and the local screen ends as the same bytes written one at a time leave it.
TEST(ShowFilePieces, ValuesAcrossBlocksReachBothSides) {
  std::string in, want;
  for (int i = 0; static_cast<int>(in.size()) < 70000; ++i) {
    const std::string text(static_cast<size_t>(i * 37 % 150), static_cast<char>('a' + i % 26));
    in += "\x1b[" + std::to_string(31 + i % 7) + "m" + text + "\x0bW\r\n\x1b\x1b[0m";
    want += "\x1b[" + std::to_string(31 + i % 7) + "m" + text + "JOHN\r\n\x1b\x1b[0m";
  }
  PieceRig r;
  EXPECT_EQ(r.Show(in), want);

  host::HeadlessConsole console;
  host::FakeClock clock;
  qvl::WindowUnit w;
  qvl::InitScreen(w, console, clock);
  qvl::AnsiConsole one(w);
  for (char b : want) one.Put(static_cast<uint8_t>(b));
  for (int row = 1; row <= host::kScreenRows; ++row) {
    EXPECT_EQ(r.Row(row), qvltest::RowText(w.grid, row)) << "row " << row;
  }
  EXPECT_EQ(r.screen.grid.cursorCol, w.grid.cursorCol);
  EXPECT_EQ(r.screen.grid.cursorRow, w.grid.cursorRow);
}

// Lines are counted for paging through colour codes before and after their CR LF.
TEST(ShowFilePieces, PagingCountsLinesBetweenCodes) {
  std::string in;
  for (int i = 0; i < 30; ++i) in += "\x1b[1mL" + std::to_string(i) + "\x1b[0m\r\n\x1b[0m";
  PieceRig r;
  r.Type("n");
  const std::string got = r.Show(in, 15, 2, 11);
  const size_t prompt = got.find("More? (Y,n) ");
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_EQ(got.substr(0, prompt).find("L24"), std::string::npos);
  EXPECT_NE(got.substr(0, prompt).find("L23\x1b[0m\r\n"), std::string::npos);
}

}  // namespace
