// The status bar rows, keeping text above them, and the caller information screen.
#include <gtest/gtest.h>

#include "doorkit/output.h"
#include "doorkit/status_bar.h"
#include "doorkit/time_keeping.h"
#include "tests/doorkit/caller_fixture.h"

namespace {

using kit2test::Rig;

void Caller(kit::KitState& s) {
  s.UserName = "JOHN SMITH";
  s.UserCity = "ANYTOWN";
  s.BaudText = "2400 BAUD";
  s.Security = 50;
  s.TimeLeft = 9;
  s.Node = 3;
  s.Graphics = true;
}

TEST(StatusBar, RowsFromTheKitState) {
  Rig r(false);
  Caller(r.k.State);
  r.k.State.StatusHint = "F1 = list SysOp Keys and more";
  qvl::MoveCursor(r.screen, 7, 5);
  kit::DrawStatusBar(r.k);
  EXPECT_EQ(r.Row(24), " John Smith From Anytown on in Local Mode");
  EXPECT_EQ(r.Row(25), std::string(" Security: 50") + std::string(6, ' ') + "Time: 9 Mins" +
                           std::string(6, ' ') + "[Line 3]" + std::string(3, ' ') + "[Graphics]" +
                           std::string(2, ' ') + "F1 = list SysOp Keys");
  for (int row : {24, 25})
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(r.screen.grid.at(col, row).attr, 0x70);
  EXPECT_EQ(r.screen.grid.cursorCol, 7);
  EXPECT_EQ(r.screen.grid.cursorRow, 5);

  r.k.State.LocalMode = false;
  r.k.State.TimeLeft = -3;
  r.k.State.Graphics = false;
  r.k.State.StatusLine1 = std::string(100, 'L');  // cut at column 80
  kit::DrawStatusBar(r.k);
  EXPECT_EQ(r.Row(24), " " + std::string(79, 'L'));
  EXPECT_NE(r.Row(25).find("Time: -3 Mins"), std::string::npos);
  EXPECT_EQ(r.Row(25).find("[Graphics]"), std::string::npos);

  r.k.State.StatusLine1.clear();
  r.k.State.StatusLine2 = "help text";
  kit::DrawStatusBar(r.k);
  EXPECT_EQ(r.Row(24), " John Smith From Anytown on at 2400 Baud");
  EXPECT_EQ(r.Row(25), " help text");
}

TEST(StatusBar, TextScrollsAboveTheBar) {
  Rig r;
  Caller(r.k.State);
  r.k.State.StatusBarOn = true;
  kit::DrawStatusBar(r.k);
  for (int i = 1; i <= 30; ++i) kit::PrintLn(r.k, 0, 15, 0, "line " + std::to_string(i));
  EXPECT_EQ(r.Row(22), "line 30");
  EXPECT_EQ(r.Row(1), "line 9");
  EXPECT_EQ(r.screen.grid.cursorRow, 23);
  EXPECT_EQ(r.Row(24), " John Smith From Anytown on at 2400 Baud");
  // A cursor below the text rows is brought back to row 23.
  qvl::MoveCursor(r.screen, 12, 24);
  kit::KeepAboveStatusBar(r.k);
  EXPECT_EQ(r.screen.grid.cursorRow, 23);
  EXPECT_EQ(r.screen.grid.cursorCol, 12);
  EXPECT_EQ(r.Row(21), "line 30");
}

TEST(StatusBar, MinuteTickRepaintsTheTime) {
  Rig r;
  Caller(r.k.State);
  r.k.State.StatusBarOn = true;
  r.k.State.TimeLeft = 30;
  kit::TickMinute(r.k);
  EXPECT_NE(r.Row(25).find("Time: 29 Mins"), std::string::npos);
}

TEST(StatusBarCallerInfo, PaintsThePanelThenClears) {
  Rig r(false);
  Caller(r.k.State);
  r.k.State.FlagText = {"X-X-----", "--------", "--------", "-------X"};
  r.k.State.RunStartTime = "09:05:30";
  r.k.State.PanelNote = "Phone Check: Off (QVL_PHONE_CHECK=off)";
  kit::ShowCallerInfo(r.k);
  const host::Grid& shown = r.console.Shown();  // what the sysop saw before the clear
  auto row = [&](int n) {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(shown.at(c, n).ch);
    return s;
  };
  EXPECT_EQ(row(2).substr(4, 18), "\xB9 Lintel 2.71 SE \xCC");
  EXPECT_EQ(row(4).substr(2, 25), "User:     JOHN SMITH     ");
  EXPECT_EQ(row(6).substr(12, 5), "2400 ");
  EXPECT_EQ(row(9).substr(12, 8), "X-X-----");
  EXPECT_EQ(row(4).substr(41, 25), "BBS Type:   RemoteAccess ");
  EXPECT_EQ(row(8).substr(53, 3), "ON ");
  EXPECT_EQ(row(10).substr(53, 8), "09:05:30");
  EXPECT_EQ(row(13).substr(2, 40), "Phone Check: Off (QVL_PHONE_CHECK=off)  ");
  EXPECT_EQ(shown.at(3, 4).attr, 0x0E);
  EXPECT_EQ(shown.at(13, 4).attr, 0x02);
  EXPECT_EQ(shown.at(1, 2).ch, 201);  // the double frame
  EXPECT_EQ(r.Row(4), "");            // cleared afterwards
}

// The pauses are for the sysop's eyes: a console that shows the panel waits while it grows and
// half a second after; a headless one paints it and goes on at once.
TEST(StatusBarCallerInfo, PausesOnlyWhereAConsoleShowsIt) {
  Rig shown(false);
  Caller(shown.k.State);
  const int64_t before = shown.clock.Ms();
  kit::ShowCallerInfo(shown.k);
  EXPECT_GE(shown.clock.Ms() - before, 500);

  host::FakeClock clock;
  host::MapEnv env;
  host::HeadlessConsole console;
  qvl::WindowUnit screen;
  kit::Kit k{clock, env, console, screen};
  kit::KitStartup(k);
  Caller(k.State);
  kit::ShowCallerInfo(k);
  EXPECT_EQ(clock.Ms(), 0);
  EXPECT_EQ(qvltest::RowText(screen.grid, 4), "");  // painted and cleared all the same
}

}  // namespace
