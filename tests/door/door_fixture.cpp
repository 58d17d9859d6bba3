#include "tests/door/door_fixture.h"

#include <unistd.h>

#include "host/fake/scripted_console.h"
#include "host/files.h"

namespace doortest {

void TestConsole::Keys(std::string_view bytes) {
  for (char c : bytes) keys_.emplace_back(1, c);
}
void TestConsole::Extended(uint8_t scan) {
  keys_.push_back(std::string{'\0', static_cast<char>(scan)});
}
void TestConsole::Now(std::string_view bytes) {
  pressed_.insert(pressed_.end(), bytes.begin(), bytes.end());
}

void TestConsole::Bell() {
  ++bells_;
  if (!onBell.empty()) {
    Now(onBell);
    onBell.clear();
  }
}

bool TestConsole::Ready() {
  if (pressed_.empty()) {
    if (keys_.empty() && gone) return true;
    if (keys_.empty()) throw host::ScriptExhausted();
    Now(keys_.front());
    keys_.pop_front();
  }
  return true;
}

uint8_t TestConsole::ReadKey() {
  if (pressed_.empty() && gone) throw host::ConsoleGone();
  if (pressed_.empty()) throw host::ScriptExhausted();
  atKey.push_back(live ? *live : shown_);
  const uint8_t c = pressed_.front();
  pressed_.pop_front();
  return c;
}

void TestConsole::Present(const host::Grid& grid) {
  HeadlessConsole::Present(grid);
  for (int row = 1; row <= host::kScreenRows; ++row) seen_.insert(RowText(grid, row));
}

DoorRig::DoorRig(std::vector<std::string> params) : board(qvltest::MakeSampleBoard()), d(k) {
  d.Options = door::ParseDoorCommandLine(params);
  char buf[4096];
  oldCwd_ = getcwd(buf, sizeof buf) ? buf : ".";
  if (chdir(board.NodeDir().c_str()) != 0) throw std::runtime_error("chdir");
  clock.SetRealWaitCap(0);
  console.live = &screen.grid;
  screen.fatalPrefix = "Fatal Error (Win -- ";
  kit::KitStartup(k);
  kit::InstallDisplayHooks(k);
  d.ErrorLine = [this](std::string_view line) { errorLines.emplace_back(line); };
  d.RunShell = [this](const std::string& program, std::string_view banner) {
    shellRuns.emplace_back(program, std::string(banner));
    return 0;
  };
}

DoorRig::~DoorRig() {
  if (chdir(oldCwd_.c_str()) != 0) {
  }
}

int DoorRig::Run() {
  d.Drop = kit::ChooseDropFiles(board.Env, d.Options.DropPath, d.Options.Node);
  return kit::RunKit(k, [&] { door::DoorStartup(d); });
}

std::vector<std::string> DoorRig::Dorinfo() const { return host::ReadLines(Node("DORINFO1.DEF")); }

void DoorRig::SetDorinfo(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  host::WriteFileAtomic(Node("DORINFO1.DEF"), s);
}

std::vector<qvl::SubscriptionRecord> DoorRig::Subscriptions() const {
  if (!host::FileExists(Node("UserData.Dat"))) return {};
  return qvltest::ReadUserData(Node("UserData.Dat"));
}

std::vector<uint8_t> DoorRig::ExitInfo() const {
  const std::string s = host::ReadWholeFile(Node("EXITINFO.BBS"));
  return {s.begin(), s.end()};
}

}  // namespace doortest
