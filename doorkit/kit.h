// The door kit's context: the kit state plus the host services every kit operation uses.
// Every kit operation is a free function taking Kit& (drop files: doorkit/drop_files.h,
// serial driver: doorkit/fossil.h, texts: doorkit/kit_text.h; caller I/O, status bar and
// text display live in their own headers).
//
// For caller I/O and the status bar (written on top of this): InitDoor, SetUserFlag and
// AdjustTime reach ShowCallerInfo and DrawStatusBar through Kit::Hooks, so this part builds
// without them. Whoever sets the kit up fills the hooks after KitStartup, e.g.
//   k.Hooks.ShowCallerInfo = kit::ShowCallerInfo;  k.Hooks.DrawStatusBar = kit::DrawStatusBar;
// An empty hook does nothing. Everything the program writes to its local console (its
// "standard output": the mirrored caller output, the conversion and FOSSIL lines) goes
// through Kit::Ansi, the ANSI console stream on the local screen's grid (held back while the
// console is headless, doorkit/console_mirror.h); nothing presents per write, the waits
// present once per burst. Every wait must include Kit::Signals (see CheckSignals) next to
// the line and the console.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "common/window_unit.h"
#include "doorkit/console_mirror.h"
#include "doorkit/exit_status.h"
#include "doorkit/kit_state.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/env.h"
#include "host/line.h"
#include "host/syslog.h"

namespace kit {

struct Kit;

// Opens the line for port 0..3; the default is host::OpenPort(port, env). Tests inject a
// socketpair or pipe line here.
using PortFactory = std::function<std::unique_ptr<host::Line>(int port)>;

struct KitHooks {
  std::function<void(Kit&)> ShowCallerInfo;  // the caller information screen
  std::function<void(Kit&)> DrawStatusBar;   // repaint of the status rows
  std::function<void(Kit&)> StatusDrawn;     // after each repaint (the node list's figures)
};

struct Kit {
  Kit(host::Clock& clock, const host::Env& env, host::Console& console, qvl::WindowUnit& screen)
      : Clock(clock),
        Env(env),
        Console(console),
        Screen(screen),
        Ansi(screen, console.Headless()) {}

  KitState State;
  host::Clock& Clock;
  const host::Env& Env;
  host::Console& Console;
  qvl::WindowUnit& Screen;  // the local screen (window unit state and its grid)
  ConsoleMirror Ansi;       // the local console stream on Screen's grid
  KitHooks Hooks;

  // The caller's line for `ComPort`, opened through OpenPort by the first driver call.
  PortFactory OpenPort;
  // Where the caller's line records the bytes and keys it reads (QVL_TRACE=keys), or none.
  host::EventLog* KeyTrace = nullptr;
  std::unique_ptr<host::Line> Port;
  int PortNumber = -1;  // the port Port was opened for

  // The ending signals (SIGHUP, SIGTERM, SIGINT); set by KitStartup. A wait that sees it
  // ready calls CheckSignals.
  host::Waitable* Signals = nullptr;

  // How the program ends: recorded by RunKit before KitExit runs (so ExitHook can report it)
  // and by each step of KitExit; see exit_status.h.
  ExitStatus Exit;
  // The program's operation in progress, set by the program: the Segment of a fault.
  uint16_t Operation = 0;
  bool ExitInstalled = false;
  bool Exiting = false;  // KitExit is running: CheckSignals no longer throws
};

// Kit start-up, in order: shared open mode (the host always opens files shared), InitScreen,
// ReadOutBuffSetting, the kit-state defaults with RunStartDate/RunStartTime and GrowDelay 100 (0
// with a headless console, where no one sees the panel grow), KitExit installed (signal
// handlers too; see RunKit).
void KitStartup(Kit& k);

// Runs body and then the exit procedure on every ending: a return (code 0), qvl::Halt /
// qvl::ProgramExit (its code) or any other exception, a host::FileError included (a fault,
// located at Kit::Operation). Returns the exit code.
int RunKit(Kit& k, const std::function<void()>& body);

// The exit procedure: EXITINFO.BBS back to the 644-byte form when it came so, the driver
// released unless `KeepFossil`, then `ExitHook`. An ending inside a step is recorded in
// Kit::Exit and the later steps still run.
void KitExit(Kit& k);

// Throws qvl::ProgramExit{1} when an ending signal has arrived (for waits and output loops).
void CheckSignals(const Kit& k);

// Writes a line (text + CR LF) to the local console stream. A line written as the program
// ends (`final`) also goes to Console::FinalLine, so it stays readable after the exit.
void ConsoleLine(Kit& k, std::string_view text, bool final = false);

}  // namespace kit
