// Coloured output to the caller and the local mirror, clear screen, abort keys.
#include <gtest/gtest.h>

#include "doorkit/fossil.h"
#include "doorkit/input.h"
#include "doorkit/key_tables.h"
#include "doorkit/output.h"
#include "host/line_keys.h"
#include "tests/doorkit/caller_fixture.h"

namespace {

using kit2test::Rig;

TEST(OutputColor, SequencesOfTheExamples) {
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

TEST(OutputColor, SentOnlyOnChangeAndOnlyWithGraphics) {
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

TEST(Output, BellsReachTheCallerButAreNotEchoed) {
  Rig r;
  kit::Print(r.k, 0, 15, 0, "x\ay");
  EXPECT_EQ(r.Received(), "x\ay");
  EXPECT_EQ(r.console.Bells(), 0);
  EXPECT_EQ(r.Row(1), "xy");
}

TEST(Output, LocalModeSendsNothingAndShowsEverything) {
  Rig r(false);
  kit::Print(r.k, 0, 15, 0, "x\ay");
  kit::NewLine(r.k);
  EXPECT_EQ(r.console.Bells(), 1);
  EXPECT_EQ(r.Row(1), "xy");
  EXPECT_EQ(r.screen.grid.cursorRow, 2);
}

TEST(Output, EraseCharAndNewLine) {
  Rig r;
  kit::Print(r.k, 0, 15, 0, "ab");
  kit::EraseChar(r.k, ' ');
  kit::NewLine(r.k);
  EXPECT_EQ(r.Received(), "ab\b \b\r\n");
  EXPECT_EQ(r.Row(1), "a");
}

TEST(Output, ClearScreenWithAndWithoutStatusBar) {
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

// On an abortable page an abort key typed before a text stops it before its first byte;
// later writes are dropped until the kept key, as typed, is handed out.
TEST(OutputAbort, KeptKeyStopsOutputAndIsHandedOut) {
  Rig r;
  kit::SetAbortKeys(r.k, true, "ABS");
  r.Type("s");
  {
    kit::AbortablePage page(r.k);
    kit::PrintLn(r.k, 0, 14, 0, std::string(200, '*'));
  }
  EXPECT_EQ(r.Received(), "");
  EXPECT_TRUE(r.k.State.Keys.Aborted());
  EXPECT_EQ(r.k.State.Keys.PendingKey(), 's');
  kit::Print(r.k, 0, 15, 0, "dropped");
  EXPECT_EQ(r.Received(), "");
  EXPECT_EQ(kit::GetKey(r.k), 's');
  EXPECT_FALSE(r.k.State.Keys.Aborted());
  kit::Print(r.k, 0, 15, 0, "shown");
  EXPECT_EQ(r.Received(), "shown");
}

TEST(OutputAbort, SwallowedKeyIsDroppedAndOnlySetAbortKeysClears) {
  Rig r;
  kit::SetAbortKeys(r.k, false, "S");
  r.Type("S");
  {
    kit::AbortablePage page(r.k);
    kit::PrintLn(r.k, 0, 15, 0, std::string(200, '*'));
  }
  EXPECT_TRUE(r.k.State.Keys.Aborted());
  EXPECT_EQ(r.k.State.Keys.PendingKey(), 0);
  r.Type("x");
  EXPECT_EQ(kit::GetKey(r.k), 'x');  // the S is gone
  EXPECT_TRUE(r.k.State.Keys.Aborted());
  kit::SetAbortKeys(r.k, false, "S");
  EXPECT_FALSE(r.k.State.Keys.Aborted());
}

// Outside an abortable page the writers never look at what the caller types: echoing one
// key never takes the next, and abort letters keep their case and place.
TEST(OutputAbort, OutsideAPageTypeAheadIsUntouched) {
  Rig r;
  kit::SetAbortKeys(r.k, true, "ABCHPS");
  r.Type("abcShp");
  std::string got;
  for (int i = 0; i < 6; ++i) {
    const char key = kit::GetKey(r.k);
    got += key;
    kit::Print(r.k, 0, 15, 0, std::string(1, key));  // the echo
  }
  EXPECT_EQ(got, "abcShp");
  EXPECT_EQ(r.Received(), "abcShp");
  EXPECT_FALSE(r.k.State.Keys.Aborted());
}

// On a page the watch takes the first abort key from what was typed ahead; every other
// key stays queued in order. The caller's line decodes cursor and function keys as the
// door's does, so the letters of their sequences, and their scan codes, never count.
TEST(OutputAbort, OnAPageOnlyTheAbortKeyIsTaken) {
  struct Case {
    std::string typed;
    char abortKey;  // 0: none found
    std::string left;
  };
  const Case cases[] = {
      {"x", 0, "x"},
      {"xS", 'S', "x"},
      {"q\x1b[As", 's', std::string("q\0H", 3)},            // Up arrow as CSI: 0, 72
      {"\x1b[A\x1bOS", 0, std::string("\0H\0>", 4)},        // Up, F4 as SS3
      {std::string("\0Hz", 3), 0, std::string("\0Hz", 3)},  // Up as a PC sends it
      {"x\x1b[", 0, "x"},  // the rest of the sequence is still to come
      {"\rS", 0, "\rS"},   // the S waits for the pause the Enter answers
      {"\nS", 'S', "\n"},
  };
  for (const auto& c : cases) {
    Rig r;
    r.k.Port = host::MakeKeyLine(std::move(r.k.Port), false);  // as the door opens its line
    kit::SetAbortKeys(r.k, true, "ASH");
    r.Type(c.typed);
    {
      kit::AbortablePage page(r.k);
      kit::PrintLn(r.k, 0, 15, 0, "menu line");
    }
    EXPECT_EQ(r.k.State.Keys.Aborted(), c.abortKey != 0) << c.typed;
    EXPECT_EQ(r.k.State.Keys.PendingKey(), c.abortKey) << c.typed;
    EXPECT_EQ(kit::ReceivedAhead(r.k), c.left) << c.typed;
  }
}

TEST(OutputAbort, LocalKeyAbortsToo) {
  Rig r;
  kit::SetAbortKeys(r.k, true, "H");
  r.console.QueueKeys("xh");
  {
    kit::AbortablePage page(r.k);
    kit::PrintLn(r.k, 0, 15, 0, std::string(200, '*'));
  }
  EXPECT_TRUE(r.k.State.Keys.Aborted());
  EXPECT_EQ(r.k.State.Keys.PendingKey(), 'h');
  EXPECT_EQ(kit::GetKey(r.k), 'x');  // the local key typed before stays for the next read
}

// The sysop's Up arrow (0, 72) during output shares its code with the letter H: it must not
// abort as H, nor be lost, but run its table entry at the next key wait.
TEST(OutputAbort, LocalExtendedKeyDuringOutputRunsItsSysopEntryLater) {
  Rig r;
  int ups = 0;
  kit::SetKeyEntry(r.k.State.SysopKeys, 3, 72, [&] { ++ups; });
  r.k.State.SysopKeysOn = true;
  kit::SetAbortKeys(r.k, true, "HP");
  r.console.QueueExtended(72);
  {
    kit::AbortablePage page(r.k);
    kit::PrintLn(r.k, 0, 15, 0, std::string(200, '*'));
  }
  EXPECT_FALSE(r.k.State.Keys.Aborted());
  EXPECT_EQ(r.k.State.Keys.PendingKey(), 0);
  EXPECT_EQ(r.Received().find(std::string(200, '*')) != std::string::npos, true);

  r.console.QueueKeys("x");
  EXPECT_EQ(kit::GetKey(r.k), 'x');  // the Up arrow ran its procedure first
  EXPECT_EQ(ups, 1);
}

}  // namespace
