// The local console stream held back while the console is headless: whatever the door
// writes and however it is read, the grid comes out as on a console that applies each byte
// at once, and bytes that a clear overwrites are never applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/console_mirror.h"
#include "doorkit/output.h"
#include "doorkit/show_file.h"
#include "doorkit/status_bar.h"
#include "doorkit/time_keeping.h"
#include "host/fake/fake_clock.h"
#include "host/fake/map_env.h"
#include "host/fake/scripted_console.h"
#include "host/headless_console.h"
#include "tests/support/temp_dir.h"

namespace {

// A local-mode kit with graphics and the status bar on, on a console of type C.
template <typename C>
struct MirrorRig {
  host::FakeClock clock{host::LocalTime{1994, 3, 7, 9, 5, 30, 1}};
  host::MapEnv env;
  C console;
  qvl::WindowUnit screen;
  kit::Kit k{clock, env, console, screen};
  const qvltest::TempDir& dir;

  explicit MirrorRig(const qvltest::TempDir& d) : dir(d) {
    kit::KitStartup(k);
    kit::InstallDisplayHooks(k);
    auto& s = k.State;
    s.TimeLeft = 60;
    s.LastMinuteStamp = 9 * 60 + 5;
    s.Graphics = true;
    s.UserName = "JOHN SMITH";
    s.DropPath = dir.Path() + "/";
    s.StatusBarOn = true;
    kit::DrawStatusBar(k);
  }
  void Show(const std::string& bytes) {
    dir.Write("T.ANS", bytes);
    kit::ShowFile(k, 0, 0, 0, "T.ANS", dir.Path());
  }
};

using Eager = MirrorRig<host::ScriptedConsole>;  // a console that shows the grid
using Held = MirrorRig<host::HeadlessConsole>;

// Lines of colour and text that scroll past the text rows several times.
std::string Colourful(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i)
    s += "\x1b[0;1;3" + std::to_string(i % 8) + ";4" + std::to_string((i + 3) % 8) + "mLine " +
         std::to_string(i) + std::string(static_cast<size_t>(i * 7 % 90), '#') + "\r\n";
  return s;
}

struct Step {
  const char* name;
  std::function<void(kit::Kit&, const std::function<void(const std::string&)>&)> run;
};

