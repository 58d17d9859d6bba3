// A small local-mode door on the sysop's terminal: the status bar on rows 24 and 25 while
// numbered lines scroll above it, then a key prompt. Usage: qvlkitdemo [lines]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doorkit/door_kit.h"
#include "host/system_clock.h"
#include "host/terminal.h"

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 40;
  auto console = host::OpenOwnTerminal();
  if (!console) {
    std::fprintf(stderr, "qvlkitdemo: standard input and output must be a terminal\n");
    return 1;
  }
  host::SystemClock clock;
  host::ProcessEnv env;
  qvl::WindowUnit screen;
  kit::Kit k{clock, env, *console, screen};
  kit::KitStartup(k);
  kit::InstallDisplayHooks(k);
  return kit::RunKit(k, [&] {
    auto& s = k.State;
    s.KeepFossil = true;
    s.UserName = "JOHN SMITH";
    s.UserCity = "ANYTOWN";
    s.Security = 50;
    s.TimeLeft = 30;
    s.Graphics = true;
    s.StatusHint = "F1 = list SysOp Keys";
    s.StatusBarOn = true;
    kit::DrawStatusBar(k);
    for (int i = 1; i <= lines; ++i)
      kit::PrintLn(k, 0, 9 + i % 7, 0, "Scrolling line " + std::to_string(i));
    kit::Print(k, 0, 14, 0, "Press a key");
    kit::GetKey(k);
  });
}
