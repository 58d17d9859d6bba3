// The name search and the command loop on the selected record.
#pragma once

#include "editor/editor_state.h"

namespace qvl::editor {

inline constexpr const char* kNotFoundLine = "  UserData.DAT Not Found ";
// The line before the error when UserData.Dat is there but cannot be read (exit 103 too).
inline constexpr const char* kUnreadableLine = "  UserData.DAT could not be read: ";

// Prompts for a whole or partial name and selects the first record whose name contains it
// (or the last record). Ends the program with code 103 when UserData.Dat cannot be opened.
void SelectByName(EditorState& ed);
// Draws the selected record and obeys one key per pass until "N" or "Q".
void CommandLoop(EditorState& ed);

}  // namespace qvl::editor
