// The console stream taken in bulk (whole runs of text, rows scrolled as a ring during a
// write) leaves exactly the grid that the same bytes leave when put one at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/ansi_console.h"
#include "host/fake/fake_clock.h"
#include "host/headless_console.h"

namespace {

struct Console {
  host::HeadlessConsole console;
  host::FakeClock clock;
  qvl::WindowUnit w;
  qvl::AnsiConsole ansi{w};
  explicit Console(int bottom) {
    qvl::InitScreen(w, console, clock);
    // Rows below the scrolling ones hold something that must survive.
    for (int row = bottom + 1; row <= host::kScreenRows; ++row) {
      qvl::PutText(w, 1, row, 0x70, "status row " + std::to_string(row));
    }
    ansi.SetBottomRow(bottom);
  }
};

std::string Lines(int count, int width) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    s += "\x1b[" + std::to_string(31 + i % 7) + "m" +
         std::string(width, static_cast<char>('a' + i % 26));
    s += "\r\n";
  }
  return s;
}

struct Case {
  const char* name;
  std::string bytes;
};

// Colour sequences that repeat, that share their first bytes with others or differ in one,
// of lengths around 16, each followed by enough text to be taken whole; twice over, so the
// second time they are ones seen before.
std::string RepeatedColours() {
  const char* seqs[] = {"\x1b[0;1;37;40m",
                        "\x1b[0;1;37;41m",
                        "\x1b[0;1;37;40;5m",
                        "\x1b[0;1m",
                        "\x1b[0;1;m",
                        "\x1b[1m",
                        "\x1b[m",
                        "\x1b[0;1;x31m",
                        "\x1b[1;2;3;4;5;36m",
                        "\x1b[1;2;3;4;5;36;m",
                        "\x1b[1;2;3;4;5;6;36m",
                        "\x1b[31mm",
                        "\x1b[0;5;34;m",
                        "\x1b[0;5;34;4m",
                        "\x1b[1;33H"};
  std::string s;
  for (int round = 0; round < 2; ++round) {
    for (const char* seq : seqs) s += std::string(seq) + "text after it, long" + "\r\n";
  }
  // More sequences than are kept, over and over.
  for (int round = 0; round < 3; ++round) {
    for (int fg = 0; fg < 8; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        s += "\x1b[" + std::to_string(round % 2) + ";3" + std::to_string(fg) + ";4" +
             std::to_string(bg) + "m" + std::string(static_cast<size_t>(fg + bg + 1), 'k');
      }
    }
  }
  return s;
}

// Runs of every length from 1 to 40 at every start column, and controls and glyph bytes at
// every offset of a run.
std::string RunsOfEveryLength() {
  std::string s;
  for (size_t n = 1; n <= 40; ++n) {
    s += std::string(n, static_cast<char>('A' + n % 26));
    s += n % 3 == 0 ? "\x1b[1;32m" : n % 3 == 1 ? "\x1b[0m" : "";
  }
  for (size_t at = 0; at <= 34; ++at) {
    s +=
        std::string(at, 'r') + "\x02" + std::string(at % 5, 's') + (at % 2 ? "\a" : "\t") + "u\r\n";
  }
  return s;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"wrap at column 80",
       "\x1b[3;75H" + std::string(20, 'w') + "\x1b[1;33m" + std::string(81, 'x')},
      {"wrap on the bottom row scrolls", "\x1b[25;70H\x1b[44m" + std::string(300, 'y')},
      {"many scrolls in one write", Lines(40, 30)},
      {"long lines wrap and scroll", Lines(12, 170)},
      {"erase to end of line after scrolls",
       Lines(30, 20) + "\x1b[5;10H\x1b[41m\x1b[K" + Lines(3, 5)},
      {"clear after scrolls", Lines(27, 10) + "\x1b[2J" + Lines(2, 10) + "\x0c" + "z"},
      {"save before a scroll, restore after", "\x1b[20;5H\x1b[s" + Lines(8, 3) + "\x1b[uR"},
      {"below the scrolling rows",
       "\x1b[24;78Hab" + std::string(90, 'c') + "\n\nd\x1b[B" + Lines(2, 3)},
      {"moves and tabs", "\x1b[10;10Ha\x1b[2Ab\x1b[5Bc\x1b[3Cd\x1b[40De\tf\t\t\tg\b\bh\rI"},
      {"controls inside a sequence",
       "\x1b[3\r1mA\x1b[4\n2mB\x1b[\x07"
       "7mC"},
      {"dropped and private sequences",
       "\x1b(Bp\x1b[?25lq\x1b[1:2mr\x1b[3\x80s\x1b\x1b[32mt\x1b#8u"},
      {"glyph bytes and high bytes",
       std::string("\x01\x02\x1a\x7f\xb0\xdb\xff", 7) + std::string(80, '\xc4')},
      {"NUL and bell", std::string("a\0b\x07"
                                   "c",
                                   5)},
      {"colour forms",
       "\x1b[mA\x1b[;1;;34mB\x1b[99999;31mC\x1b[0041mD\x1b[5;0mE\x1b[12;33;mF"
       "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;44mG\x1b[1;36Hh\x1b[1;32\x1b[33mI"},
      {"lone CR and LF", "ab\rc\n\nd\r\r\ne\x1b[23;79Hfg\r\n\n\rh\x1b[25;3H\r\n\ni"},
      {"long digit runs stay unknown",
       "\x1b[0000000000000000000000031mA\x1b[4294967326;1mB\x1b[18446744073709551646mC"
       "\x1b[47;99999999999999999999999999m\x1b[40mD\x1b[40mE"},
      {"repeated colour sequences", RepeatedColours()},
      {"runs of every length", RunsOfEveryLength()},
      {"sixteen and more parameters",
       "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17mX\x1b[0;1;5;36;45mY"},
  };
  return cases;
}

