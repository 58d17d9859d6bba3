// A small look at the local screen: a title window, a few frames and panels, then it waits
// for one key and ends with a final line. Shows the key code it read when run with "-k".
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/exit.h"
#include "common/window_unit.h"
#include "host/headless_console.h"
#include "host/system_clock.h"
#include "host/terminal.h"

int main(int argc, char** argv) {
  bool showKey = argc > 1 && std::strcmp(argv[1], "-k") == 0;
  host::SystemClock clock;
  std::unique_ptr<host::Console> console = host::OpenOwnTerminal(true);
  if (!console) console = std::make_unique<host::HeadlessConsole>();
  int code = 0;
  {
    qvl::WindowUnit w;
    qvl::InitScreen(w, *console, clock);
    qvl::InitWindowUnit(w);
    qvl::InitKeyReader(w);
    try {
      qvl::OpenWindow(w, 1, 1, 80, 5, 15, 1, 2);
      qvl::WriteCentred(w, 2, 14, 1, "Local Screen Demo");
      qvl::WriteCentred(w, 4, 11, 1, "Press any key");
      qvl::DrawFrame(w, 3, 7, 30, 12, 10, 0, 1);
      qvl::WriteText(w, 5, 9, 10, 0, "single frame");
      qvl::DrawPanel(w, 35, 7, 60, 12, 0, 3, 3);
      qvl::WriteText(w, 37, 9, 0, 3, "panel style 3");
      w.GrowDelay = 100;
      qvl::GrowPanel(w, 10, 14, 70, 22, 15, 4, 4);
      qvl::WriteCentred(w, 18, 15, 4, "grown panel");
      qvl::DrawFrame(w, 62, 7, 78, 12, 12, 0, 65);
      qvl::CursorHide(w);
      uint8_t key = qvl::ReadKeyCode(w);
      if (showKey) qvl::WriteCentred(w, 24, 7, 0, "key code " + std::to_string(key));
      qvl::Present(w);
    } catch (const qvl::ProgramExit& e) {
      code = e.code;
    }
  }
  console->FinalLine(" Demo ended");
  return code;
}
