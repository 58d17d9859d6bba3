// What the sysop's keys do in the door: hang up, the shell, the chat, the key list in the
// status bar; and the caller's page of the sysop. The shell and the chat end by throwing
// MenuRestart, so the menu starts afresh at its top instead of nesting in the wait.
#pragma once

#include <string>

#include "door/door_state.h"

namespace door {

// The key list shown in the second status row (59 characters).
std::string KeyHelpText();
// The key list on a watching terminal (qvlwatch): the detach key in place of the shell's.
std::string WatchedKeyHelpText();

// DTR low for 700 ms, raised again, the local screen cleared, the door ends with code 0.
[[noreturn]] void HangUp(Door& d);
// The sysop's command interpreter (COMSPEC, else SHELL) on the sysop's terminal, the
// console handed over and redrawn afterwards; then the menu afresh.
[[noreturn]] void ShellToDos(Door& d);
// Lines typed by either side until one is exactly "END"; then the menu afresh.
[[noreturn]] void SysopChat(Door& d);
// Up to 15 rings with a countdown, stopped by a local key; the bell stands for the tones.
void PageSysop(Door& d);
void ShowKeyHelp(Door& d);
void HideKeyHelp(Door& d);

}  // namespace door
