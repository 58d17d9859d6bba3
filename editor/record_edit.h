// Changing the selected record's shown fields, writing them back, and adding a subscriber
// whose name is in USERS.BBS.
#pragma once

#include "editor/editor_state.h"

namespace qvl::editor {

inline constexpr const char* kDateTemplate = "  /  /  ";
inline constexpr const char* kAddNotFoundLine =
    "Users Name Not Found in Users.BBS  - ABORTING        ";

// Field 1 name, 2 start date, 3 length, 4 expiration date: one entry behind the
// "Edit which Field" prompt; nothing is written to the file.
void EditSelectedField(EditorState& ed, int which);
// Writes the shown fields into record Selected (under its record lock; nothing when that
// record does not exist) and leaves the file open just behind it.
void SaveSelected(EditorState& ed);
// The add dialog: appends one record (under the append lock) or nothing.
void AddSubscriber(EditorState& ed);

}  // namespace qvl::editor
