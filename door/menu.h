// The sign-up menu the caller sees: drawn afresh after every choice, and entered again at
// its top after the sysop's shell or chat (MenuRestart unwinds to the loop).
#pragma once

#include <string>

#include "door/door_state.h"

namespace door {

// "Quorval Service" centred in a bar of 79 characters.
std::string MenuTitle();
// The whole menu screen, ending with the "Enter your choice: " prompt.
void DrawMenu(Door& d);
// Clears the local screen only (above the status bar when it is on), cursor home.
void ClearLocalScreen(kit::Kit& k);
// The endless menu loop; the door ends from inside it.
[[noreturn]] void SubscriptionMenu(Door& d);

}  // namespace door
