// Text screens: file choice, control codes, paging, abort keys, the missing-file message.
#include <gtest/gtest.h>

#include "common/pstring.h"
#include "doorkit/fossil.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/show_file.h"
#include "tests/doorkit/caller_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using kit2test::ExitCodeOf;
using kit2test::Rig;

// A rig with a drop directory holding EXITINFO.BBS and the caller's data.
struct ShowRig : Rig {
  qvltest::TempDir dir;
  explicit ShowRig(bool remote = true) : Rig(remote) {
    auto& s = k.State;
    s.DropPath = dir.Path() + "/";
    s.UserName = "JOHN MC-DONALD";
    s.UserFirst = "JOHN";
    s.UserCity = "NEW YORK";
    s.BaudText = "2400 BAUD";
    s.TimeLeft = 42;
    s.FlagText = {"X-------", "-X------", "--X-----", "---X----"};
    std::vector<uint8_t> rec(kit::kExitInfoSize, 0);
    qvl::PutPString(rec, 319, 12, "555-1234");
    qvl::PutPString(rec, 332, 12, "555-9999");
    qvl::PutPString(rec, 351, 8, "01-02-94");
    qvl::PutPString(rec, 345, 5, "ABCDE");
    qvl::PutU16(rec, 2, 0xFFFF);  // -1 as 32 bits
    qvl::PutU16(rec, 4, 0xFFFF);
    qvl::PutU16(rec, 377, 123);
    qvl::PutI16(rec, 387, -5);
    qvl::PutU16(rec, 389, 24);
    qvl::PutU16(rec, 449, 7);
    rec[360] = 0x84;  // bits 2 and 7
    rec[392] = 0x01;
    dir.Write("EXITINFO.BBS", std::string(rec.begin(), rec.end()));
  }
  void Show(const std::string& name, int text = 0, int pause = 0, int prompt = 0) {
    kit::ShowFile(k, text, pause, prompt, name, dir.Path());
  }
};

TEST(ShowFile, ControlCodes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"\x06"
       "A",
       "John Mc-Donald"},
      {"\x06"
       "B",
       "New York"},
      {"\x06"
       "C",
       "Hidden"},
      {"\x06"
       "D",
       "555-1234"},
      {"\x06"
       "E",
       "555-9999"},
      {"\x06"
       "F",
       "01-02-94"},
      {"\x06"
       "G",
       "ABCDE"},
      {"\x06"
       "K",
       "---X----"},
      {"\x06"
       "Q",
       "123"},
      {"\x06"
       "U",
       "-5"},
      {"\x06"
       "V",
       "24"},
      {"\x06"
       "W",
       "John"},
      {"\x06"
       "X",
       "YES"},
      {"\x06"
       "Y",
       "YES"},
      {"\x06"
       "Z",
       "NO"},
      {"\x06"
       "0",
       "NO"},
      {"\x06"
       "1",
       "YES"},
      {"\x06"
       "2",
       "YES"},
      {"\x06?", "N/A?"},
      {"\x0b"
       "A",
       "-1"},
      {"\x0b"
       "B",
       "N/A"},
      {"\x0b"
       "F",
       "7"},
      {"\x0b"
       "I",
       "09:05:30"},
      {"\x0b"
       "J",
       "Mon, Mar 7, 1994"},
      {"\x0b"
       "L",
       "0"},
      {"\x0b"
       "M",
       "-5"},
      {"\x0b"
       "O",
       "42"},
      {"\x0b"
       "R",
       "2400"},
      {"\x0b"
       "W",
       "JOHN"},
      {"\x0b"
       "Y",
       "YES"},
      {"\x0b"
       "%",
       "N/A%"},
      {"a\x1b[2Jb", "a\x1b[2Jb"},
      {"x\x1b[1my", "x\x1b[1my"},
      {"\x01\x06"
       "C",
       "Hidden"},
      {"\r\x06"
       "C",
       "Hidden"},  // a code right after a CR replaces the CR
  };
  for (const auto& c : cases) {
    ShowRig r;
    r.k.State.Graphics = true;
    r.dir.Write("T.ASC", c.in);
    r.Type("\r");  // for Ctrl-A
    r.Show("t.asc");
    const std::string got = r.Received();
    if (c.in.find("[2J") != std::string::npos) {
      EXPECT_EQ(got, "a\x1b[2Jb") << "clear screen goes out through ClearScreen";
    } else {
      EXPECT_EQ(got, c.out) << c.in;
    }
  }
}

TEST(ShowFile, PersonalCodesNeedCodesEnabled) {
  ShowRig r;
  r.k.State.CodesEnabled = false;
  r.dir.Write("T.ASC",
              "\x06Q|\x06"
              "A|\x0b"
              "A");
  r.Show("T");
  EXPECT_EQ(r.Received(), "N/A|John Mc-Donald|N/A");
}

TEST(ShowFile, KRWithoutBlankAndCtrlAWaitsForEnter) {
  ShowRig r;
  r.k.State.BaudText = "38400";
  r.dir.Write("T.ASC", "[\x0bR]\x01!");
  r.Type("xy\r");
  r.Show("T");
  EXPECT_EQ(r.Received(), "[]!");
}

