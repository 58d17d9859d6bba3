// Coloured output to the caller and the local mirror, clear screen, abort keys.
#include <gtest/gtest.h>

#include "doorkit/input.h"
#include "doorkit/key_tables.h"
#include "doorkit/output.h"
#include "tests/doorkit/caller_fixture.h"

namespace {

using kit2test::Rig;

TEST(Kit2Color, SequencesOfTheExamples) {
  struct Case {
    int back, fore, blink;
    const char* seq;
  };
  const Case cases[] = {
      {0, 15, 0, "\x1b[0;1;37;40m"}, {0, 7, 0, "\x1b[0;0;37;40m"},  {1, 14, 1, "\x1b[1;5;33;44m"},
      {4, 1, 0, "\x1b[0;0;34;41m"},  {6, 12, 0, "\x1b[0;1;31;43m"},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::ColorSequence(c.back, c.fore, c.blink), c.seq);
}

TEST(Kit2Color, SentOnlyOnChangeAndOnlyWithGraphics) {
  Rig r;
  r.k.State.Graphics = true;
  kit::Print(r.k, 0, 15, 0, "a");  // the start-up colour: no sequence
  kit::Print(r.k, 0, 7, 0, "b");
  kit::Print(r.k, 0, 7, 0, "c");
  kit::PrintLn(r.k, 0, 7, 0, "d");
  EXPECT_EQ(r.Received(), "a\x1b[0;0;37;40mbcd\r\n");
  // The local mirror interprets the sequences.
  kit::Print(r.k, 0, 12, 0, "r");
  EXPECT_EQ(r.Received(), "\x1b[0;1;31;40mr");
  EXPECT_EQ(r.screen.grid.at(1, 2).ch, 'r');
  EXPECT_EQ(r.screen.grid.at(1, 2).attr, 0x0C);

  r.k.State.Graphics = false;
  kit::Print(r.k, 1, 14, 0, "e");
  kit::SetColor(r.k, 0, 12, 0);
  EXPECT_EQ(r.Received(), "e");
}

TEST(Kit2Output, BellsReachTheCallerButAreNotEchoed) {
  Rig r;
  kit::Print(r.k, 0, 15, 0, "x\ay");
  EXPECT_EQ(r.Received(), "x\ay");
  EXPECT_EQ(r.console.Bells(), 0);
  EXPECT_EQ(r.Row(1), "xy");
}

TEST(Kit2Output, LocalModeSendsNothingAndShowsEverything) {
  Rig r(false);
  kit::Print(r.k, 0, 15, 0, "x\ay");
  kit::NewLine(r.k);
  EXPECT_EQ(r.console.Bells(), 1);
  EXPECT_EQ(r.Row(1), "xy");
  EXPECT_EQ(r.screen.grid.cursorRow, 2);
}

TEST(Kit2Output, EraseCharAndNewLine) {
  Rig r;
  kit::Print(r.k, 0, 15, 0, "ab");
  kit::EraseChar(r.k, ' ');
  kit::NewLine(r.k);
  EXPECT_EQ(r.Received(), "ab\b \b\r\n");
  EXPECT_EQ(r.Row(1), "a");
}

TEST(Kit2Output, ClearScreenWithAndWithoutStatusBar) {
  Rig r;
  r.k.State.Graphics = true;
  kit::PrintLn(r.k, 0, 15, 0, "top line");
  kit::ClearScreen(r.k);
  EXPECT_EQ(r.Received(), "top line\r\n\x1b[2J");
  EXPECT_EQ(r.Row(1), "");

  r.k.State.StatusBarOn = true;
  kit::DrawStatusBar(r.k);
  kit::PrintLn(r.k, 0, 15, 0, "more");
  kit::ClearScreen(r.k);
  EXPECT_EQ(r.Received(), "more\r\n\f");  // a form feed, whatever Graphics says
  EXPECT_EQ(r.Row(1), "");
  EXPECT_NE(r.Row(25), "");  // the bar stays
  EXPECT_EQ(r.screen.grid.cursorRow, 1);
}

// An abort key typed before a long text stops it early; later writes are dropped until
// the kept key is handed out.
TEST(Kit2Abort, KeptKeyStopsOutputAndIsHandedOut) {
  Rig r;
  kit::SetAbortKeys(r.k, true, "ABS");
  r.Type("s");
  const std::string text(200, '*');
  kit::PrintLn(r.k, 0, 15, 0, text);
  const std::string got = r.Received();
  EXPECT_LT(got.size(), text.size());
  EXPECT_TRUE(r.k.State.Aborted);
  EXPECT_EQ(r.k.State.PendingKey, 'S');
  kit::Print(r.k, 0, 15, 0, "dropped");
  EXPECT_EQ(r.Received(), "");
  EXPECT_EQ(kit::GetKey(r.k), 'S');
  EXPECT_FALSE(r.k.State.Aborted);
  kit::Print(r.k, 0, 15, 0, "shown");
  EXPECT_EQ(r.Received(), "shown");
}

TEST(Kit2Abort, SwallowedKeyIsDroppedAndOnlySetAbortKeysClears) {
  Rig r;
  kit::SetAbortKeys(r.k, false, "S");
  r.Type("S");
  kit::PrintLn(r.k, 0, 15, 0, std::string(200, '*'));
  EXPECT_TRUE(r.k.State.Aborted);
  EXPECT_EQ(r.k.State.PendingKey, 0);
  r.Type("x");
  EXPECT_EQ(kit::GetKey(r.k), 'x');  // the S is gone
  EXPECT_TRUE(r.k.State.Aborted);
  kit::SetAbortKeys(r.k, false, "S");
  EXPECT_FALSE(r.k.State.Aborted);
}

TEST(Kit2Abort, NonAbortKeyDuringOutputIsLost) {
  Rig r;
  kit::SetAbortKeys(r.k, true, "S");
  r.Type("q");
  kit::PrintLn(r.k, 0, 15, 0, std::string(100, '*'));
  EXPECT_EQ(r.Received().size(), 102u);
  EXPECT_FALSE(r.k.State.Aborted);
  r.Type("z");
  EXPECT_EQ(kit::GetKey(r.k), 'z');
}

TEST(Kit2Abort, LocalKeyAbortsToo) {
  Rig r;
  kit::SetAbortKeys(r.k, true, "H");
  r.console.QueueKeys("h");
  kit::PrintLn(r.k, 0, 15, 0, std::string(200, '*'));
  EXPECT_TRUE(r.k.State.Aborted);
  EXPECT_EQ(r.k.State.PendingKey, 'H');
}

// The sysop's Up arrow (0, 72) during output shares its code with the letter H: it must not
// abort as H, nor be lost, but run its table entry at the next key wait.
TEST(Kit2Abort, LocalExtendedKeyDuringOutputRunsItsSysopEntryLater) {
  Rig r;
  int ups = 0;
  kit::SetKeyEntry(r.k.State.SysopKeys, 3, 72, [&] { ++ups; });
  r.k.State.SysopKeysOn = true;
  kit::SetAbortKeys(r.k, true, "HP");
  r.console.QueueExtended(72);
  kit::PrintLn(r.k, 0, 15, 0, std::string(200, '*'));
  EXPECT_FALSE(r.k.State.Aborted);
  EXPECT_EQ(r.k.State.PendingKey, 0);
  EXPECT_EQ(r.Received().find(std::string(200, '*')) != std::string::npos, true);

  r.console.QueueKeys("x");
  EXPECT_EQ(kit::GetKey(r.k), 'x');  // the Up arrow ran its procedure first
  EXPECT_EQ(ups, 1);
}

}  // namespace
