// The editor program: start-up, cycles of name search and command loop, the rebuild on
// "Q", and the end (code 0; 103 when UserData.Dat cannot be opened), always by ProgramExit.
#pragma once

#include <string>
#include <vector>

#include "editor/editor_state.h"

namespace qvl::editor {

// Runs the editor on the state's console, clock and environment; never returns normally.
[[noreturn]] void EditorMain(EditorState& ed);

// What "--help" prints.
std::string EditorUsage();

}  // namespace qvl::editor
