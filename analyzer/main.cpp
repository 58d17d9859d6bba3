// qvlscan: ends the subscriptions of UserData.Dat that have run out, on the board's user
// file, with an entry in QVL1.log for each. Run in the directory that holds UserData.Dat.
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "analyzer/expiry_run.h"
#include "analyzer/plain_report.h"
#include "analyzer/run_tally.h"
#include "analyzer/screen_report.h"
#include "common/ansi_console.h"
#include "common/exit.h"
#include "common/strings.h"
#include "common/window_unit.h"
#include "host/env.h"
#include "host/locale.h"
#include "host/signals.h"
#include "host/syslog.h"
#include "host/system_clock.h"
#include "host/terminal.h"

namespace {

constexpr const char* kUsage =
    "Usage: qvlscan [--expire-command CMD] [--help | --version]\n"
    "\n"
    "Run in the directory that holds UserData.Dat. For every subscription whose length in\n"
    "days is not larger than the days since its start, the subscriber's record in USERS.BBS\n"
    "gets security level 10 and user flag A8, and QVL1.log (in the same directory) gains an\n"
    "entry. UserData.Dat is not changed. On a terminal the report is drawn on the screen;\n"
    "otherwise (cron, a pipe) it is written as plain lines.\n"
    "\n"
    "  --expire-command CMD  for a board whose users are not in USERS.BBS: run CMD for every\n"
    "                 subscription that has run out instead (USERS.BBS and CONFIG.RA are not\n"
    "                 read). CMD is split into words as a shell would, but nothing in it is\n"
    "                 expanded or run by a shell (write sh -c '...' for one); characters a\n"
    "                 shell would act on must be quoted. Its environment holds QVL_NAME (the\n"
    "                 name as stored), QVL_USER_RECORD, QVL_SIGNUP_SECURITY and QVL_EXPIRED\n"
    "                 (the expiry date). Exit status 0: logged and reported as ended; any\n"
    "                 other: reported on the subscriber's line and on standard error, and\n"
    "                 the run goes on.\n"
    "\n"
    "Files:\n"
    "  UserData.Dat   the subscriptions, in the current directory (read only)\n"
    "  CONFIG.RA      found in the current directory, then along PATH; its UserFileDir1\n"
    "                 names the directory of USERS.BBS (current directory when not found)\n"
    "  USERS.BBS      the board's user file in UserFileDir1 (read and written)\n"
    "  QVL1.log       the expiry log, in the current directory (appended)\n"
    "File names are matched without regard to case. A missing CONFIG.RA or USERS.BBS is\n"
    "named on standard error with the place looked at.\n"
    "\n"
    "Environment:\n"
    "  PATH           directories searched for CONFIG.RA (separated by ';' or ':')\n"
    "  QVL_DRIVE_X    host directory for the DOS drive letter X: in CONFIG.RA's paths\n"
    "                 (e.g. QVL_DRIVE_C=/srv/bbs/c)\n"
    "  TERM           the terminal type; when unset or not in the terminal database,\n"
    "                 xterm-256color, ansi or vt100 is used (and named on standard error);\n"
    "                 with none usable the report is written as plain lines\n"
    "  QVL_SYSLOG     1: one line to the system log at the end of the run (subscriptions\n"
    "                 read, expired, users changed, failures, exit code)\n"
    "  QVL_SYSLOG_SOCKET\n"
    "                 with QVL_SYSLOG=1, a unix datagram socket that gets the record\n"
    "                 instead of the system log\n"
    "\n"
    "Exit codes:\n"
    "  0              the run completed\n"
    "  1              the run completed, but the --expire-command failed for a subscriber;\n"
    "                 or the command line was refused (nothing was read or changed)\n"
    "  2, 3, 4, 5     a file operation failed: file not found, path not found, too many\n"
    "                 open files, access denied\n"
    "  100, 101, 103  read beyond the end of a file, write error, file not open\n"
    "  9              the run completed, but its report could not be written whole (its\n"
    "                 reader went away, its disk is full); one line on standard error\n"
    "A failed file operation stops the run and is named in one line on standard error.\n";

constexpr int kExitUsage = 1;
constexpr int kExitReportCut = 9;

// The command line: the options, or the line that refuses it.
struct Options {
  qvl::analyzer::ScanOptions scan;
  std::string error;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string cmd;
    if (arg == "--expire-command") {
      if (i + 1 == argc) {
        o.error = "--expire-command needs a command";
        break;
      }
      cmd = argv[++i];
    } else if (arg.starts_with("--expire-command=")) {
      cmd = arg.substr(17);
    } else if (arg.starts_with("-")) {
      o.error = "unknown option " + arg + " (see --help)";
      break;
    } else {
      continue;  // any other argument means nothing, as before
    }
    const auto words = qvl::analyzer::SplitCommandWords(cmd);
    if (!words.Error.empty()) {
      o.error = "--expire-command: " + words.Error;
      break;
    }
    o.scan.ExpireCommand = words.Words;
  }
  return o;
}

