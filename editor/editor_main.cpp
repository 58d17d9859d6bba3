#include "editor/editor_main.h"

#include <algorithm>

#include "common/exit.h"
#include "editor/command_loop.h"
#include "editor/crt.h"
#include "editor/rebuild.h"

namespace qvl::editor {

void Note(EditorState& ed, const std::string& line) {
  if (std::find(ed.notes.begin(), ed.notes.end(), line) == ed.notes.end()) ed.notes.push_back(line);
}

void EditorMain(EditorState& ed) {
  InitScreen(ed.win, *ed.console, *ed.clock);
  InitWindowUnit(ed.win);
  InitKeyReader(ed.win);
  InitFieldSettings(ed.fields, ed.win);
  try {
    ed.config = ReadSystemConfig(*ed.env);
    if (!ed.config.Found) Note(ed, "qvledit: " + ConfigNotFoundLine());
  } catch (const host::FileError& e) {
    ed.config = {};  // an unreadable CONFIG.RA counts as none: USERS.BBS in this directory
    Note(ed, std::string("qvledit: CONFIG.RA could not be read: ") + e.what() +
                 "; USERS.BBS is looked for in the current directory");
  }
  do {
    ed.QuitRequested = false;
    SelectByName(ed);
    CommandLoop(ed);
  } while (!ed.QuitRequested);
  ClrScr(ed);
  GotoXY(ed, 1, 2);
  Write(ed, " Searching for DELETED records ");
  RemoveDeleted(ed);
  Present(ed.win);
  Halt(0);
}

std::string EditorUsage() {
  return "Usage: qvledit [--help | --version]\n"
         "\n"
         "The sysop's full-screen editor of the subscription file UserData.Dat in the\n"
         "current directory: find a subscriber by a whole or partial name, change name,\n"
         "dates and length, page through the file, list subscriptions that have run out,\n"
         "add a subscriber whose name is in USERS.BBS. Records renamed to DELETED are\n"
         "removed when the editor is left with Q.\n"
         "\n"
         "Runs on the terminal of its standard input and output. Search, views and the\n"
         "removal need neither CONFIG.RA nor USERS.BBS; when one is not found, the editor\n"
         "names it and where it looked on standard error as it ends (USERS.BBS also on\n"
         "the screen, at the add).\n"
         "\n"
         "Environment:\n"
         "  PATH         searched (after the current directory) for CONFIG.RA, which names\n"
         "               the directories of USERS.BBS\n"
         "  QVL_DRIVE_X  host directory for the DOS drive X: in paths from CONFIG.RA\n"
         "               (for example QVL_DRIVE_C=/srv/bbs/c)\n"
         "  TERM         the terminal type; when unset or not in the terminal database,\n"
         "               xterm-256color, ansi or vt100 is used (and named at the end)\n"
         "  QVL_SYSLOG   1: one line to the system log for each record saved with a change,\n"
         "               each subscriber added and the rebuild, and for each that failed\n"
         "  QVL_SYSLOG_SOCKET\n"
         "               with QVL_SYSLOG=1, a unix datagram socket that gets the records\n"
         "               instead of the system log\n"
         "\n"
         "Exit codes:\n"
         "  0    ended normally\n"
         "  1    no usable terminal on standard input and output\n"
         "  103  UserData.Dat not found\n";
}

}  // namespace qvl::editor