TEST(ShowFile, AnsiForGraphicsCallersAsciiOtherwise) {
  ShowRig r;
  r.dir.Write("disclaim.ans", "ANSI\r\n");
  r.dir.Write("Disclaim.Asc", "PLAIN\r\n");
  r.k.State.Graphics = true;
  kit::ShowFile(r.k, 15, 2, 11, "Disclaim", r.dir.Path());
  EXPECT_EQ(r.Received(), "ANSI\r\n");  // no colour change
  r.k.State.Graphics = false;
  kit::ShowFile(r.k, 15, 2, 11, "Disclaim", r.dir.Path());
  EXPECT_EQ(r.Received(), "PLAIN\r\n");
  r.k.State.Graphics = true;
  kit::ShowFile(r.k, 15, 2, 11, "Disclaim.asc", r.dir.Path());
  EXPECT_EQ(r.Received(), "\x1b[0;1;37;40mPLAIN\r\n");
}

TEST(ShowFile, MissingFileMessage) {
  ShowRig r;
  r.k.State.Graphics = true;
  kit::ShowFile(r.k, 15, 2, 11, "nothere", "");
  EXPECT_EQ(r.Received(),
            "\x1b[0;0;34;40mShowFile Error: missing file: \x1b[0;0;35;40mNOTHERE.ASC\r\n");
}

TEST(ShowFile, MissingExitInfoEndsWithCode4) {
  ShowRig r;
  r.k.State.DropPath = r.dir.Path() + "/none/";
  EXPECT_EQ(ExitCodeOf([&] { r.Show("T"); }), 4);
}

std::string Lines(int n, const char* end) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "l" + std::to_string(i) + end;
  return s;
}

TEST(ShowFile, PagingAfterEveryPageOfCrLfLines) {
  ShowRig r;
  r.dir.Write("T.ASC", Lines(50, "\r\n"));
  r.Type("x\r");  // x is ignored, Enter continues; the second prompt gets n
  r.Type("n");
  r.Show("T", 15, 2, 11);
  const std::string got = r.Received();
  const std::string prompt = "More? (Y,n) ";
  std::string erase;
  for (int i = 0; i < 12; ++i) erase += "\b \b";
  EXPECT_EQ(got, Lines(24, "\r\n") + prompt + erase +
                     Lines(48, "\r\n").substr(Lines(24, "\r\n").size()) + prompt + erase);
}

TEST(ShowFile, PausedPromptAndNoPagingCases) {
  {
    ShowRig r;
    r.dir.Write("T.ASC", Lines(30, "\r\n"));
    r.Type(" ");
    r.Show("T", 0, 1, 11);
    EXPECT_NE(r.Received().find("---PAUSED---"), std::string::npos);
  }
  struct Case {
    const char* end;
    int pageLength, prompt;
  };
  const Case quiet[] = {{"\n", 24, 11}, {"\r\n", 0, 11}, {"\r\n", 24, 0}};
  for (const auto& c : quiet) {
    ShowRig r;
    r.k.State.PageLength = static_cast<uint8_t>(c.pageLength);
    r.dir.Write("T.ASC", Lines(60, c.end));
    r.Show("T", 0, 2, c.prompt);
    EXPECT_EQ(r.Received(), Lines(60, c.end));
  }
}

// An abort key already typed stops the screen before its first byte (its colour too).
TEST(ShowFile, AbortKeyStopsTheDisplay) {
  ShowRig r;
  kit::SetAbortKeys(r.k, true, "S");
  r.dir.Write("BIG.ASC", std::string(100000, '#'));
  r.Type("xs");
  r.Show("BIG", 15);
  EXPECT_EQ(r.Received(), "");
  EXPECT_TRUE(r.k.State.Keys.Aborted());
  EXPECT_EQ(r.k.State.Keys.PendingKey(), 's');
  EXPECT_EQ(kit::ReceivedAhead(r.k), "x");
}

// At a Ctrl-A pause, Enter and an abort key typed together: the Enter ends the pause and
// the abort key stops the screen before anything after the pause.
TEST(ShowFile, AbortKeyTypedWithEnterAtAPause) {
  ShowRig r;
  kit::SetAbortKeys(r.k, true, "S");
  r.dir.Write("T.ASC", "before\x01" + std::string(3000, '#'));
  r.TypeAfter(6, "\rS");
  r.Show("T");
  EXPECT_EQ(r.Received(), "before");
  EXPECT_TRUE(r.k.State.Keys.Aborted());
}

TEST(ShowFile, LocalScreenInterpretsTheFileAndKeepsTheBar) {
  ShowRig r;
  r.k.State.StatusBarOn = true;
  r.k.State.Graphics = true;
  r.dir.Write("T.ANS", "\x1b[2J\x1b[1;31mRED\r\n" + Lines(40, "\r\n"));
  r.Show("T");
  EXPECT_EQ(r.Row(1), "l19");
  EXPECT_EQ(r.Row(22), "l40");
  EXPECT_NE(r.Row(24), "");
  // The first screen line was red before it scrolled away; the bar keeps its colours.
  EXPECT_EQ(r.screen.grid.at(1, 24).attr, 0x70);
  EXPECT_EQ(r.Row(1).find('\x1b'), std::string::npos);
}

}  // namespace