// Runs the expiry and returns its exit code: a failed file operation's DOS number, else 1
// for a failed --expire-command, else 9 for a complete run whose report could not be written
// whole, else 0. The run's record goes to the system log.
int Run(const host::Clock& clock, const host::Env& env, qvl::analyzer::Report& report,
        const qvl::analyzer::ScanOptions& options) {
  qvl::analyzer::TallyReport tally(report);
  int code = 0;
  try {
    qvl::analyzer::ExpiryRun(clock, env, tally, ".", options);
  } catch (const qvl::ProgramExit& e) {
    code = e.code;
  }
  if (code == 0 && !report.Whole()) {
    std::cerr << "qvlscan: the report could not be written whole (its reader went away or its "
                 "disk is full); the run completed\n";
    code = kExitReportCut;
  }
  host::OpenEventLog(env, "qvlscan")->Record(tally.Summary(code));
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << kUsage;
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "qvlscan " << QVL_VERSION << '\n';
      return 0;
    }
  }

  const Options options = ParseOptions(argc, argv);
  if (!options.error.empty()) {
    std::cerr << "qvlscan: " << options.error << '\n';
    return kExitUsage;
  }

  host::ProcessEnv env;
  host::SystemClock clock;
  const bool utf8 = host::Utf8Locale(env);
  // A report whose reader went away, or a write past the size limit, fails as a write
  // instead of ending the run part-way.
  host::FailWritesInsteadOfSignals();
  try {
    std::unique_ptr<host::Console> terminal;
    std::string typeNote;
    if (host::StdoutIsTerminal()) terminal = host::OpenOwnTerminal(false, &typeNote);
    if (!terminal) {
      if (!typeNote.empty()) std::cerr << "qvlscan: " << typeNote << "; plain report\n";
      std::ios::sync_with_stdio(false);
      qvl::analyzer::PlainReport report(std::cout, std::cerr, utf8);
      return Run(clock, env, report, options.scan);
    }
    auto unit = std::make_unique<qvl::WindowUnit>();
    qvl::InitScreen(*unit, *terminal, clock);
    qvl::InitWindowUnit(*unit);
    qvl::InitKeyReader(*unit);
    qvl::AnsiConsole console(*unit);
    qvl::analyzer::ScreenReport report(*unit, console, clock);
    const int code = Run(clock, env, report, options.scan);
    terminal.reset();  // hands the terminal back; the title window and the report stay on it
    if (!typeNote.empty()) std::cerr << "qvlscan: " << qvl::VisibleText(typeNote, utf8) << '\n';
    for (const std::string& line : report.ErrorLines())
      std::cerr << qvl::VisibleText(line, utf8) << '\n';
    return code;
  } catch (const std::exception& e) {
    std::cerr << "qvlscan: " << qvl::VisibleText(e.what(), utf8) << '\n';
    return 1;
  }
}
