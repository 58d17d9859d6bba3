// The door in-process on the sample board: a fixed clock (every pause passes at once), the
// board's environment and a scripted local keyboard that fails the test instead of blocking
// when its keys run out. Local mode unless a test changes the drop file.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/window_unit.h"
#include "door/command_line.h"
#include "door/door_state.h"
#include "door/startup.h"
#include "door/termination.h"
#include "doorkit/kit.h"
#include "doorkit/status_bar.h"
#include "host/fake/fake_clock.h"
#include "host/fake/scripted_console.h"
#include "host/headless_console.h"
#include "tests/support/board.h"
#include "tests/support/grid_text.h"

namespace doortest {

using qvltest::RowText;

// Local keyboard: each queued key is pressed while the door waits, one key per blocking
// wait (as a sysop types after seeing the screen); Now() makes a key waiting at once. A wait
// with no key left throws host::ScriptExhausted, or with `gone` the terminal has hung up:
// a key reads as host::ConsoleGone. Every presented row is remembered.
class TestConsole final : public host::HeadlessConsole {
 public:
  void Keys(std::string_view bytes);  // one key each
  void Extended(uint8_t scan);        // 0 and the scan code
  void Now(std::string_view bytes);

  bool Ready() override;
  bool KeyReady() override { return !pressed_.empty() || (gone && keys_.empty()); }
  uint8_t ReadKey() override;
  void Present(const host::Grid& grid) override;
  void Bell() override;
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  void FinalLine(std::string_view text) override { finalLines.emplace_back(text); }
  bool Headless() const override { return false; }

  bool Seen(const std::string& rowText) const { return seen_.count(rowText) != 0; }
  const host::Grid& LastShown() const { return shown_; }
  std::vector<host::Grid> atKey;     // the screen's grid when each key byte was read
  const host::Grid* live = nullptr;  // the grid the door writes
  std::vector<std::string> finalLines;
  int suspends = 0, resumes = 0;
  std::string onBell;  // pressed (waiting at once) at the next bell
  bool gone = false;   // once the keys have run out the terminal is gone

 private:
  std::deque<std::string> keys_;  // not yet pressed
  std::deque<uint8_t> pressed_;
  std::set<std::string> seen_;
};

struct DoorRig {
  // `params`: the door's command line (options and parameters).
  explicit DoorRig(std::vector<std::string> params = {});
  ~DoorRig();

  // Chooses the drop files as main does (in the node directory), then runs the whole door
  // (start-up, menu) through the kit's exit path; the exit code.
  int Run();
  // Drop file lines (12, without line ends) and rewriting them.
  std::vector<std::string> Dorinfo() const;
  void SetDorinfo(const std::vector<std::string>& lines);
  std::string Node(const std::string& name) const { return board.NodeDir() + "/" + name; }
  std::vector<qvl::SubscriptionRecord> Subscriptions() const;
  std::vector<uint8_t> ExitInfo() const;

  qvltest::TestBoard board;
  host::FakeClock clock{host::LocalTime{2024, 3, 15, 10, 30, 0, 5}};
  TestConsole console;
  qvl::WindowUnit screen;
  kit::Kit k{clock, board.Env, console, screen};
  door::Door d;
  std::vector<std::string> errorLines;
  std::vector<std::pair<std::string, std::string>> shellRuns;  // program, banner

 private:
  std::string oldCwd_;
};

// The keys of the road to the security check: read both texts, C, Y.
inline constexpr std::string_view kToPhoneCheck = "a\rb\rcy";
// Alice's first phone number as typed.
inline constexpr std::string_view kAlicePhone = "2175550175";

}  // namespace doortest
