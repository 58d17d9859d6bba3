// The sysop's terminal through ncursesw, as a host::Console: the grid drawn cell by cell as
// the Unicode character of each code page 437 byte in 16 foregrounds and 8 backgrounds (blink
// where the terminal has it), only changed cells sent, one refresh per Present. The grid sits
// in the top left corner; a terminal with fewer rows keeps the bottom rows (the status bar)
// and drops rows from the top, one with fewer columns shows the left part; a resize redraws.
// When the program ends (the console is destroyed, or at its first FinalLine) curses mode is
// left and the last grid shown is written to the terminal's normal screen as coloured text
// lines, the FinalLine texts below it, so nothing is left on the alternate screen and all of
// it stays readable after the program is gone: present the last screen before ending.
#pragma once

#include <memory>
#include <string>

#include "host/console.h"

namespace host {

// True when standard output is a terminal.
bool StdoutIsTerminal();
// True when standard input and standard output are both terminals.
bool StdioIsTerminal();

// The terminal types tried when TERM is unset or not in the terminal database, in order.
inline constexpr const char* kFallbackTerminalTypes[] = {"xterm-256color", "ansi", "vt100"};

// The process's own terminal on standard input and output; nullptr when they are not a
// terminal or it cannot be set up. The terminal type is TERM when the terminal database has
// it, else the first of kFallbackTerminalTypes it has; `typeNote` (when given) gets one line
// saying which type was used instead of TERM, or that none was usable, and stays empty when
// TERM served. With mouse, the terminal is asked for mouse reports where it has them (this
// takes the mouse away from the terminal's own text selection while the program runs).
std::unique_ptr<Console> OpenOwnTerminal(bool mouse = false, std::string* typeNote = nullptr);
// A named terminal device (a sysop watching from another terminal: QVL_CONSOLE=/dev/pts/N),
// opened without becoming the controlling terminal; nullptr when it cannot be used.
std::unique_ptr<Console> OpenTerminalDevice(const std::string& path, bool mouse = false,
                                            std::string* typeNote = nullptr);

// A terminal handed over by descriptor (a sysop attaching to a running door, host/
// node_watch.h), drawn with terminal type termType (empty: TERM); the console owns fd and
// closes it. nullptr when it is not a terminal or cannot be set up (fd closed then too).
std::unique_ptr<Console> OpenTerminalFd(int fd, const std::string& termType,
                                        std::string* typeNote = nullptr);
// The terminal's size changed (a resize another process saw): the next draw takes it.
void NoteTerminalResized();

// Puts the open terminal back into its original mode (modes, colours, cursor, mouse
// reporting) with async-signal-safe calls only; safe at any time and more than once, a no-op
// when no terminal is open. The console's destructor does the full restore; this is for a
// fault handler. The terminal also installs its own restore-and-reraise handler for
// SIGTERM, SIGHUP, SIGINT, SIGQUIT and the fault signals wherever the default handling was
// in place when it opened (a program's own handlers are left alone).
void RestoreTerminalNow();

}  // namespace host
