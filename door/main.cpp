// qvldoor: the sign-up door a board runs for one caller on one node.
#include <cstdio>
#include <string>
#include <vector>

#include "common/screen.h"
#include "common/strings.h"
#include "door/door_state.h"
#include "door/startup.h"
#include "door/termination.h"
#include "doorkit/kit.h"
#include "doorkit/status_bar.h"
#include "host/door_console.h"
#include "host/env.h"
#include "host/locale.h"
#include "host/process.h"
#include "host/system_clock.h"

namespace {

constexpr const char* kUsage =
    "usage: qvldoor [SubscriptionLength [FlagOption]]\n"
    "\n"
    "The sign-up door: run by the board in the node directory that holds DORINFO1.DEF and\n"
    "EXITINFO.BBS. The caller reads the disclaimer and the rules, answers the questionnaire\n"
    "and types a phone number of their user record; the door appends the subscription to\n"
    "UserData.Dat.\n"
    "\n"
    "  SubscriptionLength  days, 0..32767 (only the first 8 characters count); default 365,\n"
    "                      a text that is not a number means 0\n"
    "  FlagOption          exactly ON: clear the caller's flag A8 in EXITINFO.BBS at the end\n"
    "\n"
    "Environment:\n"
    "  QVL_COM1..QVL_COM4  the caller's line for the port in DORINFO1.DEF: unset (idle),\n"
    "                      none, stdio, fd:N, fd:R,W, a device path; telnet: before any\n"
    "  QVL_CONSOLE         local console: auto (default), none (headless) or a terminal path\n"
    "  QVL_DRIVE_X         host directory for drive X: in CONFIG.RA paths\n"
    "  PATH                directories searched for CONFIG.RA\n"
    "  OUTBUFF             ON: buffered output to the caller\n"
    "  COMSPEC, SHELL      the sysop's shell (Alt-J); COMSPEC first\n"
    "\n"
    "Sysop keys (local keyboard only): Alt-H hang up, Alt-J shell, Alt-C chat,\n"
    "Up/Down two minutes more / one minute less, F1/F2 show/hide the key list.\n"
    "\n"
    "Exit codes: 0 normal end, 1 carrier lost, 2 time over, 3 inactivity,\n"
    "4 EXITINFO.BBS missing, 5 DORINFO1.DEF missing, 6 drop directory unusable,\n"
    "7 subscription length outside 0..32767; a fault ends with 100..255 and a report\n"
    "appended to PROG_ERR.LOG.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> params(argv + 1, argv + argc);
  if (!params.empty() && params[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!params.empty() && params[0] == "--version") {
    std::printf("qvldoor %s\n", QVL_VERSION);
    return 0;
  }

  host::SystemClock clock;
  host::ProcessEnv env;
  std::vector<std::string> errorLines;  // written once the terminal is given back
  int code = 0;
  {
    host::DoorConsole console = host::OpenDoorConsole(env, door::CallerPortValues(env));
    if (!console.Note.empty()) errorLines.push_back("qvldoor: " + console.Note);
    qvl::WindowUnit screen;
    screen.fatalPrefix = "Fatal Error (Win -- ";
    kit::Kit k(clock, env, *console.Screen, screen);
    kit::KitStartup(k);
    kit::InstallDisplayHooks(k);

    door::Door d(k, params);
    d.ErrorLine = [&](std::string_view line) { errorLines.emplace_back(line); };
    if (!console.Screen->Headless()) {
      d.RunShell = [&](const std::string& program, std::string_view banner) {
        return host::RunInteractive(program, console.ShellTerminal, banner);
      };
    }
    code = kit::RunKit(k, [&] { door::RunWithFaultReport(d, [&] { door::DoorStartup(d); }); });
  }
  const bool utf8 = host::Utf8Locale(env);
  for (const auto& line : errorLines)
    std::fprintf(stderr, "%s\n", qvl::VisibleText(line, utf8).c_str());
  return code;
}
