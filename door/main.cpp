// qvldoor: the sign-up door a board runs for one caller on one node.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/strings.h"
#include "common/window_unit.h"
#include "door/command_line.h"
#include "door/door_state.h"
#include "door/node_report.h"
#include "door/run_record.h"
#include "door/startup.h"
#include "door/termination.h"
#include "doorkit/door_kit.h"
#include "host/door_console.h"
#include "host/env.h"
#include "host/error_stream.h"
#include "host/files.h"
#include "host/locale.h"
#include "host/node_watch.h"
#include "host/process.h"
#include "host/syslog.h"
#include "host/system_clock.h"
#include "host/watched_console.h"

namespace {

// The folder part of a host path ("" for a bare name: the current directory).
std::string ParentFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr const char* kUsage =
    "usage: qvldoor [-D PATH] [-N NODE] [SubscriptionLength [FlagOption]]\n"
    "\n"
    "The sign-up door: run by the board in the node directory for one caller. The caller\n"
    "reads the disclaimer and the rules, answers the questionnaire and types a phone number\n"
    "of their user record; the door appends the subscription to UserData.Dat.\n"
    "\n"
    "  -D PATH             a drop file, or the folder that holds the drop files (default:\n"
    "                      the current directory). In a folder the door takes DORINFOn.DEF\n"
    "                      with EXITINFO.BBS, else DOOR32.SYS, else DOOR.SYS\n"
    "  -N NODE             the node number, 1..255: picks DORINFOn.DEF (n is 1..9 for nodes\n"
    "                      1..9, A..Z for nodes 10..35) and is shown on the status bar\n"
    "  SubscriptionLength  days, 0..32767 (only the first 8 characters count); default 365,\n"
    "                      a text that is not a number means 0 (said in a line)\n"
    "  FlagOption          exactly ON: clear the caller's flag A8 in EXITINFO.BBS at the end\n"
    "                      (nothing to clear with DOOR32.SYS or DOOR.SYS)\n"
    "\n"
    "Environment:\n"
    "  QVL_COM1..QVL_COM4  the caller's line for the port the drop file names: unset (idle),\n"
    "                      none, stdio, fd:N, fd:R,W, a device path; telnet: before any,\n"
    "                      utf8: for a caller's UTF-8 terminal, ansiclear: only its clear\n"
    "                      (a form feed sent as ESC [2J ESC [H), in any order, e.g.\n"
    "                      utf8:telnet:fd:3. A DOOR32.SYS call is on the descriptor it\n"
    "                      names unless QVL_COM1 is set\n"
    "  QVL_CONSOLE         local console: auto (default), none (headless) or a terminal path\n"
    "  TERM                the console's terminal type; unset or not in the terminal\n"
    "                      database: xterm-256color, ansi or vt100 (named on stderr)\n"
    "  QVL_DRIVE_X         host directory for drive X: in CONFIG.RA paths\n"
    "  PATH                directories searched for CONFIG.RA\n"
    "  OUTBUFF             ON: output to the caller in blocks of up to 4 KB while an abort\n"
    "                      key can stop it, up to 16 KB otherwise, at most 4 KB of it unsent\n"
    "                      in the line's queue; otherwise one write per line, once the queue\n"
    "                      is empty\n"
    "  COMSPEC, SHELL      the sysop's shell (Alt-J); COMSPEC first\n"
    "  QVL_SYSLOG          1: one line to the system log at the end of each run (node,\n"
    "                      caller, how it ended, exit code, a sign-up's expiry date)\n"
    "  QVL_SYSLOG_SOCKET   with QVL_SYSLOG=1, a unix datagram socket that gets the record\n"
    "                      instead of the system log\n"
    "  QVL_TRACE           keys (with QVL_SYSLOG=1): each key the caller sends to the\n"
    "                      system log, its bytes, the keys they made, and the sequences\n"
    "                      dropped\n"
    "  QVL_PHONE_CHECK     off: no phone check at the sign-up (a board that keeps no\n"
    "                      phone numbers); named on the caller panel and in the log\n"
    "  QVL_ERRLOG          a file for the lines meant for standard error when standard\n"
    "                      error is the caller's line (then they go to the system log with\n"
    "                      QVL_SYSLOG=1, to this file, or nowhere: never to the caller)\n"
    "  QVL_WATCH_DIR       the folder where qvlwatch finds the running door (default\n"
    "                      /tmp/qvl-UID, made 0700)\n"
    "\n"
    "Sysop keys (local keyboard only): Alt-H hang up, Alt-J shell, Alt-C chat,\n"
    "Up/Down two minutes more / one minute less, F1/F2 show/hide the key list; on a\n"
    "terminal attached with qvlwatch, Alt-D detaches it (the shell is not offered there).\n"
    "\n"
    "Exit codes: 0 normal end (also a caller with no phone number on file), 1 carrier lost,\n"
    "2 time over, 3 inactivity, 4 EXITINFO.BBS missing, 5 no drop file (DORINFOn.DEF\n"
    "missing, or a DOOR32.SYS or DOOR.SYS cut short), 6 drop directory unusable, 7 command\n"
    "line refused (a subscription length outside 0..32767, a bad -D or -N, an option the\n"
    "door does not have such as --node or -X), 8 the caller's port is misconfigured or\n"
    "unusable (its setting named with the reason), or a local call without a local console;\n"
    "a fault ends with 100..255 and a report appended to PROG_ERR.LOG.\n";

// When standard error is the caller's line (a board that runs its doors on a pty, inetd, a
// socket-activated service), the lines meant for the sysop go to the system log (QVL_SYSLOG=1)
// and to the file QVL_ERRLOG names, or nowhere: never to the caller.
void KeepConsoleLinesFromCaller(const host::Env& env, host::EventLog& log,
                                const std::vector<std::string>& callerPorts) {
  if (!host::StandardErrorIsCallerLine(callerPorts)) return;
  const std::string file = env.Get("QVL_ERRLOG").value_or("");
  host::DivertStandardError([&log, file](std::string_view line) {
    const std::string_view own = "qvldoor: ";
    log.Record(line.starts_with(own) ? line.substr(own.size()) : line);
    if (file.empty()) return;
    try {
      host::AppendToFile(file, std::string(line) + "\n");
    } catch (const host::FileError&) {
      // The line still reached the system log if it is on; there is nowhere else to say so.
    }
  });
}

// Offers the node to qvlwatch: the watch point claimed in the rendezvous folder (a folder
// that cannot be used is named in a line; a node another running door holds is left to it),
// and the node list's line kept from then on.
void OfferNodeWatch(door::Door& d, host::WatchedConsole& console, const host::Env& env,
                    const std::function<void(const std::string&)>& note) {
  // The node the call is on: the command line's, else the one its drop file gives.
  const int node = d.Kit.State.Node;
  std::string problem;
  std::unique_ptr<host::WatchPoint> point;
  if (const auto dir = host::OwnWatchDir(env, &problem))
    point = host::WatchPoint::Claim(*dir, node, &problem);
  if (!problem.empty()) note("no node watch: " + problem);
  if (!point) return;
  console.Offer(std::move(point));
  const std::string folder =
      host::RealFolder(d.Drop.File.empty() ? std::string() : ParentFolder(d.Drop.File));
  d.Report = [&console, folder, node](qvl::NodeStatus s) {
    s.Node = node;
    s.Pid = host::OwnProcessId();
    s.Folder = folder;
    s.Watched = console.Watched();
    console.Publish(qvl::FormatNodeStatus(s));
  };
  d.Kit.Hooks.StatusDrawn = [&d](kit::Kit&) { door::ReportAgain(d); };
  console.OnWatchChange = [&d] { door::ReportAgain(d); };
  door::ReportAgain(d);
}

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
  const door::DoorOptions options = door::ParseDoorCommandLine(params);
  const kit::DropChoice drop = kit::ChooseDropFiles(env, options.DropPath, options.Node);
  // The descriptors the board passed are looked at before the door opens any of its own, so
  // one it did not pass is never taken for the caller's line.
  const std::vector<std::string> callerPorts = door::CallerPortValues(env, drop);
  host::NoteInheritedDescriptors(callerPorts);
  const auto eventLog = host::OpenEventLog(env, "qvldoor");
  KeepConsoleLinesFromCaller(env, *eventLog, callerPorts);
  std::vector<std::string> errorLines;  // written once the terminal is given back
  int code = 0;
  {
    host::DoorConsole console = host::OpenDoorConsole(env, callerPorts);
    host::WatchedConsole screenConsole(std::move(console.Screen));
    const bool headless = screenConsole.Headless();
    // A headless console draws nothing, so a line goes out at once; on a terminal it waits
    // until the screen is given back.
    auto note = [&](const std::string& text) {
      if (headless) {
        host::WriteStandardError("qvldoor: " + text + "\n");
      } else {
        errorLines.push_back("qvldoor: " + text);
      }
    };
    if (!console.Note.empty()) note(console.Note);
    qvl::WindowUnit screen;
    screen.fatalPrefix = "Fatal Error (Win -- ";
    kit::Kit k(clock, env, screenConsole, screen);
    if (host::TraceWanted(env, "keys")) k.KeyTrace = eventLog.get();
    kit::KitStartup(k);
    kit::InstallDisplayHooks(k);

    door::Door d(k);
    d.Options = options;
    d.Drop = drop;
    d.ErrorLine = [&](std::string_view line) { errorLines.emplace_back(line); };
    if (!headless) {
      d.RunShell = [&](const std::string& program, std::string_view banner) {
        return host::RunInteractive(program, console.ShellTerminal, banner);
      };
    }
    d.OfferWatch = [&] { OfferNodeWatch(d, screenConsole, env, note); };
    code = kit::RunKit(k, [&] { door::DoorStartup(d); });
    eventLog->Record(door::RunRecord(d, code));
  }
  const bool utf8 = host::Utf8Locale(env);
  for (const auto& line : errorLines) host::WriteStandardError(qvl::VisibleText(line, utf8) + "\n");
  return code;
}