// Cells, cursor and colour must all agree.
void ExpectSame(const Console& want, const Console& got, const std::string& what) {
  for (int row = 1; row <= host::kScreenRows; ++row) {
    for (int col = 1; col <= host::kScreenCols; ++col) {
      const host::Cell& a = want.w.grid.at(col, row);
      const host::Cell& b = got.w.grid.at(col, row);
      ASSERT_TRUE(a == b) << what << ": cell " << col << "," << row << " is '" << b.ch << "'/"
                          << int(b.attr) << ", want '" << a.ch << "'/" << int(a.attr);
    }
  }
  EXPECT_EQ(got.w.grid.cursorCol, want.w.grid.cursorCol) << what;
  EXPECT_EQ(got.w.grid.cursorRow, want.w.grid.cursorRow) << what;
  EXPECT_EQ(got.ansi.Attr(), want.ansi.Attr()) << what;
  EXPECT_EQ(got.console.Bells(), want.console.Bells()) << what;
}

TEST(ScreenAnsiBulk, WritesInAnyPiecesLeaveTheGridOfSingleBytes) {
  for (const int bottom : {25, 23}) {
    for (const Case& c : Cases()) {
      const std::string what = std::string(c.name) + ", bottom row " + std::to_string(bottom);
      Console one(bottom);
      for (char b : c.bytes) one.ansi.Put(static_cast<uint8_t>(b));

      Console whole(bottom);
      whole.ansi.Write(c.bytes);
      ExpectSame(one, whole, what + ", one write");

      // Split once at many places: sequences and runs cut in two.
      for (size_t cut = 1; cut < c.bytes.size(); cut += cut < 100 ? 1 : 7) {
        Console split(bottom);
        split.ansi.Write(std::string_view(c.bytes).substr(0, cut));
        split.ansi.Write(std::string_view(c.bytes).substr(cut));
        ExpectSame(one, split, what + ", cut at " + std::to_string(cut));
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// The door keeps rows 24 and 25 for its status bar: whenever the cursor lands below row 23
// it scrolls rows 1..23 and puts the cursor back on row 23.
void KeepAbove(Console& t) {
  qvl::ScrollRect(t.w, 0, 1, 1, host::kScreenCols, 23);
  t.w.grid.cursorRow = 23;
}

TEST(ScreenAnsiBulk, StoppingBelowARowMatchesLookingAfterEveryByte) {
  for (const Case& c : Cases()) {
    Console one(23);
    for (char b : c.bytes) {
      one.ansi.Put(static_cast<uint8_t>(b));
      if (one.w.grid.cursorRow > 23) KeepAbove(one);
    }
    Console bulk(23);
    std::string_view rest = c.bytes;
    while (!rest.empty()) {
      const size_t n = bulk.ansi.WriteWhileAbove(rest, 23);
      ASSERT_GT(n, 0u) << c.name;
      rest.remove_prefix(n);
      if (bulk.w.grid.cursorRow > 23) KeepAbove(bulk);
    }
    ExpectSame(one, bulk, c.name);
  }
}

}  // namespace