// Each case runs the same kit operations on both consoles; the held grid is read (which
// brings it up to date) and must equal the other.
TEST(ConsoleMirror, HeldBytesLeaveTheGridAsAppliedOnes) {
  using Show = std::function<void(const std::string&)>;
  const std::vector<Step> steps = {
      {"scrolling colour text", [](kit::Kit&, const Show& show) { show(Colourful(60)); }},
      {"then the status bar and a minute",
       [](kit::Kit& k, const Show& show) {
         show(Colourful(40));
         kit::DrawStatusBar(k);
         kit::TickMinute(k);
         show("tail \x07text");
       }},
      {"a cursor sent onto the status bar",
       [](kit::Kit&, const Show& show) { show(Colourful(5) + "\x1b[25;1Hbelow\x1b[24;70Hmore"); }},
      // Written straight to the console, so nothing uses the grid before the clear.
      {"saved and restored cursor",
       [](kit::Kit& k, const Show& show) {
         kit::LocalWrite(k, "ab\x1b[sc\r\n" + Colourful(3));
         kit::ClearScreen(k);
         show("\x1b[uX");
       }},
      {"a sequence cut at the end, finished later",
       [](kit::Kit& k, const Show& show) {
         kit::LocalWrite(k, Colourful(4) + "\x1b[1;3");
         kit::ClearScreen(k);
         show("2mgreen?");
       }},
      {"text on the status bar rows before a clear",
       [](kit::Kit& k, const Show&) {
         kit::LocalWrite(k, Colourful(2) + "\x1b[24;5Hon the bar\x1b[1;1H");
         kit::ClearScreen(k);
       }},
      {"held bytes that start inside a sequence",
       [](kit::Kit& k, const Show&) {
         kit::LocalWrite(k, "\x1b[25;3");
         qvl::Present(k.Screen);
         kit::LocalWrite(k, "Hon the bar");
         kit::DrawStatusBar(k);
       }},
      {"held bytes that start below the text rows",
       [](kit::Kit& k, const Show&) {
         kit::LocalWrite(k, "\x1b[25;3H");
         qvl::Present(k.Screen);
         kit::LocalWrite(k, "on the bar");
         kit::DrawStatusBar(k);
       }},
      {"a status bar drawn over text written onto it",
       [](kit::Kit& k, const Show&) {
         kit::LocalWrite(k, "\x1b[25;1Hunder the bar");
         kit::DrawStatusBar(k);
         kit::LocalWrite(k, "\x1b[25;10Hover it");
       }},
      {"clears in the stream and by the kit",
       [](kit::Kit& k, const Show& show) {
         show(Colourful(30) + "\x1b[2J" + Colourful(3) + "\x0c" + "after FF \x1b[K\x07");
         kit::ClearScreen(k);
         kit::PrintLn(k, 0, 14, 0, "menu line");
         kit::Print(k, 0, 10, 0, "prompt: ");
       }},
      {"tabs, backspaces and a long line",
       [](kit::Kit& k, const Show& show) {
         show("a\tb\t\bc" + std::string(300, 'w') + "\x1b[5Cx\x1b[2Ay\x1b[?25l");
         kit::EraseChar(k, ' ');
       }},
      // Longer than the held bytes' limit: what scrolls off unseen is dropped, what it
      // leaves (its colour, its bells, a clear before the last screenful) is not.
      {"screens longer than the held bytes",
       [](kit::Kit&, const Show& show) {
         show(Colourful(2500) + "\x07\x1b[1;5;33;44m" + Colourful(1500));
         show(Colourful(2000) + "\x1b[2J\x1b[0;32mgreen\r\nline\x1b[K\r\n");
         show(std::string(70000, 'z') + "\r\n" + Colourful(30));
       }},
      {"status bar off again",
       [](kit::Kit& k, const Show& show) {
         show(Colourful(10));
         k.State.StatusBarOn = false;
         show(Colourful(30));
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    qvltest::TempDir dir;
    dir.Write("EXITINFO.BBS", std::string(kit::kExitInfoSize, '\0'));
    Eager eager(dir);
    Held held(dir);
    step.run(eager.k, [&](const std::string& s) { eager.Show(s); });
    step.run(held.k, [&](const std::string& s) { held.Show(s); });
    qvl::Present(held.screen);  // a read: what is held goes in first
    EXPECT_EQ(held.k.Ansi.Held(), 0u);
    for (int row = 1; row <= host::kScreenRows; ++row) {
      for (int col = 1; col <= host::kScreenCols; ++col) {
        ASSERT_EQ(held.screen.grid.at(col, row), eager.screen.grid.at(col, row))
            << "column " << col << " row " << row;
      }
    }
    EXPECT_EQ(held.screen.grid.cursorCol, eager.screen.grid.cursorCol);
    EXPECT_EQ(held.screen.grid.cursorRow, eager.screen.grid.cursorRow);
    EXPECT_EQ(held.k.Ansi.Attr(), eager.k.Ansi.Attr());
    EXPECT_EQ(held.console.Bells(), eager.console.Bells());
  }
}

// Bells next to sequences, far from them in long lines, several in a row and at the end, in
// a screen whose held bytes are mostly dropped unapplied: each rings once, on either console
// (a long screen's lines are held on both).
TEST(ConsoleMirror, EveryBellOfALongScreenRings) {
  std::string screen;
  for (int i = 0; i < 1500; ++i) {
    const std::string text(static_cast<size_t>(i % 70), 'b');
    screen += (i % 7 == 0 ? "\x07\x1b[0;3" : "\x1b[0;3") + std::to_string(i % 8) + "m" + text +
              (i % 3 == 0 ? "\x07" : "") + text + (i % 5 == 0 ? "\x07\x07\r\n" : "\r\n");
  }
  screen += "\x07";
  const auto bells = static_cast<int>(std::count(screen.begin(), screen.end(), '\x07'));
  qvltest::TempDir dir;
  dir.Write("EXITINFO.BBS", std::string(kit::kExitInfoSize, '\0'));
  Held held(dir);
  held.Show(screen);
  qvl::Present(held.screen);
  EXPECT_EQ(held.console.Bells(), bells);
  Eager eager(dir);
  eager.Show(screen);
  EXPECT_EQ(eager.console.Bells(), bells);
}

// Nobody looks at a headless console: a screen of text and colour stays held while the
// status bar is painted below it, and the next clear drops it unapplied (its bell still
// counts).
TEST(ConsoleMirror, AClearDropsWhatNobodySaw) {
  qvltest::TempDir dir;
  dir.Write("EXITINFO.BBS", std::string(kit::kExitInfoSize, '\0'));
  Held r(dir);
  const std::string text = Colourful(200) + "\x07";
  r.Show(text);  // ends by painting the status bar
  EXPECT_EQ(r.k.Ansi.Held(), text.size());
  EXPECT_EQ(r.screen.grid.at(2, 24).ch, 'J');  // the bar: " John Smith From ..."
  kit::ClearScreen(r.k);
  EXPECT_EQ(r.k.Ansi.Held(), 0u);
  EXPECT_EQ(r.console.Bells(), 1);
  EXPECT_EQ(r.screen.grid.at(1, 1).ch, ' ');
  EXPECT_EQ(r.screen.grid.cursorRow, 1);
}

// Held bytes are bounded: past kHeldMax they go in, and the grid is still right.
TEST(ConsoleMirror, HeldBytesAreBounded) {
  qvltest::TempDir dir;
  dir.Write("EXITINFO.BBS", std::string(kit::kExitInfoSize, '\0'));
  Eager eager(dir);
  Held held(dir);
  const std::string lines = Colourful(4000);
  ASSERT_GT(lines.size(), kit::ConsoleMirror::kHeldMax);
  for (size_t at = 0; at < lines.size(); at += 5000) {
    kit::LocalWrite(eager.k, lines.substr(at, 5000));
    kit::LocalWrite(held.k, lines.substr(at, 5000));
    EXPECT_LE(held.k.Ansi.Held(), kit::ConsoleMirror::kHeldMax);
  }
  kit::LocalWrite(held.k, std::string(kit::ConsoleMirror::kHeldMax + 1, 'x'));  // too big to hold
  kit::LocalWrite(eager.k, std::string(kit::ConsoleMirror::kHeldMax + 1, 'x'));
  EXPECT_EQ(held.k.Ansi.Held(), 0u);
  for (int row = 1; row <= host::kScreenRows; ++row) {
    for (int col = 1; col <= host::kScreenCols; ++col)
      ASSERT_EQ(held.screen.grid.at(col, row), eager.screen.grid.at(col, row)) << row;
  }
  kit::LocalWrite(held.k, "more");  // still going in at once ...
  EXPECT_EQ(held.k.Ansi.Held(), 0u);
  qvl::Present(held.screen);  // ... until the grid is used: then held again
  kit::LocalWrite(held.k, "more");
  EXPECT_EQ(held.k.Ansi.Held(), 4u);
}

}  // namespace
